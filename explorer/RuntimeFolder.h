#pragma once
// The folder where the explorer's locks and the communication manager's socket live: the user's
// runtime folder ($XDG_RUNTIME_DIR), or, when that is unset, a private folder of the user's own
// under /tmp (mode 700) that other users cannot plant files in.

#include <string>

namespace explorer {

// The folder without a trailing slash; empty when no safe folder can be had.
std::string runtimeFolder();

}  // namespace explorer
