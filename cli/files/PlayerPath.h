#pragma once
// A path of one of the player's memories, as plyr's commands and the mount name it: the names
// of the directories from the root down and the file's own. Typed paths may use '/' or '\'.

#include <compare>
#include <string>
#include <string_view>
#include <vector>

namespace plyr {

class PlayerPath {
 public:
  PlayerPath() = default;  // the root
  // '/' or '\' between names, a leading one optional; "." is dropped and ".." goes up, never
  // above the root.
  static PlayerPath parse(std::string_view typed);

  bool isRoot() const { return names_.empty(); }
  PlayerPath parent() const;
  // The last name; empty for the root.
  const std::string& leaf() const;
  PlayerPath child(const std::string& name) const;

  // As the player writes it: "\MUSIC\A.MP3", "\" for the root.
  std::string text() const;
  // As the mount shows it: "/MUSIC/A.MP3", "/" for the root.
  std::string mountText() const;
  // As the control takes a file to send or receive: a file of the root by its name alone.
  std::string transferText() const;

  friend auto operator<=>(const PlayerPath&, const PlayerPath&) = default;
  friend bool operator==(const PlayerPath&, const PlayerPath&) = default;

 private:
  std::vector<std::string> names_;
};

// The extension after the last dot of name, upper-case; empty when it has none.
std::string extensionOf(const std::string& name);

}  // namespace plyr
