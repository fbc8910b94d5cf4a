#pragma once
// The explorer's session with the player: it owns the background operations, what was last read
// of the external memory (the listing and the totals), the busy state and the control's events,
// and tells the window what to show through signals. The window is a view over it: it shows what
// the signals carry and turns the user's clicks into the session's actions.
//
// Threads: the session lives on the window thread and its actions are called there. The
// ExplorerWindow routines are called by the operations on their threads, the event handlers on
// the thread that fires the event; they read the control on the calling thread (never on the
// window thread, which must not wait for a running operation's turn) and emit the signals. The
// window connects to them queued, so it sees them in the order they were emitted, whichever
// thread emitted them.

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "ExplorerWindow.h"
#include "ListedFile.h"
#include "OperationState.h"

class QTimer;

namespace explorer {

class DragOutFolder;
class Operations;
class Pauser;
class PlayerControl;

class ExplorerSession : public QObject, public ExplorerWindow {
  Q_OBJECT

 public:
  ExplorerSession(PlayerControl& control, Pauser& pauser, QObject* parent = nullptr);
  // Closes the session (see close).
  ~ExplorerSession() override;

  PlayerControl& control() { return control_; }
  Operations& operations() { return *operations_; }
  bool busy() const;
  // An in-place rename or an operation is under way.
  bool uiBusy() const { return uiBusy_.load(); }

  // The save dialog, run on the window thread when an operation asks for a PC target.
  void setSaveDialog(std::function<QString(const QString& suggested)> dialog);

  // Ends the session: stops the control's method, ends every pause and unanswered save dialog at
  // once and waits for the operations. Nothing starts afterwards and no signal follows.
  void close();

  // The user's actions, on the window thread. Those the busy state forbids do nothing.
  // The window's first show: the start-up refresh, with the first checks' errors kept quiet.
  void start();
  // Files handed to the explorer (its command line, a second start's): copied to the player as
  // dropped files are, as soon as no operation runs.
  void copyWhenIdle(const QStringList& pcFiles);
  void copyToPlayer(const QStringList& pcFiles);
  void copyDropped(const QStringList& pcFiles);
  void copyToPc(const QStringList& names);
  void deleteFiles(const QStringList& names, const QList<int>& rows);
  // A drag out of the list: the URLs of the files when all of them are received into the private
  // drag folder, else none; receiveForDrag receives them, so that the next drag hands them over.
  QList<QUrl> dragOutUrls(const QList<ListedFile>& files) const;
  void receiveForDrag(const QList<ListedFile>& files);
  void format();
  void refreshList();
  void refreshFromScratch();
  // A player came or went: the start-up refresh, unless an operation runs.
  void refreshIfIdle();
  void stop();
  void renameStarted();
  void renameCancelled();
  void rename(const QString& oldName, const QString& newName);
  void move(const QStringList& names, int firstSelectedRow, int dropIndex);
  // The user did something: an error held in panel 0 may give way.
  void userActs();

  // The control's event handlers, on the thread that fires the event.
  void myVoxaError(int32_t code, const QString& message);
  void myVoxaMessage(const QString& message);
  void myVoxaReceive(int32_t current, int32_t total, double bps);
  void myVoxaSend(int32_t current, int32_t total, double bps);
  void myVoxaCopy(int32_t current, int32_t total, double bps);
  void myVoxaStop();
  void myVoxaMessageBox(const QString& text, const QString& caption);

  // ExplorerWindow.
  void FillFileList() override;
  void ShowMemoryTotals() override;
  void ShowSelection() override;
  void EnableUi(bool on) override;
  void HideProgress() override;
  void ShowFileInfo(const QString& kind, const QString& name) override;
  void Repaint() override;
  void listedAgain(bool succeeded) override;
  void fileBegins(int number, int count) override;
  void batchEnded(Batch batch, int done, int count) override;
  void setStatusPanel(int panel, const QString& text) override;
  void showError(const QString& text) override { showStatus(StatusKind::Error, text); }
  void setFileLabels(const QString& name, const QString& size) override;
  void setUiBusy(bool busy) override { uiBusy_.store(busy); }
  double maxRate() const override { return maxRate_.load(); }
  void setMaxRate(double rate) override { maxRate_.store(rate); }
  void setSuppressErrors(bool suppress) override { suppressErrors_.store(suppress); }
  QString askSaveTarget(const QString& suggested) override;

 signals:
  void listingChanged(const QList<explorer::ListedFile>& files);
  void totalsChanged(const explorer::MemoryTotals& totals);
  // The window shows the selected file's name and size again.
  void selectionShowWanted();
  void statusChanged(int panel, const QString& text);
  void fileLabelsChanged(const QString& name, const QString& size);
  void actionsEnabled(bool on);
  // The progress panel shows images 1 to images; the others stay as they are.
  void progressShown(int images);
  void progressHidden();
  void repaintWanted();
  // A message box of the control, the first time its text comes in this session.
  void controlMessage(const QString& text, const QString& caption);

 private:
  // Where a text for panel 0 comes from. An error, and less firmly a batch's summary, stays until
  // the user acts again: the control's later texts would hide it.
  enum class StatusKind { Error, Summary, Message, User };
  void showStatus(StatusKind kind, const QString& text);
  void progressEvent(int32_t current, int32_t total, double bps, const QString& what,
                     bool limitRate);
  // ", file 2 of 5, about 12 seconds left": where a transfer stands, as far as is known.
  QString batchAndTimeLeft(int32_t current, int32_t total);
  bool onSessionThread() const;
  void copyPendingFiles();

  PlayerControl& control_;
  Pauser& pauser_;
  // Declared before the operations, so that it outlives them.
  std::unique_ptr<DragOutFolder> dragOut_;
  std::unique_ptr<Operations> operations_;

  std::atomic<bool> uiBusy_{false};
  std::atomic<double> maxRate_{0};
  std::atomic<bool> suppressErrors_{false};
  std::atomic<bool> closing_{false};

  // What was last read of the external memory, and whether the control's listing may be read:
  // not after a listing that failed, which leaves the control without totals.
  mutable std::mutex listingMutex_;
  QList<ListedFile> listing_;
  MemoryTotals totals_;
  bool listingReadable_ = true;

  // Panel 0: what it holds until the user acts (a summary gives way to an error, an error to
  // nothing), and the texts of the control's message boxes shown so far.
  enum class Held { Nothing, Summary, Error };
  std::mutex statusMutex_;
  Held held_ = Held::Nothing;
  QSet<QString> shownMessages_;

  // Files handed over while an operation ran, and the timer that looks for the end of it.
  // The batch under way and the transfer's start, for "file 2 of 5" and the time left.
  std::mutex progressMutex_;
  int batchNumber_ = 0;
  int batchCount_ = 0;
  std::chrono::steady_clock::time_point transferStart_;
  int32_t lastCurrent_ = -1;

  QStringList pendingFiles_;
  QTimer* pendingTimer_ = nullptr;
  std::function<QString(const QString&)> saveDialog_;
};

}  // namespace explorer
