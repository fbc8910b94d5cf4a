#pragma once
// The engine's stored copy of one directory of a player memory.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace plyrlink {

// One file or directory of a listed directory.
struct FileEntry {
  std::string shortName;  // 8.3 as text, at most 29 bytes
  std::string longName;   // in the player code page, at most 127 bytes; the short name without one
  std::array<uint8_t, 8> name{};
  std::array<uint8_t, 3> extension{};
  uint8_t attribute = 0;  // 0x10: a directory
  uint16_t time = 0;      // FAT time
  uint16_t date = 0;      // FAT date
  uint32_t size = 0;
};

inline constexpr int32_t kInitialFileListCapacity = 512;

struct FileList {
  uint32_t freeSpace = 0;
  uint32_t totalSpace = 0;
  int32_t count = 0;
  int32_t capacity = kInitialFileListCapacity;
  std::vector<FileEntry> entries = std::vector<FileEntry>(kInitialFileListCapacity);
};

}  // namespace plyrlink
