#pragma once
// The control's own windows, shown through its site: message boxes, the About box and the
// (empty) property page.

#include <string>

namespace plyrlink {

class CTunelinkCtrl;

inline constexpr const char* kControlTypeName = "KVL MP3 Player Control";
inline constexpr const char* kPropertyPageTypeName = "KVL MP3 Player Property Page";

// A modal message box with the control's name as its caption.
void showControlMessage(CTunelinkCtrl& ctrl, const std::string& text);
void showAboutBox(CTunelinkCtrl& ctrl);
void showPropertyPage(CTunelinkCtrl& ctrl);

}  // namespace plyrlink
