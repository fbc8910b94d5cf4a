#pragma once
// The title image some players show while a file plays. An outside library draws it; we load it
// by its Windows name "IMAGEDLL.DLL", which here is libimagedll.so (see DynamicLibrary.h).
//
// The library exports four functions with C linkage and the platform's C calling convention.
// Texts are zero-terminated bytes of the player code page; the results are not used:
//
//   int32_t InitFont(int32_t fontSource, const char* fontName, int32_t codePage);
//   int32_t AddFontHeader(const char* headerTag, const char* shortName, int32_t value);  // 30
//   int32_t MakeFontImage(const char* text, int32_t value);                             // 14
//   int32_t GetFontImage(uint8_t* buffer, int32_t value);                               // 1024
//
// GetFontImage writes the finished image, at most 16384 bytes, into buffer. They are called in
// this order, once per file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ControlSite.h"
#include "platform/DynamicLibrary.h"

extern "C" {
typedef int32_t (*InitFontFunction)(int32_t, const char*, int32_t);
typedef int32_t (*AddFontHeaderFunction)(const char*, const char*, int32_t);
typedef int32_t (*MakeFontImageFunction)(const char*, int32_t);
typedef int32_t (*GetFontImageFunction)(uint8_t*, int32_t);
}

namespace plyrlink {

struct TitleImageText {
  int32_t fontSource = 1;
  std::string fontName;
  int32_t codePage = 0;
  std::string headerTag;
  std::string shortName;
  std::string text;  // what names the file: its PC path, or a stream's name
};

// What the user is told when the library fails, which differs between the two paths that draw.
struct TitleImageMessages {
  const char* notLoaded;        // the library cannot be loaded
  const char* functionMissing;  // one of the four functions is missing; nullptr: no message
};

// An upload from a PC file.
inline constexpr TitleImageMessages kUploadImageMessages{"ImageDll Loading Error",
                                                         "ImageDll Function Loading Error"};
// A stream written from memory: the library's file name in the text, which ends in a blank, and
// nothing said about a missing function.
inline constexpr TitleImageMessages kStreamImageMessages{"ImageDll.Dll loading Error ", nullptr};

class TitleImage {
 public:
  static constexpr size_t kImageBytes = 16384;
  static constexpr char kLibraryName[] = "IMAGEDLL.DLL";

  TitleImage(ControlSite* site, const TitleImageMessages& messages)
      : site_(site), messages_(messages), image_(kImageBytes, 0) {}
  ~TitleImage() { release(); }
  TitleImage(const TitleImage&) = delete;
  TitleImage& operator=(const TitleImage&) = delete;

  // Loads the library; a message box tells the user when it cannot be found.
  bool load();
  // Draws the image with the four calls; false when one is missing, which a message box tells
  // where the messages have a text for it. The library stays loaded either way until release().
  bool draw(const TitleImageText& text);
  bool loaded() const { return library_.loaded(); }
  const uint8_t* image() const { return image_.data(); }
  // Releases the library (a second try when refused, then a warning box).
  void release();

 private:
  ControlSite* site_;
  TitleImageMessages messages_;
  DynamicLibrary library_;
  std::vector<uint8_t> image_;
};

}  // namespace plyrlink
