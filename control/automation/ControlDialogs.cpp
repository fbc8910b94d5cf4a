#include "ControlDialogs.h"

#include "TunelinkCtrl.h"

namespace plyrlink {

namespace {
constexpr const char* kAboutText =
    "KVL MP3 Player Control, Version 1.0\n"
    "plyrlink: player control for Linux, free software";
constexpr const char* kAboutCaption = "About KVL MP3 Player Control";
constexpr const char* kPropertyPageCaption = "General";
}  // namespace

void showControlMessage(CTunelinkCtrl& ctrl, const std::string& text) {
  showMessage(ctrl.site(), text, kControlTypeName);
}

void showAboutBox(CTunelinkCtrl& ctrl) { showMessage(ctrl.site(), kAboutText, kAboutCaption); }

// The page holds no controls and exchanges no data.
void showPropertyPage(CTunelinkCtrl& ctrl) {
  showMessage(ctrl.site(), kPropertyPageTypeName, kPropertyPageCaption);
}

}  // namespace plyrlink
