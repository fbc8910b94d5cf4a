#include "ConsoleNotifications.h"

#include <cstdio>

namespace plyr {

void ConsoleNotifications::onMessage(const std::string& text) {
  if (verbose_) std::fprintf(stderr, "%s\n", text.c_str());
}

void ConsoleNotifications::onError(int code, const std::string& text) {
  ++errors_;
  std::fprintf(stderr, "plyr: error %d: %s\n", code, text.c_str());
}

}  // namespace plyr
