// The main window as a user meets it: the real window on the offscreen platform, driven through
// its buttons, keys and dialogs, with the real control on the simulated player.

#include <sys/stat.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include "CardOracle.h"
#include "ElidedLabel.h"
#include "ExplorerRig.h"
#include "ExplorerSettings.h"
#include "FileListModel.h"
#include "FileListView.h"
#include "MainWindow.h"
#include "Operations.h"
#include "PlayerControl.h"
#include "PreferencesDialog.h"
#include "ProgressPanel.h"
#include "RecordingPauser.h"
#include "plyrlink_errors.h"

using explorer::MainWindow;
using explorer::PlayerControl;
using explorertest::ExplorerRig;

namespace {

// A running explorer: the control with the given files already on the card, then the window,
// shown, with its start-up refresh finished.
struct Explorer {
  // A write-protected card is protected after the files are on it: the simulated player reads
  // its tab when it is first opened.
  explicit Explorer(const std::vector<std::pair<QString, qint64>>& cardFiles = {},
                    bool protectedCard = false) {
    QString error;
    // The control is made here in the body, when the rig, declared first among the members,
    // already exists. A failure ends the whole run through qFatal, because a constructor has no
    // way to fail a single test.
    control = PlayerControl::create(&error);
    if (!control) qFatal("no control: %s", qPrintable(error));
    // With no files asked for, the control isn't used before the window gets it. Otherwise the
    // card is read once before the first copy, and the files go on in the given order, which the
    // tests then expect as the player's order.
    if (!cardFiles.empty()) {
      control->RefreshExternalMemory();
      for (const auto& [name, size] : cardFiles)
        if (!control->CopyToExternalMemory(rig.makePcFile(name, size), name))
          qFatal("could not put %s on the card", qPrintable(name));
    }
    if (protectedCard) {
      // The first control goes before its successor is made. Assigning the new one directly would
      // leave both alive for a moment, and the marker file has to be on disk before the card is
      // opened again.
      control.reset();
      QFile tab(rig.path(QStringLiteral("player/card.protected")));
      if (!tab.open(QIODevice::WriteOnly)) qFatal("could not protect the card");
      control = PlayerControl::create(&error);
      if (!control) qFatal("no control: %s", qPrintable(error));
    }
    // Deletes and formats go ahead without asking, but in the test of the question itself.
    explorer::writeConfirmChanges(false);
    // The window works on references to the control and the pauser, so both must outlive it. The
    // confirmation setting may still be changed between this point and the show, as
    // deleteAndFormatAskFirstUnlessTurnedOff does.
    window = std::make_unique<MainWindow>(*control, pauser);
  }
  // The window goes first, while the control, the pauser and the rig still exist. The reverse
  // order of the members gives the same result; the explicit reset keeps it so if a member is ever
  // moved.
  ~Explorer() { window.reset(); }

  void showAndSettle() {
    window->show();
    settle();
  }
  // Waits for the operations and carries out the window changes they posted.
  void settle() {
    // The wait turns the event loop, so dialogs, timers and calls queued by a running operation
    // are served meanwhile. Blocking in waitForAll first would starve them. On a timeout the macro
    // marks the test as failed but returns only from this helper, so the caller carries on.
    QTRY_VERIFY_WITH_TIMEOUT(!window->operations().busy(), 60000);
    window->operations().waitForAll();
    // An operation's last changes may still be queued for the window's thread when it ends. They
    // are delivered here, so that labels and rows can be compared right after settle().
    QCoreApplication::processEvents();
  }
  QString label(const char* name) const {
    // The name must belong to an existing label: findChild gives null for an unknown one, and the
    // result is used unchecked.
    return window->findChild<QLabel*>(QString::fromLatin1(name))->text();
  }
  QAction* action(const char* name) const {
    return window->findChild<QAction*>(QString::fromLatin1(name));
  }
  // Clicks a tool-bar button as the user does.
  void click(const char* actionName) {
    QToolBar* bar = window->findChild<QToolBar*>();
    // The click goes to the button's widget rather than to QAction::trigger(), so it takes the
    // same path as a real mouse press. When the action opens a modal dialog, this call comes back
    // only after the dialog has closed, so whatever answers the dialog must be set up beforehand.
    QTest::mouseClick(bar->widgetForAction(action(actionName)), Qt::LeftButton);
  }
  QAbstractItemView* view() const { return window->fileList().currentView(); }
  void clickRow(int row) {
    // The view is looked up on each call, since switching views changes the current one. For a row
    // that doesn't exist the rectangle is empty and the click still lands in the viewport;
    // progressSaysWhichFileOfTheBatch uses that on an empty list.
    const QRect cell = view()->visualRect(view()->model()->index(row, 0));
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, cell.center());
  }
  // Clicks a column's header in the report view.
  void clickHeader(int column) {
    // Works only while the report view is current: in a list view the cast gives null. The click
    // lands 20 pixels inside the section, away from the edge, where a header takes a press as the
    // start of a resize.
    auto* report = qobject_cast<QTreeView*>(view());
    QHeaderView* header = report->header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 20, header->height() / 2));
  }
  // The names the list shows, top to bottom.
  QStringList shownNames() const {
    QStringList names;
    for (int row = 0; row < view()->model()->rowCount(); ++row)
      names << view()->model()->index(row, 0).data().toString();
    return names;
  }
  // Puts a PC file last modified at the given time on the card, before the window is shown.
  void putOnCard(const QString& name, qint64 size, const QDateTime& modified) {
    QFile file(rig.makePcFile(name, size));
    // Qt sets a file's time only through an open file. It is done before the copy, because the
    // date on the card is taken from the PC file.
    if (!file.open(QIODevice::ReadWrite) ||
        !file.setFileTime(modified, QFileDevice::FileModificationTime))
      qFatal("could not date %s", qPrintable(name));
    file.close();
    control->RefreshExternalMemory();
    if (!control->CopyToExternalMemory(file.fileName(), name))
      qFatal("could not put %s on the card", qPrintable(name));
  }
  QStringList cardNames() {
    QStringList names;
    // Reads the card through the control rather than through the window's list, so a test can tell
    // a changed card from a changed display. It runs on the test's thread, so call it when no
    // operation is running.
    control->RefreshExternalMemory();
    for (int32_t i = 0; i < control->GetFileCountInExternalMemory(); ++i)
      names << control->GetFileNameInExternalMemory(i);
    return names;
  }

  // The order of these members matters: they are built from top to bottom and destroyed from
  // bottom to top, so the window never outlives the control or the pauser it refers to, and the
  // rig goes last.
  ExplorerRig rig;
  explorertest::RecordingPauser pauser;
  std::unique_ptr<PlayerControl> control;
  std::unique_ptr<MainWindow> window;
};

// Answers the next file dialog by typing names into its file-name field; counts the dialogs.
class DialogAnswerer : public QObject {
 public:
  DialogAnswerer(QString folder, QString typed)
      : folder_(std::move(folder)), typed_(std::move(typed)) {
    // A modal dialog runs its own event loop while the test waits inside the click that opened it.
    // A timer still fires in that loop, which is how the answer gets in. The answerer must
    // therefore exist before the click and live until the dialog is answered.
    connect(&poll_, &QTimer::timeout, this, [this] { answer(); });
    poll_.start(10);
  }
  int answered() const { return answered_; }

 private:
  void answer() {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    // The timer goes on ticking while a dialog closes, so one already answered is skipped. A
    // dialog object that is opened a second time is skipped as well; answering it again takes a
    // new answerer.
    if (!dialog || dialog == last_) return;
    last_ = dialog;
    ++answered_;
    // The folder is set before the names are typed, because plain names are looked up in the
    // dialog's current folder. Several names are typed in quotes with spaces between them, as in
    // "A.MP3" "B.MP3".
    dialog->setDirectory(folder_);
    // The field is found by the object name it has inside Qt's own file dialog; a native dialog of
    // the platform has no such child.
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(typed_);
    QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")), Qt::Key_Return);
  }
  QString folder_, typed_;
  QTimer poll_;
  // Kept only to be compared with the dialog now up. It is never dereferenced, so it does no harm
  // if that dialog has since been deleted.
  QFileDialog* last_ = nullptr;
  int answered_ = 0;
};

// Calls back when the watched widget is shown.
class ShowWatcher : public QObject {
 public:
  explicit ShowWatcher(std::function<void()> onShow) : onShow_(std::move(onShow)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A filter runs before the watched widget handles the event, so the callback runs inside the
    // show itself, on the window's thread. The event is then passed on, and the widget is shown as
    // usual.
    if (event->type() == QEvent::Show) onShow_();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> onShow_;
};

// Holds the next operation in its first pause until the gate goes, so that a test sees it running
// however loaded the machine is (on the virtual clock it could otherwise end before the look).
class FirstPauseGate {
 public:
  explicit FirstPauseGate(explorertest::RecordingPauser& pauser) : pauser_(pauser) {
    // The callback holds its own share of the state, so an operation still waiting in it stays
    // valid after the gate is destroyed. The exchange lets exactly one pause wait: the first finds
    // true and leaves false, and later pauses go straight through.
    pauser_.setOnPause([state = state_](int32_t) {
      if (state->first.exchange(false)) state->opened.wait();
    });
  }
  ~FirstPauseGate() {
    // The callback is taken out before the waiting operation is let go, so its following pauses
    // don't meet it. If no pause has come yet, nothing is waiting and setting the promise does no
    // harm.
    pauser_.setOnPause({});
    state_->open.set_value();
  }
  FirstPauseGate(const FirstPauseGate&) = delete;
  FirstPauseGate& operator=(const FirstPauseGate&) = delete;

 private:
  struct State {
    std::atomic<bool> first{true};
    // Must stay above the future, which is initialised from this promise; members are initialised
    // in the order they are declared.
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
  };
  explorertest::RecordingPauser& pauser_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Every text panel 0 showed, in order, from the moment it is made.
class PanelRecord : public QObject {
 public:
  explicit PanelRecord(MainWindow& window) {
    // A text may be replaced before a test gets to look, and statusPanelText(0) gives only the
    // latest. Collecting each change lets a test ask whether a text was ever shown. The connection
    // ends with the record.
    connect(&window, &MainWindow::statusPanelChanged, this, [this](int panel, const QString& text) {
      if (panel == 0) texts_ << text;
    });
  }
  QStringList texts() const { return texts_; }

 private:
  QStringList texts_;
};

// The control's message box now up, if any.
QMessageBox* controlMessageBox() {
  // The box isn't modal, so QApplication::activeModalWidget() would not find it; the visible
  // top-level widgets are searched by object name instead. A closed box is hidden and no longer
  // counts, even if the object still exists.
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == QLatin1String("ControlMessage") && widget->isVisible())
      return qobject_cast<QMessageBox*>(widget);
  return nullptr;
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the test of the same name. The tests build their own rig and card, so they don't depend on
// the order they run in. Those that judge the card with outside tools skip themselves where the
// tools are missing.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void memoryOfNoSpaceLeavesTheTotalsEmpty() {
    // Before any listing the memory's total space is 0.
    Explorer e;
    // The window exists but hasn't been shown, so nothing has been listed yet. The labels must be
    // empty then rather than give totals of zero; after the start-up refresh an empty card does
    // read "0 files listed".
    for (const char* label : {"lTotalFiles", "lTotalSpace", "lAvailableFreeSpace"})
      QCOMPARE(e.label(label), QString());
    e.showAndSettle();
    QCOMPARE(e.label("lTotalFiles"), QStringLiteral("0 files listed"));
  }

  void listsSizesAndTotals() {
    Explorer e({{QStringLiteral("A.MP3"), 1023}, {QStringLiteral("B.MP3"), 1024}});
    e.showAndSettle();
    QCOMPARE(e.window->fileList().count(), 2);
    QAbstractItemModel* model = e.view()->model();
    // The column shows whole kilobytes plus one: 1023 / 1024 is 0, shown as 1KB, and 1024 / 1024
    // is 1, shown as 2KB. Plain rounding up would show 1KB for both, so these two sizes pin the
    // rule at its boundary.
    QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("1KB"));
    QCOMPARE(model->index(1, 1).data().toString(), QStringLiteral("2KB"));
    QCOMPARE(e.label("lTotalFiles"), QStringLiteral("2 files listed"));
    QVERIFY(e.label("lTotalSpace").endsWith(QStringLiteral("KB")));
    e.clickRow(1);
    QCOMPARE(e.label("lFileName"), QStringLiteral("B.MP3"));
    QCOMPARE(e.label("lFileSize"), QStringLiteral("1,024bytes"));
    // The keyboard chooses as the mouse does.
    QTest::keyClick(e.view(), Qt::Key_Up);
    QCOMPARE(e.label("lFileName"), QStringLiteral("A.MP3"));
    QCOMPARE(e.label("lFileSize"), QStringLiteral("1,023bytes"));
  }

  void progressEvents_data() {
    QTest::addColumn<int>("kind");  // 0 send, 1 receive, 2 copy
    QTest::addColumn<int>("current");
    QTest::addColumn<double>("bps");
    QTest::addColumn<int>("images");
    QTest::addColumn<QString>("panel0");
    QTest::addColumn<QString>("panel1");
    // The total is 100,000 bytes in each row and the panel has 36 images, with fractions dropped.
    // 50,000 bytes light 18 images, 1,000 bytes light none (0.36), and 99,999 bytes light 35
    // (35.99); only the full amount lights the last one.
    QTest::newRow("half sent") << 0 << 50000 << 1000.0 << 18 << "50,000 bytes sent"
                               << "1000 kbps";
    // At such a rate a send or a receive writes neither text, though the images still move. A copy
    // at 200,000 keeps both texts, as the last row shows, so the rule depends on the kind of
    // transfer as well as on the rate.
    QTest::newRow("fast send") << 0 << 100000 << 102400.0 << 36 << ""
                               << "";
    QTest::newRow("received") << 1 << 1000 << 2.5 << 0 << "1,000 bytes received"
                              << "2.5 kbps";
    QTest::newRow("fast receive") << 1 << 99999 << 200000.0 << 35 << ""
                                  << "";
    QTest::newRow("fast copy") << 2 << 100000 << 200000.0 << 36 << "100,000 bytes processed"
                               << "200000 kbps";
  }
  void progressEvents() {
    QFETCH(int, kind);
    QFETCH(int, current);
    QFETCH(double, bps);
    QFETCH(int, images);
    QFETCH(QString, panel0);
    QFETCH(QString, panel1);
    // The window is left unshown, so the panels hold only what the event fired below puts there.
    Explorer e;
    // Fired on another thread, as the control fires them during an operation.
    std::thread([&] {
      if (kind == 0) e.window->session().myVoxaSend(current, 100000, bps);
      if (kind == 1) e.window->session().myVoxaReceive(current, 100000, bps);
      if (kind == 2) e.window->session().myVoxaCopy(current, 100000, bps);
    }).join();
    // The joined thread has handed over its event, but the window's changes are carried out on
    // this thread, and only when its loop turns. Without this line the comparisons would see the
    // old state.
    QCoreApplication::processEvents();
    QCOMPARE(e.window->progressPanel().visibleImages(), images);
    QCOMPARE(e.window->statusPanelText(0), panel0);
    QCOMPARE(e.window->statusPanelText(1), panel1);
    // A rate that isn't shown must not count towards the maximum either, so the rows without a
    // text for panel 1 expect it to be still 0. The percentage below comes from the images, not
    // from the bytes: 35 * 100 / 36 gives 97 for the 99,999 bytes.
    QCOMPARE(e.window->session().maxRate(), panel1.isEmpty() ? 0.0 : bps);
    // What a screen reader reads of the panels.
    QCOMPARE(e.window->progressPanel().accessibleDescription(),
             QStringLiteral("%1 percent").arg(images * 100 / 36));
    QCOMPARE(e.window->findChild<QLabel*>(QStringLiteral("StatusPanel1"))->accessibleName(),
             QStringLiteral("Transfer rate"));
  }

  void progressSaysWhichFileOfTheBatch() {
    Explorer e;
    e.showAndSettle();
    std::thread([&] {
      e.window->session().fileBegins(2, 5);
      e.window->session().myVoxaSend(1000, 100000, 10.0);
    }).join();
    QCoreApplication::processEvents();
    // The file announced by fileBegins() is added to the text of the progress events that follow
    // it.
    QCOMPARE(e.window->statusPanelText(0), QStringLiteral("1,000 bytes sent, file 2 of 5"));
    // The batch's summary stays until the user acts, in front of the control's later texts.
    std::thread([&] {
      e.window->session().batchEnded(explorer::ExplorerWindow::Batch::CopyToPlayer, 4, 5);
      e.window->session().myVoxaMessage(QStringLiteral("Ready..."));
    }).join();
    QCoreApplication::processEvents();
    QCOMPARE(e.window->statusPanelText(0), QStringLiteral("4 of 5 files copied to the player"));
    // The list is empty, so no row is chosen; the click itself is the user's action that releases
    // the summary. The same "Ready..." that was held back before now gets through.
    e.clickRow(0);
    std::thread([&] { e.window->session().myVoxaMessage(QStringLiteral("Ready...")); }).join();
    QCoreApplication::processEvents();
    QCOMPARE(e.window->statusPanelText(0), QStringLiteral("Ready..."));
  }

  void errorTexts_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("suppressed");
    QTest::addColumn<QString>("shown");
    // Each row fires the same message, so the differences in what is shown come from the code and
    // the suppression alone. The unstable port replaces the message with a fixed one; the other
    // codes let the control's own words through.
    const int other = PLYRLINK_ERROR_FILE_MISSING;
    QTest::newRow("other") << other << false << "The file does not exists";
    QTest::newRow("same file, which also stops")
        << int{PLYRLINK_ERROR_FILE_EXISTS} << false << "The file does not exists";
    // The codes are turned into int because Qt Test checks the type streamed into a row against
    // the column's declared type.
    QTest::newRow("unstable port") << int{PLYRLINK_ERROR_PORT_NOT_STABLE} << false
                                   << QStringLiteral("통신 에러 복구중입니다.");
    QTest::newRow("suppressed") << other << true << "";
  }
  void errorTexts() {
    QFETCH(int, code);
    QFETCH(bool, suppressed);
    QFETCH(QString, shown);
    Explorer e;
    // Must be set before the error is fired. A suppressed error leaves the panel as it was, here
    // still empty.
    e.window->session().setSuppressErrors(suppressed);
    std::thread([&] {
      e.window->session().myVoxaError(code, QStringLiteral("The file does not exists"));
    }).join();
    QCoreApplication::processEvents();
    QCOMPARE(e.window->statusPanelText(0), shown);
  }

  void deleteKeyWhileRenamingDeletesNothing() {
    Explorer e({{QStringLiteral("KEEP.MP3"), 3000}});
    e.showAndSettle();
    e.clickRow(0);
    QTest::keyClick(e.view(), Qt::Key_F2);
    // An open rename editor counts as busy, and this state is what keeps the Delete key from
    // acting. The key is sent to the list itself, not to the editor, where it would merely edit
    // the text.
    QVERIFY(e.window->session().uiBusy());
    QTest::keyClick(e.view(), Qt::Key_Delete);
    QVERIFY(!e.window->operations().busy());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(e.cardNames(), QStringList{QStringLiteral("KEEP.MP3")});
    // The same key, once the rename is over, deletes.
    QVERIFY(!e.window->session().uiBusy());
    e.clickRow(0);
    {
      // The block ends the gate before settle() is called. With the gate still closed the delete
      // would stay in its first pause, and settle() would wait until its timeout.
      const FirstPauseGate gate(e.pauser);
      QTest::keyClick(e.view(), Qt::Key_Delete);
      QVERIFY(e.window->operations().busy());
    }
    e.settle();
    QCOMPARE(e.cardNames(), QStringList{});
  }

  void actionsReachTheFileChosenInASortedList_data() {
    QTest::addColumn<bool>("copyToPc");
    QTest::addColumn<int>("shownRow");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("delete the second largest") << false << 1 << "D.MP3";
    QTest::newRow("copy the third largest to the PC") << true << 2 << "A.MP3";
  }
  void actionsReachTheFileChosenInASortedList() {
    QFETCH(bool, copyToPc);
    QFETCH(int, shownRow);
    QFETCH(QString, chosen);
    if (!explorertest::cardToolsPresent()) QSKIP("fsck.fat and mdir are needed to judge the card");
    // In the player's order; by size the list shows B, D, A, C.
    Explorer e({{QStringLiteral("A.MP3"), 3000},
                {QStringLiteral("B.MP3"), 9000},
                {QStringLiteral("C.MP3"), 1000},
                {QStringLiteral("D.MP3"), 5000}});
    e.showAndSettle();
    // The first click on the size column sorts upwards and the second downwards: 9000, 5000, 3000,
    // 1000. The list now differs from the player's order in the rows the test uses. Row 1 shows D,
    // while the player's file 1 is B; row 2 shows A, while the player's file 2 is C. An action
    // that took the row for the player's index would hit the wrong file.
    e.clickHeader(1);
    e.clickHeader(1);
    QCOMPARE(e.shownNames(), (QStringList{"B.MP3", "D.MP3", "A.MP3", "C.MP3"}));
    e.clickRow(shownRow);
    QCOMPARE(e.label("lFileName"), chosen);
    if (copyToPc) {
      const QString back = e.rig.path(QStringLiteral("back"));
      QDir().mkpath(back);
      DialogAnswerer answerer(back, chosen);
      e.click("btnCopyToPC");
      e.settle();
      QCOMPARE(QDir(back).entryList(QDir::Files), QStringList{chosen});
      QProcess cmp;
      // cmp compares byte by byte and ends with 0 only for equal files, so this checks the
      // contents that came back as well as the name.
      cmp.start(QStringLiteral("cmp"),
                {e.rig.path(QStringLiteral("pc/") + chosen), back + u'/' + chosen});
      QVERIFY(cmp.waitForFinished(60000));
      QCOMPARE(cmp.exitCode(), 0);
    } else {
      e.click("btnDelete");
      e.settle();
      // The names on the card are expected in the player's order, whatever order the list shows.
      // They are read from the card image rather than through the control, which could repeat its
      // own mistake.
      QStringList left{"A.MP3", "B.MP3", "C.MP3", "D.MP3"};
      left.removeOne(chosen);
      QCOMPARE(explorertest::cardRootNames(e.rig.cardImage()), left);
      QCOMPARE(explorertest::cardFsckProblems(e.rig.cardImage()), QString());
      // The listing after the change is shown sorted as before.
      QCOMPARE(e.shownNames(), (QStringList{"B.MP3", "A.MP3", "C.MP3"}));
    }
  }

  void dateColumnShowsThePlayersDates() {
    if (!explorertest::cardToolsPresent()) QSKIP("mdir is needed to read the card's dates");
    Explorer e;
    // The order of copying, the order of the names and the order of the dates all differ, so a
    // wrong sort can't pass by chance. The seconds are even because a FAT directory entry keeps
    // modification times in steps of two seconds.
    const QList<std::pair<QString, QDateTime>> files{
        {QStringLiteral("SPRING.MP3"), QDateTime(QDate(2021, 3, 4), QTime(17, 5, 8))},
        {QStringLiteral("WINTER.MP3"), QDateTime(QDate(2019, 11, 30), QTime(8, 41, 0))},
        {QStringLiteral("SUMMER.MP3"), QDateTime(QDate(2023, 7, 15), QTime(23, 59, 58))}};
    for (const auto& [name, modified] : files) e.putOnCard(name, 4000, modified);
    e.showAndSettle();
    const QMap<QString, QString> onCard = explorertest::cardRootDates(e.rig.cardImage());
    QAbstractItemModel* shown = e.view()->model();
    for (int row = 0; row < 3; ++row) {
      const auto& [name, modified] = files.at(row);
      QCOMPARE(shown->index(row, 0).data().toString(), name);
      // The column shows minutes and drops the seconds, so 23:59:58 must read 23:59 and not roll
      // over to the next day.
      QCOMPARE(shown->index(row, 2).data().toString(),
               modified.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
      QCOMPARE(shown->index(row, 2).data().toString(), onCard.value(name));
    }
    QCOMPARE(shown->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Date"));
    e.clickHeader(2);
    QCOMPARE(e.shownNames(), (QStringList{"WINTER.MP3", "SPRING.MP3", "SUMMER.MP3"}));
    // The menu's item returns to the player's order.
    QAction* playersOrder =
        e.window->findChild<QMenu*>(QStringLiteral("ArrangeMenu"))->actions().first();
    // Sorting by a header leaves the player's order, so its menu item must have lost its check
    // mark before it is triggered.
    QVERIFY(!playersOrder->isChecked());
    playersOrder->trigger();
    QVERIFY(playersOrder->isChecked());
    QCOMPARE(e.shownNames(), (QStringList{"SPRING.MP3", "WINTER.MP3", "SUMMER.MP3"}));
  }

  void filesDragOutThroughAPrivateFolder() {
    // The drag folder goes under the runtime folder: here one of the test's own.
    QTemporaryDir runtime;
    // The variable needs to point at the test's folder only while the explorer is built, when the
    // place of the drag folder is settled. It is put back at once, so the rest of the run sees the
    // old value.
    const QByteArray runtimeBefore = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    auto e = std::make_unique<Explorer>(
        std::vector<std::pair<QString, qint64>>{{QStringLiteral("ONE.MP3"), 70000},
                                                {QStringLiteral("TWO.MP3"), 1500},
                                                {QStringLiteral("THREE.MP3"), 3000}});
    qputenv("XDG_RUNTIME_DIR", runtimeBefore);
    e->showAndSettle();
    explorer::FileListView& list = e->window->fileList();
    list.selectRows({0, 2});
    // The caller owns the data that dragData() returns, hence the unique_ptr here and the reset()
    // calls below. Without URLs nothing can be dropped yet, since the chosen files exist only on
    // the card.
    std::unique_ptr<QMimeData> data(list.dragData());
    QVERIFY(!data->hasUrls());

    // Released outside the window without files: the files are received, then a drag has them.
    list.dragEnded(true);
    // Looked at without turning the event loop, so the end of the drag must itself start the
    // receiving.
    QCOMPARE(e->window->operations().state().kind.load(), explorer::OperationKind::CopyToPc);
    e->settle();
    QCOMPARE(e->window->statusPanelText(0),
             QStringLiteral("2 files are ready: drag them out again"));
    data.reset(list.dragData());
    QVERIFY(!data->data(explorer::FileListModel::kDragMimeType).isEmpty());
    const QList<QUrl> urls = data->urls();
    QCOMPARE(urls.size(), 2);
    const QString folder = QFileInfo(urls.first().toLocalFile()).absolutePath();
    // The drag folder must lie directly inside the runtime folder, and the mask below leaves only
    // its permission bits: 0700 means that the owner alone can list, enter or change it.
    QCOMPARE(QFileInfo(folder).absolutePath(), QFileInfo(runtime.path()).absoluteFilePath());
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, 0700u);
    const QStringList names{QStringLiteral("ONE.MP3"), QStringLiteral("THREE.MP3")};
    for (int i = 0; i < 2; ++i) {
      QCOMPARE(urls.at(i).toLocalFile(), folder + u'/' + names.at(i));
      QProcess cmp;
      cmp.start(QStringLiteral("cmp"),
                {e->rig.path(QStringLiteral("pc/") + names.at(i)), urls.at(i).toLocalFile()});
      QVERIFY(cmp.waitForFinished(60000));
      QCOMPARE(cmp.exitCode(), 0);
    }
    // A drag out with the files at hand receives nothing again.
    const QList<int32_t> pausesBefore = e->pauser.pauses();
    list.dragEnded(true);
    QVERIFY(!e->window->operations().busy());
    // The pauser records the pauses of an operation, so an unchanged list backs up the check
    // above: the second drag caused no work on the player.
    QCOMPARE(e->pauser.pauses(), pausesBefore);

    // A file removed from the folder (a drop that moved it) is received again when dragged out.
    QVERIFY(QFile::remove(urls.at(1).toLocalFile()));
    data.reset(list.dragData());
    // One missing file of the two withdraws both URLs. Offering just the file still there would
    // drop half the selection without a word.
    QVERIFY(!data->hasUrls());

    // The folder goes with the explorer.
    e.reset();
    // The explorer is held by pointer so that it can be destroyed inside the test. From here on
    // the list reference is dead, and only the folder's name, copied earlier, may be used.
    QVERIFY(!QFileInfo::exists(folder));
  }

  void threeChosenFilesAreCopiedLastFirst() {
    Explorer e;
    e.showAndSettle();
    QStringList typed;
    for (const char* name : {"ONE.MP3", "TWO.MP3", "THREE.MP3"}) {
      e.rig.makePcFile(QString::fromLatin1(name), 5000);
      // Each name gets its own quotes; the file dialog needs them to read the line as several
      // files.
      typed << QStringLiteral("\"%1\"").arg(QString::fromLatin1(name));
    }
    DialogAnswerer answerer(e.rig.path(QStringLiteral("pc")), typed.join(u' '));
    e.click("btnCopyToFlash");
    e.settle();
    QCOMPARE(answerer.answered(), 1);
    QCOMPARE(e.cardNames(), (QStringList{QStringLiteral("THREE.MP3"), QStringLiteral("TWO.MP3"),
                                         QStringLiteral("ONE.MP3")}));
    // The pauses are recorded from the start of the explorer, the start-up refresh included. One
    // 3000 is followed by a pair of 2000 and 6000 for each file, so three files give 1 + 3 * 2 = 7
    // entries. A changed wait or an extra step shows up here.
    QCOMPARE(e.pauser.pauses(), (QList<int32_t>{3000, 2000, 6000, 2000, 6000, 2000, 6000}));
    QCOMPARE(e.window->fileList().count(), 3);
    QCOMPARE(e.window->statusPanelText(0), QStringLiteral("3 files copied to the player"));
  }

  void failedFirstCopyEndsTheJobAndEnablesTheWindow() {
    Explorer e({{QStringLiteral("B.MP3"), 4000}});
    e.showAndSettle();
    e.rig.makePcFile(QStringLiteral("A.MP3"), 5000);
    // Two files: the second chosen is copied first, and it is already on the card.
    DialogAnswerer answerer(e.rig.path(QStringLiteral("pc")),
                            QStringLiteral("\"A.MP3\" \"B.MP3\""));
    e.click("btnCopyToFlash");
    e.settle();
    // A.MP3 must be missing. It comes second in the last-first order, and the failure of B.MP3
    // ends the job before its turn.
    QCOMPARE(e.cardNames(), QStringList{QStringLiteral("B.MP3")});
    // A job that ends early must still switch the automatic refresh back on and enable the button
    // and the list; otherwise one failed file would leave the window unusable.
    QVERIFY(e.control->AutoRefresh());
    QVERIFY(e.action("btnCopyToFlash")->isEnabled());
    QVERIFY(e.window->fileList().isEnabled());
  }

  void twoFilesToThePcAskForAFolderOnce() {
    Explorer e({{QStringLiteral("A.MP3"), 70000}, {QStringLiteral("B.MP3"), 1500}});
    e.showAndSettle();
    e.window->fileList().selectRows({0, 1});
    const QString target = e.rig.path(QStringLiteral("back"));
    QDir().mkpath(target);
    // Only the first name is typed, though two files are chosen. The dialog's answer settles the
    // folder for the whole batch, and the second file goes there under its own name.
    DialogAnswerer answerer(target, QStringLiteral("A.MP3"));
    e.click("btnCopyToPC");
    e.settle();
    QCOMPARE(answerer.answered(), 1);
    for (const char* name : {"A.MP3", "B.MP3"}) {
      QFile sent(e.rig.path(QStringLiteral("pc/") + QString::fromLatin1(name)));
      QFile back(target + u'/' + QString::fromLatin1(name));
      QVERIFY(sent.open(QIODevice::ReadOnly) && back.open(QIODevice::ReadOnly));
      QVERIFY(sent.readAll() == back.readAll());
    }
  }

  void stopDuringACopyEndsItCleanly() {
    if (!explorertest::cardToolsPresent()) QSKIP("fsck.fat and mdir are needed to judge the card");
    Explorer e({{QStringLiteral("KEEP.MP3"), 2000}});
    e.showAndSettle();
    e.rig.makePcFile(QStringLiteral("BIG.MP3"), 16 * 1024 * 1024);
    // The user presses Stop as soon as the progress panel lights its first image.
    QWidget* firstImage = e.window->progressPanel().image(1);
    // The image may be shown more than once, and Stop is to be pressed just once. The flag also
    // proves at the end that the copy was stopped at all; had it finished first, the later checks
    // would mean nothing.
    bool pressed = false;
    auto* pressStop = new ShowWatcher([&] {
      if (pressed) return;
      pressed = true;
      e.click("btnStop");
    });
    firstImage->installEventFilter(pressStop);
    DialogAnswerer answerer(e.rig.path(QStringLiteral("pc")), QStringLiteral("BIG.MP3"));
    e.click("btnCopyToFlash");
    e.settle();
    // The watcher's callback refers to locals of this test, so it is taken off and deleted before
    // any check that could leave the function early.
    firstImage->removeEventFilter(pressStop);
    delete pressStop;
    QVERIFY(pressed);
    QCOMPARE(e.window->statusPanelText(0), QStringLiteral("Broken by user"));
    QVERIFY(e.action("btnCopyToFlash")->isEnabled());
    QVERIFY(e.window->fileList().isEnabled());
    QCOMPARE(explorertest::cardFsckProblems(e.rig.cardImage()), QString());
    QCOMPARE(explorertest::cardRootNames(e.rig.cardImage()),
             QStringList{QStringLiteral("KEEP.MP3")});
    // The window and the player go on working.
    e.click("btnRefresh");
    e.settle();
    QCOMPARE(e.window->fileList().count(), 1);
  }

  void openDialogListsTheSongsOfAFolder() {
    Explorer e;
    e.showAndSettle();
    const QString folder = e.rig.path(QStringLiteral("songs"));
    QDir().mkpath(folder);
    QStringList songs;
    // The number is padded to two digits, giving "Track 00.mp3" to "Track 09.mp3". With the three
    // names below there are 13 songs, the count awaited further down; the text file and the .sc4
    // file must not be among them.
    for (int i = 0; i < 10; ++i) songs << QStringLiteral("Track %1.mp3").arg(i, 2, 10, QChar(u'0'));
    songs << QStringLiteral("LOUD.MP3") << QStringLiteral("Old.mp2") << QStringLiteral("Tune.sm3");
    for (const QString& name :
         songs + QStringList{QStringLiteral("notes.txt"), QStringLiteral("voice.sc4")}) {
      QFile file(folder + u'/' + name);
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    e.window->openDialog().setDirectory(folder);
    // What the user sees in the real dialog: its filter and the names it lists.
    QString filterShown;
    QStringList listed;
    QTimer look;
    connect(&look, &QTimer::timeout, this, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      // Stopped before the wait below, because that wait turns the event loop and the timer would
      // enter this function again.
      look.stop();
      auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
      filterShown = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->currentText();
      auto enabledNames = [view] {
        QStringList names;
        QAbstractItemModel* model = view->model();
        for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
          const QModelIndex index = model->index(row, 0, view->rootIndex());
          // A file dialog may show names that don't match its filter greyed out instead of hiding
          // them, so only the entries that can be chosen are counted.
          if (model->flags(index) & Qt::ItemIsEnabled) names << index.data().toString();
        }
        names.sort();
        return names;
      };
      // The folder is read in the background; a filter that matches nothing shows nothing.
      if (!QTest::qWaitFor([&] { return enabledNames().size() >= 13; }, 10000))
        qWarning("the dialog listed only: %s", qPrintable(enabledNames().join(u',')));
      listed = enabledNames();
      // Turning the dialog down ends the click that opened it. No operation may follow from that,
      // as the last check says.
      dialog->reject();
    });
    look.start(10);
    e.click("btnCopyToFlash");
    QCOMPARE(filterShown, QStringLiteral("Audio Files (*.sm3;*.mp2;*.mp3)"));
    songs.sort();
    QCOMPARE(listed, songs);
    QVERIFY(!e.window->operations().busy());
  }

  void controlMessageBoxesNeverBlockStop() {
    if (!explorertest::cardToolsPresent()) QSKIP("fsck.fat and mdir are needed to judge the card");
    // The default simulated model has no title-image library: the control says so on every copy.
    Explorer e({{QStringLiteral("KEEP.MP3"), 2000}});
    e.showAndSettle();
    PanelRecord record(*e.window);
    e.rig.makePcFile(QStringLiteral("BIG.MP3"), 16 * 1024 * 1024);
    QString boxText;
    // Starts as true, so the test can pass only if a box was really found and looked at.
    bool modal = true;
    QTimer look;
    connect(&look, &QTimer::timeout, this, [&] {
      QMessageBox* box = controlMessageBox();
      if (!box) return;
      look.stop();
      boxText = box->text();
      modal = box->isModal() || QApplication::activeModalWidget() != nullptr;
      // The user presses Stop while the box is up.
      e.click("btnStop");
    });
    look.start(5);
    DialogAnswerer answerer(e.rig.path(QStringLiteral("pc")), QStringLiteral("BIG.MP3"));
    e.click("btnCopyToFlash");
    e.settle();
    QVERIFY2(!boxText.isEmpty(), "the control raised no message box");
    QVERIFY(!modal);
    // The whole record is searched because another text may follow the one about the stop. It is
    // enough that it was shown.
    QVERIFY(record.texts().contains(QStringLiteral("Broken by user")));
    QCOMPARE(explorertest::cardFsckProblems(e.rig.cardImage()), QString());
    QCOMPARE(explorertest::cardRootNames(e.rig.cardImage()),
             QStringList{QStringLiteral("KEEP.MP3")});

    // The same text again in this session: no second box, the status bar says it.
    controlMessageBox()->close();
    QCoreApplication::processEvents();
    e.rig.makePcFile(QStringLiteral("SMALL.MP3"), 3000);
    // A new answerer for the second copy, since the first one doesn't answer the same dialog
    // object twice.
    DialogAnswerer again(e.rig.path(QStringLiteral("pc")), QStringLiteral("SMALL.MP3"));
    e.click("btnCopyToFlash");
    e.settle();
    QCOMPARE(controlMessageBox(), nullptr);
    // Only the end of the text is compared, so the status bar may put something in front of the
    // box's words.
    QVERIFY2(std::any_of(record.texts().cbegin(), record.texts().cend(),
                         [&](const QString& text) { return text.endsWith(boxText); }),
             qPrintable(record.texts().join(u'|')));
    QVERIFY(e.cardNames().contains(QStringLiteral("SMALL.MP3")));
  }

  void escapeWithNothingRunningSaysNothing() {
    Explorer e;
    e.showAndSettle();
    const QString before = e.window->statusPanelText(0);
    // Escape is sent to the window itself. With no operation to stop, it must not report one as
    // broken off.
    QTest::keyClick(e.window.get(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    QCOMPARE(e.window->statusPanelText(0), before);
  }

  void hoveringAButtonKeepsThePanels() {
    Explorer e;
    e.showAndSettle();
    // Hovering over a button with a status tip sends this event. By default a main window shows
    // the tip as a temporary message, which hides the ordinary widgets of the status bar; the
    // three panels must stay visible all the same.
    QStatusTipEvent tip(QStringLiteral("Stop"));
    QCoreApplication::sendEvent(e.window->findChild<QToolBar*>(), &tip);
    for (int i = 0; i < 3; ++i)
      QVERIFY(e.window->findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(i))->isVisible());
  }

  void ratesThatWereNotMeasuredAreNotShown() {
    Explorer e;
    e.showAndSettle();
    // A link without a rate, then a measured one: the maximum follows the current rate at once.
    std::thread([&] {
      e.window->session().myVoxaSend(1000, 100000, 0.0);
      e.window->session().myVoxaSend(2000, 100000, 56.25);
      e.window->session().myVoxaSend(3000, 100000, 2178.04);
    }).join();
    // The three events are in before the loop turns, so only the final texts are seen. The rate of
    // 0.0 is not taken as a measurement, 2178.04 is shown without its fraction, and the later 300
    // lowers the current rate but not the maximum.
    QCoreApplication::processEvents();
    QCOMPARE(e.window->statusPanelText(1), QStringLiteral("2178 kbps"));
    QCOMPARE(e.window->statusPanelText(2), QStringLiteral("MAX 2178 kbps"));
    std::thread([&] { e.window->session().myVoxaSend(4000, 100000, 300.0); }).join();
    QCoreApplication::processEvents();
    QCOMPARE(e.window->statusPanelText(1), QStringLiteral("300 kbps"));
    QCOMPARE(e.window->statusPanelText(2), QStringLiteral("MAX 2178 kbps"));
  }

  void longNamesEndInAnEllipsis() {
    const QString longName = QStringLiteral("A very long name of a live concert recording.mp3");
    Explorer e({{longName, 2000}, {QStringLiteral("B.MP3"), 1000}});
    e.showAndSettle();
    e.clickRow(0);
    auto* name = e.window->findChild<explorer::ElidedLabel*>(QStringLiteral("lFileName"));
    QCOMPARE(name->text(), longName);
    // Narrowed until the name can't fit. The label keeps the full name as its text and shortens
    // only what it draws, leaving out the middle so that the extension stays readable.
    name->resize(120, name->height());
    QVERIFY(name->shownText() != longName);
    QVERIFY(name->shownText().contains(QStringLiteral("…")));
    QVERIFY(name->shownText().endsWith(QStringLiteral(".mp3")));
    // In the small-icon view a caption stays inside its own column.
    e.click("btnView1");
    auto* small = qobject_cast<QListView*>(e.view());
    const QRect cell = small->visualRect(small->model()->index(0, 0));
    // A caption wider than the grid's column would run into its neighbour.
    QVERIFY2(cell.width() <= small->gridSize().width(), qPrintable(QString::number(cell.width())));
  }

  void clickInASelectionOfSeveralDoesNotRename() {
    Explorer e({{QStringLiteral("A.MP3"), 1000}, {QStringLiteral("B.MP3"), 1000}});
    e.showAndSettle();
    e.window->fileList().selectRows({0, 1});
    e.clickRow(1);
    // Qt delays an edit started by a click on a selected row until a double click can be ruled
    // out. Looking any sooner would pass even if a rename were on its way, so the wait lasts that
    // interval and 100 ms more.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QVERIFY(!e.window->session().uiBusy());
    QVERIFY(!e.view()->findChild<QLineEdit*>());
    QCOMPARE(e.window->fileList().selectedRows(), QList<int>{1});
    // A click on the one selected row renames, as before.
    e.clickRow(1);
    // The edit opens after that same delay, hence a check that is repeated rather than made once.
    // Escape then closes the editor without renaming anything.
    QTRY_VERIFY(e.window->session().uiBusy());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  }

  void errorsKeepTheirOwnReason_data() {
    // The action is a word, followed by a file name where one is needed. The reason is only a part
    // of the expected text, so the rest of the wording may change.
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("protectedCard");
    QTest::addColumn<QString>("reason");
    const QString protection = QStringLiteral("Write protection is detected.");
    QTest::newRow("a name the code page lacks")
        << "copy 노래.mp3" << false << QStringLiteral("'노'");
    QTest::newRow("write-protected card: copy") << "copy NEW.MP3" << true << protection;
    QTest::newRow("write-protected card: delete") << "delete" << true << protection;
    QTest::newRow("write-protected card: rename") << "rename RENAMED.MP3" << true << protection;
    QTest::newRow("rename to a name on the card")
        << "rename OTHER.MP3" << false << QStringLiteral("exists");
  }
  void errorsKeepTheirOwnReason() {
    QFETCH(QString, action);
    QFETCH(bool, protectedCard);
    QFETCH(QString, reason);
    Explorer e({{QStringLiteral("KEEP.MP3"), 3000}, {QStringLiteral("OTHER.MP3"), 2000}},
               protectedCard);
    e.showAndSettle();
    // Made after the start-up has settled, so the record begins empty. The rename below relies on
    // that: the first text to arrive shows that the operation has begun.
    PanelRecord record(*e.window);
    // Everything after the first space: "rename OTHER.MP3" gives "OTHER.MP3", and "delete" gives
    // an empty string, which its branch doesn't use.
    const QString argument = action.section(u' ', 1);
    if (action.startsWith(QLatin1String("copy"))) {
      e.rig.makePcFile(argument, 5000);
      DialogAnswerer answerer(e.rig.path(QStringLiteral("pc")), argument);
      e.click("btnCopyToFlash");
      e.settle();
    } else if (action == QLatin1String("delete")) {
      e.clickRow(0);
      e.click("btnDelete");
      e.settle();
    } else {
      e.clickRow(0);
      QTest::keyClick(e.view(), Qt::Key_F2);
      auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
      QVERIFY(editor);
      editor->setText(argument);
      QTest::keyClick(editor, Qt::Key_Return);
      // Enter ends the edit on the next turn of the loop; the rename starts then.
      QTRY_VERIFY(!record.texts().isEmpty());
      e.settle();
    }
    qInfo("panel 0 showed: %s", qPrintable(record.texts().join(QStringLiteral(" | "))));
    // The panel is read once everything has ended, so the specific reason must also survive the
    // texts that follow the error. In each row the card then still holds its two files under their
    // old names.
    QVERIFY2(e.window->statusPanelText(0).contains(reason),
             qPrintable(e.window->statusPanelText(0)));
    QCOMPARE(e.cardNames(), (QStringList{QStringLiteral("KEEP.MP3"), QStringLiteral("OTHER.MP3")}));
  }

  void listAndTotalsFollowEveryCopy() {
    Explorer e({{QStringLiteral("KEEP.MP3"), 3000}});
    e.showAndSettle();
    // One file chosen: the list and the totals show it without a Refresh.
    e.rig.makePcFile(QStringLiteral("ONE.MP3"), 5000);
    {
      // The answerer lives only for this block. One left alive could answer the next dialog with
      // the old name.
      DialogAnswerer answerer(e.rig.path(QStringLiteral("pc")), QStringLiteral("ONE.MP3"));
      e.click("btnCopyToFlash");
      e.settle();
    }
    QCOMPARE(e.window->fileList().count(), 2);
    QCOMPARE(e.label("lTotalFiles"), QStringLiteral("2 files listed"));
    // Several chosen: as many rows as files listed.
    QStringList typed;
    for (const char* name : {"TWO.MP3", "THREE.MP3", "FOUR.MP3"}) {
      e.rig.makePcFile(QString::fromLatin1(name), 4000);
      typed << QStringLiteral("\"%1\"").arg(QString::fromLatin1(name));
    }
    {
      DialogAnswerer answerer(e.rig.path(QStringLiteral("pc")), typed.join(u' '));
      e.click("btnCopyToFlash");
      e.settle();
    }
    // One file to begin with, one copied alone and three copied together make 5. A batch that
    // added its rows twice would show up as a difference between the rows and the label.
    QCOMPARE(e.window->fileList().count(), 5);
    QCOMPARE(e.label("lTotalFiles"), QStringLiteral("5 files listed"));
    const QString free = e.label("lAvailableFreeSpace");

    // Stop while the Refresh lists: the list and the totals stay as they were read before.
    bool stopped = false;
    connect(
        &e.window->session(), &explorer::ExplorerSession::statusChanged, this,
        [&](int panel, const QString& text) {
          if (panel == 0 && text == QLatin1String("Request file information...") && !stopped) {
            stopped = true;
            // The connection is direct, so this runs inside the emission, before the listing goes
            // on. Queued, it could come after the listing had ended. The control is called instead
            // of the button because the signal may come from the operation's thread, where widgets
            // must not be touched.
            e.control->Stop();
          }
        },
        Qt::DirectConnection);
    e.click("btnRefresh");
    e.settle();
    // Without this check the comparisons below would also pass after a Refresh that nobody
    // stopped.
    QVERIFY(stopped);
    QCOMPARE(e.window->fileList().count(), 5);
    QCOMPARE(e.label("lTotalFiles"), QStringLiteral("5 files listed"));
    QCOMPARE(e.label("lAvailableFreeSpace"), free);
  }

  void stopDuringAFormatSaysItWillFinish() {
    Explorer e({{QStringLiteral("GONE.MP3"), 3000}});
    e.showAndSettle();
    PanelRecord record(*e.window);
    // The user confirms the warning, then presses Stop while the player formats.
    QTimer confirm;
    connect(&confirm, &QTimer::timeout, this, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      confirm.stop();
      box->button(QMessageBox::Ok)->click();
    });
    confirm.start(5);
    // Once the player has formatted, the operation, still running, tells the window the new
    // totals from its thread; there it waits until Stop, queued to the window thread, is pressed.
    // Pressed from a status text instead, the click could come after the operation's end.
    bool pressed = false;
    connect(
        &e.window->session(), &explorer::ExplorerSession::totalsChanged, this,
        [&] {
          // Totals announced on the window's own thread are passed over: waiting there for a click
          // queued to the same thread would never end. The flag keeps the wait to a single time.
          if (pressed || QThread::currentThread() == QCoreApplication::instance()->thread()) return;
          pressed = true;
          // The promise lives on the stack of the operation's thread and the queued click refers
          // to it. The wait below keeps it alive until the click is done; settle() turns the
          // window's loop meanwhile, so the click does get its turn.
          std::promise<void> clicked;
          QMetaObject::invokeMethod(e.window.get(), [&] {
            e.click("btnStop");
            clicked.set_value();
          });
          clicked.get_future().wait();
        },
        Qt::DirectConnection);
    e.window->findChild<QAction*>(QStringLiteral("itemFormat"))->trigger();
    e.settle();
    QVERIFY(pressed);
    QVERIFY2(!record.texts().contains(QStringLiteral("Broken by user")),
             qPrintable(record.texts().join(u'|')));
    QVERIFY2(record.texts().contains(QStringLiteral("A format cannot be stopped; it will finish.")),
             qPrintable(record.texts().join(u'|')));
    // An empty card shows that the format ran to its end in spite of Stop.
    QCOMPARE(e.cardNames(), QStringList());
    QCOMPARE(e.window->fileList().count(), 0);
  }

  void deleteAndFormatAskFirstUnlessTurnedOff() {
    Explorer e({{QStringLiteral("A.MP3"), 1000}, {QStringLiteral("B.MP3"), 1000}});
    // The Explorer has just switched the question off, so it is switched on again here, before the
    // window is shown.
    explorer::writeConfirmChanges(true);
    e.showAndSettle();
    // Answers every question box with the button chosen last; keeps the last question.
    QString asked;
    QMessageBox::StandardButton answer = QMessageBox::No;
    QTimer look;
    // Unlike the other dialog timers this one keeps running, so it also catches a question that
    // should not have come. The chosen button must exist in the box, as button() gives null for
    // one that doesn't.
    connect(&look, &QTimer::timeout, this, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      asked = box->text();
      box->button(answer)->click();
    });
    look.start(5);
    auto answerWith = [&](QMessageBox::StandardButton button) { answer = button; };
    e.clickRow(1);
    answerWith(QMessageBox::No);
    QTest::keyClick(e.view(), Qt::Key_Delete);
    // The question is modal, so the key press comes back only after it has been answered. The text
    // can be compared at once, and after No there must be no operation.
    QCOMPARE(asked, QStringLiteral("Delete \"B.MP3\" from the player's card?"));
    QVERIFY(!e.window->operations().busy());
    e.window->fileList().selectRows({0, 1});
    answerWith(QMessageBox::Yes);
    e.click("btnDelete");
    QCOMPARE(asked, QStringLiteral("Delete the 2 selected files from the player's card?"));
    e.settle();
    QCOMPARE(e.cardNames(), QStringList());

    // Turned off in Options: no question, for a format either.
    explorer::PreferencesDialog& options = e.window->preferences();
    // The timer of 0 fires once exec() has started the dialog's loop. Called directly before
    // exec(), the changes would be made to a dialog that isn't open yet.
    QTimer::singleShot(0, &options, [&options] {
      auto* confirm = options.findChild<QCheckBox*>(QStringLiteral("cbConfirm"));
      QVERIFY(confirm->isChecked());
      confirm->setChecked(false);
      options.accept();
    });
    options.exec();
    QVERIFY(!explorer::readConfirmChanges());
    asked.clear();
    // Cancel makes an unwanted question visible twice over: the format would not start, and the
    // text just cleared would be filled again.
    answerWith(QMessageBox::Cancel);
    e.window->findChild<QAction*>(QStringLiteral("itemFormat"))->trigger();
    QCOMPARE(e.window->operations().state().kind.load(), explorer::OperationKind::Format);
    e.settle();
    QCOMPARE(asked, QString());
  }

  void withoutPlayerOnlyTheThirdChecksErrorsAreShown() {
    ExplorerRig rig;
    // No simulated player and no port: every check of the player fails.
    qputenv("PLYRLINK_DEVICE", "none");
    // The errors one failed check raises, counted on a control of its own.
    auto probe = PlayerControl::create(nullptr);
    QVERIFY(probe);
    std::atomic<int> errorsPerCheck{0};
    explorer::ControlEvents counting;
    // The counter is atomic because the control may report errors from a thread other than the
    // test's.
    counting.onError = [&](int32_t, const QString&) { ++errorsPerCheck; };
    probe->setEvents(counting);
    QVERIFY(!probe->CheckPlayer());
    QVERIFY(errorsPerCheck > 0);
    // The probe goes before the real control is made, so the two never exist together and the
    // count is fixed from here on.
    probe.reset();

    auto control = PlayerControl::create(nullptr);
    explorertest::RecordingPauser pauser;
    MainWindow window(*control, pauser);
    QStringList shown;
    // Connected before the window is shown, so that the texts of the very first check are caught
    // too.
    connect(&window, &MainWindow::statusPanelChanged, this, [&](int panel, const QString& text) {
      if (panel == 0) shown << text;
    });
    window.show();
    QTRY_VERIFY_WITH_TIMEOUT(!window.operations().busy(), 60000);
    window.operations().waitForAll();
    QCoreApplication::processEvents();
    // Three pauses stand for the three checks made at the start.
    QCOMPARE(pauser.pauses(), (QList<int32_t>{3000, 3000, 3000}));
    const QString recovering = QStringLiteral("통신 에러 복구중입니다.");
    const auto errorTexts = std::count_if(shown.begin(), shown.end(), [&](const QString& text) {
      return text == recovering || text.startsWith(QStringLiteral("Unable"));
    });
    // The texts must number as many as one check raises, not three times as many. If one check
    // raised 2 errors, three would raise 6 and the panel would show 2, since the errors of the
    // first two checks are held back.
    QCOMPARE(errorTexts, errorsPerCheck.load());
    QCOMPARE(window.fileList().count(), 0);
  }
};

// Supplies main() with a QApplication, which widgets need. The generated file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
