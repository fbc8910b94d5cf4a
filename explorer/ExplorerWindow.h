#pragma once
// What the background operations may do to the window, through the explorer's session. Every
// routine may be called from any thread: it reads the control on the calling thread and hands the
// widget changes to the window thread as queued calls, in the order they are issued, without
// waiting for them.

#include <QString>

namespace explorer {

class ExplorerWindow {
 public:
  virtual ~ExplorerWindow() = default;

  // The window routines.
  virtual void FillFileList() = 0;
  virtual void ShowMemoryTotals() = 0;
  virtual void ShowSelection() = 0;
  virtual void EnableUi(bool on) = 0;
  virtual void HideProgress() = 0;
  // kind "." names a PC file; any other kind a file of the player's external memory.
  virtual void ShowFileInfo(const QString& kind, const QString& name) = 0;
  virtual void Repaint() = 0;
  // The operation listed the external memory again; a failed listing leaves the control without
  // a listing to read, so the window keeps showing what it read before.
  virtual void listedAgain(bool succeeded) = 0;

  // A batch of files: file number (from 1) of count begins; the batch ended with done of its
  // count files gone through.
  // DragOut: files received for a drag out of the list.
  enum class Batch { CopyToPlayer, CopyToPc, Delete, DragOut };
  virtual void fileBegins(int number, int count) = 0;
  virtual void batchEnded(Batch batch, int done, int count) = 0;

  // Window state the operations set.
  virtual void setStatusPanel(int panel, const QString& text) = 0;
  // An error the explorer found itself (a name the player cannot store), shown as the control's
  // errors are.
  virtual void showError(const QString& text) = 0;
  virtual void setFileLabels(const QString& name, const QString& size) = 0;
  virtual void setUiBusy(bool busy) = 0;
  virtual double maxRate() const = 0;
  virtual void setMaxRate(double rate) = 0;
  virtual void setSuppressErrors(bool suppress) = 0;

  // The save dialog, opened on the window thread for a player file; the calling operation waits
  // for the user's answer. suggested is the file name the dialog starts with, or a full path when
  // the chosen folder already holds a file of that name. Empty when the user cancels.
  virtual QString askSaveTarget(const QString& suggested) = 0;
};

}  // namespace explorer
