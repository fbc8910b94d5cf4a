/*
 * Builds the window's widgets, menus and actions and ties them to an ExplorerSession, which does
 * the work with the player. Actions are made first, then placed in the tool bar, while the menus
 * make their own items that lead to the same slots or straight to the session. View styles and
 * sort keys are handled by position, so several lists have to keep the same order. The session
 * starts on the first show, not in the constructor, and is closed in the destructor while the
 * widgets still exist.
 */
#include "MainWindow.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "AboutBox.h"
#include "Artwork.h"
#include "ElidedLabel.h"
#include "ExplorerSettings.h"
#include "FileListView.h"
#include "PlayerControl.h"
#include "PreferencesDialog.h"
#include "ProgressPanel.h"

namespace explorer {
namespace {

constexpr int kClientWidth = 432;
// Leaves out the menu bar, whose hinted height the constructor adds: a hint of 22 makes the window
// 429 high. Of the 407, the tool bar takes 29 and the bottom area 116, which leaves 262 for the
// list and the status bar.
constexpr int kClientHeight = 407;
constexpr int kToolBarHeight = 29;
constexpr int kBottomHeight = 116;

QFont pixelFont(const QStringList& families, int pixels) {
  QFont font;
  font.setFamilies(families);
  font.setPixelSize(pixels);
  return font;
}

// Qt reads a filter's patterns from its last parentheses, separated by blanks, and with
// HideNameFilterDetails shows only what comes before them. Each filter therefore carries the text
// the user sees followed by patterns Qt matches: "*.sm3;*.mp2;*.mp3" would be one pattern to Qt,
// and names on a PC disk are as often upper case as lower.
QStringList openDialogFilters() {
  // Only the first part is translated. The patterns are appended afterwards, so a translation
  // cannot change which files match; TRACK.MP3 and track.mp3 both pass the first filter.
  return {MainWindow::tr("Audio Files (*.sm3;*.mp2;*.mp3)") +
              QStringLiteral(" (*.[sS][mM]3 *.[mM][pP]2 *.[mM][pP]3)"),
          MainWindow::tr("Voice Files(*.sc4)") + QStringLiteral(" (*.[sS][cC]4)"),
          MainWindow::tr("All Files (*.*)") + QStringLiteral(" (*)")};
}

// Cutting in the middle keeps both ends of a long file name readable, its extension included.
QLabel* valueLabel(const QString& name, QWidget* parent) {
  auto* label = new ElidedLabel(Qt::ElideMiddle, parent);
  label->setObjectName(name);
  return label;
}

}  // namespace

// The session is made in the initializer list because the build steps below connect actions to
// session_.get(), which must already point to it.
MainWindow::MainWindow(PlayerControl& control, Pauser& pauser, QWidget* parent)
    : QMainWindow(parent), session_(std::make_unique<ExplorerSession>(control, pauser)) {
  setObjectName(QStringLiteral("MainFrm"));
  setWindowTitle(tr("ZEMO Brell MP3 Explorer"));
  setWindowIcon(applicationIcon());
  setFont(pixelFont({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")}, 12));

  openDialog_ = new QFileDialog(this, tr("Copy to Flash Memory"));
  openDialog_->setObjectName(QStringLiteral("OpenDialog"));
  openDialog_->setFileMode(QFileDialog::ExistingFiles);
  openDialog_->setAcceptMode(QFileDialog::AcceptOpen);
  openDialog_->setNameFilters(openDialogFilters());
  openDialog_->setOption(QFileDialog::HideNameFilterDetails);
  // Creation, before the window is shown: the open dialog's folder and the communication
  // settings (the session with its busy flag exists already), then the empty window.
  openDialog_->setDirectory(readInitialDir());
  loadCommunicationSettings(control);

  about_ = new AboutBox(control, this);
  preferences_ = new PreferencesDialog(control, this);

  // The order counts: buildToolBar places the actions of buildActions, and the sort handler set up
  // in buildCentralArea looks into the items buildMenus has made. The bind steps follow once the
  // widgets exist.
  buildActions();
  buildMenus();
  buildToolBar();
  buildCentralArea();
  buildStatusBar();
  bindSession();
  bindUserActions();

  // Index 3 is Report. setChecked does not emit triggered, so checking the button leaves the list
  // as it is and the style has to be set separately.
  viewButtons_->actions().at(3)->setChecked(true);
  fileList_->setViewStyle(FileListView::ViewStyle::Report);
  // Default totals are all 0, which MemoryTotals defines as none known.
  showTotals({});

  // The design's size is where the window starts and the least it may be; the list takes what
  // the user adds.
  resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
  setMinimumSize(size());
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

MainWindow::~MainWindow() {
  // The dialog is a child of the window and lives until the base class destructor, so its folder
  // can still be read here. session_ is a member and is destroyed earlier than the child widgets.
  writeInitialDir(openDialog_->directory().absolutePath());
  // Nothing may run on a window that is going: stop what runs and wait for it.
  session_->close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A transfer under way is stopped at once rather than when the window is destroyed, so that
  // the process ends soon after its window.
  if (session_->busy()) session_->stop();
  // The event still goes to the base class, so a running operation does not hold the window open;
  // the destructor's session_->close() does the waiting.
  QMainWindow::closeEvent(event);
}

void MainWindow::buildActions() {
  // The window is the parent of each action made here. Tool bars and menus only refer to the
  // actions they are given, so an action can be shown in several places without a question of
  // ownership.
  auto action = [this](const QString& text, const QString& name, ToolIcon icon) {
    auto* a = new QAction(toolIcon(icon), text, this);
    a->setObjectName(name);
    a->setToolTip(text);
    return a;
  };
  refreshButton_ = action(tr("%s"), QStringLiteral("btnRefresh"), ToolIcon::Refresh);
  copyToPcButton_ = action(tr("%s"), QStringLiteral("btnCopyToPC"), ToolIcon::CopyToPc);
  copyToPlayerButton_ = action(tr("%s"), QStringLiteral("btnCopyToFlash"), ToolIcon::CopyToPlayer);
  stopButton_ = action(tr("%s"), QStringLiteral("btnStop"), ToolIcon::Stop);
  // The one key that stops, also while the menus are disabled during an operation.
  stopButton_->setShortcut(Qt::Key_Escape);
  // Limited to this window, so Esc in an open dialog still closes that dialog instead of stopping
  // the transfer.
  stopButton_->setShortcutContext(Qt::WindowShortcut);
  deleteButton_ = action(tr("%s"), QStringLiteral("btnDelete"), ToolIcon::Delete);

  viewButtons_ = new QActionGroup(this);
  viewButtons_->setExclusive(true);
  const std::pair<QString, ToolIcon> views[] = {{tr("Large Icon"), ToolIcon::LargeIcons},
                                                {tr("Small Icon"), ToolIcon::SmallIcons},
                                                {tr("List Icon"), ToolIcon::List},
                                                {tr("Report"), ToolIcon::Report}};
  // Numbers the views from 0 for Large Icon to 3 for Report. setViewStyle receives this number,
  // and the Environment menu counts its items the same way, so a new view must go to the same
  // place in both lists.
  int style = 0;
  for (const auto& [text, icon] : views) {
    QAction* view = action(text, QStringLiteral("btnView%1").arg(style), icon);
    view->setCheckable(true);
    viewButtons_->addAction(view);
    // triggered comes from the user's choice and not from setChecked, so code that only updates
    // the check mark does not call setViewStyle again. style is captured by value because the
    // counter moves on.
    connect(view, &QAction::triggered, this, [this, style] { setViewStyle(style); });
    ++style;
  }
}

void MainWindow::buildMenus() {
  // Has to come first: the same arrangeMenu_ is hung into both the Environment menu and the popup
  // menu below. Sharing one menu keeps the check marks equal in both places.
  buildArrangeMenu();
  fileMenu_ = menuBar()->addMenu(tr("&File"));
  copyToMenu_ = fileMenu_->addMenu(tr("&Copy to"));
  connect(copyToMenu_->addAction(tr("External &Memory")), &QAction::triggered, this,
          &MainWindow::copyPcFilesToPlayer);
  connect(copyToMenu_->addAction(tr("&PC")), &QAction::triggered, this,
          &MainWindow::copyPlayerFilesToPc);
  formatItem_ = fileMenu_->addAction(tr("&Format"), this, &MainWindow::formatMemory);
  formatItem_->setObjectName(QStringLiteral("itemFormat"));
  fileMenu_->addAction(tr("&Delete"), this, &MainWindow::deleteSelected);
  fileMenu_->addAction(tr("&Stop"), session_.get(), &ExplorerSession::stop);
  // This item starts refreshFromScratch, whereas the tool-bar button and the popup's Refresh call
  // refreshList.
  refreshItem_ = fileMenu_->addAction(tr("&Refresh"), QKeySequence(Qt::CTRL | Qt::Key_R),
                                      session_.get(), &ExplorerSession::refreshFromScratch);
  fileMenu_->addSeparator();
  fileMenu_->addAction(tr("E&xit"), QKeySequence::Quit, this, &QWidget::close);

  environmentMenu_ = menuBar()->addMenu(tr("&Environment"));
  environmentMenu_->addAction(tr("&Font"), this, &MainWindow::chooseFont);
  const QString viewItems[] = {tr("&Large Icon"), tr("&Small Icon"), tr("&List Icon"),
                               tr("&Report")};
  for (int style = 0; style < 4; ++style) {
    QAction* item = environmentMenu_->addAction(viewItems[style]);
    connect(item, &QAction::triggered, this, [this, style] { setViewStyle(style); });
    viewItems_.push_back(item);
  }
  environmentMenu_->addMenu(arrangeMenu_);
  environmentMenu_->addSeparator();
  environmentMenu_->addAction(tr("&Options"), QKeySequence(Qt::CTRL | Qt::Key_O), this,
                              [this] { preferences_->exec(); });

  helpMenu_ = menuBar()->addMenu(tr("&Help"));
  // The sites the settings file names, each captioned with its address; none is made up.
  const std::pair<const char*, const char*> sites[] = {{"ProductSiteItem", "ProductSite"},
                                                       {"MusicPortalItem", "MusicPortal"},
                                                       {"MakerSiteItem", "MakerSite"}};
  for (const auto& [name, key] : sites) {
    const QString url = readHelpAddress(QString::fromLatin1(key));
    // An address that is not set yields no item. With none of the three set, the menu is still
    // empty after the loop, gets no separator and holds About alone.
    if (url.isEmpty()) continue;
    QAction* item = helpMenu_->addAction(url, this, [this, url] { openSite(url); });
    item->setObjectName(QString::fromLatin1(name));
  }
  if (!helpMenu_->isEmpty()) helpMenu_->addSeparator();
  helpMenu_->addAction(tr("&About..."), this, [this] { about_->exec(); });

  popupMenu_ = new QMenu(this);
  popupMenu_->setObjectName(QStringLiteral("PopupMenu"));
  popupMenu_->addAction(tr("&Stop"), session_.get(), &ExplorerSession::stop);
  // Stop was added just before and is left out of this list, so code that goes through the list to
  // disable items does not touch it. The braces are evaluated from left to right, which makes the
  // list's order the menu's order.
  popupItemsButStop_ = {
      popupMenu_->addAction(tr("&Copy from PC"), this,
                            [this] {
                              // Only this way into the copy hides the panel's images first; the
                              // File menu and the tool bar call copyPcFilesToPlayer directly.
                              progress_->hideImages();
                              copyPcFilesToPlayer();
                            }),
      popupMenu_->addAction(tr("Copy to &PC"), this, &MainWindow::copyPlayerFilesToPc),
      popupMenu_->addAction(tr("&Refresh"), session_.get(), &ExplorerSession::refreshList),
      popupMenu_->addAction(tr("&Delete"), this, &MainWindow::deleteSelected),
      popupMenu_->addAction(tr("&Format"), this, &MainWindow::formatMemory)};
  popupMenu_->addSeparator();
  popupMenu_->addMenu(arrangeMenu_);
}

void MainWindow::buildArrangeMenu() {
  arrangeMenu_ = new QMenu(tr("&Arrange by"), this);
  arrangeMenu_->setObjectName(QStringLiteral("ArrangeMenu"));
  auto* keys = new QActionGroup(arrangeMenu_);
  // Clicking the checked item of an exclusive group does not uncheck it but still emits triggered,
  // which the reversal below depends on.
  keys->setExclusive(true);
  using Key = FileListView::SortKey;
  // The order must follow the values of FileListView::SortKey, because the sortChanged handler
  // uses the key as an index into arrangeItems_.
  const std::pair<QString, Key> items[] = {{tr("&Player's order"), Key::PlayerOrder},
                                           {tr("&Name"), Key::Name},
                                           {tr("Si&ze"), Key::Size},
                                           {tr("&Date"), Key::Date}};
  for (const auto& [text, key] : items) {
    QAction* item = arrangeMenu_->addAction(text);
    item->setCheckable(true);
    item->setChecked(key == Key::PlayerOrder);
    keys->addAction(item);
    arrangeItems_.push_back(item);
    // Choosing the key already in use again reverses the order, as a second header click does.
    connect(item, &QAction::triggered, this, [this, key] {
      const bool again = fileList_->sortKey() == key;
      // Name in ascending order, chosen again, becomes descending, and a third choice makes it
      // ascending once more. Changing to Size then starts ascending, whatever the order was
      // before.
      const Qt::SortOrder reversed =
          fileList_->sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
      fileList_->sortBy(key, again ? reversed : Qt::AscendingOrder);
    });
  }
}

void MainWindow::buildToolBar() {
  QToolBar* bar = addToolBar(tr("Tools"));
  bar->setObjectName(QStringLiteral("ToolBar"));
  bar->setMovable(false);
  bar->setFloatable(false);
  bar->setFixedHeight(kToolBarHeight);
  bar->setIconSize(QSize(20, 20));
  // Keeps the main window's built-in context menu away, from which the user could hide the tool
  // bar.
  bar->setContextMenuPolicy(Qt::PreventContextMenu);
  bar->addAction(refreshButton_);
  bar->addAction(copyToPcButton_);
  bar->addAction(copyToPlayerButton_);
  bar->addAction(stopButton_);
  bar->addSeparator();
  bar->addActions(viewButtons_->actions());
  bar->addSeparator();
  bar->addAction(deleteButton_);
  // The action is attached to the window as well because a shortcut works only through a visible,
  // enabled widget that holds it; Esc thus does not depend on the tool bar.
  addAction(stopButton_);
  connect(refreshButton_, &QAction::triggered, session_.get(), &ExplorerSession::refreshList);
  connect(copyToPcButton_, &QAction::triggered, this, &MainWindow::copyPlayerFilesToPc);
  connect(copyToPlayerButton_, &QAction::triggered, this, &MainWindow::copyPcFilesToPlayer);
  connect(stopButton_, &QAction::triggered, session_.get(), &ExplorerSession::stop);
  connect(deleteButton_, &QAction::triggered, this, &MainWindow::deleteSelected);
}

void MainWindow::buildCentralArea() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  fileList_ = new FileListView(central);
  fileList_->setObjectName(QStringLiteral("listFlashMemory"));
  fileList_->setFont(pixelFont({QStringLiteral("Gulim"), QStringLiteral("Noto Sans CJK KR")}, 12));
  fileList_->setDragAccept(true);
  connect(fileList_, &FileListView::sortChanged, this, [this](FileListView::SortKey key) {
    // Keeps the menu's mark in step when the sorting is changed in the list itself. Since
    // setChecked emits no triggered, this does not lead back into sortBy.
    arrangeItems_.at(static_cast<size_t>(key))->setChecked(true);
  });
  // The stretch of 1 gives the list all added height, as the bottom area below has a fixed one.
  layout->addWidget(fileList_, 1);

  auto* bottom = new QWidget(central);
  bottom->setFixedHeight(kBottomHeight);
  auto* bottomLayout = new QHBoxLayout(bottom);
  bottomLayout->setContentsMargins(8, 2, 2, 0);
  auto* labels = new QGridLayout;
  labels->setHorizontalSpacing(4);
  labels->setVerticalSpacing(2);
  lFileName_ = valueLabel(QStringLiteral("lFileName"), bottom);
  lFileSize_ = valueLabel(QStringLiteral("lFileSize"), bottom);
  lTotalFiles_ = valueLabel(QStringLiteral("lTotalFiles"), bottom);
  lAvailableFreeSpace_ = valueLabel(QStringLiteral("lAvailableFreeSpace"), bottom);
  lTotalSpace_ = valueLabel(QStringLiteral("lTotalSpace"), bottom);
  const std::pair<QString, QLabel*> rows[] = {{tr("File Name"), lFileName_},
                                              {tr("File Size"), lFileSize_},
                                              {tr("Total File(s)"), lTotalFiles_},
                                              {tr("Free Space"), lAvailableFreeSpace_},
                                              {tr("Total Space"), lTotalSpace_}};
  int row = 0;
  for (const auto& [caption, value] : rows) {
    auto* name = new QLabel(caption, bottom);
    name->setBuddy(value);
    auto* mark = new QLabel(QStringLiteral("'"), bottom);
    mark->setStyleSheet(QStringLiteral("color: red;"));
    labels->addWidget(name, row, 0);
    labels->addWidget(mark, row, 1);
    labels->addWidget(value, row, 2);
    value->setAccessibleName(caption);
    ++row;
  }
  // The value column takes the spare width, so the captions keep their natural size and long
  // values are cut by their labels.
  labels->setColumnStretch(2, 1);
  bottomLayout->addLayout(labels, 1);
  progress_ = new ProgressPanel(bottom);
  progress_->setObjectName(QStringLiteral("ProgressPanel"));
  bottomLayout->addWidget(progress_, 0, Qt::AlignRight | Qt::AlignTop);
  layout->addWidget(bottom);
  setCentralWidget(central);
}

void MainWindow::buildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setSizeGripEnabled(false);
  // A 0 stands for no minimum. At the starting width of 432 the two rate panels take at least 114
  // + 50 = 164, which leaves the message panel at most 268, less the bar's spacing.
  const int widths[3] = {0, 114, 50};
  const QString accessibleNames[3] = {tr("Message"), tr("Transfer rate"), tr("Highest rate")};
  for (int i = 0; i < 3; ++i) {
    // Panel 0 takes what the rate panels leave and cuts a long message with an ellipsis.
    panels_[i] = i == 0 ? new ElidedLabel(Qt::ElideRight, bar) : new QLabel(bar);
    panels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    panels_[i]->setAccessibleName(accessibleNames[i]);
    // At least the widths of the design; a longer rate text widens its panel instead of being cut.
    if (widths[i] > 0) panels_[i]->setMinimumWidth(widths[i]);
    if (i == 2) panels_[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bar->addWidget(panels_[i], i == 0 ? 1 : 0);
  }
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Show events also come when the window is restored or shown again, and the session must start
  // only once. The flag is set before the work, so a further show event during it returns here.
  if (firstShowDone_) return;
  firstShowDone_ = true;
  session_->control().SetWindowHandle(0);
  // Shown before the session starts, so that it cannot overwrite a message the session reports.
  showStatus(0, tr("Ready"));
  about_->armCloseTimer();
  session_->start();
}

bool MainWindow::event(QEvent* event) {
  // QMainWindow would put the tip into the status bar as a temporary message, which covers widgets
  // added with addWidget, as the panels are. Returning true ends the event here; other events take
  // the usual way.
  if (event->type() == QEvent::StatusTip) return true;
  return QMainWindow::event(event);
}

// panel indexes panels_ directly and must be 0, 1 or 2.
QString MainWindow::statusPanelText(int panel) const { return panels_[panel]->text(); }

}  // namespace explorer
