// The title-image library: found on PLYRLINK_PLUGIN_PATH by its Windows name, its four calls in
// order with their arguments, and the message boxes when it or a function is missing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeImageLibrary.h"
#include "engine/TitleImage.h"

using namespace plyrlink;

namespace {

using plyrtest::FakeImageLibrary;
using plyrtest::RecordingSite;

// A Windows name loses its .dll ending in either case, is lower-cased and gets a lib prefix, so
// Mp3Dec.dll becomes libmp3dec.so. A name that is already a shared object comes back unchanged.
TEST(DynamicLibraryName, WindowsNamesMapToSharedObjects) {
  EXPECT_EQ(DynamicLibrary::fileNameFor("IMAGEDLL.DLL"), "libimagedll.so");
  EXPECT_EQ(DynamicLibrary::fileNameFor("Mp3Dec.dll"), "libmp3dec.so");
  EXPECT_EQ(DynamicLibrary::fileNameFor("libfoo.so"), "libfoo.so");
}

TEST(TitleImageLibrary, FourCallsInOrderFillTheImage) {
  FakeImageLibrary fake(FAKE_IMAGEDLL_DIR);
  RecordingSite site;
  TitleImage image(&site, kUploadImageMessages);
  ASSERT_TRUE(image.load());
  TitleImageText text{1, "Gulim", 949, "VOXAFNT000001", "MY_SONG.MP3", "/home/u/my song.mp3"};
  ASSERT_TRUE(image.draw(text));
  // The text's fields reach the library in their order: the first three go to InitFont, the next
  // two to AddFontHeader and the path to MakeFontImage. The 30, 14 and 1024 are not in the text,
  // so TitleImage supplies them.
  EXPECT_EQ(fake.calls(), (std::vector<std::string>{
                              "InitFont 1 'Gulim' 949",
                              "AddFontHeader 'VOXAFNT000001' 'MY_SONG.MP3' 30",
                              "MakeFontImage '/home/u/my song.mp3' 14",
                              "GetFontImage 1024",
                          }));
  // Index 16383 is read, so the image must hold at least 16384 bytes.
  for (size_t i : {size_t{0}, size_t{8191}, size_t{16383}})
    EXPECT_EQ(image.image()[i], FakeImageLibrary::patternByte(i));
  image.release();
  EXPECT_FALSE(image.loaded());
  EXPECT_TRUE(site.shown.empty());
}

// A missing library makes load() fail, but a missing function does not: load() still returns true
// and only draw() fails. The stream messages keep that second case silent, while the upload
// messages show a box for it.
TEST(TitleImageLibrary, MissingLibraryOrFunctionShowsThePathsMessageBox) {
  struct Case {
    const char* what;
    const char* folder;
    const TitleImageMessages& messages;
    bool loads;
    const char* message;  // nullptr: no message box
  };
  const Case cases[] = {
      {"upload, no library", "/nonexistent", kUploadImageMessages, false, "ImageDll Loading Error"},
      {"upload, function missing", FAKE_IMAGEDLL_INCOMPLETE_DIR, kUploadImageMessages, true,
       "ImageDll Function Loading Error"},
      {"stream, no library", "/nonexistent", kStreamImageMessages, false,
       "ImageDll.Dll loading Error "},
      {"stream, function missing", FAKE_IMAGEDLL_INCOMPLETE_DIR, kStreamImageMessages, true,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeImageLibrary fake(c.folder);
    RecordingSite site;
    TitleImage image(&site, c.messages);
    EXPECT_EQ(image.load(), c.loads);
    if (c.loads) {
      EXPECT_FALSE(image.draw({}));
    }
    if (!c.message) {
      EXPECT_TRUE(site.shown.empty());
    } else {
      // One box in total, although draw() may have run after load(). The assertion also keeps
      // shown[0] from being read when the list is empty.
      ASSERT_EQ(site.shown.size(), 1u);
      EXPECT_EQ(site.shown[0].first, c.message);
      EXPECT_EQ(site.shown[0].second, "Error");
    }
    EXPECT_TRUE(fake.calls().empty());  // nothing is called unless all four are there
  }
}

}  // namespace
