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

class TitleImage {
 public:
  static constexpr size_t kImageBytes = 16384;
  static constexpr char kLibraryName[] = "IMAGEDLL.DLL";

  explicit TitleImage(ControlSite* site) : site_(site), image_(kImageBytes, 0) {}
  ~TitleImage() { release(); }
  TitleImage(const TitleImage&) = delete;
  TitleImage& operator=(const TitleImage&) = delete;

  // Loads the library; a message box tells the user when it cannot be found.
  bool load();
  // Draws the image with the four calls; a message box tells the user when one is missing. The
  // library stays loaded either way until release().
  bool draw(const TitleImageText& text);
  bool loaded() const { return library_.loaded(); }
  const uint8_t* image() const { return image_.data(); }
  // Releases the library (a second try when refused, then a warning box).
  void release();

 private:
  ControlSite* site_;
  DynamicLibrary library_;
  std::vector<uint8_t> image_;
};

}  // namespace plyrlink
