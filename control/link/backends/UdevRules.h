#pragma once
// The udev rules that give the user at the seat access to the players of the device table
// (the uaccess tag), so that no one has to run plyrlink as root.

#include <string>
#include <vector>

#include "link/backends/BackendSettings.h"

namespace plyrlink {

// The rules file name: before 73-seat-late.rules, which turns the uaccess tag into an ACL.
inline constexpr const char* kUdevRulesFileName = "70-plyrlink.rules";

// One rule per id of the table, with a header saying where the file comes from.
std::string udevRules(const std::vector<UsbId>& table);

}  // namespace plyrlink
