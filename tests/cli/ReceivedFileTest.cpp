// Files plyr receives: written into a private folder next to the target and moved out only when
// complete, with everything after the folder is made done through descriptors, so a folder or
// file swapped for a link by someone else who can write the target's folder is not followed.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ReceivedConversion.h"
#include "ReceivedFile.h"
#include "ScratchDir.h"
#include "platform/EnvGuard.h"

using plyrtest::ScratchDir;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr std::time_t kPlayerTime = 1052480730;  // 2003-05-09

// Writes a file as the control would, by its path.
void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::time_t modifiedTime(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mtime;
}

// The private folder's path by its name in the target's folder.
std::filesystem::path privateFolder(const ScratchDir& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().filename().string().find(".part-") != std::string::npos) return entry.path();
  }
  return {};
}

TEST(ReceivedFile, ReplacesTheTargetOnlyWhenCommitted) {
  for (const bool commit : {true, false}) {
    SCOPED_TRACE(commit);
    ScratchDir dir;
    const Bytes old = {'o', 'l', 'd'};
    const Bytes fresh(3000, 0x61);
    const std::string target = dir.write("keep.mp3", old);
    {
      plyr::ReceivedFile file(target);
      ASSERT_TRUE(file.open());
      const std::filesystem::path folder = privateFolder(dir);
      ASSERT_FALSE(folder.empty());
      EXPECT_TRUE(folder.filename().string().starts_with(".keep.mp3.part-"));
      EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
                std::filesystem::perms::owner_all);
      writeFile(file.partPath(), fresh);
      EXPECT_TRUE(ScratchDir::read(target) == old);
      if (commit) {
        EXPECT_TRUE(file.commit(kPlayerTime));
      }
    }
    EXPECT_TRUE(ScratchDir::read(target) == (commit ? fresh : old));
    if (commit) {
      EXPECT_EQ(modifiedTime(target), kPlayerTime);
    }
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"keep.mp3"});
  }
}

TEST(ReceivedFile, LongestTargetNameFits) {
  ScratchDir dir;
  const std::string name(255, 'n');
  plyr::ReceivedFile file(dir.path() / name);
  ASSERT_TRUE(file.open());
  writeFile(file.partPath(), {1});
  ASSERT_TRUE(file.commit(0));
  EXPECT_TRUE(ScratchDir::read(dir.file(name)) == Bytes{1});
}

// The private folder is renamed and a link to another folder put under its name: the file is
// still written into, and moved out of, the private folder; the other folder gets nothing.
TEST(ReceivedFile, FolderSwappedForALinkIsNotFollowed) {
  ScratchDir dir;
  ScratchDir elsewhere;
  const std::string target = dir.file("song.mp3");
  plyr::ReceivedFile file(target);
  ASSERT_TRUE(file.open());
  const std::filesystem::path folder = privateFolder(dir);
  std::filesystem::rename(folder, dir.path() / "moved");
  std::filesystem::create_directory_symlink(elsewhere.path(), folder);

  writeFile(file.partPath(), {4, 5, 6});
  ASSERT_TRUE(file.commit(kPlayerTime));
  EXPECT_TRUE(ScratchDir::read(target) == (Bytes{4, 5, 6}));
  EXPECT_EQ(modifiedTime(target), kPlayerTime);
  EXPECT_TRUE(namesIn(elsewhere.path()).empty());
  EXPECT_TRUE(namesIn(dir.path() / "moved").empty());
}

// The received file is swapped for a link to another file: the commit refuses, and neither the
// time nor the name of the other file changes.
TEST(ReceivedFile, FileSwappedForALinkIsNotFollowed) {
  ScratchDir dir;
  ScratchDir elsewhere;
  const std::string victim = elsewhere.write("victim", {'v'});
  const std::time_t victimTime = modifiedTime(victim);
  const std::string target = dir.file("song.mp3");
  {
    plyr::ReceivedFile file(target);
    ASSERT_TRUE(file.open());
    writeFile(file.partPath(), {7});
    ASSERT_EQ(::unlink(file.partPath().c_str()), 0);
    ASSERT_EQ(::symlink(victim.c_str(), file.partPath().c_str()), 0);
    EXPECT_FALSE(file.commit(kPlayerTime));
  }
  EXPECT_EQ(modifiedTime(victim), victimTime);
  EXPECT_TRUE(ScratchDir::read(victim) == Bytes{'v'});
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(target)));
  EXPECT_TRUE(namesIn(dir.path()).empty());
}

// A target that is a device or a FIFO is written into, as cp does, and stays what it is; the
// private folder is made in the temporary folder (the target's, /dev, is no place for it) and
// goes with the object.
TEST(ReceivedFile, DeviceOrFifoIsWrittenIntoNeverReplaced) {
  enum class Node { devNull, fifo, ownNullDevice };
  for (const Node node : {Node::devNull, Node::fifo, Node::ownNullDevice}) {
    SCOPED_TRACE(static_cast<int>(node));
    ScratchDir dir;
    ScratchDir temporary;
    plyrlink::test::EnvGuard env;
    env.set("TMPDIR", temporary.path().c_str());
    std::string target = "/dev/null";
    if (node == Node::fifo) {
      target = dir.file("pipe");
      ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
    }
    if (node == Node::ownNullDevice) {
      if (::geteuid() != 0) continue;  // only root may make a device node
      target = dir.file("null");
      ASSERT_EQ(::mknod(target.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    }
    const Bytes sent(100000, 0x5a);
    Bytes read;
    std::thread reader;
    if (node == Node::fifo) reader = std::thread([&] { read = ScratchDir::read(target); });
    {
      plyr::ReceivedFile file(target);
      ASSERT_TRUE(file.open());
      EXPECT_TRUE(file.intoNode());
      EXPECT_EQ(namesIn(temporary.path()).size(), 1u);
      writeFile(file.partPath(), sent);
      EXPECT_TRUE(file.commit(kPlayerTime));
    }
    if (reader.joinable()) reader.join();
    struct stat st {};
    ASSERT_EQ(::lstat(target.c_str(), &st), 0);
    EXPECT_TRUE(node == Node::fifo ? S_ISFIFO(st.st_mode) : S_ISCHR(st.st_mode));
    if (node == Node::fifo) {
      EXPECT_TRUE(read == sent);
    }
    EXPECT_TRUE(namesIn(temporary.path()).empty());
    EXPECT_EQ(namesIn(dir.path()).size(), node == Node::devNull ? 0u : 1u);
  }
}

// A link is followed as cp follows it: the file it leads to gets the bytes, the link stays a
// link. A link that leads nowhere and a socket are refused with a reason, and nothing is made.
TEST(ReceivedFile, LinksAreFollowedOtherNodesRefused) {
  ScratchDir dir;
  const std::string destination = dir.write("real.mp3", {'o', 'l', 'd'});
  const std::string link = dir.file("link.mp3");
  ASSERT_EQ(::symlink("real.mp3", link.c_str()), 0);
  {
    plyr::ReceivedFile file(link);
    ASSERT_TRUE(file.open());
    EXPECT_FALSE(file.intoNode());
    writeFile(file.partPath(), {1, 2, 3});
    ASSERT_TRUE(file.commit(kPlayerTime));
  }
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(ScratchDir::read(destination) == (Bytes{1, 2, 3}));
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"link.mp3", "real.mp3"}));

  // A link to a FIFO (as /dev/stdout may be one to a pipe) is written into through the link.
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string toFifo = dir.file("to-fifo");
  ASSERT_EQ(::symlink("fifo", toFifo.c_str()), 0);
  Bytes read;
  std::thread reader([&] { read = ScratchDir::read(fifo); });
  {
    plyr::ReceivedFile file(toFifo);
    ASSERT_TRUE(file.open());
    EXPECT_TRUE(file.intoNode());
    writeFile(file.partPath(), {4, 5});
    EXPECT_TRUE(file.commit(kPlayerTime));
  }
  reader.join();
  EXPECT_TRUE(read == (Bytes{4, 5}));
  EXPECT_TRUE(std::filesystem::is_symlink(toFifo));
  ASSERT_EQ(::unlink(toFifo.c_str()), 0);
  ASSERT_EQ(::unlink(fifo.c_str()), 0);

  const std::string dangling = dir.file("dangling.mp3");
  ASSERT_EQ(::symlink("missing/nothing.mp3", dangling.c_str()), 0);
  const std::string socketPath = dir.file("socket");
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  for (const std::string& refused : {dangling, socketPath}) {
    SCOPED_TRACE(refused);
    plyr::ReceivedFile file(refused);
    EXPECT_FALSE(file.open());
    EXPECT_NE(file.refusal().find(refused), std::string::npos) << file.refusal();
  }
  ::close(listener);
  EXPECT_EQ(namesIn(dir.path()),
            (std::vector<std::string>{"dangling.mp3", "link.mp3", "real.mp3", "socket"}));
}

// Another user's link in a folder like /tmp is not followed, as the kernel would not follow it
// for cp; the file it leads to keeps its bytes. Only root can give a link to another user.
TEST(ReceivedFile, ForeignLinkInSharedFolderIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make another user's link";
  ScratchDir dir;
  ScratchDir shared;
  ASSERT_EQ(::chmod(shared.path().c_str(), 01777), 0);
  const std::string victim = dir.write("victim", {'v'});
  const std::string link = shared.file("plyr-target");
  ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
  for (const bool foreign : {false, true}) {
    SCOPED_TRACE(foreign);
    ASSERT_EQ(::lchown(link.c_str(), foreign ? 4242 : 0, foreign ? 4242 : 0), 0);
    plyr::ReceivedFile file(link);
    EXPECT_EQ(file.open(), !foreign) << file.refusal();
    if (foreign) {
      EXPECT_NE(file.refusal().find("another user's link"), std::string::npos);
    }
  }
  EXPECT_TRUE(ScratchDir::read(victim) == Bytes{'v'});
}

TEST(ReceivedConversion, MovesOutTheOneFileUnderItsOwnName) {
  const struct {
    std::vector<std::string> written;
    std::string expected;  // empty: nothing is moved out
  } cases[] = {
      {{"KEEP.WAV"}, "KEEP.WAV"},
      {{}, ""},
      {{"KEEP.WAV", "OTHER.WAV"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written.size());
    ScratchDir dir;
    {
      plyr::ReceivedConversion file(dir.path() / "keep.sc4");
      ASSERT_TRUE(file.open());
      const std::filesystem::path folder = std::filesystem::path(file.receivePath()).parent_path();
      for (const std::string& name : c.written) writeFile((folder / name).string(), {9});
      const std::filesystem::path moved = file.commit(kPlayerTime);
      EXPECT_EQ(moved, c.expected.empty() ? std::filesystem::path() : dir.path() / c.expected);
    }
    EXPECT_EQ(namesIn(dir.path()), c.expected.empty() ? std::vector<std::string>{}
                                                      : std::vector<std::string>{c.expected});
  }
}

// A conversion into a FIFO: whatever name the conversion gives its file, the FIFO's reader gets
// it and the FIFO stays.
TEST(ReceivedConversion, FifoTakesTheConvertedFile) {
  ScratchDir dir;
  ScratchDir temporary;
  plyrlink::test::EnvGuard env;
  env.set("TMPDIR", temporary.path().c_str());
  const std::string fifo = dir.file("voice.sc4");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Bytes read;
  std::thread reader([&] { read = ScratchDir::read(fifo); });
  {
    plyr::ReceivedConversion file(fifo);
    ASSERT_TRUE(file.open());
    const std::filesystem::path folder = std::filesystem::path(file.receivePath()).parent_path();
    writeFile((folder / "VOICE.WAV").string(), {'R', 'I', 'F', 'F'});
    EXPECT_EQ(file.commit(kPlayerTime), std::filesystem::path(fifo));
  }
  reader.join();
  EXPECT_TRUE(read == (Bytes{'R', 'I', 'F', 'F'}));
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"voice.sc4"});
  EXPECT_TRUE(namesIn(temporary.path()).empty());
}

}  // namespace
