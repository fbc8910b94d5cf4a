// The device watch: which USB events count as a player coming or going, and a player's arrival
// turning into a refresh that lists its files, on the real control and the simulated player.

#include <QAbstractItemView>
#include <QtTest>
#include <memory>

#include "DeviceChangeForwarder.h"
#include "DeviceWatch.h"
#include "ExplorerRig.h"
#include "FileListView.h"
#include "MainWindow.h"
#include "Operations.h"
#include "PlayerControl.h"
#include "RecordingPauser.h"

using explorer::DeviceWatch;
using explorer::PlayerControl;
using explorer::UsbIds;

// The cases climb from the parsing of one product string, through the table of known ids, to the
// DeviceWatch filter and at last the whole window. Events are handed straight to usbDeviceEvent,
// so no hardware and no udev event is needed for them. In the last case a counted event runs from
// the watch through the DeviceChangeForwarder to the window's session, and the result is read from
// the view's model. Table entries are packed 32-bit numbers, which idsOf splits for the calls that
// want UsbIds.
Q_DECLARE_METATYPE(std::optional<UsbIds>)

namespace {

// Vendor in the high 16 bits, product in the low 16: 0x1234ABCD gives {0x1234, 0xABCD}.
UsbIds idsOf(uint32_t entry) {
  return {static_cast<uint16_t>(entry >> 16), static_cast<uint16_t>(entry & 0xFFFF)};
}

}  // namespace

class DeviceWatchTest : public QObject {
  Q_OBJECT

 private slots:
  void productPropertyIsParsed_data();
  void productPropertyIsParsed();
  void theTableTakesTheSitesIds();
  void onlyPlayersOfTheTableCount_data();
  void onlyPlayersOfTheTableCount();
  void pluggingThePlayerInListsItsFiles_data();
  void pluggingThePlayerInListsItsFiles();
};

void DeviceWatchTest::productPropertyIsParsed_data() {
  QTest::addColumn<QString>("product");
  QTest::addColumn<std::optional<UsbIds>>("ids");
  QTest::newRow("lower case") << "1a2b/5a01/100" << std::optional<UsbIds>(UsbIds{0x1A2B, 0x5A01});
  QTest::newRow("upper case, short")
      << "1A2B/5A4/0" << std::optional<UsbIds>(UsbIds{0x1A2B, 0x5A4});
  // Both ids are readable here, yet without the third field the string is refused as a whole.
  QTest::newRow("no release") << "1a2b/5a01" << std::optional<UsbIds>();
  QTest::newRow("not hexadecimal") << "1a2g/5a01/1" << std::optional<UsbIds>();
  // 0x1A2B0 needs more than 16 bits; it has to be refused, not cut down to fit a vendor id.
  QTest::newRow("too big") << "1a2b0/5a01/1" << std::optional<UsbIds>();
  QTest::newRow("empty") << "" << std::optional<UsbIds>();
}

void DeviceWatchTest::productPropertyIsParsed() {
  QFETCH(QString, product);
  QFETCH(std::optional<UsbIds>, ids);
  const std::optional<UsbIds> parsed = explorer::parseUsbProduct(product);
  QCOMPARE(parsed.has_value(), ids.has_value());
  // The comparison above has ended the test on a mismatch, so here both are empty or both hold a
  // value, and parsed may be dereferenced below.
  if (!ids) return;
  QCOMPARE(parsed->vendor, ids->vendor);
  QCOMPARE(parsed->product, ids->product);
}

void DeviceWatchTest::theTableTakesTheSitesIds() {
  explorertest::ExplorerRig rig;
  // A value inherited from the caller's environment would otherwise be counted among the built-in
  // entries.
  qunsetenv("PLYRLINK_USB_IDS");
  const std::vector<uint32_t> builtIn = PlayerControl::usbDeviceTable();
  QVERIFY(!builtIn.empty());
  // One id is bare and one has 0x prefixes, with a blank after the comma; both spellings must be
  // read.
  qputenv("PLYRLINK_USB_IDS", "1234:abcd, 0x4321:0x00ef");
  const std::vector<uint32_t> extended = PlayerControl::usbDeviceTable();
  // Unset before the comparison, because a failing QCOMPARE returns at once and would leave the
  // ids to the tests that follow.
  qunsetenv("PLYRLINK_USB_IDS");
  std::vector<uint32_t> expected = builtIn;
  expected.push_back(0x1234ABCD);
  expected.push_back(0x432100EF);
  QCOMPARE(extended, expected);
}

void DeviceWatchTest::onlyPlayersOfTheTableCount_data() {
  QTest::addColumn<QString>("action");
  QTest::addColumn<int>("entry");  // index into the table, -1: a device not in it
  QTest::addColumn<int>("calls");
  QTest::newRow("first player added") << "add" << 0 << 1;
  // The table's length is not known here, so -2 stands for its last entry.
  QTest::newRow("last player removed") << "remove" << -2 << 1;
  QTest::newRow("another device added") << "add" << -1 << 0;
  QTest::newRow("another device removed") << "remove" << -1 << 0;
  QTest::newRow("player bound to its driver") << "bind" << 0 << 0;
  QTest::newRow("player changed") << "change" << 0 << 0;
}

void DeviceWatchTest::onlyPlayersOfTheTableCount() {
  QFETCH(QString, action);
  QFETCH(int, entry);
  QFETCH(int, calls);
  explorertest::ExplorerRig rig;
  const std::vector<uint32_t> table = PlayerControl::usbDeviceTable();
  QVERIFY(!table.empty());
  UsbIds ids;
  if (entry == -1) {
    // The first player's vendor with a product no entry has.
    ids = idsOf(table.front());
    // The vendor stays a known one and only the product moves on until the pair is free, so a
    // watch that compared vendors alone would fail this case.
    while (std::find(table.begin(), table.end(), (uint32_t{ids.vendor} << 16) | ids.product) !=
           table.end())
      ++ids.product;
  } else {
    ids = idsOf(entry == -2 ? table.back() : table[static_cast<std::size_t>(entry)]);
  }
  // Declared before the watch, whose callback holds a reference to it. The count is read right
  // after the event, with no turn of the event loop, so the callback has to run inside
  // usbDeviceEvent.
  int called = 0;
  DeviceWatch watch(table, [&called] { ++called; });
  watch.usbDeviceEvent(action, ids);
  QCOMPARE(called, calls);
}

void DeviceWatchTest::pluggingThePlayerInListsItsFiles_data() {
  QTest::addColumn<int>("events");
  QTest::newRow("one plug-in") << 1;
  // A loose plug: events keep coming while the control handles the first ones on its thread.
  QTest::newRow("a burst of plug-ins and removals") << 21;
}

void DeviceWatchTest::pluggingThePlayerInListsItsFiles() {
  QFETCH(int, events);
  explorertest::ExplorerRig rig;
  QString error;
  std::unique_ptr<PlayerControl> control = PlayerControl::create(&error);
  QVERIFY2(control, qPrintable(error));
  explorertest::RecordingPauser pauser;
  auto window = std::make_unique<explorer::MainWindow>(*control, pauser);
  window->show();
  QTRY_VERIFY_WITH_TIMEOUT(!window->operations().busy(), 60000);
  // The first listing has to be over before the song is copied, or it could pick the song up
  // itself and the test would pass without any device event.
  window->operations().waitForAll();
  QCoreApplication::processEvents();
  QAbstractItemView* view = window->fileList().currentView();
  QCOMPARE(view->model()->rowCount(), 0);

  // While the window is not looking, the player gets a song (as if filled elsewhere).
  control->RefreshExternalMemory();
  QVERIFY(control->CopyToExternalMemory(rig.makePcFile(QStringLiteral("Arrival.mp3"), 40000),
                                        QStringLiteral("Arrival.mp3")));
  // Still empty: the copy alone does not reach the view, so the row that appears later comes from
  // the events.
  QCOMPARE(view->model()->rowCount(), 0);

  {
    // Declared before the watch, so it is destroyed after it and the callback's reference stays
    // valid.
    explorer::DeviceChangeForwarder forwarder(*control, window->session());
    DeviceWatch watch(PlayerControl::usbDeviceTable(), [&forwarder] { forwarder.deviceChanged(); });
    const UsbIds player = idsOf(PlayerControl::usbDeviceTable().front());
    // Even turns add and odd ones remove, so 21 events end with an add at i = 20, the player being
    // present.
    for (int i = 0; i < events; ++i)
      watch.usbDeviceEvent(i % 2 == 0 ? QStringLiteral("add") : QStringLiteral("remove"), player);
    // The macro keeps the event loop turning while it waits, which a plain comparison would not
    // do.
    QTRY_COMPARE_WITH_TIMEOUT(view->model()->rowCount(), 1, 60000);
  }
  // The forwarding has ended; the refreshes it asked for run out.
  QCoreApplication::processEvents();
  QTRY_VERIFY_WITH_TIMEOUT(!window->operations().busy(), 60000);
  window->operations().waitForAll();
  QCoreApplication::processEvents();
  // Checked again once the late refreshes are through: after a burst they must neither list the
  // song twice nor empty the list.
  QCOMPARE(view->model()->rowCount(), 1);
  QCOMPARE(view->model()->index(0, 0).data().toString(), QStringLiteral("Arrival.mp3"));
  window.reset();
}

QTEST_MAIN(DeviceWatchTest)
#include "DeviceWatchTest.moc"
