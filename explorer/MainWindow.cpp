#include "MainWindow.h"

#include <QActionGroup>
#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QThread>
#include <QToolBar>
#include <QVBoxLayout>

#include "AboutBox.h"
#include "Artwork.h"
#include "ExplorerSettings.h"
#include "FileListView.h"
#include "Operations.h"
#include "Pauser.h"
#include "PlayerControl.h"
#include "PreferencesDialog.h"
#include "ProgressPanel.h"

namespace explorer {
namespace {

constexpr int kClientWidth = 432;
constexpr int kClientHeight = 407;
constexpr int kToolBarHeight = 29;
constexpr int kBottomHeight = 116;
// The pause after the settings are written at the end, before the window goes.
constexpr int32_t kClosingPauseMs = 2500;

QFont pixelFont(const QStringList& families, int pixels) {
  QFont font;
  font.setFamilies(families);
  font.setPixelSize(pixels);
  return font;
}

QLabel* valueLabel(const QString& name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

MainWindow::MainWindow(PlayerControl& control, Pauser& pauser, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint),
      control_(control),
      pauser_(pauser) {
  setObjectName(QStringLiteral("MainFrm"));
  setWindowTitle(QStringLiteral("ZEMO Brell MP3 Explorer"));
  setWindowIcon(applicationIcon());
  setFont(pixelFont({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")}, 12));

  openDialog_ = new QFileDialog(this, QStringLiteral("Copy to Flash Memory"));
  openDialog_->setObjectName(QStringLiteral("OpenDialog"));
  openDialog_->setFileMode(QFileDialog::ExistingFiles);
  openDialog_->setAcceptMode(QFileDialog::AcceptOpen);
  openDialog_->setNameFilters({QStringLiteral("Audio Files (*.sm3;*.mp2;*.mp3)"),
                               QStringLiteral("Voice Files(*.sc4)"),
                               QStringLiteral("All Files (*.*)")});
  // Creation, before the window is shown: the open dialog's folder, the operations and their
  // busy flag, the communication settings, then the empty window.
  openDialog_->setDirectory(readInitialDir());
  operations_ = std::make_unique<Operations>(control_, *this, pauser_);
  loadCommunicationSettings(control_);

  about_ = new AboutBox(control_, this);
  preferences_ = new PreferencesDialog(control_, this);

  buildActions();
  buildMenus();
  buildToolBar();
  buildCentralArea();
  buildStatusBar();
  bindControlEvents();
  bindUserActions();

  viewButtons_->actions().at(3)->setChecked(true);
  fileList_->setViewStyle(FileListView::ViewStyle::Report);
  uiBusy_ = false;
  ShowMemoryTotals();
  ShowSelection();

  setFixedSize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

MainWindow::~MainWindow() {
  writeInitialDir(openDialog_->directory().absolutePath());
  pauser_.pause(kClosingPauseMs);
  // Nothing may run on a window that is going: stop what runs and wait for it.
  closing_ = true;
  pauser_.cancel();
  operations_.reset();
  control_.setEvents({});
}

void MainWindow::buildActions() {
  auto action = [this](const QString& text, const QString& name, ToolIcon icon) {
    auto* a = new QAction(toolIcon(icon), text, this);
    a->setObjectName(name);
    a->setToolTip(text);
    a->setStatusTip(text);
    return a;
  };
  refreshButton_ =
      action(QStringLiteral("Refresh"), QStringLiteral("btnRefresh"), ToolIcon::Refresh);
  copyToPcButton_ =
      action(QStringLiteral("Copy To PC"), QStringLiteral("btnCopyToPC"), ToolIcon::CopyToPc);
  copyToPlayerButton_ = action(QStringLiteral("Copy To Flash Memory"),
                               QStringLiteral("btnCopyToFlash"), ToolIcon::CopyToPlayer);
  stopButton_ = action(QStringLiteral("Stop"), QStringLiteral("btnStop"), ToolIcon::Stop);
  // The one key that stops, also while the menus are disabled during an operation.
  stopButton_->setShortcut(Qt::Key_Escape);
  stopButton_->setShortcutContext(Qt::WindowShortcut);
  deleteButton_ = action(QStringLiteral("Delete"), QStringLiteral("btnDelete"), ToolIcon::Delete);

  viewButtons_ = new QActionGroup(this);
  viewButtons_->setExclusive(true);
  const std::pair<const char*, ToolIcon> views[] = {{"Large Icon", ToolIcon::LargeIcons},
                                                    {"Small Icon", ToolIcon::SmallIcons},
                                                    {"List Icon", ToolIcon::List},
                                                    {"Report", ToolIcon::Report}};
  int style = 0;
  for (const auto& [text, icon] : views) {
    QAction* view = action(QString::fromLatin1(text), QStringLiteral("btnView%1").arg(style), icon);
    view->setCheckable(true);
    viewButtons_->addAction(view);
    connect(view, &QAction::triggered, this, [this, style] { setViewStyle(style); });
    ++style;
  }
}

void MainWindow::buildMenus() {
  fileMenu_ = menuBar()->addMenu(QStringLiteral("&File"));
  copyToMenu_ = fileMenu_->addMenu(QStringLiteral("&Copy to"));
  connect(copyToMenu_->addAction(QStringLiteral("External &Memory")), &QAction::triggered, this,
          &MainWindow::copyPcFilesToPlayer);
  connect(copyToMenu_->addAction(QStringLiteral("&PC")), &QAction::triggered, this,
          &MainWindow::copyPlayerFilesToPc);
  formatItem_ = fileMenu_->addAction(QStringLiteral("&Format"), this, &MainWindow::formatMemory);
  fileMenu_->addAction(QStringLiteral("&Delete"), this, &MainWindow::deleteSelected);
  fileMenu_->addAction(QStringLiteral("&Stop"), this, &MainWindow::stop);
  refreshItem_ =
      fileMenu_->addAction(QStringLiteral("&Refresh"), QKeySequence(Qt::CTRL | Qt::Key_R), this,
                           &MainWindow::refreshFromScratch);
  fileMenu_->addSeparator();
  fileMenu_->addAction(QStringLiteral("E&xit"), QKeySequence::Quit, this, &QWidget::close);

  environmentMenu_ = menuBar()->addMenu(QStringLiteral("&Environment"));
  environmentMenu_->addAction(QStringLiteral("&Font"), this, &MainWindow::chooseFont);
  const char* viewItems[] = {"&Large Icon", "&Small Icon", "&List Icon", "&Report"};
  for (int style = 0; style < 4; ++style) {
    QAction* item = environmentMenu_->addAction(QString::fromLatin1(viewItems[style]));
    connect(item, &QAction::triggered, this, [this, style] { setViewStyle(style); });
    viewItems_.push_back(item);
  }
  environmentMenu_->addSeparator();
  environmentMenu_->addAction(QStringLiteral("&Options"), QKeySequence(Qt::CTRL | Qt::Key_O), this,
                              [this] { preferences_->exec(); });

  helpMenu_ = menuBar()->addMenu(QStringLiteral("&Help"));
  const std::pair<const char*, const char*> sites[] = {
      {"ProductSiteItem", "https://plyrlink.example.org/"},
      {"MusicPortalItem", "https://plyrlink.example.org/music/"},
      {"MakerSiteItem", "https://plyrlink.example.org/team/"}};
  for (const auto& [name, address] : sites) {
    const QString url = QString::fromLatin1(address);
    QAction* item = helpMenu_->addAction(url, this, [this, url] { openSite(url); });
    item->setObjectName(QString::fromLatin1(name));
  }
  helpMenu_->addSeparator();
  helpMenu_->addAction(QStringLiteral("&About..."), this, [this] { about_->exec(); });

  popupMenu_ = new QMenu(this);
  popupMenu_->setObjectName(QStringLiteral("PopupMenu"));
  popupMenu_->addAction(QStringLiteral("&Stop"), this, &MainWindow::stop);
  popupItemsButStop_ = {
      popupMenu_->addAction(QStringLiteral("&Copy from PC"), this,
                            [this] {
                              HideProgress();
                              copyPcFilesToPlayer();
                            }),
      popupMenu_->addAction(QStringLiteral("Copy to &PC"), this, &MainWindow::copyPlayerFilesToPc),
      popupMenu_->addAction(QStringLiteral("&Refresh"), this, &MainWindow::refreshList),
      popupMenu_->addAction(QStringLiteral("&Delete"), this, &MainWindow::deleteSelected),
      popupMenu_->addAction(QStringLiteral("&Format"), this, &MainWindow::formatMemory)};
}

void MainWindow::buildToolBar() {
  QToolBar* bar = addToolBar(QStringLiteral("Tools"));
  bar->setObjectName(QStringLiteral("ToolBar"));
  bar->setMovable(false);
  bar->setFloatable(false);
  bar->setFixedHeight(kToolBarHeight);
  bar->setIconSize(QSize(20, 20));
  bar->setContextMenuPolicy(Qt::PreventContextMenu);
  bar->addAction(refreshButton_);
  bar->addAction(copyToPcButton_);
  bar->addAction(copyToPlayerButton_);
  bar->addAction(stopButton_);
  bar->addSeparator();
  bar->addActions(viewButtons_->actions());
  bar->addSeparator();
  bar->addAction(deleteButton_);
  addAction(stopButton_);
  connect(refreshButton_, &QAction::triggered, this, &MainWindow::refreshList);
  connect(copyToPcButton_, &QAction::triggered, this, &MainWindow::copyPlayerFilesToPc);
  connect(copyToPlayerButton_, &QAction::triggered, this, &MainWindow::copyPcFilesToPlayer);
  connect(stopButton_, &QAction::triggered, this, &MainWindow::stop);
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
  const std::pair<const char*, QLabel*> rows[] = {{"File Name", lFileName_},
                                                  {"File Size", lFileSize_},
                                                  {"Total File(s)", lTotalFiles_},
                                                  {"Free Space", lAvailableFreeSpace_},
                                                  {"Total Space", lTotalSpace_}};
  int row = 0;
  for (const auto& [caption, value] : rows) {
    auto* name = new QLabel(QString::fromLatin1(caption), bottom);
    name->setBuddy(value);
    auto* mark = new QLabel(QStringLiteral("'"), bottom);
    mark->setStyleSheet(QStringLiteral("color: red;"));
    labels->addWidget(name, row, 0);
    labels->addWidget(mark, row, 1);
    labels->addWidget(value, row, 2);
    value->setAccessibleName(QString::fromLatin1(caption));
    ++row;
  }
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
  const int widths[3] = {0, 114, 50};
  for (int i = 0; i < 3; ++i) {
    panels_[i] = new QLabel(bar);
    panels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    // At least the widths of the design; a longer rate text widens its panel instead of being cut.
    if (widths[i] > 0) panels_[i]->setMinimumWidth(widths[i]);
    if (i == 2) panels_[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bar->addWidget(panels_[i], i == 0 ? 1 : 0);
  }
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (firstShowDone_) return;
  firstShowDone_ = true;
  control_.SetWindowHandle(0);
  setStatusPanel(0, QStringLiteral("Ready"));
  about_->armCloseTimer();
  suppressErrors_ = true;
  operations_->startRefresh();
}

QString MainWindow::statusPanelText(int panel) const { return panels_[panel]->text(); }

bool MainWindow::onWindowThread() const { return QThread::currentThread() == thread(); }

void MainWindow::post(std::function<void()> change) {
  if (onWindowThread())
    change();
  else
    QMetaObject::invokeMethod(this, std::move(change), Qt::QueuedConnection);
}

}  // namespace explorer
