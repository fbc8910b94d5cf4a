#include "Leftovers.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace plyrlink {

namespace {
constexpr size_t kUniqueChars = 6;  // what mkdtemp fills in

// The pid in name after lead, when name is lead, digits, '-' and the unique characters.
pid_t ownerOf(const std::string& name, std::string_view lead, bool atStart) {
  const size_t at = atStart ? (name.starts_with(lead) ? 0 : std::string::npos) : name.rfind(lead);
  if (at == std::string::npos) return 0;
  const size_t digits = at + lead.size();
  const size_t dash = name.find('-', digits);
  if (dash == std::string::npos || dash == digits || name.size() - dash - 1 != kUniqueChars)
    return 0;
  pid_t pid = 0;
  for (size_t i = digits; i < dash; ++i) {
    if (name[i] < '0' || name[i] > '9' || pid > 100000000) return 0;
    pid = pid * 10 + (name[i] - '0');
  }
  return pid;
}

bool gone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }
}  // namespace

std::string ownerTag() { return std::to_string(::getpid()) + "-"; }

void removeLeftovers(const std::filesystem::path& folder, std::string_view lead, bool atStart) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    const pid_t owner = ownerOf(name, lead, atStart);
    if (owner == 0 || !gone(owner)) continue;
    // Only a private folder of this user's own, never one reached through a link.
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid() || (st.st_mode & 0077) != 0)
      continue;
    std::error_code ignored;
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

}  // namespace plyrlink
