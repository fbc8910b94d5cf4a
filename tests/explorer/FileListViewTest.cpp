// The file list on its own: drops of files from a file manager, drags of its own items, in-place
// renames that leave the items alone, the Delete key, one selection behind four view styles, and
// its file-type icons.

#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTreeView>
#include <QtTest>

#include "ExplorerRig.h"
#include "FileListModel.h"
#include "FileListView.h"

using explorer::FileListItem;
using explorer::FileListView;
using Style = FileListView::ViewStyle;

namespace {

// Events are sent straight to the current view's viewport or to its open editor, and the outcome
// is read from signals, rows, captions and the selection. The list only reports what the user
// asked for: drops, renames and the Delete key leave its items as they were. Rows given to or
// taken from FileListView count in the player's order, while indexes of the view's model count in
// the order shown; the two agree until a sort. Each test makes its ExplorerRig before the list, so
// the environment already points into the temporary folder when the list is built.
const QList<Style> kStyles{Style::Icon, Style::SmallIcon, Style::List, Style::Report};

// The number is padded to four digits, so up to 10000 items sorting by name gives the same order
// as the rows. Row 7 becomes "Track 0007.mp3", "8KB", kind 1; the kinds run through 0 to 5 and
// start over.
std::vector<FileListItem> makeItems(int count) {
  std::vector<FileListItem> items;
  items.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    items.push_back({QStringLiteral("Track %1.mp3").arg(i, 4, 10, QLatin1Char('0')),
                     QStringLiteral("%1KB").arg(i + 1), i % 6});
  return items;
}

// The two answers are kept apart because a list could welcome a drag and still refuse its drop, or
// the reverse.
struct DropResult {
  bool enterAccepted;
  bool dropAccepted;
};

// A drag from outside enters the current view and is dropped at its top-left corner.
DropResult dropOn(FileListView& list, const QMimeData& data, QPoint where = {4, 4}) {
  // Item views take drags on their viewport, not on the outer frame. Sending is synchronous, so
  // the events carry their answers when sendEvent returns. The drop is sent even if the entry was
  // refused, which tests the drop's own check as well.
  QWidget* viewport = list.currentView()->viewport();
  QDragEnterEvent enter(where, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                        Qt::NoModifier);
  QApplication::sendEvent(viewport, &enter);
  QDropEvent drop(where, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &drop);
  return {enter.isAccepted(), drop.isAccepted()};
}

// A top-level list of a fixed size, so that the window never asks the platform to follow its
// layout's size hints.
void showList(FileListView& list) {
  list.setFixedSize(480, 400);
  list.show();
}

// The caller owns the result; the events only point to it, so it must outlive them.
QMimeData* urlData(const QList<QUrl>& urls) {
  auto* data = new QMimeData;
  data->setUrls(urls);
  return data;
}

QString repeated(QChar c, int count) { return QString(count, c); }

// 😀 (U+1F600) as its surrogate pair.
const QString kFace = QString::fromUcs4(U"\U0001F600");

// The caption editor open in a view, if any: a closed editor is hidden at once, deleted later.
QLineEdit* openEditor(const QAbstractItemView* view) {
  for (QLineEdit* editor : view->viewport()->findChildren<QLineEdit*>())
    if (editor->isVisible()) return editor;
  return nullptr;
}

// Types text key by key, letters beyond ASCII too.
void typeText(QWidget* widget, const QString& text) {
  // The letter travels as the event's text and the key code stays unknown, which is how Hangul can
  // be typed. The loop goes by UTF-16 unit, so a character outside the basic plane would arrive as
  // two events.
  for (QChar c : text) {
    QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

// One fixed format for all, so that comparing two images comes down to their pixels. The ratio
// multiplies the pixels: size 16 at 2.0 gives an image 32 wide.
QImage iconImage(const QIcon& icon, int size, qreal ratio) {
  return icon.pixmap(QSize(size, size), ratio).toImage().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

// A slot ending in _data fills the rows for the slot of the same name. QFETCH looks columns up by
// name and type, so a change to a column has to be made in both.
class FileListViewTest : public QObject {
  Q_OBJECT

 private slots:
  // The column calls holds one entry for each time the handler runs, and each entry is the list of
  // paths it got. An empty list means the handler must not run.
  void shellDrop_data() {
    QTest::addColumn<bool>("dragAccept");
    QTest::addColumn<bool>("withHandler");
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QList<QStringList>>("calls");
    const QList<QUrl> three{QUrl::fromLocalFile("/home/me/Music/One.mp3"),
                            QUrl::fromLocalFile("/home/me/Music/Two tracks, live.sm3"),
                            QUrl::fromLocalFile("/tmp/\uc138\ubc88\uc9f8.mp2")};
    const QStringList threePaths{"/home/me/Music/One.mp3", "/home/me/Music/Two tracks, live.sm3",
                                 "/tmp/\uc138\ubc88\uc9f8.mp2"};
    QTest::newRow("three files reach the handler once, in order")
        << true << true << three << true << QList<QStringList>{threePaths};
    // Accepting does not depend on a handler being set; only the acceptance switch and the dragged
    // data decide.
    QTest::newRow("without a handler the drop is accepted and ignored")
        << true << false << three << true << QList<QStringList>{};
    QTest::newRow("refused while drops are not accepted")
        << false << true << three << false << QList<QStringList>{};
    // Nothing in the drag names a local file, so it is refused as early as its entry.
    QTest::newRow("links that are not files are refused")
        << true << true << QList<QUrl>{QUrl("https://example.org/a.mp3")} << false
        << QList<QStringList>{};
    // One usable file is enough to accept the drag. The web and ftp links and the bare "file:",
    // whose path is empty, drop out, and the other two keep their order.
    QTest::newRow("links and empty names are left out")
        << true << true
        << QList<QUrl>{QUrl("https://example.org/a.mp3"), QUrl::fromLocalFile("/a/First.mp3"),
                       QUrl(QStringLiteral("file:")), QUrl("ftp://host/b.mp3"),
                       QUrl::fromLocalFile("/a/Second.mp3")}
        << true << QList<QStringList>{{"/a/First.mp3", "/a/Second.mp3"}};
    // Paths are held to 255 UTF-16 units. The slash and 253 letters make 254, so the face would
    // take units 255 and 256; a plain cut would leave half a surrogate pair, and the whole
    // character goes instead, leaving 254.
    const QString head = QStringLiteral("/") + repeated(u'a', 253);
    QTest::newRow("a long name is cut before a character it would split")
        << true << true << QList<QUrl>{QUrl::fromLocalFile(head + kFace + repeated(u'b', 44))}
        << true << QList<QStringList>{{head}};
    // One letter less before the face: 253 units and its two make exactly 255, so it stays and
    // only the letters after it go.
    QTest::newRow("a long name keeps a whole character at its end")
        << true << true
        << QList<QUrl>{QUrl::fromLocalFile(head.chopped(1) + kFace + repeated(u'b', 45))} << true
        << QList<QStringList>{{head.chopped(1) + kFace}};
    // The slash counts towards the limit: 300 units come in, and the slash with 254 letters is
    // left.
    QTest::newRow("a long plain name is cut to 255")
        << true << true << QList<QUrl>{QUrl::fromLocalFile("/" + repeated(u'c', 299))} << true
        << QList<QStringList>{{"/" + repeated(u'c', 254)}};
    // The boundary itself: 1 + 254 = 255 units, nothing to cut.
    QTest::newRow("a name of 255 stays whole")
        << true << true << QList<QUrl>{QUrl::fromLocalFile("/" + repeated(u'd', 254))} << true
        << QList<QStringList>{{"/" + repeated(u'd', 254)}};
  }
  void shellDrop() {
    QFETCH(bool, dragAccept);
    QFETCH(bool, withHandler);
    QFETCH(QList<QUrl>, urls);
    QFETCH(bool, accepted);
    QFETCH(QList<QStringList>, calls);
    explorertest::ExplorerRig rig;
    FileListView list;
    list.setItems(makeItems(3));
    showList(list);
    list.setDragAccept(dragAccept);
    QCOMPARE(list.dragAccept(), dragAccept);
    QList<QStringList> received;
    if (withHandler) list.setOnShellDrop([&](const QStringList& files) { received << files; });
    // Watches for the wrong path: files from outside must not be taken for the list's own items.
    QSignalSpy internal(&list, &FileListView::internalDropped);
    std::unique_ptr<QMimeData> data(urlData(urls));

    const DropResult result = dropOn(list, *data);

    QCOMPARE(result.enterAccepted, accepted);
    QCOMPARE(result.dropAccepted, accepted);
    QCOMPARE(received, calls);
    QCOMPARE(internal.count(), 0);
    // Dropped files do not become rows by themselves; the handler is told and the items stay.
    QCOMPARE(list.count(), 3);
    // The static helper must give the same paths as the handler got. Cases without a call are
    // skipped, since calls.first() needs an entry.
    if (!calls.isEmpty()) QCOMPARE(FileListView::droppedPaths(*data), calls.first());
  }

  void ownItemsDraggedOverTheList_data() {
    QTest::addColumn<bool>("dragAccept");
    QTest::addColumn<int>("overRow");
    QTest::newRow("over an item") << false << 2;
    QTest::newRow("over another item, shell drops on") << true << 4;
    // A row of -1 stands for the empty area under the last item, and is also the value the signal
    // should carry there.
    QTest::newRow("below the items") << false << -1;
  }
  void ownItemsDraggedOverTheList() {
    QFETCH(bool, dragAccept);
    QFETCH(int, overRow);
    explorertest::ExplorerRig rig;
    FileListView list;
    list.setItems(makeItems(6));
    list.setDragAccept(dragAccept);
    int shellDrops = 0;
    list.setOnShellDrop([&](const QStringList&) { ++shellDrops; });
    showList(list);
    list.selectRows({0, 1});
    // No sort is set in this test, so a row of the view's model is the same row in the list.
    auto* view = list.currentView();
    // Six small rows leave the lower part of the 400 pixel high list free, so a point 4 pixels
    // above the bottom edge hits no item.
    const QPoint where = overRow >= 0 ? view->visualRect(view->model()->index(overRow, 0)).center()
                                      : QPoint(10, view->viewport()->height() - 4);
    // Data made by the list's own model is what marks the drag as an internal one. mimeData
    // returns a new object that the caller has to delete.
    std::unique_ptr<QMimeData> data(
        view->model()->mimeData({view->model()->index(0, 0), view->model()->index(1, 0)}));
    QSignalSpy over(&list, &FileListView::dragOverRow);
    QSignalSpy dropped(&list, &FileListView::internalDropped);

    // The full sequence of entering, moving and dropping, all at one point and offering only a
    // move, as against the copy or move offered by drags from outside.
    QDragEnterEvent enter(where, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    QDragMoveEvent move(where, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    QDropEvent drop(where, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &drop);

    QVERIFY(enter.isAccepted());
    QVERIFY(move.isAccepted());
    QVERIFY(drop.isAccepted());
    // One report for the whole sequence: entering and moving over the same row must not announce
    // it twice.
    QCOMPARE(over.count(), 1);
    QCOMPARE(over.first().first().toInt(), overRow);
    QCOMPARE(dropped.count(), 1);
    // With acceptance of outside drops switched on too, the shell handler stays out of a drag of
    // the list's own items.
    QCOMPARE(shellDrops, 0);
    QCOMPARE(list.count(), 6);
    // The drop is only announced. Order and selection stay as they were, so whoever receives the
    // signal can still read which rows were dragged.
    QCOMPARE(list.caption(0), QStringLiteral("Track 0000.mp3"));
    QCOMPARE(list.selectedRows(), (QList<int>{0, 1}));
  }

  // One drag has two readers: other programs look for file URLs, the list itself for its private
  // MIME type. The URLs come from a callback and may be absent; the private data has to be there
  // either way.
  void dragCarriesTheFilesAndStillMovesWithinTheList() {
    explorertest::ExplorerRig rig;
    FileListView list;
    list.setItems(makeItems(4));
    list.setDragAccept(true);
    int shellDrops = 0;
    list.setOnShellDrop([&](const QStringList&) { ++shellDrops; });
    // The files of rows 1 and 3 are at hand, the others not.
    QList<QList<int>> asked;
    list.setDragOutUrls([&](const QList<int>& rows) {
      asked << rows;
      QList<QUrl> urls;
      for (int row : rows) {
        if (row % 2 == 0) return QList<QUrl>();
        urls << QUrl::fromLocalFile(QStringLiteral("/drag/%1.mp3").arg(row));
      }
      return urls;
    });
    showList(list);
    QSignalSpy unserved(&list, &FileListView::outwardDragUnserved);
    QSignalSpy dropped(&list, &FileListView::internalDropped);

    list.selectRows({1, 3});
    // Builds the data a real drag would carry without starting one, which would block in its own
    // event loop. The test owns it.
    std::unique_ptr<QMimeData> data(list.dragData());
    QCOMPARE(asked.last(), (QList<int>{1, 3}));
    QCOMPARE(data->urls(), (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/drag/1.mp3")),
                                        QUrl::fromLocalFile(QStringLiteral("/drag/3.mp3"))}));
    // Dropped on its own list the drag is a move, never a copy of its files.
    QVERIFY(dropOn(list, *data).dropAccepted);
    QCOMPARE(dropped.count(), 1);
    QCOMPARE(shellDrops, 0);
    // This drag had its URLs, so its end has nothing to report even with true.
    list.dragEnded(true);
    QCOMPARE(unserved.count(), 0);

    list.selectRows({2, 3});
    data.reset(list.dragData());
    // Row 2 has no file, and row 3's is not offered alone: a drag carries all its files or none.
    QVERIFY(!data->hasUrls());
    QVERIFY(!data->data(explorer::FileListModel::kDragMimeType).isEmpty());
    // Only an end with true reports an unserved drag; with false nobody is told that the files
    // were missing.
    list.dragEnded(false);
    QCOMPARE(unserved.count(), 0);
    list.dragEnded(true);
    QCOMPARE(unserved.count(), 1);
    // The signal names the rows of the drag that had no URLs, so that its receiver knows which
    // files were wanted.
    QCOMPARE(unserved.first().first().value<QList<int>>(), (QList<int>{2, 3}));
  }

  // The cases cross the view style, the column that is current when F2 is pressed and the key that
  // ends the edit. finished tells whether that key should commit the text or drop it.
  void renameInPlace_data() {
    QTest::addColumn<Style>("style");
    QTest::addColumn<int>("currentColumn");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("endKey");
    QTest::addColumn<bool>("finished");
    QTest::newRow("report, Enter")
        << Style::Report << 0 << "New name.mp3" << int(Qt::Key_Return) << true;
    QTest::newRow("report, Escape")
        << Style::Report << 0 << "New name.mp3" << int(Qt::Key_Escape) << false;
    // The current cell is in the size column, yet F2 has to open the editor on the name.
    QTest::newRow("report, from the size column")
        << Style::Report << 1 << "Other.mp3" << int(Qt::Key_Enter) << true;
    // Tab commits like Enter. The later check that no editor is open also shows that it did not go
    // on to edit another item.
    QTest::newRow("report, Tab ends the edit")
        << Style::Report << 0 << "Tabbed.mp3" << int(Qt::Key_Tab) << true;
    QTest::newRow("large icons, Enter")
        << Style::Icon << 0 << "\uc0c8 \ub178\ub798.mp3" << int(Qt::Key_Return) << true;
    QTest::newRow("list, Escape") << Style::List << 0 << "x" << int(Qt::Key_Escape) << false;
  }
  void renameInPlace() {
    QFETCH(Style, style);
    QFETCH(int, currentColumn);
    QFETCH(QString, typed);
    QFETCH(int, endKey);
    QFETCH(bool, finished);
    explorertest::ExplorerRig rig;
    FileListView list;
    list.setItems(makeItems(4));
    list.setViewStyle(style);
    showList(list);
    // Keyboard focus and a visible editor need a window that is really on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    auto* view = list.currentView();
    list.selectRows({1});
    // NoUpdate moves the current cell without touching the selection, so row 1 stays selected
    // while the column varies.
    view->selectionModel()->setCurrentIndex(view->model()->index(1, currentColumn),
                                            QItemSelectionModel::NoUpdate);
    view->setFocus();
    QSignalSpy started(&list, &FileListView::renameStarted);
    QSignalSpy done(&list, &FileListView::renameFinished);
    QSignalSpy cancelled(&list, &FileListView::renameCancelled);

    QTest::keyClick(view, Qt::Key_F2);
    QCOMPARE(started.count(), 1);
    // Looked up right after the key, without turning the event loop: the editor has to open within
    // the key press.
    auto* editor = openEditor(view);
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("Track 0001.mp3"));
    // Selects the old caption first, so that the typing replaces it whatever part the editor had
    // preselected.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    typeText(editor, typed);
    QCOMPARE(editor->text(), typed);
    QTest::keyClick(editor, Qt::Key(endKey));

    // Enter ends the edit once the editor has had its last word, on the next turn of the loop.
    QTRY_VERIFY_WITH_TIMEOUT(!openEditor(view), 2000);
    // Still one start: ending the edit must not open a second one.
    QCOMPARE(started.count(), 1);
    if (finished) {
      QCOMPARE(done.count(), 1);
      // The signal carries the old caption first, then the typed one. Each edit ends in exactly
      // one of the two signals, finished or cancelled.
      QCOMPARE(done.first().at(0).toString(), QStringLiteral("Track 0001.mp3"));
      QCOMPARE(done.first().at(1).toString(), typed);
      QCOMPARE(cancelled.count(), 0);
    } else {
      QCOMPARE(done.count(), 0);
      QCOMPARE(cancelled.count(), 1);
    }
    // The list never renames by itself: the owner renames on the player and lists again.
    QCOMPARE(list.caption(1), QStringLiteral("Track 0001.mp3"));
    QCOMPARE(view->model()->index(1, 0).data().toString(), QStringLiteral("Track 0001.mp3"));
  }

  // Once the rows are replaced, row 0 may be another file. An open edit must therefore end as
  // cancelled; finishing it would offer the typed name for the wrong item.
  void newItemsCancelAnOpenRename() {
    explorertest::ExplorerRig rig;
    FileListView list;
    list.setItems(makeItems(3));
    showList(list);
    list.selectRows({0});
    QSignalSpy done(&list, &FileListView::renameFinished);
    QSignalSpy cancelled(&list, &FileListView::renameCancelled);
    QTest::keyClick(list.currentView(), Qt::Key_F2);
    QVERIFY(openEditor(list.currentView()));

    list.setItems(makeItems(5));

    // Checked with no turn of the event loop in between: the cancel and the hiding of the editor
    // belong to setItems itself.
    QCOMPARE(cancelled.count(), 1);
    QCOMPARE(done.count(), 0);
    QVERIFY(!openEditor(list.currentView()));
    QCOMPARE(list.count(), 5);
  }

  void deleteKeyOnlyOutsideAnEditor() {
    explorertest::ExplorerRig rig;
    FileListView list;
    list.setItems(makeItems(3));
    showList(list);
    list.selectRows({2});
    auto* view = list.currentView();
    QSignalSpy deletes(&list, &FileListView::deleteKeyPressed);

    QTest::keyClick(view, Qt::Key_Delete);
    QCOMPARE(deletes.count(), 1);

    QTest::keyClick(view, Qt::Key_F2);
    auto* editor = openEditor(view);
    QVERIFY(editor);
    // In the editor the key is for the text. The next line sends it to the view while the editor
    // is still open, and that must not ask for a deletion either, so the count stays at 1.
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClick(view, Qt::Key_Delete);
    QCOMPARE(deletes.count(), 1);
    QTest::keyClick(editor, Qt::Key_Escape);

    // Escape has closed the editor, so the key counts again. If the open-edit state were not
    // cleared, the count would stick at 1.
    QTest::keyClick(view, Qt::Key_Delete);
    QCOMPARE(deletes.count(), 2);
    // Two requests and still three items: removing them is left to whoever receives the signal.
    QCOMPARE(list.count(), 3);
  }

  void clicksAndContextMenuAreReported() {
    explorertest::ExplorerRig rig;
    FileListView list;
    list.setItems(makeItems(3));
    showList(list);
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    auto* view = list.currentView();
    QSignalSpy clicks(&list, &FileListView::clicked);
    QSignalSpy menus(&list, &FileListView::contextMenuRequested);

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(2, 0)).center());
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(list.selectedRows(), QList<int>{2});
    // A click on the empty area is reported as well, not only one that hits an item.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      QPoint(10, view->viewport()->height() - 4));
    QCOMPARE(clicks.count(), 2);

    const QPoint local(30, 12);
    // The event carries the point twice, in the viewport's coordinates and the screen's. The
    // signal has to pass on the screen's, which a popup menu can use as it is.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, local, view->viewport()->mapToGlobal(local));
    QApplication::sendEvent(view->viewport(), &menu);
    QCOMPARE(menus.count(), 1);
    QCOMPARE(menus.first().first().toPoint(), view->viewport()->mapToGlobal(local));
  }

  void fourStylesShareOneSelection() {
    explorertest::ExplorerRig rig;
    FileListView list;
    list.setItems(makeItems(10));
    showList(list);
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    list.selectRows({1, 3});

    // Taken before any style is set, so the loop compares each view with this very object. Views
    // with selection models of their own could agree on the rows at first and drift apart later.
    QItemSelectionModel* shared = list.currentView()->selectionModel();
    for (Style style : kStyles) {
      list.setViewStyle(style);
      QCOMPARE(list.viewStyle(), style);
      QAbstractItemView* view = list.currentView();
      QVERIFY(view->isVisible());
      QCOMPARE(view->selectionModel(), shared);
      // All ten rows are looked at, so a row selected by mistake is noticed as well as a lost one.
      for (int row = 0; row < 10; ++row)
        QCOMPARE(view->selectionModel()->isSelected(view->model()->index(row, 0)),
                 row == 1 || row == 3);
    }
    QCOMPARE(list.selectedRows(), (QList<int>{1, 3}));
    QCOMPARE(list.firstSelectedRow(), 1);

    // A click in the large icons shows in the report; a Ctrl+click in the list adds to it.
    list.setViewStyle(Style::Icon);
    QAbstractItemView* icons = list.currentView();
    // A plain click replaces the selection: {1, 3} becomes {5}.
    QTest::mouseClick(icons->viewport(), Qt::LeftButton, {},
                      icons->visualRect(icons->model()->index(5, 0)).center());
    list.setViewStyle(Style::List);
    QAbstractItemView* names = list.currentView();
    // With Ctrl the row is added to what the icon view left behind, giving {5, 7}.
    QTest::mouseClick(names->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      names->visualRect(names->model()->index(7, 0)).center());
    list.setViewStyle(Style::Report);
    QCOMPARE(list.selectedRows(), (QList<int>{5, 7}));
    QCOMPARE(list.firstSelectedRow(), 5);
    auto* report = qobject_cast<QTreeView*>(list.currentView());
    QVERIFY(report);
    // isRowSelected is true only when the whole row is selected. A click in the list style, which
    // shows just the names, must therefore select the size and date columns too.
    QVERIFY(report->selectionModel()->isRowSelected(7, {}));
  }

  void sortingKeepsRowsInThePlayersOrder() {
    explorertest::ExplorerRig rig;
    FileListView list;
    // In the player's order: names, sizes and dates that each sort differently.
    const QDateTime day(QDate(2024, 5, 1), QTime(9, 30));
    // Player rows: b is 0, C is 1, a is 2 and d is 3. By size the order is C, b, d, a and by date
    // d, C, a, b, so no sort can pass for another.
    list.setItems({{QStringLiteral("b.mp3"), QStringLiteral("3KB"), 0, 3000, day.addDays(2)},
                   {QStringLiteral("C.mp3"), QStringLiteral("1KB"), 0, 1000, day},
                   {QStringLiteral("a.mp3"), QStringLiteral("9KB"), 0, 9000, day.addDays(1)},
                   {QStringLiteral("d.mp3"), QStringLiteral("5KB"), 0, 5000, {}}});
    showList(list);
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    auto* report = qobject_cast<QTreeView*>(list.currentView());
    QVERIFY(report);
    QAbstractItemModel* shown = report->model();
    QCOMPARE(shown->index(0, 2).data().toString(), QStringLiteral("2024-05-03 09:30"));
    // d.mp3 has no valid date, and its cell stays empty.
    QCOMPARE(shown->index(3, 2).data().toString(), QString());
    // Reads the names from the view's model, so it gives the order on the screen, not the
    // player's.
    auto shownNames = [&] {
      QStringList names;
      for (int row = 0; row < shown->rowCount(); ++row)
        names << shown->index(row, 0).data().toString();
      return names;
    };
    QSignalSpy sorted(&list, &FileListView::sortChanged);
    auto clickHeader = [&](int column) {
      QHeaderView* header = report->header();
      // The point lies 20 pixels inside the section and halfway down, clear of the border where a
      // press would start resizing the column.
      QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                        QPoint(header->sectionViewportPosition(column) + 20, header->height() / 2));
    };

    // Size: ascending, then reversed, then the player's order again.
    clickHeader(1);
    QCOMPARE(list.sortKey(), FileListView::SortKey::Size);
    QCOMPARE(shownNames(), (QStringList{"C.mp3", "b.mp3", "d.mp3", "a.mp3"}));
    clickHeader(1);
    QCOMPARE(list.sortOrder(), Qt::DescendingOrder);
    QCOMPARE(shownNames(), (QStringList{"a.mp3", "d.mp3", "b.mp3", "C.mp3"}));
    // What is chosen on the screen is given in the player's order, and the other way round.
    QTest::mouseClick(report->viewport(), Qt::LeftButton, {},
                      report->visualRect(shown->index(1, 0)).center());
    // The second line on the screen is d.mp3, which is row 3 for the player; the screen's number 1
    // would mean C.mp3.
    QCOMPARE(list.selectedRows(), QList<int>{3});
    QCOMPARE(list.caption(list.firstSelectedRow()), QStringLiteral("d.mp3"));
    // The way back: rows 1 and 2 are C and a, which the descending sizes put on the last and the
    // first line.
    list.selectRows({1, 2});
    QVERIFY(report->selectionModel()->isRowSelected(0, {}));  // a.mp3
    QVERIFY(report->selectionModel()->isRowSelected(3, {}));  // C.mp3
    // The first line shows a.mp3, the player's row 2. There are four lines, 0 to 3, so position 4
    // has no row and gives -1.
    QCOMPARE(list.rowAtViewPosition(0), 2);
    QCOMPARE(list.rowAtViewPosition(4), -1);
    clickHeader(1);
    QCOMPARE(list.sortKey(), FileListView::SortKey::PlayerOrder);
    QCOMPARE(shownNames(), (QStringList{"b.mp3", "C.mp3", "a.mp3", "d.mp3"}));
    // The selection follows its files through the change of order and does not stay on the same
    // lines.
    QCOMPARE(list.selectedRows(), (QList<int>{1, 2}));

    // Names ignore case; a file without a date comes before the dated ones.
    list.sortBy(FileListView::SortKey::Name);
    // Ordering by character code would put the capital C.mp3 first.
    QCOMPARE(shownNames(), (QStringList{"a.mp3", "b.mp3", "C.mp3", "d.mp3"}));
    // The header's arrow has to follow a sort set from code, not only one made by clicking.
    QCOMPARE(report->header()->sortIndicatorSection(), 0);
    list.sortBy(FileListView::SortKey::Date, Qt::AscendingOrder);
    QCOMPARE(shownNames(), (QStringList{"d.mp3", "C.mp3", "a.mp3", "b.mp3"}));
    // A new listing keeps the sorting.
    list.setItems({{QStringLiteral("late.mp3"), QStringLiteral("1KB"), 0, 1, day.addYears(1)},
                   {QStringLiteral("early.mp3"), QStringLiteral("1KB"), 0, 1, day}});
    // The items came in as late, early; the date sort still in force turns them round on the
    // screen, while caption(0) below still gives the player's first.
    QCOMPARE(shownNames(), (QStringList{"early.mp3", "late.mp3"}));
    QCOMPARE(list.caption(0), QStringLiteral("late.mp3"));
    // Three header clicks and two calls of sortBy. The new listing kept the sorting and must not
    // have announced a change.
    QCOMPARE(sorted.count(), 5);
  }

  // A drop place means something only where the screen shows the player's order; between two names
  // of a sorted list there is no position to move an item to.
  void ownItemsMoveOnlyInThePlayersOrder() {
    explorertest::ExplorerRig rig;
    FileListView list;
    list.setItems(makeItems(6));
    showList(list);
    QAbstractItemView* view = list.currentView();
    // Built once and used for both drags, so only the sorting differs between them.
    std::unique_ptr<QMimeData> data(view->model()->mimeData({view->model()->index(0, 0)}));
    QSignalSpy over(&list, &FileListView::dragOverRow);
    QSignalSpy dropped(&list, &FileListView::internalDropped);
    auto dragOwnOver = [&](int viewRow) {
      const QPoint where = view->visualRect(view->model()->index(viewRow, 0)).center();
      QDragEnterEvent enter(where, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(view->viewport(), &enter);
      QDragMoveEvent move(where, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(view->viewport(), &move);
      QDropEvent drop(where, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(view->viewport(), &drop);
      // True if any of the three steps was accepted, so the refusal checked below covers entering,
      // moving and dropping alike.
      return enter.isAccepted() || move.isAccepted() || drop.isAccepted();
    };

    list.sortBy(FileListView::SortKey::Name, Qt::DescendingOrder);
    QVERIFY(!dragOwnOver(1));
    // A refused drag is silent too: no row is announced as a target and no drop is reported.
    QCOMPARE(over.count(), 0);
    QCOMPARE(dropped.count(), 0);

    list.sortBy(FileListView::SortKey::PlayerOrder);
    QVERIFY(dragOwnOver(4));
    QCOMPARE(over.count(), 1);
    QCOMPARE(over.first().first().toInt(), 4);
    QCOMPARE(dropped.count(), 1);
  }

  void reportHasItsColumns() {
    explorertest::ExplorerRig rig;
    FileListView list;
    list.setItems(makeItems(2));
    // No style has been set yet, so this fixes the one a new list starts with; the cast below
    // relies on it.
    QCOMPARE(list.viewStyle(), Style::Report);
    auto* report = qobject_cast<QTreeView*>(list.currentView());
    QVERIFY(report);
    QAbstractItemModel* model = report->model();
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("File name"));
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Size"));
    QCOMPARE(report->header()->sectionSize(0), 320);
    QCOMPARE(report->header()->sectionSize(1), 100);
    QCOMPARE(model->index(1, 1).data().toString(), QStringLiteral("2KB"));
    // Alignment flags are combined, so only the bit for the right side is tested and a vertical
    // flag may be set beside it.
    QVERIFY(model->index(1, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
    QVERIFY(model->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() &
            Qt::AlignRight);
    QVERIFY(!report->rootIsDecorated());
    for (Style style : kStyles) {
      list.setViewStyle(style);
      QAbstractItemView* view = list.currentView();
      // The views are separate widgets that share a selection, so each needs the same rules. If
      // one selected single cells, switching styles would leave rows half selected.
      QCOMPARE(view->selectionMode(), QAbstractItemView::ExtendedSelection);
      QCOMPARE(view->selectionBehavior(), QAbstractItemView::SelectRows);
      QCOMPARE(view->viewport()->palette().color(QPalette::Base), QColor(254, 251, 239));
      // Only the large icon style draws at 32 pixels; the other three use 16.
      QCOMPARE(view->iconSize(), style == Style::Icon ? QSize(32, 32) : QSize(16, 16));
    }
  }

  void manyItemsFillTheList() {
    explorertest::ExplorerRig rig;
    FileListView list;
    list.setItems(makeItems(5));
    showList(list);
    // Gives the old listing a selection, to show below that a new listing clears it and does not
    // hand it to the new row 2.
    list.selectRows({2});
    // No edit is open in this test, so replacing the items must not claim to have cancelled one.
    QSignalSpy cancelled(&list, &FileListView::renameCancelled);

    list.setItems(makeItems(2000));

    QCOMPARE(list.count(), 2000);
    QCOMPARE(list.caption(0), QStringLiteral("Track 0000.mp3"));
    QCOMPARE(list.caption(1234), QStringLiteral("Track 1234.mp3"));
    QCOMPARE(list.caption(1999), QStringLiteral("Track 1999.mp3"));
    // Rows past either end give an empty string, so a caller may pass the -1 that firstSelectedRow
    // returns for no selection.
    QCOMPARE(list.caption(2000), QString());
    QCOMPARE(list.caption(-1), QString());
    QCOMPARE(list.firstSelectedRow(), -1);
    QVERIFY(list.selectedRows().isEmpty());
    QCOMPARE(cancelled.count(), 0);
    for (Style style : kStyles) {
      list.setViewStyle(style);
      // The styles must show the full listing, with none loading it in parts. The size is i + 1,
      // so row 1999 reads 2000KB, and its column can be read in the styles that show names only.
      QCOMPARE(list.currentView()->model()->rowCount(), 2000);
      QCOMPARE(list.currentView()->model()->index(1999, 1).data().toString(),
               QStringLiteral("2000KB"));
    }
    // Out of order and with a row that does not exist: 70000 is dropped, and the rest comes back
    // in ascending order, so the first selected row is 5.
    list.selectRows({1999, 5, 70000});
    QCOMPARE(list.selectedRows(), (QList<int>{5, 1999}));
    QCOMPARE(list.firstSelectedRow(), 5);
  }

  void iconsAreDrawnPerKindAndDensity_data() {
    QTest::addColumn<int>("size");
    QTest::newRow("large") << 32;
    QTest::newRow("small") << 16;
  }
  void iconsAreDrawnPerKindAndDensity() {
    QFETCH(int, size);
    explorertest::ExplorerRig rig;
    FileListView list;
    std::vector<FileListItem> items;
    // Kinds 0 to 5 each have a picture of their own, 9 and -1 lie outside. Rows follow this list,
    // so those two end up in rows 6 and 7.
    for (int kind : {0, 1, 2, 3, 4, 5, 9, -1})
      items.push_back({QStringLiteral("f%1").arg(kind), QStringLiteral("1KB"), kind});
    list.setItems(items);
    QAbstractItemModel* model = list.currentView()->model();
    QList<QImage> kinds;
    for (int row = 0; row < 8; ++row) {
      const QIcon icon = model->index(row, 0).data(Qt::DecorationRole).value<QIcon>();
      QVERIFY(!icon.isNull());
      // Asked for at twice the density, a 32 pixel icon must have 64 real pixels each way and
      // still measure 32 in layout units. Without the right ratio it would be drawn at double
      // size.
      const QPixmap sharp = icon.pixmap(QSize(size, size), 2.0);
      QCOMPARE(sharp.size(), QSize(size, size) * 2);
      QCOMPARE(sharp.deviceIndependentSize(), QSizeF(size, size));
      const QImage normal = iconImage(icon, size, 1.0);
      QCOMPARE(normal.size(), QSize(size, size));
      // Drawn afresh at twice the pixels, not the normal picture blown up.
      QVERIFY(iconImage(icon, size, 2.0) !=
              normal.scaled(size * 2, size * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation));
      kinds << normal;
    }
    // Compares each of the 15 pairs of known kinds once. A failure names b, the later kind of the
    // pair.
    for (int a = 0; a < 6; ++a)
      for (int b = a + 1; b < 6; ++b)
        QVERIFY2(kinds[a] != kinds[b], qPrintable(QString::number(b)));
    // Row 6 holds kind 9 and row 7 kind -1; both ends of the range fall back to the picture of
    // kind 4.
    QCOMPARE(kinds[6], kinds[4]);  // out of range: the other files' icon
    QCOMPARE(kinds[7], kinds[4]);
    // The icon belongs to the name alone; in the size column it would appear a second time in the
    // report.
    QVERIFY(model->index(0, 1).data(Qt::DecorationRole).isNull());
  }
};

// Makes the application object before any test runs, which the widgets need. The moc file has to
// be included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(FileListViewTest)
#include "FileListViewTest.moc"
