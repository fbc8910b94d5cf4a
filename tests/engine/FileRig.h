#pragma once
// An engine and the simulated player with its memories in image files, for the tests of the
// commands that change a memory (delete, replace, directories, rename): files are put straight
// into the player's volumes, and the frames the player took are at hand.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FatTools.h"
#include "FatVolume.h"
#include "SimRig.h"

namespace plyrtest {

inline constexpr int kCard = 1;
inline constexpr int kInternal = 2;
inline constexpr uint16_t kFileDate = 0x2E21;  // 2003-01-01
inline constexpr uint16_t kFileTime = 0x6000;  // 12:00:00

using Bytes = std::vector<uint8_t>;

inline plyrsim::Memory simMemory(int memory) {
  return memory == kCard ? plyrsim::Memory::Card : plyrsim::Memory::Internal;
}

inline Bytes patterned(size_t n, uint8_t seed = 0) {
  Bytes data(n);
  for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 7 + seed + i / 251);
  return data;
}

// A small card and internal memory: images that are quick to make and to check.
inline plyrsim::MemorySetup smallMemories() { return {8u << 20, 4u << 20, {}}; }

struct FileRig {
  explicit FileRig(const std::string& model, int linkKind = plyrlink::kLinkUsb,
                   bool driverManaged = true)
      : rig(model, driverManaged, Memories::ImageFiles, smallMemories()) {
    rig.engine->LinkKind = linkKind;
  }

  plyrlink::PlayerEngine& engine() { return *rig.engine; }
  plyrsim::FatVolume& volume(int memory) { return rig.memory(simMemory(memory)); }
  std::string image(int memory) const { return rig.imagePath(simMemory(memory)); }
  plyrsim::PlayerState& state() { return rig.state(); }

  bool connect() { return rig.engine->base_Connect() == 1; }

  // A file put straight into the volume (longName may be empty: the short name only).
  void put(int memory, const std::string& dir, const std::string& shortName,
           const std::u16string& longName = u"", const Bytes& data = patterned(1000)) {
    plyrsim::FatFileWriter writer;
    ASSERT_EQ(volume(memory).createFile(dir, shortName, longName, kFileDate, kFileTime, writer),
              plyrsim::FatStatus::Ok)
        << shortName;
    if (!data.empty()) {
      ASSERT_EQ(writer.write(data.data(), data.size()), plyrsim::FatStatus::Ok);
    }
    writer.close();
  }
  void makeDir(int memory, const std::string& parent, const std::u16string& name) {
    ASSERT_EQ(volume(memory).makeDirectory(parent, name, kFileDate, kFileTime),
              plyrsim::FatStatus::Ok);
  }

  // The frames the player took whose command byte (after the memory byte) is command.
  std::vector<Bytes> framesOf(int command) const {
    std::vector<Bytes> out;
    for (const Bytes& frame : rig.sim.player.commands()) {
      if (frame.size() > 6 && frame[0] == '#' && frame[5] == command) out.push_back(frame);
    }
    return out;
  }
  size_t commandCount() const { return rig.sim.player.commands().size(); }

  // The short and long names of the stored listing of a memory.
  std::vector<std::string> listedNames(int memory) {
    std::vector<std::string> names;
    const plyrlink::FileList& list = rig.engine->fileList(memory);
    for (int i = 0; i < list.count; ++i)
      names.push_back(list.entries[static_cast<size_t>(i)].longName);
    return names;
  }

  std::string firstError() const {
    return rig.seen.errors.empty() ? std::string() : rig.seen.errors[0].second;
  }

  SimRig rig;
};

// The bytes of a frame between from and the end byte, as text.
inline std::string textOf(const Bytes& frame, size_t from) {
  return std::string(frame.begin() + static_cast<std::ptrdiff_t>(from), frame.end() - 1);
}

// The image passes fsck.fat -n.
inline void expectClean(const std::string& image) {
  const ToolResult fsck = fsckImage(image);
  EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
}

}  // namespace plyrtest
