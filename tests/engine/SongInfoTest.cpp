// Song information of files on the simulated player: both reply forms, tags of both ID3
// versions, texts cut to what the control keeps, and the files the player is never asked about.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FatVolume.h"
#include "SimRig.h"
#include "platform/Messages.h"

using namespace plyrlink;
using plyrsim::FatStatus;
using plyrsim::Memory;
using plyrtest::SimRig;
using Bytes = std::vector<uint8_t>;

namespace {

// Puts files with made-up tags on the simulated player's card, connects, and asks the engine for
// their texts. SongRig ties this together: it fixes the firmware date before connecting, keeps the
// three returned texts, and counts the requests that reached the player. Files are written before
// the card's listing is read, because the engine looks a name up there first and reports an error
// without asking when it is absent. Each test then compares the texts, the reported errors and the
// traffic.
constexpr int kCard = 1;
constexpr const char* kCurrentFormDate = "20030517";
constexpr const char* kEarlyFormDate = "20000301";

void append(Bytes& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}

// Builds one ID3v2.3 frame: four id bytes, a big-endian size, two flag bytes, the encoding byte
// and the text. "Title" gives size 6 and a frame of 16 bytes.
Bytes id3v2Frame(const std::string& id, const std::string& text) {
  Bytes frame;
  append(frame, id);
  // The size counts the encoding byte as well as the text, but not the 10 header bytes.
  const uint32_t size = static_cast<uint32_t>(text.size() + 1);
  frame.insert(frame.end(), {static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                             static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size), 0, 0});
  frame.push_back(0);  // ISO-8859-1
  append(frame, text);
  return frame;
}

// Audio bytes behind an ID3v2.3 tag with title, artist and album.
Bytes withId3v2(const std::string& title, const std::string& artist, const std::string& album) {
  Bytes frames = id3v2Frame("TIT2", title);
  for (const Bytes& f : {id3v2Frame("TPE1", artist), id3v2Frame("TALB", album)})
    frames.insert(frames.end(), f.begin(), f.end());
  frames.resize(frames.size() + 32);  // padding
  // Taken after the padding is added, since the tag's size includes padding but not the 10-byte
  // tag header.
  const uint32_t n = static_cast<uint32_t>(frames.size());
  Bytes file = {'I', 'D', '3', 3, 0, 0};
  // The tag size is stored with seven bits to a byte, unlike the plain 32-bit frame sizes. Three
  // 200-byte texts give 3 * 211 + 32 = 665 bytes, written as 0, 0, 5, 0x19.
  file.insert(file.end(),
              {static_cast<uint8_t>(n >> 21 & 0x7F), static_cast<uint8_t>(n >> 14 & 0x7F),
               static_cast<uint8_t>(n >> 7 & 0x7F), static_cast<uint8_t>(n & 0x7F)});
  file.insert(file.end(), frames.begin(), frames.end());
  file.resize(file.size() + 3000, 0xFF);
  return file;
}

// Audio bytes followed by an ID3v1 tag.
Bytes withId3v1(const std::string& title, const std::string& artist, const std::string& album) {
  Bytes file(2000, 0xFF);
  // An ID3v1 tag is exactly the last 128 bytes of a file, so nothing may be appended after it. The
  // zero fill ends each text that is shorter than its field.
  Bytes tag(128, 0);
  std::copy_n("TAG", 3, tag.begin());
  // Title, artist and album start at 3, 33 and 63 and have 30 bytes each. Nothing is cut here, so
  // callers must pass texts of at most 30 bytes.
  std::copy(title.begin(), title.end(), tag.begin() + 3);
  std::copy(artist.begin(), artist.end(), tag.begin() + 33);
  std::copy(album.begin(), album.end(), tag.begin() + 63);
  file.insert(file.end(), tag.begin(), tag.end());
  return file;
}

// Returns void because the fatal assertions need it; a failure ends this helper, not the calling
// test.
void putFile(SimRig& rig, const std::string& name, const Bytes& data) {
  plyrsim::FatFileWriter writer;
  ASSERT_EQ(rig.memory(Memory::Card).createFile("\\", name, u"", 0x2E21, 0x6000, writer),
            FatStatus::Ok);
  ASSERT_EQ(writer.write(data.data(), data.size()), FatStatus::Ok);
  writer.close();
}

// A connected T37 whose firmware date chooses the reply form.
struct SongRig {
  explicit SongRig(const char* firmwareDate, const std::string& model = "T37") : rig(model) {
    rig.sim.player.profile().date = firmwareDate;
    rig.engine->LinkKind = kLinkUsb;
  }
  bool connect() { return rig.engine->base_Connect() == 1; }
  int ask(const std::string& path) {
    // The engine takes the album before the artist, while the tag builders above take the artist
    // before the album.
    return rig.engine->base_GetSongInfo(kCard, path, title, album, artist);
  }
  int requests() {
    int n = 0;
    for (const auto& f : rig.sim.player.commands())
      n += f.size() > 5 && f[4] == 0x90 && f[5] == 0x1C;
    return n;
  }
  SimRig rig;
  // Starting from "old" tells a text the engine emptied from one it never touched.
  std::string title = "old", album = "old", artist = "old";
};

struct TagCase {
  // Becomes the test's name suffix, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  const char* firmwareDate;
  Bytes file;
  std::string title, artist, album;
};

class SongInfoForms : public ::testing::TestWithParam<TagCase> {};

TEST_P(SongInfoForms, TextsOfTheTagsArrive) {
  const TagCase& c = GetParam();
  SongRig s(c.firmwareDate);
  putFile(s.rig, "SONG.SM3", c.file);
  ASSERT_TRUE(s.connect());
  ASSERT_EQ(s.ask("\\SONG.SM3"), 1)
      << (s.rig.seen.errors.empty() ? "" : s.rig.seen.errors[0].second);
  EXPECT_EQ(s.title, c.title);
  EXPECT_EQ(s.artist, c.artist);
  EXPECT_EQ(s.album, c.album);
  EXPECT_EQ(s.requests(), 1);
  EXPECT_TRUE(s.rig.seen.errors.empty());
  EXPECT_EQ(s.rig.seen.messages.back(), messageText(1026));
}

const std::string k50(50, 'T');
const std::string k200(200, 'L');

INSTANTIATE_TEST_SUITE_P(
    SongInfo, SongInfoForms,
    ::testing::Values(
        TagCase{"current_v2", kCurrentFormDate, withId3v2("Title", "Artist", "Album"), "Title",
                "Artist", "Album"},
        TagCase{"current_v1", kCurrentFormDate, withId3v1("T1", "A1", "B1"), "T1", "A1", "B1"},
        // A full 50-byte field has no zero of its own and comes back whole.
        TagCase{"current_full_field", kCurrentFormDate, withId3v2(k50, "A", "B"), k50, "A", "B"},
        // The player's fields hold 50, 30 and 50 bytes.
        TagCase{"current_player_cuts", kCurrentFormDate, withId3v2(k200, k200, k200),
                std::string(50, 'L'), std::string(30, 'L'), std::string(50, 'L')},
        TagCase{"early_v2", kEarlyFormDate, withId3v2("Title", "Artist", "Album"), "Title",
                "Artist", "Album"},
        // The early form carries any length: the engine keeps 127 bytes and the zero.
        TagCase{"early_long_texts_cut", kEarlyFormDate, withId3v2(k200, "Artist", k200),
                std::string(127, 'L'), "Artist", std::string(127, 'L')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SongInfo, NoTagsIsRefusedAndLeavesTheTextsEmpty) {
  for (const char* date : {kCurrentFormDate, kEarlyFormDate}) {
    SCOPED_TRACE(date);
    SongRig s(date);
    putFile(s.rig, "PLAIN.SM3", Bytes(3000, 0xFF));
    ASSERT_TRUE(s.connect());
    EXPECT_EQ(s.ask("PLAIN.SM3"), 0);
    EXPECT_EQ(s.rig.seen.errorCodes(), std::vector<int>{125});
    EXPECT_EQ(s.rig.seen.errors[0].second, messageText(1183));
    // One comparison covers all three texts, since the joined string is empty only if each part
    // is.
    EXPECT_EQ(s.title + s.artist + s.album, "");
  }
}

TEST(SongInfo, MissingFileIsReportedWithoutAsking) {
  SongRig s(kCurrentFormDate);
  ASSERT_TRUE(s.connect());
  EXPECT_EQ(s.ask("\\NONE.SM3"), 0);
  EXPECT_EQ(s.rig.seen.errorCodes(), std::vector<int>{55});
  EXPECT_EQ(s.rig.seen.errors[0].second, messageText(1066));
  // The engine's own listing lacks the name, so the error comes without a request.
  EXPECT_EQ(s.requests(), 0);
}

// Listed, then gone: the player's "no such file" is believed.
TEST(SongInfo, FileGoneFromThePlayer) {
  SongRig s(kCurrentFormDate);
  putFile(s.rig, "GONE.SM3", withId3v1("T", "A", "B"));
  ASSERT_TRUE(s.connect());
  // The listing must be read while the file still exists. Read after the deletion it would lack
  // the name, and the request checked below would not be sent.
  ASSERT_EQ(s.rig.engine->base_ListRootDir(kCard), 1);
  ASSERT_EQ(s.rig.memory(Memory::Card).deleteFile("\\", "GONE.SM3"), FatStatus::Ok);
  EXPECT_EQ(s.ask("GONE.SM3"), 0);
  EXPECT_EQ(s.rig.seen.errorCodes(), std::vector<int>{55});
  EXPECT_EQ(s.requests(), 1);
}

// Only ".SM3" files on models that treat MP3 and SM3 alike are asked of the player.
TEST(SongInfo, OtherFilesGiveTheirPathAsTitle) {
  // Each pair breaks one half of the condition: the first has the wrong extension, the second the
  // wrong model. Neither file exists on the card, which does not matter here.
  for (const auto& [model, path] :
       {std::pair{"T37", "\\Music\\song.mp3"}, std::pair{"QX-48V", "\\SONG.SM3"}}) {
    SCOPED_TRACE(model);
    SongRig s(kCurrentFormDate, model);
    ASSERT_TRUE(s.connect());
    // Counts all frames, not just requests(), so that a directory listing would be noticed too.
    const size_t framesBefore = s.rig.sim.player.commands().size();
    EXPECT_EQ(s.ask(path), 1);
    EXPECT_EQ(s.title, path);
    EXPECT_EQ(s.artist + s.album, "");
    EXPECT_EQ(s.rig.sim.player.commands().size(), framesBefore);
  }
}

// An early reply that announces no texts gives three empty ones.
TEST(SongInfo, EarlyFormWithoutTexts) {
  SongRig s(kEarlyFormDate);
  putFile(s.rig, "SONG.SM3", withId3v1("T", "A", "B"));
  ASSERT_TRUE(s.connect());
  // With the listing already held, the next command is the song request, which is the one the
  // prepared reply must answer.
  ASSERT_EQ(s.rig.engine->base_ListRootDir(kCard), 1);
  s.rig.sim.player.faults().replyOverride = {'#', 0, 6, ':', 0x1C, 0, 0, 0, '.'};
  EXPECT_EQ(s.ask("SONG.SM3"), 1);
  EXPECT_EQ(s.title + s.artist + s.album, "");
  EXPECT_TRUE(s.rig.seen.errors.empty());
}

}  // namespace
