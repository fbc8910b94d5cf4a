#pragma once
// A main window for the operations' tests: keeps every routine call and state change in the order
// the operations make them, lists the control's external memory for real in FillFileList and
// ShowMemoryTotals, and answers the save dialog from a scripted queue.

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <mutex>

#include "ExplorerWindow.h"
#include "PlayerControl.h"

namespace explorertest {

class RecordingWindow final : public explorer::ExplorerWindow {
 public:
  explicit RecordingWindow(explorer::PlayerControl& control) : control_(control) {}

  void FillFileList() override {
    QStringList names;
    const int32_t count = control_.GetFileCountInExternalMemory();
    for (int32_t i = 0; i < count; ++i) names.append(control_.GetFileNameInExternalMemory(i));
    {
      std::lock_guard lock(mutex_);
      listing_ = names;
    }
    note(QStringLiteral("FillFileList"));
  }
  void ShowMemoryTotals() override {
    const int32_t total = control_.GetTotalSpaceInExternalMemory();
    const int32_t free = control_.GetFreeSpaceInExternalMemory();
    note(QStringLiteral("ShowMemoryTotals %1/%2").arg(free).arg(total));
  }
  void ShowSelection() override { note(QStringLiteral("ShowSelection")); }
  void EnableUi(bool on) override {
    note(on ? QStringLiteral("EnableUi on") : QStringLiteral("EnableUi off"));
  }
  void HideProgress() override { note(QStringLiteral("HideProgress")); }
  void ShowFileInfo(const QString& kind, const QString& name) override {
    note(QStringLiteral("ShowFileInfo %1 %2").arg(kind, name));
  }
  void Repaint() override { note(QStringLiteral("Repaint")); }
  void listedAgain(bool succeeded) override {
    note(succeeded ? QStringLiteral("listed") : QStringLiteral("listing failed"));
  }
  void setStatusPanel(int panel, const QString& text) override {
    {
      std::lock_guard lock(mutex_);
      panels_[panel] = text;
    }
    note(QStringLiteral("panel %1: %2").arg(panel).arg(text));
  }
  void fileBegins(int number, int count) override {
    note(QStringLiteral("file %1 of %2").arg(number).arg(count));
  }
  void batchEnded(Batch, int done, int count) override {
    note(QStringLiteral("batch %1 of %2").arg(done).arg(count));
  }
  void showError(const QString& text) override { note(QStringLiteral("error ") + text); }
  void setFileLabels(const QString& name, const QString& size) override {
    note(QStringLiteral("labels %1 %2").arg(name, size));
  }
  void setUiBusy(bool busy) override { note(QStringLiteral("UiBusy %1").arg(busy)); }
  double maxRate() const override {
    std::lock_guard lock(mutex_);
    return maxRate_;
  }
  void setMaxRate(double rate) override {
    {
      std::lock_guard lock(mutex_);
      maxRate_ = rate;
    }
    note(QStringLiteral("MaxRate %1").arg(rate));
  }
  void setSuppressErrors(bool suppress) override {
    note(QStringLiteral("SuppressErrors %1").arg(suppress));
  }
  QString askSaveTarget(const QString& suggested) override {
    QString answer;
    {
      std::lock_guard lock(mutex_);
      if (!answers_.isEmpty()) answer = answers_.takeFirst();
    }
    note(QStringLiteral("ask %1").arg(suggested));
    return answer;
  }

  // Adds an entry of the test's own (an event of the control, a pause) to the record; the hook,
  // when set, sees every entry on the thread that makes it and may throw to make that routine fail.
  void note(const QString& entry) {
    std::function<void(const QString&)> hook;
    {
      std::lock_guard lock(mutex_);
      calls_.append(entry);
      hook = hook_;
    }
    if (hook) hook(entry);
  }
  void setHook(std::function<void(const QString&)> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
  }
  // The save dialog's answers, in order; an empty answer cancels, and so does a missing one.
  void scriptAnswers(const QStringList& answers) {
    std::lock_guard lock(mutex_);
    answers_ = answers;
  }

  QStringList calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // The entries of the record that start with prefix, in order.
  QStringList callsStartingWith(const QString& prefix) const {
    QStringList found;
    for (const QString& call : calls())
      if (call.startsWith(prefix)) found.append(call);
    return found;
  }
  QStringList listing() const {
    std::lock_guard lock(mutex_);
    return listing_;
  }
  QString panel(int index) const {
    std::lock_guard lock(mutex_);
    const auto found = panels_.find(index);
    return found == panels_.end() ? QString() : found->second;
  }

 private:
  explorer::PlayerControl& control_;
  mutable std::mutex mutex_;
  QStringList calls_;
  QStringList listing_;
  QStringList answers_;
  std::map<int, QString> panels_;
  double maxRate_ = 0;
  std::function<void(const QString&)> hook_;
};

}  // namespace explorertest
