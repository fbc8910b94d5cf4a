#pragma once
// The processor's name as the system reports it.

#include <cstddef>
#include <string>

namespace plyrlink {

inline constexpr std::size_t kMaxCpuNameBytes = 255;

// The "model name" of the first processor in /proc/cpuinfo; empty when it is missing.
std::string cpuName();

// The same from a file in the format of /proc/cpuinfo. At most kMaxCpuNameBytes bytes.
std::string cpuName(const std::string& cpuinfoPath);

}  // namespace plyrlink
