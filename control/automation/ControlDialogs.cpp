/*
 * Picks the texts and captions of the control's windows and hands them to showMessage with the
 * control's site. The type name doubles as the caption of ordinary messages, while the About box
 * and the property page bring captions of their own. The two type names follow the user's locale;
 * the other texts stay in English.
 */
#include "ControlDialogs.h"

#include "TunelinkCtrl.h"
#include "platform/Messages.h"

namespace plyrlink {

namespace {
constexpr const char* kAboutText =
    "KVL MP3 Player Control, Version 1.0\n"
    "plyrlink: player control for Linux, free software";
constexpr const char* kAboutCaption = "About KVL MP3 Player Control";
constexpr const char* kPropertyPageCaption = "General";

bool korean() { return languageFromLocale() == Language::Korean; }
}  // namespace

std::string controlTypeName() {
  return korean() ? "KVL Digital Audio Player Control" : "KVL MP3 Player Control";
}

std::string propertyPageTypeName() {
  return korean() ? "KVL Digital Audio Player Property Page" : "KVL MP3 Player Property Page";
}

void showControlMessage(CTunelinkCtrl& ctrl, const std::string& text) {
  showMessage(ctrl.site(), text, controlTypeName());
}

void showAboutBox(CTunelinkCtrl& ctrl) { showMessage(ctrl.site(), kAboutText, kAboutCaption); }

// The page holds no controls and exchanges no data.
void showPropertyPage(CTunelinkCtrl& ctrl) {
  showMessage(ctrl.site(), propertyPageTypeName(), kPropertyPageCaption);
}

}  // namespace plyrlink
