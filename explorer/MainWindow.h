#pragma once
// The explorer's main window: the player's external memory in a list, totals, progress and
// messages, and every user action turned into a background operation. Its routines may be called
// from an operation's thread: they read the control there and hand the widget changes to the
// window thread as queued calls, in the order issued, without waiting for them.

#include <QMainWindow>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "ExplorerWindow.h"

class QAction;
class QActionGroup;
class QFileDialog;
class QLabel;
class QMenu;
class QToolButton;

namespace explorer {

class AboutBox;
class FileListView;
class Operations;
class Pauser;
class PlayerControl;
class PreferencesDialog;
class ProgressPanel;

class MainWindow : public QMainWindow, public ExplorerWindow {
  Q_OBJECT

 public:
  MainWindow(PlayerControl& control, Pauser& pauser, QWidget* parent = nullptr);
  ~MainWindow() override;

  // ExplorerWindow.
  void FillFileList() override;
  void ShowMemoryTotals() override;
  void ShowSelection() override;
  void EnableUi(bool on) override;
  void HideProgress() override;
  void ShowFileInfo(const QString& kind, const QString& name) override;
  void Repaint() override;
  void setStatusPanel(int panel, const QString& text) override;
  void setFileLabels(const QString& name, const QString& size) override;
  void setUiBusy(bool busy) override;
  double maxRate() const override { return maxRate_.load(); }
  void setMaxRate(double rate) override { maxRate_.store(rate); }
  void setSuppressErrors(bool suppress) override { suppressErrors_.store(suppress); }
  QString askSaveTarget(const QString& suggested) override;

  // The control's event handlers, called on the thread that fires the event.
  void myVoxaError(int32_t code, const QString& message);
  void myVoxaMessage(const QString& message);
  void myVoxaReceive(int32_t current, int32_t total, double bps);
  void myVoxaSend(int32_t current, int32_t total, double bps);
  void myVoxaCopy(int32_t current, int32_t total, double bps);
  void myVoxaStop();

  Operations& operations() { return *operations_; }
  FileListView& fileList() { return *fileList_; }
  ProgressPanel& progressPanel() { return *progress_; }
  AboutBox& aboutBox() { return *about_; }
  PreferencesDialog& preferences() { return *preferences_; }
  bool uiBusy() const { return uiBusy_.load(); }
  QString statusPanelText(int panel) const;

 signals:
  // A status-bar panel shows a new text (on the window thread).
  void statusPanelChanged(int panel, const QString& text);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // What the window last read of the external memory's listing: the list's items and the
  // totals. Touched on the window thread only.
  struct Listing {
    std::vector<QString> names;
    std::vector<int32_t> sizes;
  };

  void buildActions();
  void buildMenus();
  void buildToolBar();
  void buildCentralArea();
  void buildStatusBar();
  void bindControlEvents();
  void bindUserActions();

  // Runs change on the window thread: at once when called there, otherwise queued in order.
  void post(std::function<void()> change);
  bool onWindowThread() const;
  // The control may be read here without waiting for a running operation.
  bool mayReadControlHere() const;
  void showSelectionNow();
  void showControlMessage(const QString& text, const QString& caption);
  void showProgress(int32_t current, int32_t total);
  void progressEvent(int32_t current, int32_t total, double bps, const QString& what,
                     bool limitRate);

  // User actions.
  void copyPcFilesToPlayer();
  void copyPlayerFilesToPc();
  void deleteSelected();
  void formatMemory();
  void refreshList();
  void refreshFromScratch();
  void stop();
  void chooseFont();
  void setViewStyle(int style);
  void openSite(const QString& address);
  void listClicked();

  PlayerControl& control_;
  Pauser& pauser_;
  std::unique_ptr<Operations> operations_;
  bool firstShowDone_ = false;

  std::atomic<bool> uiBusy_{false};
  std::atomic<double> maxRate_{0};
  std::atomic<bool> suppressErrors_{false};
  std::atomic<int> dropIndex_{0};
  Listing listing_;
  int32_t totalSpace_ = 0;
  int32_t freeSpace_ = 0;
  int32_t fileCount_ = 0;
  std::atomic<bool> closing_{false};

  FileListView* fileList_ = nullptr;
  ProgressPanel* progress_ = nullptr;
  QLabel* lFileName_ = nullptr;
  QLabel* lFileSize_ = nullptr;
  QLabel* lTotalFiles_ = nullptr;
  QLabel* lAvailableFreeSpace_ = nullptr;
  QLabel* lTotalSpace_ = nullptr;
  QLabel* panels_[3] = {};
  QFileDialog* openDialog_ = nullptr;
  AboutBox* about_ = nullptr;
  PreferencesDialog* preferences_ = nullptr;

  QMenu* fileMenu_ = nullptr;
  QMenu* environmentMenu_ = nullptr;
  QMenu* helpMenu_ = nullptr;
  QMenu* popupMenu_ = nullptr;
  QMenu* copyToMenu_ = nullptr;
  QAction* refreshButton_ = nullptr;
  QAction* copyToPcButton_ = nullptr;
  QAction* copyToPlayerButton_ = nullptr;
  QAction* stopButton_ = nullptr;
  QAction* deleteButton_ = nullptr;
  QActionGroup* viewButtons_ = nullptr;
  QAction* formatItem_ = nullptr;
  QAction* refreshItem_ = nullptr;
  std::vector<QAction*> popupItemsButStop_;
  std::vector<QAction*> viewItems_;
};

}  // namespace explorer
