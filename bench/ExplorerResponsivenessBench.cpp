// The explorer's window thread while it works: the longest gap between ticks of a 10 ms timer on
// the window thread while a 30 MiB file is copied to the simulated player's card, and the time to
// fill the file list with 2000 entries, in the player's order and sorted by date. Runs offscreen;
// prints the figures.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "FileListView.h"
#include "MainWindow.h"
#include "Operations.h"
#include "Pauser.h"
#include "PlayerControl.h"

namespace {

constexpr qint64 kCopyBytes = 30 * 1024 * 1024;
constexpr int kEntries = 2000;

QString makeFile(const QTemporaryDir& dir, const QString& name, qint64 size) {
  const QString path = dir.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  QByteArray block(1 << 20, '\0');
  for (int i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31 + 7);
  for (qint64 left = size; left > 0; left -= block.size())
    file.write(block.constData(), std::min<qint64>(left, block.size()));
  return path;
}

// The largest gap between ticks of a 10 ms timer while the copy runs, in milliseconds.
qint64 longestStallDuringCopy(explorer::MainWindow& window, const QString& file) {
  QElapsedTimer clock;
  clock.start();
  qint64 last = 0, longest = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    longest = std::max(longest, now - last);
    last = now;
  });
  tick.start(10);
  window.operations().startCopy(file);
  while (window.operations().busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QCoreApplication::processEvents();
  return longest;
}

// Fills the list shown sorted by key; dates and sizes in no order.
double millisecondsToFill(explorer::FileListView& list, explorer::FileListView::SortKey key) {
  list.sortBy(key);
  const QDateTime first(QDate(2020, 1, 1), QTime(0, 0));
  std::vector<explorer::FileListItem> items;
  for (int i = 0; i < kEntries; ++i)
    items.push_back({QStringLiteral("Track %1 of the long album.mp3").arg(i),
                     QStringLiteral("%1KB").arg(i * 7 + 1), i % 6, (i * 7919) % 100003,
                     first.addSecs((i * 104729) % 31536000)});
  QElapsedTimer clock;
  clock.start();
  list.setItems(std::move(items));
  QCoreApplication::processEvents();
  return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir dir;
  qputenv("PLYRLINK_DEVICE", (QStringLiteral("sim:") + dir.filePath(QStringLiteral("player")) +
                              QStringLiteral(",model=QX-63,clock=virtual"))
                                 .toUtf8());
  qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
  qputenv("PLYRLINK_REGISTRY", dir.filePath(QStringLiteral("registry.ini")).toUtf8());
  QApplication app(argc, argv);
  QString error;
  auto control = explorer::PlayerControl::create(&error);
  if (!control) {
    std::fprintf(stderr, "no control: %s\n", qPrintable(error));
    return 1;
  }
  explorer::RealPauser pauser;
  explorer::MainWindow window(*control, pauser);
  control->setUSB(true);
  window.show();
  while (window.operations().busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

  const QString file = makeFile(dir, QStringLiteral("Long Concert.mp3"), kCopyBytes);
  const qint64 stall = longestStallDuringCopy(window, file);
  control->RefreshExternalMemory();
  const bool copied = control->GetFileCountInExternalMemory() == 1;
  using Key = explorer::FileListView::SortKey;
  double fill = 0;
  double sortedFill = 0;
  for (int round = 0; round < 5; ++round) {
    fill = std::max(fill, millisecondsToFill(window.fileList(), Key::PlayerOrder));
    sortedFill = std::max(sortedFill, millisecondsToFill(window.fileList(), Key::Date));
  }
  window.fileList().sortBy(Key::PlayerOrder);
  std::printf("longest window-thread stall during a 30 MiB copy: %lld ms (target 50 ms)%s\n",
              static_cast<long long>(stall), copied ? "" : " -- the copy FAILED");
  std::printf("filling the list with %d entries: %.1f ms at worst of 5 (target 50 ms)\n", kEntries,
              fill);
  std::printf(
      "filling the list with %d entries sorted by date: %.1f ms at worst of 5 (target 50 ms)\n",
      kEntries, sortedFill);

  // The default model has no title-image library: the control raises its message box during the
  // copy, and the box stays up while the copy runs.
  qputenv("PLYRLINK_DEVICE", (QStringLiteral("sim:") + dir.filePath(QStringLiteral("boxed")) +
                              QStringLiteral(",clock=virtual"))
                                 .toUtf8());
  auto boxedControl = explorer::PlayerControl::create(&error);
  if (!boxedControl) {
    std::fprintf(stderr, "no control: %s\n", qPrintable(error));
    return 1;
  }
  boxedControl->setUSB(true);
  explorer::MainWindow boxed(*boxedControl, pauser);
  boxed.show();
  while (boxed.operations().busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const qint64 boxedStall = longestStallDuringCopy(boxed, file);
  const bool boxShown =
      !boxed.findChildren<QMessageBox*>(QStringLiteral("ControlMessage")).isEmpty();
  std::printf(
      "longest window-thread stall during a 30 MiB copy with a control message up: %lld ms "
      "(target 50 ms)%s\n",
      static_cast<long long>(boxedStall), boxShown ? "" : " -- no message box came");
  return copied && boxShown ? 0 : 1;
}
