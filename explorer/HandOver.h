#pragma once
// What a second start does while another explorer runs: its file names go to the communication
// manager, or, without names, the manager's window comes to the front. Silent on every path.

#include <string>
#include <vector>

namespace explorer {

inline constexpr const char* kHandOverMappingPrefix = "The map of the SONG empire. >>";
inline constexpr const char* kHandOverEventName = "The event of RAZO machine.";

// arguments are the command line's arguments 1 to n (UTF-8). Returns when the manager has
// acknowledged the names, after the acknowledgement's wait ran out, or at once when no manager
// listens; every shared object it made is unmapped, closed and unlinked by then.
void handOver(const std::vector<std::string>& arguments);

// The POSIX name of the mapping numbered number (1000 to 1999) and of the event.
std::string handOverMappingName(unsigned number);
std::string handOverEventName();

}  // namespace explorer
