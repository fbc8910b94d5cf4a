// The background operations against the real control on the simulated player: the order of the
// files they handle, their pauses, retries and window steps, their results on the card as the
// control and the FAT tools see them, and a Stop from another thread.

#include <sys/file.h>

#include <QFile>
#include <QRegularExpression>
#include <QtTest>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>

#include "CardOracle.h"
#include "DragOutFolder.h"
#include "OperationContext.h"
#include "OperationsBench.h"
#include "TextFormat.h"

using explorer::ControlEvents;
using explorertest::OperationsBench;

namespace {

// The same name serves on the PC, on the card and in the expected listings, so a test can build
// what it expects from file numbers alone.
QString songName(int i) { return QStringLiteral("Song%1.mp3").arg(i); }

// PC files Song0.mp3, Song1.mp3, ... of distinct sizes.
QStringList makeSongs(const OperationsBench& bench, int count, qint64 baseSize = 20000) {
  QStringList files;
  // The step of 7919 bytes gives each file its own size, 20000, 27919, 35838 and so on. SendLog
  // needs that: it tells one transfer from the next by a change of total.
  for (int i = 0; i < count; ++i)
    files.append(bench.rig.makePcFile(songName(i), baseSize + 7919 * i));
  return files;
}

// The distinct totals of the send events, in the order the transfers began.
struct SendLog {
  // The send events arrive on the thread of the running operation while the test reads from its
  // own, so both go through this lock.
  std::mutex mutex;
  QList<qint64> totals;
  double highest = 0;

  void add(int32_t current, int32_t total, double bps) {
    std::lock_guard lock(mutex);
    // An event with nothing sent yet is not counted as a transfer, and a total is added just when
    // it differs from the last one. Events with totals 20000, 20000, 27919 leave 20000, 27919. Two
    // files of equal size in a row would count as one.
    if (current > 0 && (totals.isEmpty() || totals.last() != total)) totals.append(total);
    highest = std::max(highest, bps);
  }
  QList<qint64> all() {
    // The list is returned as a copy made under the lock, so the caller compares a fixed state
    // even if another event comes in.
    std::lock_guard lock(mutex);
    return totals;
  }
};

// The record with each run of equal entries kept once.
QStringList withoutRepeats(const QStringList& calls) {
  // Only neighbours are compared, so an entry that comes back later is kept: A, A, B, A gives A,
  // B, A.
  QStringList kept;
  for (const QString& call : calls)
    if (kept.isEmpty() || kept.last() != call) kept.append(call);
  return kept;
}

// Keeps the calls that begin with one of the prefixes, in their recorded order and not in the
// order of the prefixes.
QStringList filtered(const QStringList& calls, const QStringList& prefixes) {
  QStringList kept;
  for (const QString& call : calls)
    for (const QString& prefix : prefixes)
      if (call.startsWith(prefix)) {
        kept.append(call);
        // Without this, a call that matches two of the prefixes would be kept twice.
        break;
      }
  return kept;
}

// A file that cannot be opened gives a marker word instead of empty bytes, so it is not mistaken
// for an empty file and the word appears in the message of a failed comparison.
QByteArray contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
}

}  // namespace

// Every test builds its own bench, and Qt Test calls the function anew for each data row, so no
// card contents or window record carry over. The usual course is to start the bench, prepare the
// card, set events and hooks, start an operation and wait for it; only then are the card, the
// window's record and the pauses compared.
class OperationsTest : public QObject {
  Q_OBJECT

 private slots:
  // The pauses column follows a pattern: 3000 once at the start for chosen files, then 2000 before
  // and 6000 after each file. Three files give 1 + 3 * 2 = 7 entries and four give 9; dropped
  // files have no opening pause, so three give 6.
  void copiesInTheirOrder_data() {
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<int>("files");
    QTest::addColumn<QList<int>>("order");
    QTest::addColumn<QList<int>>("pauses");
    // The text after the rate differs by operation: chosen files have a space before kbps, dropped
    // ones have none.
    QTest::addColumn<QString>("unit");
    QTest::newRow("three chosen: third, second, first")
        << false << 3 << QList<int>{2, 1, 0} << QList<int>{3000, 2000, 6000, 2000, 6000, 2000, 6000}
        << QStringLiteral(" kbps");
    // Four files are needed to tell this order from a plain reversal. With three, the last, the
    // middle and the first are 2, 1, 0 either way; with four, a reversal would give 3, 2, 1, 0 and
    // not 3, 1, 2, 0.
    QTest::newRow("four chosen: last, middle ones, first")
        << false << 4 << QList<int>{3, 1, 2, 0}
        << QList<int>{3000, 2000, 6000, 2000, 6000, 2000, 6000, 2000, 6000}
        << QStringLiteral(" kbps");
    QTest::newRow("one chosen") << false << 1 << QList<int>{0} << QList<int>{3000, 2000, 6000}
                                << QStringLiteral(" kbps");
    QTest::newRow("three dropped: as dropped")
        << true << 3 << QList<int>{0, 1, 2} << QList<int>{2000, 6000, 2000, 6000, 2000, 6000}
        << QStringLiteral("kbps");
  }
  void copiesInTheirOrder() {
    QFETCH(bool, dropped);
    QFETCH(int, files);
    QFETCH(QList<int>, order);
    QFETCH(QList<int>, pauses);
    QFETCH(QString, unit);
    OperationsBench bench;
    QString error;
    QVERIFY2(bench.start(&error), qPrintable(error));
    const QStringList songs = makeSongs(bench, files);
    SendLog sends;
    ControlEvents events;
    events.onSend = [&](int32_t current, int32_t total, double bps) {
      sends.add(current, total, bps);
      // On the virtual clock the engine's rate is 0; the window here adds a rate with a fraction
      // so that the panel shows its digits.
      bench.window->setMaxRate(std::max(bench.window->maxRate(), bps + 1234.5));
    };
    // The callbacks refer to locals of this test, so the operation must have ended before these go
    // out of scope; waitForAll below sees to that.
    bench.control->setEvents(events);

    // The operation waits in its first pause until the test has looked: on a loaded machine a
    // copy on the virtual clock could otherwise end before the look.
    std::promise<void> looked;
    const std::shared_future<void> lookedAt = looked.get_future().share();
    std::atomic<bool> firstPause{true};
    bench.pauser.setOnPause([&](int32_t) {
      // exchange gives back true a single time, so the first pause waits and the later ones pass.
      // That is the 3000 pause for chosen files and the 2000 one for dropped files.
      if (firstPause.exchange(false)) lookedAt.wait();
    });
    if (dropped)
      bench.operations->startCopyDragAndDrop(songs);
    else
      bench.operations->startCopyMultipleFiles(songs);
    // The state is read while the operation is held but checked after its release, because a
    // failing QVERIFY leaves the function at once and would skip the release.
    const bool busyAtOnce = bench.operations->busy();
    looked.set_value();
    QVERIFY(busyAtOnce);
    bench.operations->waitForAll();

    // Both lists follow the expected order of copying: the totals show the order in which
    // transfers began, the names the order in which the files came to stand on the card.
    QList<qint64> expectedTotals;
    QStringList expectedNames;
    for (int k : order) {
      expectedTotals.append(QFileInfo(songs.at(k)).size());
      expectedNames.append(songName(k));
    }
    QCOMPARE(sends.all(), expectedTotals);
    QCOMPARE(bench.cardListing(), expectedNames);
    QCOMPARE(bench.pauser.pauses(), pauses);
    QCOMPARE(bench.window->panel(2),
             QStringLiteral("MAX ") + explorer::generalDecimal(bench.window->maxRate()) + unit);
    // The comparison above follows the window's own rate, whatever it is; this one pins the
    // digits. With an engine rate of 0 the highest rate is 0 + 1234.5, shown with its fraction and
    // not rounded.
    QCOMPARE(bench.window->panel(2), QStringLiteral("MAX 1234.5") + unit);
    QCOMPARE(bench.window->listing(), expectedNames);
    // The batch must leave the control ready for the next operation, with automatic refresh on and
    // no retries set.
    QVERIFY(bench.control->AutoRefresh());
    QCOMPARE(bench.control->Retry(), 0);
    QVERIFY(!bench.operations->busy());
    // The last four calls are compared as a sequence, so a step that is missing, out of order or
    // followed by another one fails here.
    QCOMPARE(bench.window->calls().mid(bench.window->calls().size() - 4),
             (QStringList{QStringLiteral("HideProgress"), QStringLiteral("EnableUi on"),
                          QStringLiteral("panel 1: Waiting..."), QStringLiteral("UiBusy 0")}));
  }

  void stopBetweenFilesEndsTheBatch_data() {
    QTest::addColumn<QString>("operation");
    QTest::newRow("chosen") << QStringLiteral("chosen");
    QTest::newRow("dropped") << QStringLiteral("dropped");
    QTest::newRow("delete") << QStringLiteral("delete");
  }
  void stopBetweenFilesEndsTheBatch() {
    // The control forgets a Stop that comes while none of its methods runs; the batch does not.
    QFETCH(QString, operation);
    OperationsBench bench;
    QString error;
    QVERIFY2(bench.start(&error), qPrintable(error));
    const QStringList songs = makeSongs(bench, 3);
    if (operation == QLatin1String("delete")) QVERIFY(bench.putOnCard(songs));
    // This is empty for the two copies and holds three names for the delete. In each case the
    // stopped batch must leave the card as it was, so one comparison below serves all rows.
    const QStringList before = bench.cardListing();
    bench.pauser.setOnPause([&](int32_t ms) {
      // The length of the pause picks the moment: the batch is about to take its first file, and
      // no method of the control is running. Any other pause passes without a Stop.
      if (ms == explorer::kPauseBeforeFileMs) bench.operations->requestStop();
    });
    if (operation == QLatin1String("chosen"))
      bench.operations->startCopyMultipleFiles(songs);
    else if (operation == QLatin1String("dropped"))
      bench.operations->startCopyDragAndDrop(songs);
    else
      bench.operations->startDelete(before, {0, 1, 2});
    bench.operations->waitForAll();
    // The hook is taken off after the operation has ended, so it is not replaced while the pauser
    // may still be calling it.
    bench.pauser.setOnPause({});
    QCOMPARE(bench.cardListing(), before);
    QCOMPARE(bench.window->callsStartingWith(QStringLiteral("file ")), QStringList());
    QVERIFY(bench.control->AutoRefresh());
    QCOMPARE(bench.control->Retry(), 0);
    QVERIFY(!bench.operations->busy());
  }

  void failedFirstCopyEndsTheJob_data() {
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<int>("missing");
    QTest::addColumn<QList<int>>("pauses");
    // The index depends on the order of copying: chosen files begin with the last one, index 2 of
    // three, and dropped files with index 0. Either way the missing file is the first to be tried.
    QTest::newRow("chosen: the last one, copied first, is missing")
        << false << 2 << QList<int>{3000, 2000};
    QTest::newRow("dropped: the first one is missing") << true << 0 << QList<int>{2000};
  }
  void failedFirstCopyEndsTheJob() {
    QFETCH(bool, dropped);
    QFETCH(int, missing);
    QFETCH(QList<int>, pauses);
    OperationsBench bench;
    QString error;
    QVERIFY2(bench.start(&error), qPrintable(error));
    QStringList songs = makeSongs(bench, 3);
    // The path stays in the list while the file goes, so the operation meets the failure when it
    // comes to copy it and not when it is started.
    QVERIFY(QFile::remove(songs.at(missing)));
    SendLog sends;
    ControlEvents events;
    events.onSend = [&](int32_t current, int32_t total, double bps) {
      sends.add(current, total, bps);
    };
    bench.control->setEvents(events);

    if (dropped)
      bench.operations->startCopyDragAndDrop(songs);
    else
      bench.operations->startCopyMultipleFiles(songs);
    bench.operations->waitForAll();

    QVERIFY(sends.all().isEmpty());
    QCOMPARE(bench.cardListing(), QStringList());
    // A single entry, for the missing file, shows that the two files still present were not tried
    // after the failure.
    QCOMPARE(bench.window->callsStartingWith(QStringLiteral("ShowFileInfo")),
             QStringList{QStringLiteral("ShowFileInfo . ") + songs.at(missing)});
    // The 6000 pause that follows a copied file is absent: the job ended before it.
    QCOMPARE(bench.pauser.pauses(), pauses);
    QVERIFY(bench.control->AutoRefresh());
    QCOMPARE(bench.window->callsStartingWith(QStringLiteral("EnableUi")).last(),
             QStringLiteral("EnableUi on"));
    QVERIFY(!bench.operations->busy());
  }

  void deleteUsesTheIndexesOfEachListing() {
    OperationsBench bench;
    QString error;
    QVERIFY2(bench.start(&error), qPrintable(error));
    QVERIFY(bench.putOnCard(makeSongs(bench, 7)));
    const QStringList before = bench.cardListing();
    QCOMPARE(before.size(), 7);
    QList<int32_t> sizes;
    // The sizes are read by index directly after the listing above, while the control's indexes
    // still match the names in before.
    for (int i = 0; i < before.size(); ++i)
      sizes.append(bench.control->GetFileSizeInExternalMemory(i));

    bench.operations->startDelete({before.at(2), before.at(5)}, {2, 5});
    bench.operations->waitForAll();

    // The higher row is removed first. Removing row 2 first would move the old row 5 to index 4,
    // and removeAt(5) would then take the wrong name.
    QStringList remaining = before;
    remaining.removeAt(5);
    remaining.removeAt(2);
    QCOMPARE(bench.cardListing(), remaining);
    // The second size is read at index 4 of the listing made after the first delete: the same
    // file, where index 5 would be the next one.
    QCOMPARE(bench.window->callsStartingWith(QStringLiteral("labels")),
             (QStringList{QStringLiteral("labels %1 %2bytes")
                              .arg(before.at(2), explorer::FormatThousands(sizes.at(2))),
                          QStringLiteral("labels %1 %2bytes")
                              .arg(before.at(5), explorer::FormatThousands(sizes.at(5)))}));
    // One opening pause, then 2000 and 6000 for each of the two files. The refresh that follows
    // adds none, as the player answers its first check.
    QCOMPARE(bench.pauser.pauses(), (QList<int>{3000, 2000, 6000, 2000, 6000}));
    QVERIFY(bench.control->AutoRefresh());
    QCOMPARE(bench.control->Retry(), 0);
    // The start-up refresh followed, after the delete had finished.
    const QStringList calls = bench.window->calls();
    // The last SuppressErrors 1 marks the start of the refresh and the first Waiting... the end of
    // the delete. Were the refresh missing, lastIndexOf would give -1 and the comparison of the
    // two positions would fail as well.
    const qsizetype refreshStart = calls.lastIndexOf(QStringLiteral("SuppressErrors 1"));
    const qsizetype deleteFinished = calls.indexOf(QStringLiteral("panel 1: Waiting..."));
    QVERIFY(deleteFinished >= 0);
    QVERIFY(deleteFinished < refreshStart);
    QCOMPARE(bench.window->listing(), remaining);
    QVERIFY(!bench.operations->busy());
  }

  // The rows stand on both sides of the limit: 11 * 1048576 = 11534336 bytes already gets 5
  // retries, 11534335 bytes gets 3.
  void deleteRetriesFollowTheSize_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("retry");
    QTest::newRow("12 MiB") << qint64(12) * 1048576 << 5;
    QTest::newRow("11 MiB") << qint64(11) * 1048576 << 5;
    QTest::newRow("one byte under 11 MiB") << qint64(11) * 1048576 - 1 << 3;
    QTest::newRow("1 MiB") << qint64(1048576) << 3;
  }
  void deleteRetriesFollowTheSize() {
    QFETCH(qint64, size);
    QFETCH(int, retry);
    OperationsBench bench;
    QString error;
    QVERIFY2(bench.start(&error), qPrintable(error));
    const QString song = bench.rig.makePcFile(QStringLiteral("Big.mp3"), size);
    QVERIFY(bench.putOnCard({song}));
    // The delete below names row 0, so the file of the chosen size has to be the one at index 0.
    QCOMPARE(bench.cardListing(), QStringList{QStringLiteral("Big.mp3")});
    // The row's size decides the retries; the name no longer being on the player makes every
    // attempt fail, so that the control reports each retry it makes.
    std::mutex mutex;
    QList<int> retryNumbers;
    QList<int> retryInForce;
    ControlEvents events;
    events.onMessage = [&](const QString& message) {
      static const QRegularExpression pattern(QStringLiteral("^Retry (\\d+)"));
      const QRegularExpressionMatch match = pattern.match(message);
      if (!match.hasMatch()) return;
      // The retry count is asked for inside the event, while the delete is still running;
      // afterwards it is back at 0. It is read before the lock is taken, so the control is not
      // called with the mutex held.
      const int inForce = bench.control->Retry();
      std::lock_guard lock(mutex);
      retryNumbers.append(match.captured(1).toInt());
      retryInForce.append(inForce);
    };
    bench.control->setEvents(events);

    bench.operations->startDelete({QStringLiteral("Gone.mp3")}, {0});
    bench.operations->waitForAll();

    // The control numbers its retries from 1, so a count of 3 must report 1, 2, 3, with 3 in force
    // each time.
    QList<int> expectedNumbers;
    for (int i = 1; i <= retry; ++i) expectedNumbers.append(i);
    QCOMPARE(retryNumbers, expectedNumbers);
    // The two arguments are a length and a value: for 3 retries this is the list 3, 3, 3.
    QCOMPARE(retryInForce, QList<int>(retry, retry));
    // The failed delete ended the loop before its pause and listing.
    QCOMPARE(bench.pauser.pauses(), (QList<int>{3000, 2000}));
    QCOMPARE(bench.control->Retry(), 0);
    QCOMPARE(bench.cardListing(), QStringList{QStringLiteral("Big.mp3")});
    QVERIFY(!bench.operations->busy());
  }

  // An empty answer is a cancelled question. In asked, OUT stands for the target folder, whose
  // path is known only when the test runs. Each entry of copies is the name on the PC, an equals
  // sign and the name on the player.
  void copyToPcAsksOnlyWhenItMust_data() {
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<bool>("secondTaken");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QStringList>("copies");
    // Two files but one question: the answer for A.mp3 also settles the folder, and B.mp3 goes
    // there under its own name.
    QTest::newRow("second goes beside the first")
        << QStringList{QStringLiteral("A.mp3")} << false << QStringList{QStringLiteral("A.mp3")}
        << QStringList{QStringLiteral("A.mp3=A.mp3"), QStringLiteral("B.mp3=B.mp3")};
    QTest::newRow("a name without extension takes the player file's")
        << QStringList{QStringLiteral("first")} << false << QStringList{QStringLiteral("A.mp3")}
        << QStringList{QStringLiteral("first.mp3=A.mp3"), QStringLiteral("B.mp3=B.mp3")};
    // B.mp3 is already in the folder, so the second question comes after all and suggests the full
    // path there, not the bare name. The answer B2 again gets the extension of the player's file.
    QTest::newRow("a name already in the folder asks again")
        << QStringList{QStringLiteral("A.mp3"), QStringLiteral("B2")} << true
        << QStringList{QStringLiteral("A.mp3"), QStringLiteral("OUT/B.mp3")}
        << QStringList{QStringLiteral("A.mp3=A.mp3"), QStringLiteral("B2.mp3=B.mp3")};
    // A cancelled question settles no folder, so the next file is asked for with its bare name,
    // and the cancelled one is not copied.
    QTest::newRow("a cancelled first file asks again for the next")
        << QStringList{QString(), QStringLiteral("B.mp3")} << false
        << QStringList{QStringLiteral("A.mp3"), QStringLiteral("B.mp3")}
        << QStringList{QStringLiteral("B.mp3=B.mp3")};
  }
  void copyToPcAsksOnlyWhenItMust() {
    QFETCH(QStringList, answers);
    QFETCH(bool, secondTaken);
    QFETCH(QStringList, asked);
    QFETCH(QStringList, copies);
    OperationsBench bench;
    QString error;
    QVERIFY2(bench.start(&error), qPrintable(error));
    const QString a = bench.rig.makePcFile(QStringLiteral("A.mp3"), 30000);
    const QString b = bench.rig.makePcFile(QStringLiteral("B.mp3"), 45000);
    QVERIFY(bench.putOnCard({a, b}));
    const QString out = bench.rig.path(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    const QByteArray taken("a file the user keeps");
    if (secondTaken) {
      QFile existing(out + QStringLiteral("/B.mp3"));
      QVERIFY(existing.open(QIODevice::WriteOnly));
      existing.write(taken);
    }
    QStringList script;
    // An empty answer must stay empty to count as cancelled; with the folder put in front it would
    // become a path.
    for (const QString& answer : answers)
      script.append(answer.isEmpty() ? answer : out + QLatin1Char('/') + answer);
    bench.window->scriptAnswers(script);

    bench.operations->startCopyToPc({QStringLiteral("A.mp3"), QStringLiteral("B.mp3")});
    bench.operations->waitForAll();

    QStringList expectedAsks;
    // The loop variable is a copy on purpose, because replace changes the string in place.
    for (QString suggestion : asked)
      expectedAsks.append(QStringLiteral("ask ") + suggestion.replace(QStringLiteral("OUT"), out));
    QCOMPARE(bench.window->callsStartingWith(QStringLiteral("ask ")), expectedAsks);
    QStringList expectedFolder;
    for (const QString& copy : copies) {
      const QString target = copy.section(QLatin1Char('='), 0, 0);
      const QString source = copy.section(QLatin1Char('='), 1, 1);
      expectedFolder.append(target);
      // Whole contents are compared, not just sizes, with the PC file that was put on the card;
      // the name on the PC may differ from it, as in first.mp3=A.mp3.
      QCOMPARE(contents(out + QLatin1Char('/') + target),
               contents(bench.rig.path(QStringLiteral("pc/") + source)));
    }
    // The file that was there first must still be listed and keep its bytes: the copy went beside
    // it under another name.
    if (secondTaken) {
      expectedFolder.append(QStringLiteral("B.mp3"));
      QCOMPARE(contents(out + QStringLiteral("/B.mp3")), taken);
    }
    // The names were added in order of copying, with the kept file last, while the folder is
    // listed by name. A.mp3, B2.mp3, B.mp3 becomes A.mp3, B.mp3, B2.mp3.
    expectedFolder.sort();
    QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name), expectedFolder);
    // One pause for each file really copied. The row with the cancelled question has a single one.
    QCOMPARE(bench.pauser.pauses(), QList<int>(copies.size(), 3000));
    QVERIFY(!bench.operations->busy());
  }

  void failedCopyToPcStopsAndKeepsAnOlderFile() {
    OperationsBench bench;
    QString error;
    QVERIFY2(bench.start(&error), qPrintable(error));
    QVERIFY(bench.putOnCard({bench.rig.makePcFile(QStringLiteral("A.mp3"), 30000)}));
    const QString out = bench.rig.path(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    // The user confirmed replacing a file of that name; the player no longer has the file.
    const QString target = out + QStringLiteral("/Gone.mp3");
    QFile existing(target);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("the user's older file");
    // Closing writes the bytes out before the operation starts and lets the same object be opened
    // for reading afterwards.
    existing.close();
    // The second answer is there although it must not be used: if the operation went on after the
    // failure, A.mp3 would be asked for and saved, and the checks below would show it.
    bench.window->scriptAnswers({target, out + QStringLiteral("/A.mp3")});

    bench.operations->startCopyToPc({QStringLiteral("Gone.mp3"), QStringLiteral("A.mp3")});
    bench.operations->waitForAll();

    QCOMPARE(bench.window->callsStartingWith(QStringLiteral("ask ")),
             QStringList{QStringLiteral("ask Gone.mp3")});
    // Nothing half-received is left, and the older file is still whole.
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{QStringLiteral("Gone.mp3")});
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), QByteArray("the user's older file"));
    QCOMPARE(bench.window->callsStartingWith(QStringLiteral("ShowFileInfo")).size(), 1);
    // A pause follows a copied file, and none was copied here.
    QCOMPARE(bench.pauser.pauses(), QList<int>());
    QVERIFY(!bench.operations->busy());
  }

  // Rows 1 and 2 dropped at 4 lie above the target and move in list order; rows 3 and 4 dropped at
  // 0 lie below it and move last first.
  void replaceOrderFollowsTheDragDirection_data() {
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<int>("dropIndex");
    QTest::addColumn<bool>("reversed");
    QTest::newRow("dragged downwards: in list order") << QList<int>{1, 2} << 4 << false;
    QTest::newRow("dragged upwards: last first") << QList<int>{3, 4} << 0 << true;
  }
  void replaceOrderFollowsTheDragDirection() {
    QFETCH(QList<int>, rows);
    QFETCH(int, dropIndex);
    QFETCH(bool, reversed);
    OperationsBench bench;
    QString error;
    QVERIFY2(bench.start(&error), qPrintable(error));
    const QStringList songs = makeSongs(bench, 5);
    QVERIFY(bench.putOnCard(songs));
    const QStringList before = bench.cardListing();
    QStringList captions;
    for (int row : rows) captions.append(before.at(row));
    QStringList reverse = captions;
    std::reverse(reverse.begin(), reverse.end());

    // What each order of moves makes of the same card, made with the control itself.
    auto movedBy = [&](const QStringList& order) {
      // The index stays the same for all the moves, as it does for the operation, so the order of
      // the moves alone makes the difference.
      for (const QString& name : order) bench.control->ReplaceInExternalMemory(name, dropIndex);
      const QStringList after = bench.cardListing();
      // The card is emptied and filled again so that the next order, and then the operation
      // itself, start from the same listing. The comparison with before further down confirms it.
      bench.control->FormatExternalMemory();
      return bench.putOnCard(songs) ? after : QStringList{QStringLiteral("refill failed")};
    };
    const QStringList expected = movedBy(reversed ? reverse : captions);
    const QStringList otherOrder = movedBy(reversed ? captions : reverse);
    // If both orders gave the same listing, the test would pass whichever one the operation used.
    QVERIFY2(expected != otherOrder, "the two orders must give different listings");
    QCOMPARE(bench.cardListing(), before);

    bench.operations->startReplace(captions, rows.first(), dropIndex);
    bench.operations->waitForAll();

    QCOMPARE(bench.cardListing(), expected);
    QCOMPARE(bench.window->listing(), expected);
    QCOMPARE(bench.pauser.pauses(), QList<int>{3000});
    QVERIFY(bench.control->AutoRefresh());
    QVERIFY(!bench.operations->busy());
  }

  void refreshWithoutPlayerShowsOnlyTheThirdCheck() {
    OperationsBench bench;
    // Another holder of the simulated player's folder: to this process the player is not there.
    QVERIFY(QDir().mkpath(bench.rig.path(QStringLiteral("player"))));
    // The object lives until the end of the test, since closing the file would release the lock
    // and bring the player back.
    QFile lockFile(bench.rig.path(QStringLiteral("player/player.lock")));
    QVERIFY(lockFile.open(QIODevice::ReadWrite));
    // LOCK_NB makes the call fail at once if the lock is taken, instead of waiting. A flock lock
    // belongs to the open file, so it also holds against a second opening within this same
    // process.
    QCOMPARE(::flock(lockFile.handle(), LOCK_EX | LOCK_NB), 0);
    QString error;
    QVERIFY2(bench.start(&error), qPrintable(error));
    ControlEvents events;
    // Errors and pauses are written into the window's record, so that they stand in one sequence
    // with the window's own calls and their order can be compared.
    events.onError = [&](int32_t, const QString&) {
      bench.window->note(QStringLiteral("OnError"));
    };
    bench.control->setEvents(events);
    bench.pauser.setOnPause(
        [&](int32_t ms) { bench.window->note(QStringLiteral("pause %1").arg(ms)); });

    bench.operations->startRefresh();
    bench.operations->waitForAll();

    // A run of errors from one check counts as a single step. The pauses between the checks keep
    // their errors apart.
    const QStringList steps = withoutRepeats(filtered(
        bench.window->calls(),
        {QStringLiteral("SuppressErrors"), QStringLiteral("OnError"), QStringLiteral("pause")}));
    // Three checks, each failing and followed by a 3000 pause. Errors are held back for the first
    // two and let through before the third, so the user would see that one alone. The closing
    // SuppressErrors 0 comes again at the end whatever happened before.
    QCOMPARE(steps, (QStringList{
                        QStringLiteral("SuppressErrors 1"),
                        QStringLiteral("OnError"),
                        QStringLiteral("pause 3000"),
                        QStringLiteral("OnError"),
                        QStringLiteral("pause 3000"),
                        QStringLiteral("SuppressErrors 0"),
                        QStringLiteral("OnError"),
                        QStringLiteral("pause 3000"),
                        QStringLiteral("SuppressErrors 0"),
                    }));
    QVERIFY(bench.window->callsStartingWith(QStringLiteral("FillFileList")).isEmpty());
    QVERIFY(!bench.operations->busy());
  }

  // Both refreshes must fill the list in the same way; they differ in that the start-up one holds
  // errors back while it runs and the list refresh leaves that setting alone.
  void refreshesFillTheList_data() {
    QTest::addColumn<bool>("fromScratch");
    QTest::newRow("start-up refresh") << true;
    QTest::newRow("list refresh") << false;
  }
  void refreshesFillTheList() {
    QFETCH(bool, fromScratch);
    OperationsBench bench;
    QString error;
    QVERIFY2(bench.start(&error), qPrintable(error));
    QVERIFY(bench.putOnCard(makeSongs(bench, 2)));
    const QStringList card = bench.cardListing();
    QCOMPARE(card.size(), 2);

    if (fromScratch)
      bench.operations->startRefresh();
    else
      bench.operations->startGetFileInfo();
    bench.operations->waitForAll();

    QCOMPARE(bench.window->listing(), card);
    QCOMPARE(bench.window->callsStartingWith(QStringLiteral("ShowMemoryTotals")).size(), 1);
    // The player answers at the first check, so there is nothing to wait for.
    QCOMPARE(bench.pauser.pauses(), QList<int>());
    QCOMPARE(bench.control->Retry(), 0);
    QCOMPARE(bench.window->callsStartingWith(QStringLiteral("SuppressErrors")),
             fromScratch ? (QStringList{QStringLiteral("SuppressErrors 1"),
                                        QStringLiteral("SuppressErrors 0")})
                         : QStringList());
    QVERIFY(!bench.operations->busy());
  }

  void formatEmptiesTheCard() {
    OperationsBench bench;
    QString error;
    QVERIFY2(bench.start(&error), qPrintable(error));
    QVERIFY(bench.putOnCard(makeSongs(bench, 3)));
    QCOMPARE(bench.cardListing().size(), 3);

    bench.operations->startFormat();
    bench.operations->waitForAll();

    QCOMPARE(bench.cardListing(), QStringList());
    QCOMPARE(bench.window->listing(), QStringList());
    QVERIFY(bench.control->AutoRefresh());
    QVERIFY(!bench.operations->busy());
    // QSKIP leaves the function, so the checks that need the outside tools come last and the ones
    // above have already counted.
    if (!explorertest::cardToolsPresent()) QSKIP("fsck.fat or mdir is not installed");
    // The control wrote this card and also reads it back, so its own listing could repeat its own
    // mistake. The FAT tools read the image independently; an empty string means that they found
    // no problem.
    QCOMPARE(explorertest::cardFsckProblems(bench.rig.cardImage()), QString());
    QCOMPARE(explorertest::cardRootNames(bench.rig.cardImage()), QStringList());
  }

  void renameRenames() {
    OperationsBench bench;
    QString error;
    QVERIFY2(bench.start(&error), qPrintable(error));
    QVERIFY(bench.putOnCard({bench.rig.makePcFile(QStringLiteral("Old.mp3"), 33333)}));
    QCOMPARE(bench.cardListing(), QStringList{QStringLiteral("Old.mp3")});

    // The new name comes first, then the old one.
    bench.operations->startRename(QStringLiteral("New name.mp3"), QStringLiteral("Old.mp3"));
    bench.operations->waitForAll();

    QCOMPARE(bench.cardListing(), QStringList{QStringLiteral("New name.mp3")});
    // The size must survive the rename, which shows that the entry still leads to the same file.
    QCOMPARE(bench.control->GetFileSizeInExternalMemory(0), 33333);
    QCOMPARE(bench.window->listing(), QStringList{QStringLiteral("New name.mp3")});
    QVERIFY(!bench.operations->busy());
    if (!explorertest::cardToolsPresent()) QSKIP("fsck.fat or mdir is not installed");
    QCOMPARE(explorertest::cardFsckProblems(bench.rig.cardImage()), QString());
    QCOMPARE(explorertest::cardRootNames(bench.rig.cardImage()),
             QStringList{QStringLiteral("New name.mp3")});
  }

  void anOperationThatRefusesChangesNothing() {
    OperationsBench bench;
    QString error;
    QVERIFY2(bench.start(&error), qPrintable(error));
    // A runtime folder that is not there: no private folder for files dragged out.
    const QByteArray runtimeBefore = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", bench.rig.path(QStringLiteral("no such folder")).toUtf8());
    explorer::DragOutFolder folder;
    qputenv("XDG_RUNTIME_DIR", runtimeBefore);
    QVERIFY(!folder.isValid());

    // A refusal comes back as text to show, and an operation that has started gives an empty
    // string, as the second start below does.
    const QString refusal =
        bench.operations->startReceiveForDrag({{QStringLiteral("A.mp3"), 10, {}}}, folder);

    QCOMPARE(refusal, QStringLiteral("No private folder to drag files out through."));
    QVERIFY(!bench.operations->busy());
    // The refusal came before the first step on the window, so there is nothing to undo.
    QCOMPARE(bench.window->calls(), QStringList());
    // The next operation starts as ever.
    QCOMPARE(bench.operations->startGetFileInfo(), QString());
    bench.operations->waitForAll();
    QVERIFY(bench.window->calls().contains(QStringLiteral("FillFileList")));
  }

  // The failing column is the beginning of the window call that throws, and controlFault chooses
  // between the control's error type and a bare number. The after column lists the beginnings of
  // all the entries that must follow, up to the end of the record.
  void faultsRunTheGuardSteps_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<bool>("controlFault");
    QTest::addColumn<QStringList>("after");
    const QString waiting = QStringLiteral("panel 1: Waiting...");
    // ShowMemoryTotals is absent here: it would come after the list, and the fault leaves the rest
    // of the work for the closing steps.
    QTest::newRow("list refresh: the totals are skipped")
        << QStringLiteral("refresh list") << QStringLiteral("FillFileList") << true
        << QStringList{QStringLiteral("listed"), QStringLiteral("EnableUi on"), waiting,
                       QStringLiteral("UiBusy 0")};
    QTest::newRow("chosen files: listed and shown again")
        << QStringLiteral("chosen") << QStringLiteral("ShowFileInfo") << true
        << QStringList{QStringLiteral("listed"),           QStringLiteral("FillFileList"),
                       QStringLiteral("ShowMemoryTotals"), QStringLiteral("HideProgress"),
                       QStringLiteral("EnableUi on"),      waiting,
                       QStringLiteral("UiBusy 0")};
    // Here the totals come before the list, the other way round from the chosen files.
    QTest::newRow("dropped files: anything thrown")
        << QStringLiteral("dropped") << QStringLiteral("ShowFileInfo") << false
        << QStringList{QStringLiteral("ShowMemoryTotals"),
                       QStringLiteral("FillFileList"),
                       QStringLiteral("HideProgress"),
                       QStringLiteral("EnableUi on"),
                       waiting,
                       QStringLiteral("UiBusy 0")};
    // The record ends with EnableUi on. The panel and UiBusy are not touched by the closing steps
    // of a single copy, so an entry for either would be one too many.
    QTest::newRow("one file: panel and UiBusy stay")
        << QStringLiteral("single") << QStringLiteral("ShowFileInfo") << true
        << QStringList{QStringLiteral("listed"), QStringLiteral("FillFileList"),
                       QStringLiteral("EnableUi on")};
    QTest::newRow("to the PC: totals and finish")
        << QStringLiteral("to pc") << QStringLiteral("ShowFileInfo") << true
        << QStringList{QStringLiteral("ShowMemoryTotals"), QStringLiteral("HideProgress"),
                       QStringLiteral("EnableUi on"), waiting, QStringLiteral("UiBusy 0")};
  }
  void faultsRunTheGuardSteps() {
    QFETCH(QString, operation);
    QFETCH(QString, failing);
    QFETCH(bool, controlFault);
    QFETCH(QStringList, after);
    OperationsBench bench;
    QString error;
    QVERIFY2(bench.start(&error), qPrintable(error));
    const QStringList songs = makeSongs(bench, 1);
    QVERIFY(bench.putOnCard(songs));
    std::atomic<bool> thrown{false};
    bench.window->setHook([&](const QString& entry) {
      // The first matching entry throws and later ones are merely recorded; otherwise a closing
      // step that makes the same call would throw too. The flag is set only on a match, since the
      // right side is not reached before that.
      if (!entry.startsWith(failing) || thrown.exchange(true)) return;
      if (controlFault)
        throw plyrlink::ClientError("the control refused a member", PLYRLINK_E_INVALIDARG);
      // An int is derived from no exception class, so a handler for a named type would not take
      // it; only a catch-all does.
      throw 42;
    });

    if (operation == QLatin1String("refresh list"))
      bench.operations->startGetFileInfo();
    else if (operation == QLatin1String("chosen"))
      bench.operations->startCopyMultipleFiles(songs);
    else if (operation == QLatin1String("dropped"))
      bench.operations->startCopyDragAndDrop(songs);
    else if (operation == QLatin1String("single"))
      bench.operations->startCopy(songs.first());
    else
      bench.operations->startCopyToPc({songName(0)});
    bench.operations->waitForAll();

    QVERIFY(thrown);
    const QStringList calls = bench.window->calls();
    // The failed call is itself in the record, so everything after its first appearance is what
    // the closing steps did.
    qsizetype failedAt = 0;
    while (failedAt < calls.size() && !calls.at(failedAt).startsWith(failing)) ++failedAt;
    QVERIFY(failedAt < calls.size());
    const QStringList rest = calls.mid(failedAt + 1);
    // Equal lengths are checked first: that rules out extra steps and keeps the index valid in
    // both lists below.
    QCOMPARE(rest.size(), after.size());
    for (qsizetype i = 0; i < rest.size(); ++i)
      QVERIFY2(rest.at(i).startsWith(after.at(i)), qPrintable(rest.join(QStringLiteral(" | "))));
    QVERIFY(!bench.operations->busy());
  }

  void destructionWaitsForTheRunningOperation() {
    OperationsBench bench;
    QString error;
    QVERIFY2(bench.start(&error), qPrintable(error));
    // Files of 4 MiB make it likely that much of the batch is still to be done when the operations
    // are destroyed.
    const QStringList songs = makeSongs(bench, 3, qint64(4) * 1048576);
    std::atomic<bool> sending{false};
    ControlEvents events;
    events.onSend = [&](int32_t, int32_t, double) { sending = true; };
    bench.control->setEvents(events);

    bench.operations->startCopyMultipleFiles(songs);
    // Waits for proof that a transfer is under way; destroying the operations before the copy
    // began would test something else.
    QTRY_VERIFY_WITH_TIMEOUT(sending, 30000);
    bench.operations.reset();

    // Nothing reaches the window once the operations are gone.
    std::atomic<bool> late{false};
    bench.window->setHook([&](const QString&) { late = true; });
    // The record must already be complete when reset returns: the operation ran its closing steps
    // to the end and was not cut off before them.
    const QStringList calls = bench.window->calls();
    QCOMPARE(calls.mid(calls.size() - 3),
             (QStringList{QStringLiteral("EnableUi on"), QStringLiteral("panel 1: Waiting..."),
                          QStringLiteral("UiBusy 0")}));
    // Gives a step that is still on its way some time to arrive, which would set the flag or
    // lengthen the record.
    QTest::qWait(100);
    QVERIFY(!late);
    QCOMPARE(bench.window->calls().size(), calls.size());
  }

  void stopFromAnotherThreadEndsACopy() {
    OperationsBench bench;
    QString error;
    QVERIFY2(bench.start(&error), qPrintable(error));
    const QString song = bench.rig.makePcFile(QStringLiteral("Long.mp3"), qint64(16) * 1048576);
    QVERIFY(bench.control->RefreshExternalMemory());
    // The first progress event holds the copy until the test thread has called Stop, so that the
    // Stop lands in the middle of the transfer however fast it runs.
    std::mutex mutex;
    std::condition_variable changed;
    // Both flags are guarded by the mutex: the callback sets sending and waits for stopped, and
    // the test thread does the reverse.
    bool sending = false;
    bool stopped = false;
    std::atomic<int> stops{0};
    ControlEvents events;
    events.onSend = [&](int32_t current, int32_t, double) {
      std::unique_lock lock(mutex);
      // Events before the first byte, and those after the one that was held, pass straight
      // through, so the copy waits only once.
      if (current <= 0 || sending) return;
      sending = true;
      changed.notify_all();
      // The wait gives up the lock, which lets the test thread see sending and set stopped. The
      // limit of 30 seconds keeps a failed test from hanging for good.
      changed.wait_for(lock, std::chrono::seconds(30), [&] { return stopped; });
    };
    events.onStop = [&] { ++stops; };
    bench.control->setEvents(events);

    bench.operations->startCopy(song);
    {
      std::unique_lock lock(mutex);
      // The condition is tested before waiting, so it does not matter if the copy signalled before
      // this thread got here.
      QVERIFY(changed.wait_for(lock, std::chrono::seconds(30), [&] { return sending; }));
    }
    // Called without the lock while the copy stands inside its callback. The flag is set
    // afterwards, so the transfer goes on only when the Stop is already in place.
    bench.control->Stop();
    {
      std::lock_guard lock(mutex);
      stopped = true;
    }
    changed.notify_all();
    bench.operations->waitForAll();

    // One Stop is reported once, not again for later blocks of the same file.
    QCOMPARE(stops.load(), 1);
    QVERIFY(!bench.operations->busy());
    // The part already sent must not show up as a file.
    QCOMPARE(bench.cardListing(), QStringList());
    if (!explorertest::cardToolsPresent()) QSKIP("fsck.fat or mdir is not installed");
    // A copy broken off halfway could leave clusters in use that no file owns, which a listing
    // would not show; the file system check would.
    QCOMPARE(explorertest::cardFsckProblems(bench.rig.cardImage()), QString());
    QCOMPARE(explorertest::cardRootNames(bench.rig.cardImage()), QStringList());
  }
};

// The class is declared in a .cpp file, so the code that moc generates for it is included below,
// where the full class is known.
QTEST_MAIN(OperationsTest)
#include "OperationsTest.moc"
