#pragma once
// The explorer's main window, a view over its session with the player: the external memory's
// files in a list, the totals, the progress panel and the status bar show what the session's
// signals carry, and the user's clicks, keys and drops become the session's actions. Everything
// here runs on the window thread.

#include <QMainWindow>
#include <QStringList>
#include <memory>
#include <vector>

#include "ExplorerSession.h"

class QAction;
class QActionGroup;
class QFileDialog;
class QLabel;
class QMenu;

namespace explorer {

class AboutBox;
class FileListView;
class Operations;
class Pauser;
class PlayerControl;
class PreferencesDialog;
class ProgressPanel;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  MainWindow(PlayerControl& control, Pauser& pauser, QWidget* parent = nullptr);
  // Closes the session first: no operation touches the window after it.
  ~MainWindow() override;

  ExplorerSession& session() { return *session_; }
  Operations& operations() { return session_->operations(); }
  FileListView& fileList() { return *fileList_; }
  ProgressPanel& progressPanel() { return *progress_; }
  AboutBox& aboutBox() { return *about_; }
  PreferencesDialog& preferences() { return *preferences_; }
  QFileDialog& openDialog() { return *openDialog_; }
  QString statusPanelText(int panel) const;

 signals:
  // A status-bar panel shows a new text.
  void statusPanelChanged(int panel, const QString& text);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Hovering a tool-bar button or a menu item would hide the three panels behind its hint.
  bool event(QEvent* event) override;

 private:
  void buildActions();
  void buildMenus();
  // What the views are sorted by; the player's order is the one a move works in.
  void buildArrangeMenu();
  void buildToolBar();
  void buildCentralArea();
  void buildStatusBar();
  void bindSession();
  void bindUserActions();

  // What the session's signals show.
  void showListing(const QList<ListedFile>& files);
  void showTotals(const MemoryTotals& totals);
  void showSelection();
  void showStatus(int panel, const QString& text);
  void enableActions(bool on);
  void showControlMessage(const QString& text, const QString& caption);
  QString askSaveTarget(const QString& suggested);

  // User actions.
  void copyPcFilesToPlayer();
  void copyPlayerFilesToPc();
  void deleteSelected();
  void formatMemory();
  void chooseFont();
  void setViewStyle(int style);
  void openSite(const QString& address);
  void listClicked();
  QStringList selectedNames() const;
  // The listing's entries of the list's rows.
  QList<ListedFile> listedFiles(const QList<int>& rows) const;

  std::unique_ptr<ExplorerSession> session_;
  bool firstShowDone_ = false;
  int dropIndex_ = 0;
  // The listing and the totals as the session last sent them.
  QList<ListedFile> listing_;
  MemoryTotals totals_;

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
  QMenu* arrangeMenu_ = nullptr;
  std::vector<QAction*> arrangeItems_;  // by FileListView::SortKey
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
