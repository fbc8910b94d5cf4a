#pragma once
// Watches USB devices come and go (a udev monitor read through a socket notifier on the window
// thread) and reports those of the control's device table: a player plugged in or pulled out.

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QSocketNotifier;
struct udev;
struct udev_monitor;

namespace explorer {

struct UsbIds {
  uint16_t vendor = 0;
  uint16_t product = 0;
};

// The ids in a USB device's PRODUCT property ("1a2b/5a01/100", hexadecimal); nothing when the
// text is not of that form.
std::optional<UsbIds> parseUsbProduct(const QString& product);

class DeviceWatch : public QObject {
  Q_OBJECT

 public:
  // table: vendor id in the high 16 bits and product id in the low ones, per entry.
  DeviceWatch(std::vector<uint32_t> table, std::function<void()> playerChanged,
              QObject* parent = nullptr);
  ~DeviceWatch() override;

  // False when udev could not be watched (no udev in this system); the watch then stays quiet.
  bool watching() const { return notifier_ != nullptr; }

  // A USB device was added or removed (action as udev names it): playerChanged is called at once
  // when it is one of the table's. The monitor calls this for every USB device event.
  void usbDeviceEvent(const QString& action, UsbIds ids);

 private:
  void readMonitor();

  std::vector<uint32_t> table_;
  std::function<void()> playerChanged_;
  udev* udev_ = nullptr;
  udev_monitor* monitor_ = nullptr;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace explorer
