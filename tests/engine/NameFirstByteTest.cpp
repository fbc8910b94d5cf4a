// Names whose first byte FAT gives a meaning of its own: 0xE5 marks a deleted entry, so a name
// that begins with it is stored with 0x05 there; 0xFF begins entries the listing skips. Files of
// the first kind go to the simulated player and come back; names of the second are refused
// before anything is sent.

#include <gtest/gtest.h>

#include <string>

#include "FileRig.h"
#include "ScratchDir.h"
#include "link/ErrorCodes.h"
#include "platform/EnvGuard.h"
#include "platform/Messages.h"

using namespace plyrlink;
using namespace plyrtest;

namespace {

struct EscapedCase {
  const char* what;
  const char* codePage;
  std::string name;       // in the code page
  std::string shortName;  // as the engine lists it
  const char* utf8Name;   // the long name as mtools shows it
};

TEST(NameFirstByte, NameBeginningWithE5IsPutListedFetchedAndRemoved) {
  REQUIRE_FAT_TOOLS();
  const EscapedCase cases[] = {
      // 櫻 is 0xE5 0xA1 in the Korean code page.
      {"double-byte character", "CP949", "\xE5\xA1 song.mp3", "\xE5\xA1_SONG.MP3", "櫻 song.mp3"},
      // å has its capital Å (0xC5) in CP1252.
      {"accented letter", "CP1252", "\xE5re.mp3", "\xC5RE.MP3", "åre.mp3"},
  };
  for (const EscapedCase& c : cases) {
    SCOPED_TRACE(c.what);
    test::EnvGuard env;
    env.set("PLYRLINK_CODEPAGE", c.codePage);
    FileRig f("QX-63");
    PlayerEngine& e = f.engine();
    ScratchDir pc;
    const Bytes data = patterned(3000, 5);
    const std::string source = pc.write("source.mp3", data);
    ASSERT_TRUE(f.connect());
    ASSERT_EQ(e.base_ListRootDir(kInternal), 1);

    ASSERT_EQ(e.base_SendFile(kInternal, source, c.name), 1) << f.firstError();
    ASSERT_EQ(e.base_ListRootDir(kInternal), 1);
    ASSERT_EQ(e.fileList(kInternal).count, 1);
    EXPECT_EQ(e.base_GetShortName(kInternal, 0), c.shortName);
    EXPECT_EQ(e.base_GetLongName(kInternal, 0), c.name);
    expectClean(f.image(kInternal));
    const ToolResult copied =
        mcopyFromImage(f.image(kInternal), std::string("::/") + c.utf8Name, pc.file("mcopy.mp3"));
    ASSERT_EQ(copied.exitCode, 0) << copied.output;
    EXPECT_EQ(ScratchDir::read(pc.file("mcopy.mp3")), data);

    ASSERT_EQ(e.base_CopyFromMemory(kInternal, c.name, pc.file("fetched.mp3")), 1)
        << f.firstError();
    EXPECT_EQ(ScratchDir::read(pc.file("fetched.mp3")), data);

    ASSERT_EQ(e.base_DeleteFile(kInternal, c.name), 1) << f.firstError();
    ASSERT_EQ(e.base_ListRootDir(kInternal), 1);
    EXPECT_EQ(e.fileList(kInternal).count, 0);
    expectClean(f.image(kInternal));
    EXPECT_TRUE(f.rig.seen.errors.empty());
  }
}

// A name that would begin with 0xFF on the player: the target itself on KLB models, an 8.3 name
// whose first character has no capital elsewhere.
TEST(NameFirstByte, NameBeginningWithFFIsRefusedBeforeAnythingIsSent) {
  struct Case {
    const char* what;
    const char* model;
    const char* codePage;
    std::string name;
    bool stream;
  } cases[] = {
      {"KLB keeps the name", "KLB", "CP1252",
       "\xFF"
       "es.mp3",
       false},
      {"dot above has no capital", "QX-63", "CP1250",
       "\xFF"
       "es.mp3",
       false},
      {"stream", "QX-63", "CP1250",
       "\\\xFF"
       "es.mp3",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::EnvGuard env;
    env.set("PLYRLINK_CODEPAGE", c.codePage);
    FileRig f(c.model);
    PlayerEngine& e = f.engine();
    ScratchDir pc;
    const std::string source = pc.write("source.mp3", patterned(3000));
    ASSERT_TRUE(f.connect());
    ASSERT_EQ(e.base_ListRootDir(kInternal), 1);
    const size_t commands = f.commandCount();

    uint32_t stored = 0;
    const int result =
        c.stream ? e.base_OpenStream(kInternal, "", c.name, 3000, 2003, 5, 17, 13, 45, 30, stored)
                 : e.base_SendFile(kInternal, source, c.name);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(f.rig.seen.errorCodes(), std::vector<int>{err::kBadName});
    EXPECT_EQ(f.firstError(), messageText(msg::kAbnormalName));
    EXPECT_EQ(f.commandCount(), commands);
    EXPECT_EQ(e.Connected, 1);
    std::vector<plyrsim::FatEntryInfo> entries;
    ASSERT_EQ(f.volume(kInternal).list("\\", entries), plyrsim::FatStatus::Ok);
    EXPECT_TRUE(entries.empty());
  }
}

}  // namespace
