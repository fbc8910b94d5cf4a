/*
 * Draws a title image through an outside library, in the order load(), draw(), release(): the
 * library's functions are looked up by name, called in a fixed sequence to fill image_, and the
 * library is then unloaded.
 */
#include "TitleImage.h"

namespace plyrlink {

namespace {
constexpr int32_t kHeaderValue = 30;
constexpr int32_t kImageValue = 14;
constexpr int32_t kGetImageValue = 1024;
}  // namespace

bool TitleImage::load() {
  if (library_.load(kLibraryName)) return true;
  showMessage(site_, messages_.notLoaded, "Error");
  return false;
}

bool TitleImage::draw(const TitleImageText& text) {
  const auto initFont = reinterpret_cast<InitFontFunction>(library_.symbol("InitFont"));
  const auto addFontHeader =
      reinterpret_cast<AddFontHeaderFunction>(library_.symbol("AddFontHeader"));
  const auto makeFontImage =
      reinterpret_cast<MakeFontImageFunction>(library_.symbol("MakeFontImage"));
  const auto getFontImage = reinterpret_cast<GetFontImageFunction>(library_.symbol("GetFontImage"));
  // Checked before the first call, so a missing function leaves the image buffer as it was.
  if (!initFont || !addFontHeader || !makeFontImage || !getFontImage) {
    if (messages_.functionMissing) showMessage(site_, messages_.functionMissing, "Error");
    return false;
  }
  initFont(text.fontSource, text.fontName.c_str(), text.codePage);
  addFontHeader(text.headerTag.c_str(), text.shortName.c_str(), kHeaderValue);
  makeFontImage(text.text.c_str(), kImageValue);
  getFontImage(image_.data(), kGetImageValue);
  return true;
}

void TitleImage::release() {
  // The destructor calls this again after an explicit release, so a library already unloaded must
  // be passed over.
  if (!library_.loaded()) return;
  if (library_.release() || library_.release()) return;
  showMessage(site_, "ImageDll.Dll  Unloading Error", "Warning");
}

}  // namespace plyrlink
