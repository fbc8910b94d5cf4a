// An image file changed in place: a commit that a crash cut short after its journal was written
// is finished by the next open, one cut short before is as if it never began, and a change
// rewrites the image where it touches it rather than replacing the file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "FatTools.h"
#include "ImageJournal.h"
#include "ScratchDir.h"
#include "SimTestSupport.h"

namespace plyrsim::test {
namespace {

constexpr uint64_t kVolumeBytes = 4u << 20;

std::unique_ptr<FatVolume> openVolume(const std::string& path) {
  std::string error;
  FatFormatOptions options;
  options.volumeBytes = kVolumeBytes;
  auto volume = FatVolume::openImage(path, options, error);
  EXPECT_TRUE(volume) << error;
  return volume;
}

// The pages in which two images of one size differ, with the bytes of the second.
ImagePages changedPages(const Bytes& before, const Bytes& after) {
  ImagePages pages;
  for (size_t at = 0; at < after.size(); at += kImagePageBytes) {
    const size_t length = std::min(kImagePageBytes, after.size() - at);
    if (!std::equal(after.begin() + at, after.begin() + at + length, before.begin() + at))
      pages[at].assign(after.begin() + at, after.begin() + at + length);
  }
  return pages;
}

ino_t inodeOf(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_ino;
}

// A crash at any point of a commit: the image holds the first pages of the change (none, some,
// all) and the journal lies beside it, whole or cut short.
TEST(ImageJournal, TheNextOpenFinishesAWholeJournalAndDropsACutOne) {
  REQUIRE_FAT_TOOLS();
  plyrtest::ScratchDir dir;
  const std::string image = dir.file("card.img");
  {
    auto volume = openVolume(image);
    putFile(*volume, "\\", "KEEP.BIN", pattern(3000));
    putFile(*volume, "\\", "GONE.BIN", pattern(70000));
  }
  const Bytes before = plyrtest::ScratchDir::read(image);
  {
    auto volume = openVolume(image);
    ASSERT_EQ(volume->deleteFile("\\", "GONE.BIN"), FatStatus::Ok);
    ASSERT_EQ(volume->makeDirectory("\\", u"Albums", kDate, kTime), FatStatus::Ok);
  }
  const Bytes after = plyrtest::ScratchDir::read(image);
  const ImagePages change = changedPages(before, after);
  ASSERT_GE(change.size(), 2u) << "the change spans the FATs and the root directory";
  const Bytes journal = encodeJournal(after.size(), change);

  struct Case {
    const char* name;
    size_t pagesApplied;
    size_t journalBytes;
    bool finished;
  };
  const Case cases[] = {
      {"journal whole, image untouched", 0, journal.size(), true},
      {"journal whole, image half written", change.size() / 2, journal.size(), true},
      {"journal whole, image written", change.size(), journal.size(), true},
      {"journal cut short", 0, journal.size() - 1, false},
      {"journal cut after its header", 0, 24, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes torn = before;
    size_t applied = 0;
    for (const auto& [offset, bytes] : change) {
      if (applied++ == c.pagesApplied) break;
      std::copy(bytes.begin(), bytes.end(), torn.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    dir.write("card.img", torn);
    dir.write("card.img.journal", Bytes(journal.begin(), journal.begin() + c.journalBytes));

    auto volume = openVolume(image);
    ASSERT_TRUE(volume);
    EXPECT_FALSE(std::filesystem::exists(image + ".journal"));
    EXPECT_EQ(plyrtest::ScratchDir::read(image), c.finished ? after : before);
    EXPECT_EQ(plyrtest::fsckImage(image).exitCode, 0) << plyrtest::fsckImage(image).output;
    FatEntryInfo info;
    EXPECT_EQ(volume->find("\\", "GONE.BIN", info),
              c.finished ? FatStatus::NotFound : FatStatus::Ok);
    EXPECT_EQ(fileBytes(*volume, "\\", "KEEP.BIN"), pattern(3000));
  }
}

// A journal that is not one of this image's is never replayed.
TEST(ImageJournal, OnlyAWholeJournalOfTheImageDecodes) {
  ImagePages pages;
  pages[4096] = Bytes(kImagePageBytes, 0xAB);
  pages[3 * 4096] = Bytes(100, 0xCD);  // the image's short last page
  const Bytes journal = encodeJournal(3 * 4096 + 100, pages);
  ImagePages decoded;
  ASSERT_TRUE(decodeJournal(journal, 3 * 4096 + 100, decoded));
  EXPECT_EQ(decoded, pages);

  Bytes flipped = journal;
  flipped[40] ^= 1;
  Bytes longer = journal;
  longer.push_back(0);
  const struct {
    const char* name;
    Bytes bytes;
    uint64_t imageSize;
  } cases[] = {
      {"a flipped bit", flipped, 3 * 4096 + 100},
      {"a byte more", longer, 3 * 4096 + 100},
      {"another image size", journal, 4 * 4096},
      {"an image too small for its pages", encodeJournal(4096, pages), 4096},
      {"nothing", Bytes(), 3 * 4096 + 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(decodeJournal(c.bytes, c.imageSize, decoded));
  }
}

// A change rewrites the image where it touches it: the file stays the same file, and a file's
// data that no committed structure referred to lands in it before the change is committed.
TEST(ImageJournal, AChangeIsWrittenInPlace) {
  REQUIRE_FAT_TOOLS();
  plyrtest::ScratchDir dir;
  const std::string image = dir.file("internal.img");
  auto volume = openVolume(image);
  const ino_t inode = inodeOf(image);
  const Bytes data = pattern(200000);
  {
    FatFileWriter writer;
    ASSERT_EQ(volume->createFile("\\", "SONG.MP3", u"", kDate, kTime, writer), FatStatus::Ok);
    ASSERT_EQ(writer.write(data.data(), data.size()), FatStatus::Ok);
    const Bytes unfinished = plyrtest::ScratchDir::read(image);
    EXPECT_NE(std::search(unfinished.begin(), unfinished.end(), data.begin(), data.end()),
              unfinished.end())
        << "the data is in the image before the writer closes";
    EXPECT_EQ(plyrtest::fsckImage(image).exitCode, 0) << "and nothing refers to it yet";
    const plyrtest::ToolResult listing = plyrtest::mdirImage(image, "::/");
    EXPECT_EQ(listing.output.find("SONG"), std::string::npos) << listing.output;
    ASSERT_EQ(writer.close(), FatStatus::Ok);
  }
  ASSERT_EQ(volume->rename("\\", "SONG.MP3", "TUNE.MP3", u""), FatStatus::Ok);
  EXPECT_EQ(inodeOf(image), inode);
  EXPECT_FALSE(std::filesystem::exists(image + ".journal"));
  EXPECT_EQ(plyrtest::fsckImage(image).exitCode, 0);
  EXPECT_EQ(fileBytes(*openVolume(dir.file("internal.img")), "\\", "TUNE.MP3"), data);
}

}  // namespace
}  // namespace plyrsim::test
