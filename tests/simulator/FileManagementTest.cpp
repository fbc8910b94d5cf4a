// The player's side of deleting, reordering and renaming files and of making and removing
// directories: the replies with their marks, write protection, a missing card, the models
// without directories, and the fetch that follows each command.

#include <gtest/gtest.h>

#include "SimTestSupport.h"

namespace plyrsim::test {
namespace {

// Sizes of 8 and 4 times 2^20. Every Rig builds its own player from them, so a test can fill,
// protect or empty a memory without touching the next test.
const MemorySetup kSmall{8u << 20, 4u << 20, {}};

// The clock is declared before the player because members are built in that order and the player's
// constructor already takes clock.source(). With the two swapped, the player would be handed a
// clock that is not yet constructed.
struct Rig {
  explicit Rig(const char* model) : player(profileFor(model), clock.source(), kSmall) {}
  // Reaches the volume directly, past the protocol, so that tests can prepare files and check
  // results without sending requests. The result of memory() is dereferenced unchecked, so the
  // model under test must have the memory asked for.
  FatVolume& volume(Memory which) { return *player.memory(which); }
  FatVolume& card() { return volume(Memory::Card); }
  // Sends the request and returns the reply.
  Bytes ask(const Bytes& request) {
    feed(player, request);
    return drain(player);
  }
  VirtualClock clock;
  Player player;
};

// Builds the expected refusal: the request repeated with one byte overwritten. Taking the bytes by
// value leaves the caller's request intact for sending again. Positions count from the '#' that
// opens the frame, so 4 is the memory byte and 5 the command code; at() throws if the position
// lies past the end.
Bytes withMark(Bytes bytes, size_t at, uint8_t mark) {
  bytes.at(at) = mark;
  return bytes;
}

// The text carries no length of its own here: it runs from the code to the end of the body, so its
// size follows from the frame length.
Bytes command(uint8_t memory, uint8_t code, const std::string& text) {
  Bytes body = {memory, code};
  body.insert(body.end(), text.begin(), text.end());
  return frame(body);
}

// Any status other than Ok counts as absent, so a false result does not tell a missing file from a
// missing directory.
bool has(FatVolume& volume, const std::string& dir, const std::string& name) {
  FatEntryInfo info;
  return volume.find(dir, name, info) == FatStatus::Ok;
}

// Keeps the order in which the volume lists its entries, which is what the Replace test compares.
// The status of list() is dropped, so a failed listing shows up only through the names that come
// back.
std::vector<std::string> namesIn(FatVolume& volume, const std::string& dir) {
  std::vector<FatEntryInfo> entries;
  volume.list(dir, entries);
  std::vector<std::string> names;
  for (const FatEntryInfo& e : entries) names.push_back(e.shortName);
  return names;
}

// Low byte first and no terminator: u"M" becomes 4D 00. The cast to uint8_t keeps the low eight
// bits and the shift brings down the high ones.
Bytes utf16le(std::u16string_view text) {
  Bytes out;
  for (char16_t c : text)
    out.insert(out.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)});
  return out;
}

// The path includes the new directory's own name, which then follows again in UTF-16. For
// "\\MUSIC" the path length is 6 and the name length 10, since the latter counts bytes and not
// characters. The high length bytes are fixed at 0, so a path may have at most 255 bytes and a
// name at most 127 code units.
Bytes makeDirRequest(uint8_t memory, const std::string& path, std::u16string_view name) {
  Bytes body = {memory,     0xE0,         kDate >> 8, kDate & 0xFF,
                kTime >> 8, kTime & 0xFF, 0,          static_cast<uint8_t>(path.size())};
  body.insert(body.end(), path.begin(), path.end());
  body.insert(body.end(), {0, static_cast<uint8_t>(2 * name.size())});
  const Bytes wide = utf16le(name);
  body.insert(body.end(), wide.begin(), wide.end());
  return frame(body);
}

// Three fields, each behind a two-byte length with the high byte fixed at 0: old name, new short
// name, new long name in UTF-16 bytes. In the whole frame the low length byte of the old name sits
// at position 7, which the tests below mark or spoil.
Bytes renameLong(uint8_t memory, const std::string& old, const std::string& newShort,
                 std::u16string_view newLong) {
  Bytes body = {memory, 'N', 0, static_cast<uint8_t>(old.size())};
  body.insert(body.end(), old.begin(), old.end());
  body.insert(body.end(), {0, static_cast<uint8_t>(newShort.size())});
  body.insert(body.end(), newShort.begin(), newShort.end());
  body.insert(body.end(), {0, static_cast<uint8_t>(2 * newLong.size())});
  const Bytes wide = utf16le(newLong);
  body.insert(body.end(), wide.begin(), wide.end());
  return frame(body);
}

// Only the old name has a length, in one byte. The new name takes whatever is left of the body, so
// it must come last.
Bytes renameShort(uint8_t memory, const std::string& old, const std::string& newShort) {
  Bytes body = {memory, 'N', static_cast<uint8_t>(old.size())};
  body.insert(body.end(), old.begin(), old.end());
  body.insert(body.end(), newShort.begin(), newShort.end());
  return frame(body);
}

// --- Delete and replace --------------------------------------------------------------------------

TEST(Delete, RepeatsTheRequestOnceTheFileIsErased) {
  Rig rig("QX-63");
  putFile(rig.card(), "\\", "SONG.MP3", pattern(40000));
  // Taken before the request, so that the later comparison shows the file's space given back and
  // not just its directory entry gone.
  const uint64_t free = rig.card().freeBytes();
  const Bytes request = command('S', 'E', "\\SONG.MP3");
  EXPECT_EQ(rig.ask(request), request);
  EXPECT_FALSE(has(rig.card(), "\\", "SONG.MP3"));
  EXPECT_GT(rig.card().freeBytes(), free);
  // The fetch that follows gives the status byte.
  EXPECT_EQ(rig.ask(frame({'F'})), statusReply(0x04));
}

TEST(Delete, MarksWhatItCannotErase) {
  Rig rig("QX-63");
  putFile(rig.card(), "\\", "SONG.MP3", pattern(10));
  ASSERT_EQ(rig.card().makeDirectory("\\", u"MUSIC", kDate, kTime), FatStatus::Ok);
  const Bytes missing = command('S', 'E', "NONE.MP3");
  // Position 4 held the memory byte 'S'; the reply has '?' there and is otherwise the request
  // unchanged.
  EXPECT_EQ(rig.ask(missing), withMark(missing, 4, '?'));
  // The directory does exist, so this mark shows that the file command does not erase directories,
  // even empty ones.
  const Bytes directory = command('S', 'E', "MUSIC");
  EXPECT_EQ(rig.ask(directory), withMark(directory, 4, '?'));

  const Bytes song = command('S', 'E', "SONG.MP3");
  // The file is there this time, so '!' stands for the protection alone. The fetch afterwards
  // expects 0x14, against 0x04 after a successful erase on a writable card.
  rig.player.state().cardWriteProtected = true;
  EXPECT_EQ(rig.ask(song), withMark(song, 4, '!'));
  EXPECT_TRUE(has(rig.card(), "\\", "SONG.MP3"));
  EXPECT_EQ(rig.ask(frame({'F'})), statusReply(0x14));

  rig.player.state().cardWriteProtected = false;
  rig.player.state().cardPresent = false;
  // With the card out the same request gets '?' and not '!'. Putting the card back and repeating
  // it then succeeds, which shows that neither refusal touched the file.
  EXPECT_EQ(rig.ask(song), withMark(song, 4, '?'));
  rig.player.state().cardPresent = true;
  EXPECT_EQ(rig.ask(song), song);
}

TEST(Delete, NameWithoutPathLiesInTheCurrentDirectory) {
  Rig rig("QX-48V");
  ASSERT_EQ(rig.card().makeDirectory("\\", u"MUSIC", kDate, kTime), FatStatus::Ok);
  putFile(rig.card(), "\\MUSIC", "SONG.MP3", pattern(10));
  const std::string music = "\\MUSIC";
  // The change of directory carries a one-byte path length, 6 for "\\MUSIC", and is answered with
  // a status reply, not with the request repeated.
  Bytes change = {'S', 0xE2, static_cast<uint8_t>(music.size())};
  change.insert(change.end(), music.begin(), music.end());
  ASSERT_EQ(rig.ask(frame(change)), statusReply(0));
  const Bytes request = command('S', 'E', "SONG.MP3");
  EXPECT_EQ(rig.ask(request), request);
  EXPECT_FALSE(has(rig.card(), "\\MUSIC", "SONG.MP3"));
}

TEST(Replace, MovesTheFileToThePlaceOfTheListing) {
  Rig rig("QX-63");
  FatVolume& internal = rig.volume(Memory::Internal);
  for (const char* name : {"A.MP3", "B.MP3", "C.MP3", "D.MP3"})
    putFile(internal, "\\", name, pattern(5));
  Bytes request = command('M', 'P', "D.MP3");
  // The new position is a single byte after the name, in front of the frame's closing byte. The
  // length in byte 2 has to grow with it; these frames are short enough that it does not carry
  // into byte 1.
  request.insert(request.end() - 1, uint8_t{1});
  request[2] += 1;
  EXPECT_EQ(rig.ask(request), request);
  // Positions count from 0 among the remaining files: with D taken out, A B C is left, and place 1
  // puts D between A and B.
  EXPECT_EQ(namesIn(internal, "\\"),
            (std::vector<std::string>{"A.MP3", "D.MP3", "B.MP3", "C.MP3"}));
  // Past the end: last.
  request[request.size() - 2] = 200;
  // This starts from the order A D B C left by the first move, so the original order returns only
  // if D really goes behind C.
  EXPECT_EQ(rig.ask(request), request);
  EXPECT_EQ(namesIn(internal, "\\"),
            (std::vector<std::string>{"A.MP3", "B.MP3", "C.MP3", "D.MP3"}));
  // A file that is not there.
  Bytes missing = command('M', 'P', "E.MP3");
  missing.insert(missing.end() - 1, uint8_t{0});
  missing[2] += 1;
  EXPECT_EQ(rig.ask(missing), withMark(missing, 4, '?'));
}

// --- Directories ---------------------------------------------------------------------------------

TEST(MakeDirectory, TakesTheUtf16NameAndTheDate) {
  Rig rig("KLB");
  const Bytes request = makeDirRequest('S', "\\Live Recordings", u"Live Recordings");
  EXPECT_EQ(rig.ask(request), request);
  FatEntryInfo info;
  // The wide string picks the lookup by UTF-16 name, so the long name must have been stored with
  // its case and its blank.
  ASSERT_EQ(rig.card().find("\\", std::u16string_view(u"Live Recordings"), info), FatStatus::Ok);
  EXPECT_TRUE(info.isDirectory());
  EXPECT_EQ(info.date, kDate);
  EXPECT_EQ(info.time, kTime);
  // Inside it, by the path as the host wrote it.
  const Bytes inner = makeDirRequest('S', "\\Live Recordings\\2003", u"2003");
  EXPECT_EQ(rig.ask(inner), inner);
  EXPECT_TRUE(rig.card().directoryExists("\\Live Recordings\\2003"));
  // Again: '*' in byte 6.
  EXPECT_EQ(rig.ask(request), withMark(request, 6, '*'));
  // No parent: '?'.
  const Bytes orphan = makeDirRequest('S', "\\NONE\\LIVE", u"LIVE");
  EXPECT_EQ(rig.ask(orphan), withMark(orphan, 6, '?'));
}

TEST(MakeDirectory, RefusedWithoutDirectoriesOrWithoutAWritableCard) {
  {
    Rig rig("QX-63");
    // Aimed at internal memory, where no card state can be the cause of the refusal; the model
    // alone is.
    const Bytes request = makeDirRequest('M', "\\MUSIC", u"MUSIC");
    EXPECT_EQ(rig.ask(request), withMark(request, 6, '?'));
    EXPECT_FALSE(rig.volume(Memory::Internal).directoryExists("\\MUSIC"));
  }
  Rig rig("QX-48V");
  const Bytes request = makeDirRequest('S', "\\MUSIC", u"MUSIC");
  rig.player.state().cardWriteProtected = true;
  // Protection gives '?' here, where deleting a file gives '!'.
  EXPECT_EQ(rig.ask(request), withMark(request, 6, '?'));
  rig.player.state().cardWriteProtected = false;
  rig.player.state().cardPresent = false;
  EXPECT_EQ(rig.ask(request), withMark(request, 6, '?'));
  rig.player.state().cardPresent = true;
  EXPECT_FALSE(rig.card().directoryExists("\\MUSIC"));
  // The very request refused twice above now passes, so the card's state was the sole reason, and
  // the check before it shows that the refusals created nothing.
  EXPECT_EQ(rig.ask(request), request);
  EXPECT_TRUE(rig.card().directoryExists("\\MUSIC"));
}

TEST(RemoveDirectory, EmptyDirectoryByItsPathOrItsHostShortForm) {
  Rig rig("QX-48V");
  FatVolume& card = rig.card();
  ASSERT_EQ(card.makeDirectory("\\", u"MUSIC", kDate, kTime), FatStatus::Ok);
  ASSERT_EQ(card.makeDirectory("\\MUSIC", u"Live Recordings", kDate, kTime), FatStatus::Ok);
  putFile(card, "\\MUSIC", "SONG.MP3", pattern(5));

  // MUSIC holds both a file and a subdirectory at this point, and it must survive, since later
  // steps still use the path through it.
  const Bytes full = command('S', 0xE1, "\\MUSIC");
  EXPECT_EQ(rig.ask(full), withMark(full, 4, '?')) << "not empty";
  const Bytes root = command('S', 0xE1, "");
  EXPECT_EQ(rig.ask(root), withMark(root, 4, '?'));
  const Bytes none = command('S', 0xE1, "\\MUSIC\\NONE");
  EXPECT_EQ(rig.ask(none), withMark(none, 4, '?'));

  // The engine's 8.3 form of "Live Recordings": blanks dropped, eight characters.
  const Bytes live = command('S', 0xE1, "\\MUSIC\\LIVERECO");
  EXPECT_EQ(rig.ask(live), live);
  EXPECT_FALSE(card.directoryExists("\\MUSIC\\Live Recordings"));
  EXPECT_EQ(rig.ask(frame({'F'})), statusReply(0x04));
}

TEST(RemoveDirectory, CurrentDirectoryRemovedMeansTheRootAgain) {
  Rig rig("QX-48V");
  ASSERT_EQ(rig.card().makeDirectory("\\", u"My Music", kDate, kTime), FatStatus::Ok);
  // Changing to it by the host's 8.3 form.
  const std::string path = "\\MYMUSIC";
  Bytes change = {'S', 0xE2, static_cast<uint8_t>(path.size())};
  change.insert(change.end(), path.begin(), path.end());
  ASSERT_EQ(rig.ask(frame(change)), statusReply(0));
  // The host's form MYMUSIC and the volume's own short name MYMUSI~1 differ. The player accepts
  // the first but keeps the second as its current directory.
  EXPECT_EQ(rig.player.currentDirectory(Memory::Card), "\\MYMUSI~1");
  const Bytes request = command('S', 0xE1, path);
  EXPECT_EQ(rig.ask(request), request);
  // The request used the host's form while the current directory was held in the other, so the two
  // must be recognised as the same directory. Otherwise the player would stay in one that no
  // longer exists.
  EXPECT_EQ(rig.player.currentDirectory(Memory::Card), "\\");
}

TEST(RemoveDirectory, RefusedOnModelsWithoutDirectories) {
  Rig rig("QX-360V");
  // The volume itself can hold directories on this model. Made directly, the directory is there
  // and empty, so the refusal comes from the player's model check.
  ASSERT_EQ(rig.card().makeDirectory("\\", u"MUSIC", kDate, kTime), FatStatus::Ok);
  const Bytes request = command('S', 0xE1, "\\MUSIC");
  EXPECT_EQ(rig.ask(request), withMark(request, 4, '?'));
  EXPECT_TRUE(rig.card().directoryExists("\\MUSIC"));
}

// --- Rename --------------------------------------------------------------------------------------

TEST(Rename, LongLayoutGivesBothNames) {
  Rig rig("QX-63");
  putFile(rig.card(), "\\", "SONG.MP3", pattern(300));
  const Bytes request = renameLong('S', "SONG.MP3", "NEW_SONG.MP3", u"New song.mp3");
  EXPECT_EQ(rig.ask(request), request);
  FatEntryInfo info;
  ASSERT_EQ(rig.card().find("\\", std::string_view("New song.mp3"), info), FatStatus::Ok);
  EXPECT_EQ(info.shortName, "NEW_SONG.MP3");
  EXPECT_EQ(info.longName, u"New song.mp3");
  // A rename must leave the contents alone; the 300 bytes are read back under the new short name.
  EXPECT_EQ(fileBytes(rig.card(), "\\", "NEW_SONG.MP3"), pattern(300));
}

TEST(Rename, ShortLayoutAndPaddedNames) {
  {
    Rig rig("QX-L75");
    putFile(rig.card(), "\\", "NOTES", pattern(10));
    // "NOTES.   " is the 8.3 form with a blank extension, nine bytes in all, and must match the
    // stored NOTES. The second half pads the new name instead, and the dot and blanks must not
    // reach the directory entry.
    const Bytes request = renameShort('S', "NOTES.   ", "DIARY");
    EXPECT_EQ(rig.ask(request), request);
    EXPECT_EQ(namesIn(rig.card(), "\\"), std::vector<std::string>{"DIARY"});
  }
  Rig rig("QX-RA");
  putFile(rig.card(), "\\", "NOTES", pattern(10));
  const Bytes request = renameLong('S', "NOTES", "DIARY.   ", u"DIARY");
  EXPECT_EQ(rig.ask(request), request);
  EXPECT_EQ(namesIn(rig.card(), "\\"), std::vector<std::string>{"DIARY"});
}

// KLB players get the new long name where the short name goes and make the 8.3 name themselves.
TEST(Rename, LongNameInPlaceOfTheShortName) {
  Rig rig("KLB");
  ASSERT_EQ(rig.card().makeDirectory("\\", u"MUSIC", kDate, kTime), FatStatus::Ok);
  putFile(rig.card(), "\\MUSIC", "SONG.MP3", pattern(10));
  // Only the old name carries a path. The new one is a bare name, and the file stays in \MUSIC.
  const Bytes request = renameLong('S', "\\MUSIC\\SONG.MP3", "My New Song.MP3", u"My New Song.MP3");
  EXPECT_EQ(rig.ask(request), request);
  FatEntryInfo info;
  ASSERT_EQ(rig.card().find("\\MUSIC", std::string_view("My New Song.MP3"), info), FatStatus::Ok);
  EXPECT_EQ(info.shortName, "MYNEWS~1.MP3");
}

TEST(Rename, TakenNameAndRefusalMarks) {
  for (const char* model : {"QX-63", "QX-360V"}) {
    SCOPED_TRACE(model);
    // One of the two models answers a rename with a status reply holding the mark, or 0 on
    // success; the other repeats the request with the mark written in.
    const bool statusForm = std::string(model) == "QX-360V";
    Rig rig(model);
    putFile(rig.card(), "\\", "SONG.MP3", pattern(10));
    putFile(rig.card(), "\\", "OTHER.MP3", pattern(10));
    const Bytes taken = renameLong('S', "SONG.MP3", "OTHER.MP3", u"OTHER.MP3");
    // A taken name is marked at 7, over the low length byte of the old name, while the other
    // refusals are marked at 4.
    EXPECT_EQ(rig.ask(taken), statusForm ? statusReply('*') : withMark(taken, 7, '*'));
    const Bytes missing = renameLong('S', "NONE.MP3", "NEW.MP3", u"NEW.MP3");
    EXPECT_EQ(rig.ask(missing), statusForm ? statusReply('?') : withMark(missing, 4, '?'));
    const Bytes fine = renameLong('S', "SONG.MP3", "NEW.MP3", u"NEW.MP3");
    rig.player.state().cardWriteProtected = true;
    // Write protection gives '?' for a rename, not the '!' of a delete.
    EXPECT_EQ(rig.ask(fine), statusForm ? statusReply('?') : withMark(fine, 4, '?'));
    rig.player.state().cardWriteProtected = false;
    EXPECT_EQ(rig.ask(fine), statusForm ? statusReply(0) : fine);
    EXPECT_TRUE(has(rig.card(), "\\", "NEW.MP3"));
    EXPECT_FALSE(has(rig.card(), "\\", "SONG.MP3"));
  }
}

TEST(Rename, MalformedRequestIsRefused) {
  Rig rig("QX-63");
  putFile(rig.card(), "\\", "SONG.MP3", pattern(10));
  // The outer frame length stays right, so the request arrives whole and only the inner length, 8
  // turned into 200, is wrong. The player must check it before reading the name.
  Bytes request = renameLong('S', "SONG.MP3", "NEW.MP3", u"NEW.MP3");
  request[7] = 200;  // O longer than the frame
  EXPECT_EQ(rig.ask(request), withMark(request, 4, '?'));
  EXPECT_TRUE(has(rig.card(), "\\", "SONG.MP3"));
}

}  // namespace
}  // namespace plyrsim::test
