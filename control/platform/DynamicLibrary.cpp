/*
 * Turns a library name into a file name, opens that file with dlopen and keeps one handle until
 * release() or the destructor gives it back. load() tries the PLYRLINK_PLUGIN_PATH folders in
 * order, then hands dlopen the bare file name; the first success ends the search.
 */
#include "DynamicLibrary.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace plyrlink {

namespace {
constexpr std::string_view kWindowsSuffix = ".dll";
constexpr std::string_view kSharedSuffix = ".so";

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}

// RTLD_NOW makes a library with unresolved functions fail here, not at a later call; RTLD_LOCAL
// keeps its symbols from resolving those of libraries loaded afterwards.
void* open(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }
}  // namespace

DynamicLibrary::~DynamicLibrary() {
  if (handle_) dlclose(handle_);
}

std::string DynamicLibrary::fileNameFor(std::string_view name) {
  if (endsWithIgnoringCase(name, kSharedSuffix)) return std::string(name);
  if (endsWithIgnoringCase(name, kWindowsSuffix)) name.remove_suffix(kWindowsSuffix.size());
  std::string file = "lib";
  for (char c : name) file += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return file + std::string(kSharedSuffix);
}

bool DynamicLibrary::load(std::string_view name) {
  // While a library is held, any name gives true and the held one stays; release() must come first
  // to switch.
  if (handle_) return true;
  // A name with a folder in it would make the search path meaningless; only plain names map.
  if (name.empty() || name.find('/') != std::string_view::npos) return false;
  const std::string file = fileNameFor(name);
  if (const char* path = std::getenv("PLYRLINK_PLUGIN_PATH")) {
    std::string_view folders(path);
    while (!handle_ && !folders.empty()) {
      const size_t colon = folders.find(':');
      const std::string_view folder = folders.substr(0, colon);
      // For "/a::/b" the passes see "/a", an empty folder that is skipped, and "/b"; with no colon
      // left, the rest is the last folder.
      folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
      if (!folder.empty()) handle_ = open(std::string(folder) + "/" + file);
    }
  }
  if (!handle_) handle_ = open(file);
  return handle_ != nullptr;
}

void* DynamicLibrary::symbol(const char* name) const {
  return handle_ ? dlsym(handle_, name) : nullptr;
}

bool DynamicLibrary::release() {
  if (!handle_) return true;
  if (dlclose(handle_) != 0) return false;
  handle_ = nullptr;
  return true;
}

}  // namespace plyrlink
