// The simulated player as a device that keeps its memories in image files: one process at a time
// holds its folder, and a change the image file cannot take is refused, never acknowledged.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>

#include "FatTools.h"
#include "ScratchDir.h"
#include "SimTestSupport.h"

namespace plyrsim::test {
namespace {

constexpr size_t kBlock = 16384;  // exponent 5
constexpr uint64_t kMemoryBytes = 4u << 20;
constexpr rlim_t kFullFileSystem = 4096;

// While it lives, no file of this process may be written beyond bytes: a change's journal (a
// header and at least one page) cannot be written, nor the image past its boot sector, as on a
// full file system.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
    const rlimit limit{bytes, saved_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

MemorySetup inFolder(const plyrtest::ScratchDir& dir) {
  return {kMemoryBytes, kMemoryBytes, dir.path().string()};
}

std::string internalImage(const plyrtest::ScratchDir& dir) { return dir.file("internal.img"); }

TEST(ImageFolder, OnePlayerAtATime) {
  plyrtest::ScratchDir dir;
  VirtualClock clock;
  auto first = std::make_unique<Player>(profileFor("QX-48V"), clock.source(), inFolder(dir));
  EXPECT_EQ(first->unavailable(), "");
  putFile(*first->memory(Memory::Internal), "\\", "KEEP.BIN", pattern(3000));

  {
    Player second(profileFor("QX-48V"), clock.source(), inFolder(dir));
    EXPECT_EQ(second.unavailable(),
              "the player is in use by another program (pid " + std::to_string(::getpid()) + ")");
    EXPECT_EQ(second.memory(Memory::Internal), nullptr);
    EXPECT_EQ(second.memory(Memory::Card), nullptr);
    ByteStreamPort port(second);
    EXPECT_FALSE(port.open(3, false));
    UsbPlayerDevice usb(second);
    uint8_t status = 0;
    EXPECT_FALSE(usb.controlIn(0, 0, 0, status));
    EXPECT_EQ(usb.productId(), -1);
    Ieee1284Peripheral peripheral(second, clock.source());
    Ieee1284Peripheral::Resources resources;
    ASSERT_TRUE(peripheral.openDriver());
    EXPECT_FALSE(peripheral.allocate(false, "LPT1", resources));
  }

  first.reset();  // the folder is free again, with what the first player left in it
  Player third(profileFor("QX-48V"), clock.source(), inFolder(dir));
  EXPECT_EQ(third.unavailable(), "");
  ASSERT_NE(third.memory(Memory::Internal), nullptr);
  EXPECT_EQ(fileBytes(*third.memory(Memory::Internal), "\\", "KEEP.BIN"), pattern(3000));
}

// A change the image file cannot take fails with IoError and is undone, in the volume and in the
// file, which stays as it was.
TEST(ImageFile, AChangeThatCannotBeKeptIsUndone) {
  REQUIRE_FAT_TOOLS();
  struct Case {
    const char* name;
    std::function<FatStatus(FatVolume&)> change;
  };
  const Case cases[] = {
      {"a new file",
       [](FatVolume& v) {
         FatFileWriter writer;
         const Bytes data = pattern(20000);
         EXPECT_EQ(v.createFile("\\", "NEW.BIN", u"", kDate, kTime, writer), FatStatus::Ok);
         EXPECT_EQ(writer.write(data.data(), data.size()), FatStatus::Ok);
         return writer.close();
       }},
      {"a deletion", [](FatVolume& v) { return v.deleteFile("\\", "KEEP.BIN"); }},
      {"a rename", [](FatVolume& v) { return v.rename("\\", "KEEP.BIN", "NEW.BIN", u""); }},
      {"a directory", [](FatVolume& v) { return v.makeDirectory("\\", u"NEW", kDate, kTime); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plyrtest::ScratchDir dir;
    std::string error;
    FatFormatOptions options;
    options.volumeBytes = kMemoryBytes;
    auto volume = FatVolume::openImage(internalImage(dir), options, error);
    ASSERT_TRUE(volume) << error;
    putFile(*volume, "\\", "KEEP.BIN", pattern(3000));
    const Bytes before = plyrtest::ScratchDir::read(internalImage(dir));
    {
      FileSizeLimit full(kFullFileSystem);
      EXPECT_EQ(c.change(*volume), FatStatus::IoError);
    }
    std::vector<FatEntryInfo> entries;
    ASSERT_EQ(volume->list("\\", entries), FatStatus::Ok);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].shortName, "KEEP.BIN");
    EXPECT_EQ(fileBytes(*volume, "\\", "KEEP.BIN"), pattern(3000));
    EXPECT_EQ(plyrtest::ScratchDir::read(internalImage(dir)), before);
    EXPECT_FALSE(std::filesystem::exists(internalImage(dir) + ".journal"));
    EXPECT_FALSE(std::filesystem::exists(internalImage(dir) + ".journal.new"));
    // The volume goes on from where it was.
    EXPECT_EQ(volume->deleteFile("\\", "KEEP.BIN"), FatStatus::Ok);
    EXPECT_EQ(plyrtest::fsckImage(internalImage(dir)).exitCode, 0);
  }
}

// A new label reaches the image file at once, as every other change does.
TEST(ImageFile, ALabelIsKept) {
  REQUIRE_FAT_TOOLS();
  plyrtest::ScratchDir dir;
  std::string error;
  FatFormatOptions options;
  options.volumeBytes = kMemoryBytes;
  auto volume = FatVolume::openImage(internalImage(dir), options, error);
  ASSERT_TRUE(volume) << error;
  ASSERT_EQ(volume->setLabel("ALBUMS"), FatStatus::Ok);
  const plyrtest::ToolResult shown = plyrtest::mdirImage(internalImage(dir), "::/");
  EXPECT_NE(shown.output.find("Volume in drive : is ALBUMS"), std::string::npos) << shown.output;
  EXPECT_EQ(plyrtest::fsckImage(internalImage(dir)).exitCode, 0);
}

// One attachment of the player as the upload test drives it.
struct Attachment {
  const char* name;
  Link link;
  // Writes the bytes; false when the player did not take them.
  std::function<bool(Player&, const Bytes&)> write;
  std::function<Bytes(Player&)> read;
  std::function<void(Player&)> reset;  // the host ends its session
};

const Attachment kAttachments[] = {
    {"USB", Link::Usb,
     [](Player& p, const Bytes& bytes) {
       UsbPlayerDevice usb(p);
       const int out = usb.productId() == kProductPipeInFirst ? 1 : 0;
       return usb.bulkOut(out, bytes.data(), bytes.size()) == static_cast<int>(bytes.size());
     },
     [](Player& p) { return nextReply(p); }, [](Player& p) { UsbPlayerDevice(p).clearHalt(); }},
    {"parallel port driver", Link::Parallel,
     [](Player& p, const Bytes& bytes) {
       ByteStreamPort port(p);
       size_t written = 0;
       const bool taken = port.open(3, false) && port.write(bytes.data(), bytes.size(), written);
       return taken && written == bytes.size();
     },
     [](Player& p) { return drain(p); },
     [](Player& p) {
       ByteStreamPort port(p);
       port.open(3, false);
       port.close();
     }},
};

// A file the image cannot take is not acknowledged: the player takes no more bytes, so the
// host's write fails, until the host ends the session. Neither the volume nor the image holds it.
TEST(ImageFile, AnUploadTheImageCannotTakeIsNotAcknowledged) {
  REQUIRE_FAT_TOOLS();
  const Bytes data = pattern(3 * kBlock + 100);
  for (const Attachment& a : kAttachments) {
    SCOPED_TRACE(a.name);
    plyrtest::ScratchDir dir;
    VirtualClock clock;
    Player player(profileFor("QX-48V"), clock.source(), inFolder(dir));
    putFile(*player.memory(Memory::Internal), "\\", "KEEP.BIN", pattern(3000));
    {
      FileSizeLimit full(kFullFileSystem);
      ASSERT_TRUE(a.write(player, fileInfo('M', "LOST.BIN", data.size())));
      const Bytes reply = a.read(player);
      ASSERT_GE(reply.size(), 5u);
      EXPECT_EQ(reply[4], 0x00) << "the announcement is accepted";
      size_t at = 0;
      for (; at + kBlock < data.size(); at += kBlock) {
        ASSERT_TRUE(a.write(player, Bytes(data.begin() + at, data.begin() + at + kBlock)));
      }
      Bytes last(data.begin() + at, data.end());
      if (a.link == Link::Usb) last.resize(kBlock, 0);  // a USB transfer is padded
      EXPECT_FALSE(a.write(player, last)) << "the last bytes complete a file that is not kept";
      EXPECT_FALSE(a.write(player, frame({'Y'}))) << "nothing is taken until the host resets";
    }
    a.reset(player);
    ASSERT_TRUE(a.write(player, frame({'Y'})));
    const ModelProfile& profile = player.profile();
    EXPECT_EQ(a.read(player), identifyReply(profile.version, profile.date, profile.model));

    FatEntryInfo info;
    EXPECT_EQ(player.memory(Memory::Internal)->find("\\", "LOST.BIN", info), FatStatus::NotFound);
    EXPECT_EQ(fileBytes(*player.memory(Memory::Internal), "\\", "KEEP.BIN"), pattern(3000));
    EXPECT_EQ(plyrtest::fsckImage(internalImage(dir)).exitCode, 0);
    const plyrtest::ToolResult listing = plyrtest::mdirImage(internalImage(dir), "::/");
    EXPECT_NE(listing.output.find("KEEP"), std::string::npos) << listing.output;
    EXPECT_EQ(listing.output.find("LOST"), std::string::npos) << listing.output;
  }
}

}  // namespace
}  // namespace plyrsim::test
