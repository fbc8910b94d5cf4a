/*
 * Brings the control's events, the command's own progress steps and a spinner thread together on
 * stderr. One mutex guards the display, so a line of text and a spinner turn cannot mix; text is
 * printed after the progress line is finished. Errors are shown at once, or kept back between
 * holdErrors and releaseErrors, while a separate running count lets a caller ask what one step
 * reported.
 */
#include "ConsoleNotifications.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace plyr {

namespace {
constexpr auto kSpinnerTurn = std::chrono::milliseconds(120);

// What the note says for a message box: the title-image library is optional, and its absence
// only means files go without a title image.
std::string noteFor(const std::string& text, const std::string& caption) {
  // The whole text is replaced and the caption dropped, so differing boxes about this library
  // become one and the same note.
  if (text.find("ImageDll") != std::string::npos)
    return "the title-image library (IMAGEDLL.DLL) is not installed; files are sent without a "
           "title image";
  return caption.empty() ? text : text + " (" + caption + ")";
}
}  // namespace

ConsoleNotifications::ConsoleNotifications(bool verbose)
    : verbose_(verbose), progress_(stderr, isatty(STDERR_FILENO) != 0) {
  // Started in the body, when the mutex and the other members the thread uses exist. Without a
  // terminal there is no thread, hence the joinable test in the destructor.
  if (isatty(STDERR_FILENO)) spinner_ = std::thread([this] { turnSpinner(); });
}

ConsoleNotifications::~ConsoleNotifications() {
  {
    // ending_ changes under the lock so the spinner cannot miss it between its test and its wait.
    // The lock is given up before the join, because the thread needs it to leave wait_for; joining
    // inside would hang.
    std::lock_guard lock(mutex_);
    ending_ = true;
    progress_.finish();
  }
  wake_.notify_all();
  if (spinner_.joinable()) spinner_.join();
}

void ConsoleNotifications::turnSpinner() {
  // wait_for lets go of the lock while it sleeps, so events get through between turns. On a
  // timeout it returns false with the lock held again, which tick needs.
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, kSpinnerTurn, [this] { return ending_; })) progress_.tick();
}

plyrlink::ClientEvents ConsoleNotifications::events() {
  plyrlink::ClientEvents e;
  // The handlers keep a bare pointer to this object, so it must outlive whatever holds the events.
  e.onError = [this](int32_t code, const std::string& text) { onError(code, text); };
  e.onMessage = [this](const std::string& text) { onMessage(text); };
  e.onSend = [this](const plyrlink::Progress& p) { onSent(p.current, p.total, p.rate); };
  e.onReceive = [this](const plyrlink::Progress& p) { onReceived(p.current, p.total, p.rate); };
  e.onCopy = [this](const plyrlink::Progress& p) { onCopied(p.current, p.total, p.rate); };
  e.onMessageBox = [this](const std::string& text, const std::string& caption) {
    showMessage(text, caption);
  };
  return e;
}

void ConsoleNotifications::onMessage(const std::string& text) {
  if (!verbose_) return;
  std::lock_guard lock(mutex_);
  progress_.finish();
  std::fprintf(stderr, "%s\n", text.c_str());
}

void ConsoleNotifications::showMessage(const std::string& text, const std::string& caption) {
  if (!verbose_) return;
  std::lock_guard lock(mutex_);
  const std::string note = noteFor(text, caption);
  if (!notesShown_.insert(note).second) return;
  progress_.finish();
  std::fprintf(stderr, "plyr: note: %s\n", note.c_str());
}

void ConsoleNotifications::onError(int code, const std::string& text) {
  std::lock_guard lock(mutex_);
  const std::string line = "plyr: error " + std::to_string(code) + ": " + text + "\n";
  lastError_ = code;
  lastErrorText_ = text;
  ++reported_;
  // A held error is already in reported_ and lastError_, but not in errors_, so failed() does not
  // see it yet.
  if (holding_) {
    held_.push_back(line);
    return;
  }
  // Counted before the test for repeats: the same error three times prints one line but adds 3.
  ++errors_;
  if (!linesShown_.insert(line).second) return;
  progress_.finish();
  std::fputs(line.c_str(), stderr);
}

int ConsoleNotifications::errorMark() {
  std::lock_guard lock(mutex_);
  return reported_;
}

std::pair<int, std::string> ConsoleNotifications::lastErrorSince(int mark) {
  std::lock_guard lock(mutex_);
  // The mark is an earlier value of reported_. With mark 3 and two errors since, the count is 5
  // and the later error is returned; an equal count means the step reported none.
  if (reported_ == mark) return {0, {}};
  return {lastError_, lastErrorText_};
}

void ConsoleNotifications::holdErrors() {
  std::lock_guard lock(mutex_);
  holding_ = true;
}

// Showing adds the held errors to errors_, so failed() becomes true. Dropping them leaves it
// untouched, though lastErrorSince still finds them. Either way later errors print directly again.
void ConsoleNotifications::releaseErrors(bool show) {
  std::lock_guard lock(mutex_);
  holding_ = false;
  if (show && !held_.empty()) {
    progress_.finish();
    for (const std::string& line : held_) std::fputs(line.c_str(), stderr);
    errors_ += static_cast<int>(held_.size());
  }
  held_.clear();
}

void ConsoleNotifications::onSent(uint32_t current, uint32_t total, double) {
  std::lock_guard lock(mutex_);
  progress_.update("sent", current, total);
}

void ConsoleNotifications::onReceived(uint32_t current, uint32_t total, double) {
  std::lock_guard lock(mutex_);
  progress_.update("received", current, total);
}

void ConsoleNotifications::onCopied(uint32_t current, uint32_t total, double) {
  std::lock_guard lock(mutex_);
  progress_.update("copied", current, total);
}

void ConsoleNotifications::connecting(const std::string& link) {
  std::lock_guard lock(mutex_);
  progress_.beginStep("Connecting to the player (" + link + ")...");
}

void ConsoleNotifications::beginItem(const std::string& name, size_t index, size_t count) {
  std::lock_guard lock(mutex_);
  progress_.beginItem(name, index, count);
}

void ConsoleNotifications::beginStep(const std::string& what) {
  std::lock_guard lock(mutex_);
  progress_.beginStep(what);
}

void ConsoleNotifications::endStep() {
  std::lock_guard lock(mutex_);
  progress_.endStep();
}

void ConsoleNotifications::endProgress() {
  std::lock_guard lock(mutex_);
  progress_.finish();
}

}  // namespace plyr
