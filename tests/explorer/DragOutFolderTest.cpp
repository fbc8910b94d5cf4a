// The private folder files are dragged out through: made for the user alone under the runtime
// folder, player names kept inside it however hostile, a file counted only as the entry it was
// received for, and everything gone when the folder goes.

#include <signal.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>

#include "DragOutFolder.h"

using explorer::DragOutFolder;
using explorer::ListedFile;

namespace {

// Writes size bytes where the folder puts the player file, as a receive would.
void arrive(const DragOutFolder& folder, const QString& name, qint64 size) {
  QFile file(folder.pathFor(name));
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(QByteArray(static_cast<int>(size), 'x')), size);
}

// The pid of a process that has ended and been reaped.
qint64 deadPid() {
  QProcess done;
  done.start(QStringLiteral("true"), {});
  if (!done.waitForStarted()) return 0;
  const qint64 pid = done.processId();
  done.waitForFinished();
  return pid;
}

// A folder named as the drag folder of that pid, for its owner alone, with a file in it.
QString leftover(const QString& runtime, qint64 pid, const QString& unique) {
  const QString path = runtime + QStringLiteral("/playerexplorer-drag-%1-%2").arg(pid).arg(unique);
  if (!QDir().mkdir(path)) return {};
  QFile song(path + QStringLiteral("/Song.mp3"));
  if (!song.open(QIODevice::WriteOnly) || song.write("x") != 1) return {};
  song.close();
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                  QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
  return path;
}

}  // namespace

class DragOutFolderTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    runtime_ = std::make_unique<QTemporaryDir>();
    qputenv("XDG_RUNTIME_DIR", runtime_->path().toUtf8());
  }

  void hostileNamesStayInside_data() {
    QTest::addColumn<QString>("playerName");
    QTest::newRow("climbing") << QStringLiteral("../../.bashrc");
    QTest::newRow("absolute") << QStringLiteral("/etc/passwd");
    QTest::newRow("dot dot") << QStringLiteral("..");
    QTest::newRow("dot") << QStringLiteral(".");
    QTest::newRow("empty") << QString();
    QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral("/../b");
  }
  void hostileNamesStayInside() {
    QFETCH(QString, playerName);
    DragOutFolder folder;
    QVERIFY(folder.isValid());
    const QFileInfo target(folder.pathFor(playerName));
    QCOMPARE(target.absolutePath(), folder.path());
    QVERIFY(target.fileName() != QLatin1String(".") && target.fileName() != QLatin1String(".."));
    QVERIFY(!target.fileName().contains(QChar(0)));
    arrive(folder, playerName, 10);
    QVERIFY(folder.received({playerName, 10, {}}));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
  }

  void madeForTheUserAloneAndRemoved() {
    QString path;
    {
      DragOutFolder folder;
      path = folder.path();
      QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(runtime_->path()).absoluteFilePath());
      QCOMPARE(QFileInfo(path).permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner |
                                                           QFile::ExeOwner | QFile::ReadUser |
                                                           QFile::WriteUser | QFile::ExeUser);
      arrive(folder, QStringLiteral("Song.mp3"), 5);
    }
    QVERIFY(!QFileInfo::exists(path));
  }

  void aKilledExplorersFolderGoesAtTheNextStart() {
    const QString runtime = runtime_->path();
    QProcess running;
    running.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    QVERIFY(running.waitForStarted());
    const qint64 dead = deadPid();
    QVERIFY(dead > 0);
    QVERIFY(::kill(static_cast<pid_t>(dead), 0) != 0);

    const QString killed = leftover(runtime, dead, QStringLiteral("aB3dE9"));
    const QString live = leftover(runtime, running.processId(), QStringLiteral("xY7zQ1"));
    QVERIFY(!killed.isEmpty() && !live.isEmpty());

    const DragOutFolder folder;
    QVERIFY(folder.isValid());
    QVERIFY(!QFileInfo::exists(killed));
    QVERIFY(QFileInfo::exists(live + QStringLiteral("/Song.mp3")));
    // Its own folder carries its pid, for the start after a kill of this one.
    QVERIFY(
        QFileInfo(folder.path())
            .fileName()
            .startsWith(
                QStringLiteral("playerexplorer-drag-%1-").arg(QCoreApplication::applicationPid())));
    running.kill();
    running.waitForFinished();
  }

  void aFileCountsOnlyForTheEntryItCameFrom() {
    DragOutFolder folder;
    const QDateTime day(QDate(2024, 5, 1), QTime(9, 30));
    const ListedFile song{QStringLiteral("Song.mp3"), 100, day};
    QVERIFY(!folder.holds(song));
    QVERIFY(folder.urlsFor({song}).isEmpty());
    // What arrived short of the listed size is not taken.
    arrive(folder, song.name, 99);
    QVERIFY(!folder.received(song));
    QVERIFY(!folder.holds(song));
    arrive(folder, song.name, 100);
    QVERIFY(folder.received(song));
    QVERIFY(folder.holds(song));
    QCOMPARE(folder.urlsFor({song}), QList<QUrl>{QUrl::fromLocalFile(folder.pathFor(song.name))});
    // Changed on the player since, or another file of the same PC name: not this one.
    QVERIFY(!folder.holds({song.name, 100, day.addSecs(2)}));
    QVERIFY(!folder.holds({song.name, 101, day}));
    const ListedFile twin{QStringLiteral("/Song.mp3"), 100, day};
    QCOMPARE(folder.pathFor(twin.name), folder.pathFor(QStringLiteral("_Song.mp3")));
    arrive(folder, QStringLiteral("_Song.mp3"), 100);
    QVERIFY(folder.received({QStringLiteral("_Song.mp3"), 100, day}));
    QVERIFY(!folder.holds(twin));
    // All or nothing: one missing file leaves the drag without files.
    const ListedFile other{QStringLiteral("Other.mp3"), 7, day};
    QVERIFY(folder.urlsFor({song, other}).isEmpty());
  }

  void receivedWhileTheWindowAsks() {
    // An operation thread records files while the window thread asks for a drag's URLs.
    DragOutFolder folder;
    constexpr int kFiles = 200;
    QList<ListedFile> files;
    for (int i = 0; i < kFiles; ++i) {
      files << ListedFile{QStringLiteral("Song %1.mp3").arg(i), 3, {}};
      arrive(folder, files.last().name, 3);
    }
    // Both start together and overlap for many rounds. The asking side runs on a thread of its
    // own too: ThreadSanitizer's Qt suppressions would hide a race seen from a test function,
    // which Qt's core calls.
    std::atomic<bool> go{false};
    std::thread receiver([&] {
      while (!go) std::this_thread::yield();
      for (int round = 0; round < 20; ++round)
        for (const ListedFile& file : files) folder.received(file);
    });
    std::thread window([&] {
      while (!go) std::this_thread::yield();
      for (int asked = 0; asked < 20 * kFiles; ++asked) {
        folder.holds(files.at(asked % kFiles));
        if (asked % 50 == 0) folder.urlsFor(files.mid(0, 10));
      }
    });
    go = true;
    window.join();
    receiver.join();
    QCOMPARE(folder.urlsFor(files).size(), kFiles);
  }

 private:
  std::unique_ptr<QTemporaryDir> runtime_;
};

QTEST_MAIN(DragOutFolderTest)
#include "DragOutFolderTest.moc"
