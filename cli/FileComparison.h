#pragma once
// Two PC files compared a block at a time, so that a file of any size costs the same memory.

#include <cstdint>
#include <filesystem>

namespace plyr {

// Whether the bytes of a from offset skip on are exactly the bytes of b; false when either
// cannot be read.
bool sameBytes(const std::filesystem::path& a, uint64_t skip, const std::filesystem::path& b);

}  // namespace plyr
