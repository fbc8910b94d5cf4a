// The player-file layer that plyr and its mount share, against the simulated player on the
// virtual clock, through the control's C ABI as plyr reaches it.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <numeric>
#include <string>
#include <vector>

#include "ParsedControlOptions.h"
#include "ScratchDir.h"
#include "files/PlayerFiles.h"

namespace {

using plyr::FileResult;
using plyr::PlayerPath;
using plyrtest::ScratchDir;

// The values count up from the seed and wrap from 255 to 0. Files made with different seeds differ
// at every position, so old and new contents cannot be mistaken for each other.
std::vector<uint8_t> bytes(size_t size, uint8_t seed) {
  std::vector<uint8_t> data(size);
  std::iota(data.begin(), data.end(), seed);
  return data;
}

// A session on a simulated player of its own, with the link held as plyr holds it.
class PlayerFilesTest : public ::testing::Test {
 protected:
  // The device variable is set before the session is made, so the session meets the simulated
  // player. If an ASSERT fails here, GoogleTest skips the test body but still runs TearDown, which
  // copes with pointers that were never filled.
  void SetUp() override {
    const std::string device = "sim:" + scratch_.file("player") + ",clock=virtual";
    ::setenv("PLYRLINK_DEVICE", device.c_str(), 1);
    options_ = plyrtest::parsedControlOptions(linkOptions());
    session_ = std::make_unique<plyr::ControlSession>(options_);
    ASSERT_TRUE(session_->ready());
    ASSERT_TRUE(session_->open(memoryOption_));
    files_ = std::make_unique<plyr::PlayerFiles>(*session_, plyrlink::Memory::Internal);
  }
  // files_ was built on the session, so it goes first.
  void TearDown() override {
    files_.reset();
    session_.reset();
    ::unsetenv("PLYRLINK_DEVICE");
  }
  // SetUp calls this, not the constructor, so an override in a derived fixture takes effect.
  virtual std::vector<std::string> linkOptions() const { return {"--usb"}; }

  std::string pcFile(const std::string& name, const std::vector<uint8_t>& data) {
    return scratch_.write(name, data);
  }
  std::vector<uint8_t> fetch(const PlayerPath& path) {
    // Each fetch gets a new target name, so a file left by an earlier fetch cannot pass for this
    // one.
    const std::string target = scratch_.file("fetched-" + std::to_string(fetched_++));
    const FileResult got = files_->receive(path, target);
    EXPECT_TRUE(got) << got.message;
    return ScratchDir::read(target);
  }
  std::vector<std::string> names(const PlayerPath& dir) {
    std::vector<std::string> listed;
    // relist may return null; the list then stays empty and fails against the names the test
    // expects.
    if (const plyr::DirectoryContents* contents = files_->directories().relist(dir))
      for (const plyr::ListedEntry& e : contents->entries) listed.push_back(e.name());
    return listed;
  }

  // Declared first and so destroyed last, after the session and the player files that work inside
  // this folder.
  ScratchDir scratch_;
  plyr::MemoryOption memoryOption_;
  plyr::ControlOptions options_;
  std::unique_ptr<plyr::ControlSession> session_;
  std::unique_ptr<plyr::PlayerFiles> files_;
  int fetched_ = 0;
};

const PlayerPath kSong = PlayerPath::parse("/SONG.MP3");

// The new file is larger than the old one, 50000 bytes against 30000, so a size or a content left
// from the old file would show. The single name in the listing proves that no helper file stays on
// the player.
TEST_F(PlayerFilesTest, AReplaceLeavesTheNewFileUnderTheOldNameAndNothingElse) {
  ASSERT_TRUE(files_->send({pcFile("old.mp3", bytes(30000, 1)), kSong}));
  const std::vector<uint8_t> fresh = bytes(50000, 7);
  plyr::ListedEntry stored;
  const FileResult replaced = files_->send({pcFile("new.mp3", fresh), kSong, true}, &stored);
  ASSERT_TRUE(replaced) << replaced.message;
  EXPECT_EQ(stored.size, fresh.size());
  EXPECT_EQ(names(PlayerPath()), std::vector<std::string>{"SONG.MP3"});
  EXPECT_EQ(fetch(kSong), fresh);
}

TEST_F(PlayerFilesTest, AReplaceStoppedWhileSendingKeepsTheOldFileWhole) {
  const std::vector<uint8_t> old = bytes(30000, 1);
  ASSERT_TRUE(files_->send({pcFile("old.mp3", old), kSong}));
  // The user's Ctrl-C, half way through the new file.
  plyrlink::ClientEvents events = session_->console.events();
  // Starts from the console's own events and replaces only onSend. The stop comes at the first
  // progress report at or past the half and again at any later one.
  events.onSend = [this](const plyrlink::Progress& p) {
    if (p.current * 2 >= p.total) session_->control().stop();
  };
  session_->control().setEvents(events);
  const FileResult replaced = files_->send({pcFile("new.mp3", bytes(200000, 9)), kSong, true});
  // The console's events go back before the listing and the fetch, so the stopping callback has no
  // part in the checks below.
  session_->control().setEvents(session_->console.events());
  EXPECT_FALSE(replaced);
  EXPECT_NE(replaced.message.find("unchanged"), std::string::npos) << replaced.message;
  EXPECT_EQ(names(PlayerPath()), std::vector<std::string>{"SONG.MP3"});
  EXPECT_EQ(fetch(kSong), old);
}

struct RefusedCase {
  const char* what;
  std::string target;
  bool replace;
  int error;
};

class PlayerFilesRefusals : public PlayerFilesTest,
                            public ::testing::WithParamInterface<RefusedCase> {};

// Each refusal comes before anything is sent, names the object and leaves the memory as it was.
TEST_P(PlayerFilesRefusals, RefusesBeforeSending) {
  ASSERT_TRUE(files_->send({pcFile("there.mp3", bytes(1000, 3)), kSong}));
  ASSERT_TRUE(files_->makeDirectory(PlayerPath::parse("/DIR")));
  // Taken after the two preparing calls, so only an error raised by the refused send could count.
  // A last error of 0 shows that the refusal was decided before the control had anything to
  // complain about.
  const int mark = session_->console.errorMark();
  const FileResult refused = files_->send(
      {pcFile("a.mp3", bytes(4000, 5)), PlayerPath::parse(GetParam().target), GetParam().replace});
  EXPECT_EQ(refused.error, GetParam().error) << refused.message;
  EXPECT_FALSE(refused.message.empty());
  EXPECT_EQ(session_->console.lastErrorSince(mark).first, 0) << "the control was asked";
  EXPECT_EQ(names(PlayerPath()), (std::vector<std::string>{"SONG.MP3", "DIR"}));
}

// /song.mp3 clashes with SONG.MP3, so names are compared without regard to case. A directory is
// refused even with replace set. The long name has 78 + 4 = 82 characters, over the limit of 80.
// The last target is valid UTF-8, so it is the code page that refuses it.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerFilesRefusals,
    ::testing::Values(
        RefusedCase{"existing name", "/song.mp3", false, EEXIST},
        RefusedCase{"a directory's name", "/DIR", true, EISDIR},
        RefusedCase{"missing directory", "/NODIR/a.mp3", false, ENOENT},
        RefusedCase{"name over 80 characters", "/" + std::string(78, 'n') + ".mp3", false, EINVAL},
        RefusedCase{"character the code page lacks", "/\xEB\x85\xB8.mp3", false, EINVAL}),
    [](const auto& info) {
      // GoogleTest allows only letters, digits and underscores in these names: "a directory's
      // name" becomes a_directory_s_name. The cast is needed because isalnum is undefined for
      // negative char values.
      std::string name = info.param.what;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST_F(PlayerFilesTest, AMissingDirectoryIsNamedWithoutAskingThePlayer) {
  const int mark = session_->console.errorMark();
  EXPECT_EQ(files_->directories().contents(PlayerPath::parse("/NODIR")), nullptr);
  // SUB is known to be missing because its parent is; the error mark shows that no failed call to
  // the control was needed to find out.
  EXPECT_EQ(files_->directories().state(PlayerPath::parse("/NODIR/SUB")),
            plyr::DirectoryCache::State::missing);
  EXPECT_EQ(session_->console.lastErrorSince(mark).first, 0);
}

// The directory's name goes through as UTF-8, and the file inside keeps its lower-case name in the
// listing. The fetch then shows that the path leads back to the same bytes.
TEST_F(PlayerFilesTest, FilesGoIntoAndComeOutOfADirectoryWithAccentedLetters) {
  const PlayerPath dir = PlayerPath::parse("/\xC3\x89t\xC3\xA9");  // "Été"
  const FileResult made = files_->makeDirectory(dir);
  ASSERT_TRUE(made) << made.message;
  const std::vector<uint8_t> data = bytes(20000, 4);
  const FileResult sent = files_->send({pcFile("a.mp3", data), dir.child("a.mp3")});
  ASSERT_TRUE(sent) << sent.message;
  EXPECT_EQ(names(dir), std::vector<std::string>{"a.mp3"});
  EXPECT_EQ(fetch(dir.child("a.mp3")), data);
}

// Written without assuming the cluster size beyond its being a multiple of 8192. With clusters of
// 8192, 1 byte takes 8192, 8192 bytes take the same, and 8193 take 16384.
TEST_F(PlayerFilesTest, FootprintCountsWholeClusters) {
  EXPECT_EQ(files_->footprint(1) % 8192, 0u);
  EXPECT_GE(files_->footprint(1), 8192u);
  EXPECT_EQ(files_->footprint(files_->footprint(1)), files_->footprint(1));
  EXPECT_GT(files_->footprint(files_->footprint(1) + 1), files_->footprint(1));
}

// A parallel-port link reads files after a remove as before it.
class PlayerFilesOnParallelLinks : public PlayerFilesTest,
                                   public ::testing::WithParamInterface<const char*> {
  // The parameter is the link option itself, so the common SetUp opens the session on that link.
  std::vector<std::string> linkOptions() const override { return {GetParam()}; }
};

// The kept file is sent first and read only after the other one is gone, so the fetch depends on
// the link still working, and on the right file having been removed.
TEST_P(PlayerFilesOnParallelLinks, ReadsAfterARemove) {
  const std::vector<uint8_t> kept = bytes(12000, 2);
  ASSERT_TRUE(files_->send({pcFile("keep.mp3", kept), PlayerPath::parse("/KEEP.MP3")}));
  ASSERT_TRUE(files_->send({pcFile("gone.mp3", bytes(9000, 6)), PlayerPath::parse("/GONE.MP3")}));
  const FileResult removed = files_->remove(PlayerPath::parse("/GONE.MP3"));
  ASSERT_TRUE(removed) << removed.message;
  EXPECT_EQ(fetch(PlayerPath::parse("/KEEP.MP3")), kept);
}

// Skips the two dashes, which a test name may not contain: --ecp gives ecp.
INSTANTIATE_TEST_SUITE_P(Modes, PlayerFilesOnParallelLinks,
                         ::testing::Values("--ecp", "--epp", "--byte"),
                         [](const auto& info) { return std::string(info.param + 2); });
}  // namespace
