#pragma once
// The control's own windows, shown through its site: message boxes, the About box and the
// (empty) property page.

#include <string>

namespace plyrlink {

class CTunelinkCtrl;

// String 1 and string 2 of the control: its type name and its property page's, in the
// language of the user's locale.
std::string controlTypeName();
std::string propertyPageTypeName();

// A modal message box with the control's name as its caption.
void showControlMessage(CTunelinkCtrl& ctrl, const std::string& text);
void showAboutBox(CTunelinkCtrl& ctrl);
void showPropertyPage(CTunelinkCtrl& ctrl);

}  // namespace plyrlink
