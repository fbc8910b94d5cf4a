// The device watch on udev's own events: a umockdev testbed adds USB devices and raises their
// uevents, which reach the watch's udev monitor as a plugged-in player would. Device access
// reaches a testbed only with umockdev's preload library in the process, so the program starts
// itself again under it when it is missing.

#include <umockdev.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QtTest>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DeviceWatch.h"
#include "PlayerControl.h"

namespace {

constexpr const char* kPreload = "libumockdev-preload.so.0";

// A USB device on the testbed with the ids of entry (vendor high, product low); its sysfs path.
std::string addUsbDevice(UMockdevTestbed* bed, const char* name, uint32_t entry) {
  const QByteArray vendor = QByteArray::number(entry >> 16, 16).rightJustified(4, '0');
  const QByteArray product = QByteArray::number(entry & 0xFFFF, 16).rightJustified(4, '0');
  const QByteArray property =
      QByteArray::number(entry >> 16, 16) + '/' + QByteArray::number(entry & 0xFFFF, 16) + "/100";
  gchar* path = umockdev_testbed_add_device(
      bed, "usb", name, nullptr, "idVendor", vendor.constData(), "idProduct", product.constData(),
      nullptr, "DEVTYPE", "usb_device", "PRODUCT", property.constData(), nullptr);
  const std::string syspath = path != nullptr ? path : "";
  g_free(path);
  return syspath;
}

}  // namespace

class DeviceWatchUeventTest : public QObject {
  Q_OBJECT

 private slots:
  void playersComingAndGoingAreSeen();
};

void DeviceWatchUeventTest::playersComingAndGoingAreSeen() {
  UMockdevTestbed* bed = umockdev_testbed_new();
  const std::vector<uint32_t> table = explorer::PlayerControl::usbDeviceTable();
  QVERIFY(!table.empty());
  uint32_t stranger = table.front() + 1;
  while (std::find(table.begin(), table.end(), stranger) != table.end()) ++stranger;
  const std::string player = addUsbDevice(bed, "1-1", table.front());
  const std::string other = addUsbDevice(bed, "1-2", stranger);
  QVERIFY(!player.empty() && !other.empty());

  int seen = 0;
  explorer::DeviceWatch watch(table, [&seen] { ++seen; });
  QVERIFY(watch.watching());
  // Events arrive in order: once the player's is seen, the other device's before it was read.
  umockdev_testbed_uevent(bed, other.c_str(), "add");
  umockdev_testbed_uevent(bed, player.c_str(), "add");
  QTRY_COMPARE_WITH_TIMEOUT(seen, 1, 10000);
  umockdev_testbed_uevent(bed, player.c_str(), "change");
  umockdev_testbed_uevent(bed, other.c_str(), "remove");
  umockdev_testbed_uevent(bed, player.c_str(), "remove");
  QTRY_COMPARE_WITH_TIMEOUT(seen, 2, 10000);
  QCoreApplication::processEvents();
  QCOMPARE(seen, 2);
  g_object_unref(bed);
}

int main(int argc, char* argv[]) {
  const char* current = std::getenv("LD_PRELOAD");
  const bool preloaded = current != nullptr && std::strstr(current, kPreload) != nullptr;
  if (!umockdev_in_mock_environment() && !preloaded) {
    std::string preload = kPreload;
    if (current != nullptr && *current != '\0') preload += std::string(":") + current;
    ::setenv("LD_PRELOAD", preload.c_str(), 1);
    // A sanitizer runtime no longer comes first once the preload library does; that is fine here.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "";
    ::setenv("ASAN_OPTIONS", (options + "verify_asan_link_order=0").c_str(), 1);
    ::execv("/proc/self/exe", argv);
    std::perror("restarting under the umockdev preload library");
    return 1;
  }
  QCoreApplication app(argc, argv);
  DeviceWatchUeventTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "DeviceWatchUeventTest.moc"
