/*
 * Listens to udev for USB devices and calls playerChanged_ when one from the table is added or
 * removed. The constructor sets up the monitor and a notifier on its socket; each activation makes
 * readMonitor take one event, parse its ids and pass them to usbDeviceEvent, which filters by
 * action and table. If the setup fails there is no notifier, and udev events are not read.
 */
#include "DeviceWatch.h"

#include <libudev.h>

#include <QSocketNotifier>
#include <QStringList>
#include <algorithm>

namespace explorer {

std::optional<UsbIds> parseUsbProduct(const QString& product) {
  const QStringList parts = product.split(QLatin1Char('/'));
  if (parts.size() != 3) return std::nullopt;
  bool vendorOk = false;
  bool productOk = false;
  const uint vendor = parts[0].toUInt(&vendorOk, 16);
  const uint id = parts[1].toUInt(&productOk, 16);
  // The range is checked before the casts, which would otherwise cut 12345 (hexadecimal) down to
  // 2345 and could match another device.
  if (!vendorOk || !productOk || vendor > 0xFFFF || id > 0xFFFF) return std::nullopt;
  return UsbIds{static_cast<uint16_t>(vendor), static_cast<uint16_t>(id)};
}

DeviceWatch::DeviceWatch(std::vector<uint32_t> table, std::function<void()> playerChanged,
                         QObject* parent)
    : QObject(parent), table_(std::move(table)), playerChanged_(std::move(playerChanged)) {
  udev_ = udev_new();
  if (udev_ == nullptr) return;
  monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
  // The filter is set before receiving starts. Matching "usb_device" leaves out the events of the
  // device's interfaces, which would report one plug-in several times.
  if (monitor_ == nullptr ||
      udev_monitor_filter_add_match_subsystem_devtype(monitor_, "usb", "usb_device") < 0 ||
      udev_monitor_enable_receiving(monitor_) < 0)
    return;
  notifier_ = new QSocketNotifier(udev_monitor_get_fd(monitor_), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &DeviceWatch::readMonitor);
}

DeviceWatch::~DeviceWatch() {
  // Deleted before the monitor, whose release closes the socket the notifier watches.
  delete notifier_;
  if (monitor_ != nullptr) udev_monitor_unref(monitor_);
  if (udev_ != nullptr) udev_unref(udev_);
}

void DeviceWatch::readMonitor() {
  udev_device* device = udev_monitor_receive_device(monitor_);
  if (device == nullptr) return;
  const char* action = udev_device_get_action(device);
  // PRODUCT comes with the removal too, when the device's attributes are already gone.
  const char* product = udev_device_get_property_value(device, "PRODUCT");
  if (action != nullptr && product != nullptr) {
    if (const std::optional<UsbIds> ids = parseUsbProduct(QString::fromLatin1(product)))
      usbDeviceEvent(QString::fromLatin1(action), *ids);
  }
  // Released only now, because action and product point into the device.
  udev_device_unref(device);
}

void DeviceWatch::usbDeviceEvent(const QString& action, UsbIds ids) {
  // udev also sends actions such as "bind" for the same plug-in; passing them on would report it
  // twice.
  if (action != QLatin1String("add") && action != QLatin1String("remove")) return;
  // Vendor 0x1a2b and product 0x5a01 give 0x1a2b5a01, the form of the table's entries.
  const uint32_t entry = (uint32_t{ids.vendor} << 16) | ids.product;
  if (std::find(table_.begin(), table_.end(), entry) == table_.end()) return;
  playerChanged_();
}

}  // namespace explorer
