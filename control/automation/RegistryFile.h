#pragma once
// The registry file through which containers find installed controls: an INI file of sections
// ("[CLSID {...}]", "[ProgID NAME]", "[TypeLib {...}]") with key=value lines. Sections of other
// controls are kept as they are.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace plyrlink {

// PLYRLINK_REGISTRY, else $XDG_DATA_HOME/plyrlink/registry.ini, else
// ~/.local/share/plyrlink/registry.ini. Empty when none of them can be made out.
std::string registryFilePath();

class RegistryFile {
 public:
  using Section = std::pair<std::string, std::vector<std::pair<std::string, std::string>>>;

  // A missing file reads as empty. False, with a message on stderr, when the file cannot be
  // read, is not a regular file (a FIFO or a device is never waited on) or exceeds 1 MiB.
  bool load(const std::string& path);
  // Written to a temporary file in the same folder, flushed to disk and renamed over the old
  // one; makes the folder when needed. False, with a message on stderr, when any step fails.
  bool save(const std::string& path) const;

  std::optional<std::string> value(const std::string& section, const std::string& key) const;
  // Replaces the whole section.
  void setSection(const std::string& section,
                  std::vector<std::pair<std::string, std::string>> values);
  // True when the section was there.
  bool removeSection(const std::string& section);
  const std::vector<Section>& sections() const { return sections_; }

 private:
  std::vector<Section> sections_;
};

}  // namespace plyrlink
