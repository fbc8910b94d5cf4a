// The explorer's start as separate processes see it: the real playerexplorer program on the
// offscreen platform and the simulated player on the virtual clock, a stand-in communication
// manager, and the locks, shared memory and semaphores the kernel shows.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "HandOver.h"
#include "HandOverReceiver.h"
#include "RuntimeFolder.h"

namespace {

// An upper limit, not a delay: the waits built on it return as soon as their condition holds.
constexpr int kStartMs = 20000;
constexpr int kEndMs = 20000;

// The shared memory objects and semaphores of a hand-over that exist right now.
QStringList handOverObjects() {
  QStringList found;
  // Named semaphores appear in /dev/shm with a "sem." prefix, so the names are searched for inside
  // the entry rather than compared whole. The folder belongs to the whole machine: a hand-over by
  // any other process counts here too.
  for (const QString& name : QDir(QStringLiteral("/dev/shm")).entryList(QDir::Files | QDir::System))
    if (name.contains(QLatin1String("The map of the SONG empire.")) ||
        name.contains(QLatin1String("The event of RAZO machine.")))
      found << name;
  return found;
}

}  // namespace

// init() and cleanup() run around every test function and every data row, so each row starts with
// new folders and without processes.
class StartUpTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void secondStartWithoutManagerGoesToTheRunningExplorer();
  void secondStartHandsItsFilesToTheManager_data();
  void secondStartHandsItsFilesToTheManager();
  void unacknowledgedHandOverCleansUp();
  void secondStartWithoutArgumentsAsksForTheWindow();
  void startAfterKillOpensTheWindow();
  void tenStartsAtOnceLeaveOneInstance();
  void runningExplorerAnswersASecondStartItself();
  void runtimeFolderFallsBackToAPrivateOne_data();
  void runtimeFolderFallsBackToAPrivateOne();

 private:
  // The process stays owned by processes_; callers must not delete it.
  QProcess* start(const QString& program, const QStringList& arguments);
  QProcess* startExplorer(const QStringList& arguments = {});
  // True once process holds the presence lock and has shown its window.
  bool isFirstInstance(QProcess* process);
  QProcess* startManager(const QString& window, bool silent = false);
  // The pid of the process that holds the lock of that name, 0 when none does.
  qint64 lockHolder(const QString& name) const;
  // The window shown: the start-up refresh has opened the simulated player's card.
  bool playerOpened() const;
  QStringList managerLog() const;
  // True when process ends by itself with exit code 0 and without a word on either output. Call it
  // once per process, before anything else has noticed the end: waitForFinished() returns false
  // for a process already known to be finished.
  bool endsQuietly(QProcess* process);

  std::unique_ptr<QTemporaryDir> dir_;
  QProcessEnvironment environment_;
  std::vector<QProcess*> processes_;
  QString managerLog_;
};

void StartUpTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  const QString runtime = dir_->filePath(QStringLiteral("run"));
  QVERIFY(QDir().mkpath(runtime));
  // Runtime folders are meant to be open to their owner alone (0700), so the test folder gets the
  // same permissions.
  QVERIFY(QFile::setPermissions(
      runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
  QVERIFY(QDir().mkpath(dir_->filePath(QStringLiteral("config"))));
  // Only the child processes see these changes; the test's own environment stays as it is. A test
  // that needs a further variable must insert it before it calls start().
  environment_ = QProcessEnvironment::systemEnvironment();
  environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
  environment_.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_->filePath(QStringLiteral("config")));
  environment_.insert(QStringLiteral("PLYRLINK_REGISTRY"),
                      dir_->filePath(QStringLiteral("registry.ini")));
  // The player folder is only named here, not created: playerOpened() relies on it being absent or
  // empty until a simulated player writes to it.
  environment_.insert(QStringLiteral("PLYRLINK_DEVICE"),
                      QStringLiteral("sim:%1,clock=virtual").arg(dir_->filePath("player")));
  environment_.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  // Values inherited from the developer's session would change the encoding of the names or let a
  // child reach a real display.
  environment_.remove(QStringLiteral("PLYRLINK_CODEPAGE"));
  environment_.remove(QStringLiteral("DISPLAY"));
  managerLog_ = dir_->filePath(QStringLiteral("manager.log"));
  // Objects left by an earlier run would otherwise be blamed on this test when cleanup() looks for
  // them.
  QVERIFY(handOverObjects().isEmpty());
}

// A failed check leaves its test function at once, so processes may still be running here. They
// end before the objects are counted, because a hand-over in progress may still hold some.
void StartUpTest::cleanup() {
  for (QProcess* process : processes_) {
    if (process->state() != QProcess::NotRunning) {
      process->kill();
      process->waitForFinished(kEndMs);
    }
    delete process;
  }
  processes_.clear();
  // Whatever the test did, no hand-over object may outlive it.
  QCOMPARE(handOverObjects(), QStringList());
  // Skipped when the comparison above fails, since QCOMPARE returns; the next init() then replaces
  // the folder.
  dir_.reset();
}

QProcess* StartUpTest::start(const QString& program, const QStringList& arguments) {
  auto* process = new QProcess;
  // Recorded before it starts, so cleanup() also frees a process that never came up.
  processes_.push_back(process);
  process->setProcessEnvironment(environment_);
  process->setProgram(program);
  process->setArguments(arguments);
  process->start();
  return process;
}

QProcess* StartUpTest::startExplorer(const QStringList& arguments) {
  return start(QStringLiteral(EXPLORER_PROGRAM), arguments);
}

bool StartUpTest::isFirstInstance(QProcess* process) {
  // processId() is meaningful only once the process has started, hence the first wait. Both waits
  // have their own limit, so a failure can take up to 40 s. playerOpened() does not tell who
  // opened the player, so files of an earlier instance satisfy it as well.
  return process->waitForStarted(kStartMs) &&
         QTest::qWaitFor(
             [&] {
               return lockHolder(QStringLiteral("Zemo Communication Presents")) ==
                          process->processId() &&
                      playerOpened();
             },
             kStartMs);
}

QProcess* StartUpTest::startManager(const QString& window, bool silent) {
  QStringList arguments{managerLog_, window};
  if (silent) arguments << QStringLiteral("--silent");
  QProcess* manager = start(QStringLiteral(MANAGER_PEER_PROGRAM), arguments);
  // Blocks until the manager writes to its standard output, or the time is up, so that an explorer
  // started afterwards does not race with the manager's own start.
  manager->waitForReadyRead(kStartMs);
  return manager;
}

// Finds the lock file's inode with stat() and then looks for that inode in the kernel's lock
// table. The file existing proves nothing, as it may outlast its holder; the table lists locks
// that are held now.
qint64 StartUpTest::lockHolder(const QString& name) const {
  struct stat info {};
  const QByteArray path = dir_->filePath(QStringLiteral("run/") + name).toLocal8Bit();
  if (::stat(path.constData(), &info) != 0) return 0;
  QFile locks(QStringLiteral("/proc/locks"));
  if (!locks.open(QIODevice::ReadOnly)) return 0;
  // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF": the holder's pid, then major:minor:inode.
  const QByteArray inode = ':' + QByteArray::number(static_cast<qulonglong>(info.st_ino));
  for (const QByteArray& line : locks.readAll().split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    // In the sample line above, field 4 is 1234 and field 5 is 08:01:5678. The colon in front of
    // the inode keeps 5678 from matching 15678. A process still waiting for a lock has "->" as
    // field 1 and is passed over.
    if (fields.size() >= 6 && fields[1] == "FLOCK" && fields[5].endsWith(inode))
      return fields[4].toLongLong();
  }
  return 0;
}

bool StartUpTest::playerOpened() const {
  // A folder that does not exist gives an empty list, hence false.
  return !QDir(dir_->filePath(QStringLiteral("player"))).entryList(QDir::Files).isEmpty();
}

QStringList StartUpTest::managerLog() const {
  QFile log(managerLog_);
  // No log file yet counts as an empty log.
  if (!log.open(QIODevice::ReadOnly)) return {};
  return QString::fromLatin1(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool StartUpTest::endsQuietly(QProcess* process) {
  return process->waitForFinished(kEndMs) && process->exitStatus() == QProcess::NormalExit &&
         process->exitCode() == 0 && process->readAllStandardOutput().isEmpty() &&
         process->readAllStandardError().isEmpty();
}

void StartUpTest::secondStartWithoutManagerGoesToTheRunningExplorer() {
  QProcess* first = startExplorer();
  QVERIFY(isFirstInstance(first));
  QElapsedTimer clock;
  clock.start();
  QProcess* second = startExplorer({QStringLiteral("alpha"), QStringLiteral("bravo")});
  QVERIFY(endsQuietly(second));
  // The duration is printed but not checked: endsQuietly() allows 20 s, longer than the 10 s an
  // unacknowledged hand-over waits. runningExplorerAnswersASecondStartItself() checks the timing.
  qInfo("the second start ended after %lld ms", static_cast<long long>(clock.elapsed()));
  QCOMPARE(first->state(), QProcess::Running);
  QCOMPARE(lockHolder(QStringLiteral("Zemo Communication Presents")), first->processId());
}

// The block is each name in the code page followed by CR LF. Two names of five characters give 2 *
// (5 + 2) = 14 bytes.
void StartUpTest::secondStartHandsItsFilesToTheManager_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QString>("codePage");
  QTest::addColumn<QByteArray>("block");
  QTest::newRow("two names of five characters")
      << QStringList{QStringLiteral("song1"), QStringLiteral("song2")} << QString()
      << QByteArray("song1\r\nsong2\r\n");
  QTest::newRow("Western code page") << QStringList{QStringLiteral("caf\u00e9.mp3")}
                                     << QStringLiteral("CP1252") << QByteArray("caf\xe9.mp3\r\n");
  // The missing character becomes a question mark and the hand-over goes on; the name after it is
  // unharmed.
  QTest::newRow("a character the code page lacks")
      << QStringList{QStringLiteral("\u540d.mp3"), QStringLiteral("b")} << QStringLiteral("CP1252")
      << QByteArray("?.mp3\r\nb\r\n");
  // An empty name keeps its line: 2 bytes for it and 3 for "x", 5 in all.
  QTest::newRow("empty name") << QStringList{QString(), QStringLiteral("x")} << QString()
                              << QByteArray("\r\nx\r\n");
}

void StartUpTest::secondStartHandsItsFilesToTheManager() {
  QFETCH(QStringList, arguments);
  QFETCH(QString, codePage);
  QFETCH(QByteArray, block);
  // start() copies environment_, so this must come before both explorers are started.
  if (!codePage.isEmpty()) environment_.insert(QStringLiteral("PLYRLINK_CODEPAGE"), codePage);
  // The manager comes first because the place belongs to whoever listens first; an explorer
  // already listening would keep it.
  startManager(QStringLiteral("0"));
  QVERIFY(isFirstInstance(startExplorer()));
  QProcess* second = startExplorer(arguments);
  QVERIFY(endsQuietly(second));
  const QStringList log = managerLog();
  // One line for two explorers: the first start must not have sent the manager anything.
  QCOMPARE(log.size(), 1);
  const QStringList fields = log[0].split(QLatin1Char(' '));
  QCOMPARE(fields.size(), 5);
  QCOMPARE(fields[0], QStringLiteral("3016"));
  QCOMPARE(fields[1].toLongLong(), block.size());
  // toInt() gives 0 for text that is no number, which the range check below rejects.
  const int number = fields[2].toInt();
  QVERIFY2(number >= 1000 && number <= 1999, qPrintable(fields[2]));
  // The mapping is exactly the block's size.
  QCOMPARE(fields[3].toLongLong(), block.size());
  // The content is logged in hex, so its line ends and spaces cannot disturb the split into five
  // fields; "song1" reads 736f6e6731.
  QCOMPARE(QByteArray::fromHex(fields[4].toLatin1()), block);
}

// Half of this test lies in cleanup(), which fails if the abandoned hand-over left shared memory
// or a semaphore behind.
void StartUpTest::unacknowledgedHandOverCleansUp() {
  startManager(QStringLiteral("0"), true);
  QVERIFY(isFirstInstance(startExplorer()));
  QProcess* second = startExplorer({QStringLiteral("never.mp3")});
  // The second start waits for the acknowledgement that never comes, then gives up silently.
  QVERIFY(endsQuietly(second));
  const QStringList log = managerLog();
  QCOMPARE(log.size(), 1);
  // 11 is the block size: nine characters of "never.mp3" plus CR LF.
  QVERIFY2(log[0].startsWith(QLatin1String("3016 11 ")), qPrintable(log[0]));
}

void StartUpTest::secondStartWithoutArgumentsAsksForTheWindow() {
  startManager(QStringLiteral("4242"));
  QProcess* first = startExplorer();
  QVERIFY(isFirstInstance(first));
  QProcess* second = startExplorer();
  QVERIFY(endsQuietly(second));
  // Without files there is no block to pass: the log holds the bare 3020 and no 3016 line.
  QCOMPARE(managerLog(), QStringList{QStringLiteral("3020")});
  QCOMPARE(first->state(), QProcess::Running);
}

void StartUpTest::startAfterKillOpensTheWindow() {
  QProcess* first = startExplorer();
  QVERIFY(isFirstInstance(first));
  ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
  // SIGKILL leaves the explorer no chance to tidy up. The kernel drops its lock with the process,
  // and waiting for the end makes sure that has happened before the next start.
  QVERIFY(first->waitForFinished(kEndMs));
  QCOMPARE(first->exitStatus(), QProcess::CrashExit);
  // A fresh player folder: the next start shows its window only if it opens the player again.
  QVERIFY(QDir(dir_->filePath(QStringLiteral("player"))).removeRecursively());
  QProcess* next = startExplorer();
  QVERIFY(isFirstInstance(next));
  QCOMPARE(next->state(), QProcess::Running);
}

void StartUpTest::tenStartsAtOnceLeaveOneInstance() {
  std::vector<QProcess*> starts;
  // No wait between the starts, so that they compete for the lock.
  for (int i = 0; i < 10; ++i) starts.push_back(startExplorer());
  const auto running = [&starts] {
    std::vector<QProcess*> left;
    for (QProcess* process : starts)
      if (process->state() != QProcess::NotRunning) left.push_back(process);
    return left;
  };
  // The macro runs the event loop between its checks, which is what brings each QProcess state up
  // to date. A process still starting counts as running, so the count cannot be 1 too early.
  QTRY_VERIFY_WITH_TIMEOUT(running().size() == 1, 60000);
  QProcess* survivor = running().front();
  QCOMPARE(lockHolder(QStringLiteral("Zemo Communication Presents")), survivor->processId());
  // The other nine may be gone before the survivor has opened its window, so this needs a wait of
  // its own.
  QTRY_VERIFY_WITH_TIMEOUT(playerOpened(), kStartMs);
  for (QProcess* process : starts) {
    if (process == survivor) continue;
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(process->exitCode(), 0);
    QCOMPARE(process->readAllStandardError(), QByteArray());
  }
}

void StartUpTest::runningExplorerAnswersASecondStartItself() {
  const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
  // Receiver and sender both run inside this process here, so its own environment has to change;
  // environment_ reaches only children.
  qputenv("XDG_RUNTIME_DIR", dir_->filePath(QStringLiteral("run")).toLocal8Bit());
  qputenv("PLYRLINK_CODEPAGE", "CP1252");
  {
    explorer::HandOverReceiver receiver([] { return 4242u; });
    QVERIFY(receiver.listen());
    QSignalSpy handed(&receiver, &explorer::HandOverReceiver::filesHandedOver);
    QSignalSpy raised(&receiver, &explorer::HandOverReceiver::windowWanted);
    // A second start's own code on a thread of its own while the receiver answers on this one;
    // the time until it ends says whether it was acknowledged (it waits 10 s otherwise).
    auto secondStart = [](std::vector<std::string> arguments) {
      QElapsedTimer clock;
      clock.start();
      std::atomic<bool> done{false};
      std::thread start([&] {
        explorer::handOver(arguments);
        done = true;
      });
      // The wait runs this thread's event loop, in which the receiver answers; joining at once
      // would block it. 15 s outlasts the sender's 10 s, so the join is short even without an
      // acknowledgement, and -1 marks a sender that took longer still.
      const bool ended = QTest::qWaitFor([&] { return done.load(); }, 15000);
      start.join();
      return ended ? clock.elapsed() : qint64{-1};
    };
    const qint64 filesMs = secondStart({"/music/caf\xc3\xa9.mp3", "", "/music/b.mp3"});
    QVERIFY2(filesMs >= 0 && filesMs < 5000, qPrintable(QString::number(filesMs)));
    QCOMPARE(handed.count(), 1);
    // The name goes in as UTF-8, travels as CP1252 and comes out intact. The empty name is dropped
    // on this side, although the block sent to a manager keeps it.
    QCOMPARE(handed.first().first().toStringList(),
             (QStringList{QStringLiteral("/music/caf\u00e9.mp3"), QStringLiteral("/music/b.mp3")}));
    // Handing over files also asks for the window, so one hand-over raises both signals once.
    QCOMPARE(raised.count(), 1);

    const qint64 windowMs = secondStart({});
    QVERIFY(windowMs >= 0 && windowMs < 5000);
    QCOMPARE(raised.count(), 2);
    QCOMPARE(handed.count(), 1);
    // While it listens, a manager that starts later finds the place taken; the explorer never
    // takes it from a manager that listens first.
    explorer::HandOverReceiver second([] { return 0u; });
    QVERIFY(!second.listen());
  }
  qputenv("XDG_RUNTIME_DIR", savedRuntime);
  qunsetenv("PLYRLINK_CODEPAGE");
}

// Only an absolute path is taken. It need not exist: the "set" row expects it back unchanged.
void StartUpTest::runtimeFolderFallsBackToAPrivateOne_data() {
  QTest::addColumn<bool>("set");
  QTest::addColumn<QString>("value");
  QTest::addColumn<bool>("own");  // the runtime folder given is taken
  QTest::newRow("set") << true << QStringLiteral("/run/user/4242") << true;
  QTest::newRow("unset") << false << QString() << false;
  QTest::newRow("empty") << true << QString() << false;
  QTest::newRow("relative") << true << QStringLiteral("run") << false;
}

void StartUpTest::runtimeFolderFallsBackToAPrivateOne() {
  QFETCH(bool, set);
  QFETCH(QString, value);
  QFETCH(bool, own);
  const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
  // An unset variable and an empty one both read as empty, so this flag is needed to restore the
  // right one.
  const bool wasSet = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
  if (set)
    qputenv("XDG_RUNTIME_DIR", value.toLocal8Bit());
  else
    qunsetenv("XDG_RUNTIME_DIR");
  const QString folder = QString::fromStdString(explorer::runtimeFolder());
  // Restored before any check, because a failing QCOMPARE returns and would leave the changed
  // value to later tests.
  if (wasSet)
    qputenv("XDG_RUNTIME_DIR", saved);
  else
    qunsetenv("XDG_RUNTIME_DIR");
  if (own) {
    QCOMPARE(folder, value);
    return;
  }
  QCOMPARE(folder, QStringLiteral("/tmp/playerexplorer-%1").arg(::getuid()));
  struct stat info {};
  // lstat() does not follow links, so a symbolic link to a folder fails the S_ISDIR check below.
  QCOMPARE(::lstat(folder.toLocal8Bit().constData(), &info), 0);
  QVERIFY(S_ISDIR(info.st_mode));
  QCOMPARE(info.st_uid, ::getuid());
  // The mask leaves out the file type bits, so only the permissions are compared.
  QCOMPARE(info.st_mode & 0777, 0700u);
}

QTEST_GUILESS_MAIN(StartUpTest)
#include "StartUpTest.moc"
