#pragma once
// Private folders named for the process that made them ("LEAD" PID "-XXXXXX": plyr's
// ".NAME.part-PID-XXXXXX" beside a file being received and "plyr-mount-PID-XXXXXX" for a mount's
// copies, the explorer's "playerexplorer-drag-PID-XXXXXX"). A process killed outright leaves its
// folder behind; the next one that makes such a folder in the same place removes those of this
// user whose process is gone.

#include <filesystem>
#include <string>
#include <string_view>

namespace plyrlink {

// The name part that carries this process's pid: "PID-".
std::string ownerTag();
// Removes the folders in folder named `lead` PID "-XXXXXX" (lead matched at the start when
// atStart, else at its last occurrence) that belong to this user and whose process is gone.
void removeLeftovers(const std::filesystem::path& folder, std::string_view lead, bool atStart);

}  // namespace plyrlink
