// A stand-in for the title-image library: it appends each call with its arguments to the file
// named by FAKE_IMAGEDLL_LOG and fills the image with a known pattern (byte i is i * 31 + 7).
// Built once whole and once without GetFontImage (FAKE_IMAGEDLL_INCOMPLETE).

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
void logCall(const char* format, auto... args) {
  const char* path = std::getenv("FAKE_IMAGEDLL_LOG");
  if (!path) return;
  if (FILE* log = std::fopen(path, "a")) {
    std::fprintf(log, format, args...);
    std::fputc('\n', log);
    std::fclose(log);
  }
}
}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t InitFont(int32_t fontSource, const char* fontName,
                                                        int32_t codePage) {
  logCall("InitFont %d '%s' %d", fontSource, fontName, codePage);
  return 1;
}

__attribute__((visibility("default"))) int32_t AddFontHeader(const char* tag, const char* shortName,
                                                             int32_t value) {
  logCall("AddFontHeader '%s' '%s' %d", tag, shortName, value);
  return 1;
}

__attribute__((visibility("default"))) int32_t MakeFontImage(const char* text, int32_t value) {
  logCall("MakeFontImage '%s' %d", text, value);
  return 1;
}

#ifndef FAKE_IMAGEDLL_INCOMPLETE
__attribute__((visibility("default"))) int32_t GetFontImage(uint8_t* buffer, int32_t value) {
  logCall("GetFontImage %d", value);
  for (int i = 0; i < 16384; ++i) buffer[i] = static_cast<uint8_t>(i * 31 + 7);
  return 1;
}
#endif
}
