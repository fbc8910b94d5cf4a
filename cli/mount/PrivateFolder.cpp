#include "PrivateFolder.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Leftovers.h"

namespace plyr {

namespace {
const std::string kLead = "plyr-mount-";

// An absolute folder named by the variable, or nothing.
std::filesystem::path fromVariable(const char* name) {
  const char* value = std::getenv(name);
  if (!value || value[0] != '/') return {};
  return value;
}
}  // namespace

bool PrivateFolder::make() {
  std::filesystem::path base = fromVariable("XDG_RUNTIME_DIR");
  if (base.empty()) base = fromVariable("TMPDIR");
  if (base.empty()) base = "/tmp";
  plyrlink::removeLeftovers(base, kLead, true);
  // mkdtemp makes the folder with mode 700 and a name nobody can take first.
  std::string pattern = (base / (kLead + plyrlink::ownerTag() + "XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!::mkdtemp(name.data())) return false;
  path_ = name.data();
  return true;
}

PrivateFolder::~PrivateFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace plyr
