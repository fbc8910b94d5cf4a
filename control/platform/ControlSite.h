#pragma once
// The host the control lives in. A few engine steps show a message box instead of reporting an
// error (the title-image library); the host decides how it looks.

#include <cstdio>
#include <string>

namespace plyrlink {

class ControlSite {
 public:
  virtual ~ControlSite() = default;
  // A message with a caption and an OK button, owned by no window.
  virtual void showMessage(const std::string& text, const std::string& caption) = 0;
};

// Shows the message through the site, or writes it to stderr when there is none.
inline void showMessage(ControlSite* site, const std::string& text, const std::string& caption) {
  if (site) {
    site->showMessage(text, caption);
  } else {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  }
}

}  // namespace plyrlink
