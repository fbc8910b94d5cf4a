#include "ConsoleNotifications.h"

#include <unistd.h>

#include <cstdio>

namespace plyr {

ConsoleNotifications::ConsoleNotifications(bool verbose)
    : verbose_(verbose), progress_(stderr, isatty(STDERR_FILENO) != 0) {}

void ConsoleNotifications::onMessage(const std::string& text) {
  if (!verbose_) return;
  progress_.finish();
  std::fprintf(stderr, "%s\n", text.c_str());
}

void ConsoleNotifications::showMessage(const std::string& text, const std::string& caption) {
  if (!verbose_) return;
  progress_.finish();
  std::fprintf(stderr, "plyr: %s: %s\n", caption.c_str(), text.c_str());
}

void ConsoleNotifications::onError(int code, const std::string& text) {
  ++errors_;
  progress_.finish();
  std::fprintf(stderr, "plyr: error %d: %s\n", code, text.c_str());
}

void ConsoleNotifications::onSent(uint32_t current, uint32_t total, double rate) {
  progress_.update("sent", current, total, rate);
}

void ConsoleNotifications::onReceived(uint32_t current, uint32_t total, double rate) {
  progress_.update("received", current, total, rate);
}

void ConsoleNotifications::onCopied(uint32_t current, uint32_t total, double rate) {
  progress_.update("copied", current, total, rate);
}

}  // namespace plyr
