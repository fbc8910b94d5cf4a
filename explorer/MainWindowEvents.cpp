// The control's events as the main window handles them. They fire on the thread that runs the
// operation; what they change in the window is posted to the window thread.

#include <algorithm>

#include "FileListView.h"
#include "MainWindow.h"
#include "PlayerControl.h"
#include "ProgressPanel.h"
#include "TextFormat.h"

namespace explorer {
namespace {

constexpr int32_t kErrorSameFileExists = 47;
// This code does not end the operation: myVoxaError shows a fixed text in place of the control's
// own message and lets the control carry on.
constexpr int32_t kErrorPortUnstable = 35;
// Rates from this figure up are not shown: they come from transfers too short to measure.
constexpr double kShownRateLimit = 102400;

}  // namespace

// The handlers capture this, so the window has to outlive the control's use of them. They run on
// the operation's thread and must not touch widgets directly.
void MainWindow::bindControlEvents() {
  ControlEvents events;
  events.onError = [this](int32_t code, const QString& message) { myVoxaError(code, message); };
  events.onMessage = [this](const QString& message) { myVoxaMessage(message); };
  events.onSend = [this](int32_t current, int32_t total, double bps) {
    myVoxaSend(current, total, bps);
  };
  events.onReceive = [this](int32_t current, int32_t total, double bps) {
    myVoxaReceive(current, total, bps);
  };
  events.onCopy = [this](int32_t current, int32_t total, double bps) {
    myVoxaCopy(current, total, bps);
  };
  events.onStop = [this] { myVoxaStop(); };
  events.onMessageBox = [this](const QString& text, const QString& caption) {
    // Text and caption are captured by value because the box is built later on the window thread,
    // when the event's references may be gone.
    post([this, text, caption] { showControlMessage(text, caption); });
  };
  control_.setEvents(std::move(events));
}

void MainWindow::myVoxaError(int32_t code, const QString& message) {
  // Suppression covers the Stop below as well as the text: a suppressed kErrorSameFileExists does
  // not stop the control.
  if (suppressErrors_) return;
  if (code == kErrorSameFileExists) {
    setStatusPanel(0, message);
    control_.Stop();
  } else if (code == kErrorPortUnstable) {
    setStatusPanel(0, QStringLiteral("통신 에러 복구중입니다."));
  } else {
    setStatusPanel(0, message);
  }
}

void MainWindow::myVoxaMessage(const QString& message) { setStatusPanel(0, message); }

void MainWindow::myVoxaSend(int32_t current, int32_t total, double bps) {
  progressEvent(current, total, bps, QStringLiteral(" bytes sent"), true);
}

void MainWindow::myVoxaReceive(int32_t current, int32_t total, double bps) {
  progressEvent(current, total, bps, QStringLiteral(" bytes received"), true);
}

void MainWindow::myVoxaCopy(int32_t current, int32_t total, double bps) {
  // Passing false means a copy's rate is shown and counted towards maxRate_ even at
  // kShownRateLimit or above.
  progressEvent(current, total, bps, QStringLiteral(" bytes processed"), false);
}

void MainWindow::myVoxaStop() {
  // The widgets are enabled by a posted step while uiBusy_ clears at once on this thread, so the
  // flag can be false shortly before the buttons respond.
  EnableUi(true);
  uiBusy_ = false;
}

void MainWindow::progressEvent(int32_t current, int32_t total, double bps, const QString& what,
                               bool limitRate) {
  // Progress moves before the rate is judged, so a transfer too fast to show still advances the
  // images. The early return then leaves both status texts as they were, byte count included.
  showProgress(current, total);
  if (limitRate && bps >= kShownRateLimit) return;
  // A lock-free maximum: a failed exchange reloads highest, and the loop ends once this rate is
  // stored or a rate at least as high is already there.
  double highest = maxRate_.load();
  while (bps > highest && !maxRate_.compare_exchange_weak(highest, bps)) {
  }
  setStatusPanel(1, generalDecimal(bps) + QStringLiteral(" kbps"));
  setStatusPanel(0, FormatThousands(current) + what);
}

void MainWindow::showProgress(int32_t current, int32_t total) {
  // Zero current or zero total shows no images, which also avoids dividing by zero. The product is
  // taken in 64 bits because kImages times a large byte count could overflow 32. Half the bytes
  // gives half of kImages, rounded down, and a current beyond total is capped at kImages.
  int shown = 0;
  if (current > 0 && total != 0)
    shown = static_cast<int>(std::min<int64_t>(ProgressPanel::kImages,
                                               int64_t{ProgressPanel::kImages} * current / total));
  post([this, shown] { progress_->showFirst(shown); });
}

}  // namespace explorer
