/*
 * Decides whether one file, from a given offset on, equals another, settling it by size first and
 * reading contents only when the lengths agree.
 */
#include "FileComparison.h"

#include <cstring>
#include <fstream>
#include <vector>

namespace plyr {

namespace {
constexpr size_t kBlockBytes = 256 * 1024;
}

bool sameBytes(const std::filesystem::path& a, uint64_t skip, const std::filesystem::path& b) {
  std::error_code error;
  const uintmax_t sizeA = std::filesystem::file_size(a, error);
  if (error) return false;
  const uintmax_t sizeB = std::filesystem::file_size(b, error);
  // Testing sizeA < skip first keeps the unsigned subtraction from wrapping; with sizeA 1000 and
  // skip 200, b must hold 800 bytes.
  if (error || sizeA < skip || sizeA - skip != sizeB) return false;
  std::ifstream inA(a, std::ios::binary), inB(b, std::ios::binary);
  if (!inA || !inB || !inA.seekg(static_cast<std::streamoff>(skip))) return false;
  std::vector<char> blockA(kBlockBytes), blockB(kBlockBytes);
  for (uintmax_t left = sizeB; left > 0;) {
    // The last block may be shorter: 600 KiB is read as 256, 256 and 88 KiB.
    const auto part = static_cast<std::streamsize>(std::min<uintmax_t>(left, kBlockBytes));
    if (!inA.read(blockA.data(), part) || !inB.read(blockB.data(), part)) return false;
    if (std::memcmp(blockA.data(), blockB.data(), static_cast<size_t>(part)) != 0) return false;
    left -= static_cast<uintmax_t>(part);
  }
  return true;
}

}  // namespace plyr
