/*
 * Splits typed text into a list of names, settling "." and ".." on the way, so that everything
 * after parse only copies, extends or joins that list.
 */
#include "PlayerPath.h"

#include <cctype>

namespace plyr {

PlayerPath PlayerPath::parse(std::string_view typed) {
  PlayerPath path;
  size_t start = 0;
  // The <= gives an empty text, or one that ends in a separator, a last round with an empty name,
  // which is dropped. "/MUSIC/../a" splits into "", "MUSIC", ".." and "a" and leaves just "a".
  while (start <= typed.size()) {
    const size_t end = std::min(typed.find_first_of("/\\", start), typed.size());
    const std::string_view name = typed.substr(start, end - start);
    if (name == "..") {
      if (!path.names_.empty()) path.names_.pop_back();
    } else if (!name.empty() && name != ".") {
      path.names_.emplace_back(name);
    }
    start = end + 1;
  }
  return path;
}

PlayerPath PlayerPath::parent() const {
  PlayerPath up = *this;
  if (!up.names_.empty()) up.names_.pop_back();
  return up;
}

const std::string& PlayerPath::leaf() const {
  static const std::string kRoot;
  // A reference is returned, so the root needs an empty string that outlives the call.
  return names_.empty() ? kRoot : names_.back();
}

PlayerPath PlayerPath::child(const std::string& name) const {
  PlayerPath down = *this;
  down.names_.push_back(name);
  return down;
}

std::string PlayerPath::text() const {
  if (names_.empty()) return "\\";
  std::string joined;
  for (const std::string& name : names_) joined += "\\" + name;
  return joined;
}

std::string PlayerPath::mountText() const {
  std::string joined = text();
  for (char& c : joined)
    if (c == '\\') c = '/';
  return joined;
}

std::string PlayerPath::transferText() const { return names_.size() == 1 ? names_[0] : text(); }

std::string extensionOf(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  // A dot in front does not start an extension: ".mp3" gives none, "a.tar.gz" gives "GZ".
  if (dot == std::string::npos || dot == 0) return {};
  std::string ext = name.substr(dot + 1);
  // toupper is undefined for negative values, which a plain char may hold.
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace plyr
