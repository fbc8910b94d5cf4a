// The player behind the operating system's port driver: the driver does the IEEE 1284 work, so
// the port is a plain byte stream with a few settings.

#include "SimApi.h"

namespace plyrsim {

ByteStreamPort::ByteStreamPort(Player& player) : player_(player) {}

bool ByteStreamPort::open(int portMode, bool f2rOld) {
  if (failOpen || player_.faults().dropped || !player_.unavailable().empty() || settings_.open)
    return false;
  settings_.open = true;
  settings_.portMode = portMode;
  settings_.f2rOld = f2rOld;
  return true;
}

bool ByteStreamPort::usable() { return settings_.open && !unusable && !player_.faults().dropped; }

void ByteStreamPort::release() { ++settings_.releases; }

void ByteStreamPort::close() {
  if (settings_.open) player_.linkReset();  // the driver ends the port's IEEE 1284 session
  settings_.open = false;
}

bool ByteStreamPort::write(const uint8_t* data, size_t length, size_t& written) {
  written = 0;
  if (!settings_.open || player_.faults().dropped || (data == nullptr && length != 0)) return false;
  // A player that stops taking bytes makes the driver's write time out with nothing written.
  if (!player_.receive(data, length)) return false;
  written = length;
  return true;
}

bool ByteStreamPort::read(uint8_t* buffer, size_t length, size_t& got) {
  got = 0;
  if (!settings_.open || player_.faults().dropped || (buffer == nullptr && length != 0))
    return false;
  got = player_.send(buffer, length);
  return true;
}

bool ByteStreamPort::toForward() {
  if (!settings_.open || player_.faults().dropped) return false;
  ++settings_.forwardRequests;
  return true;
}

void ByteStreamPort::setTimeout(uint32_t ms) { settings_.timeoutMs = ms; }
void ByteStreamPort::setDelayedByte(bool on) { settings_.delayedByte = on; }
void ByteStreamPort::setPortModel(bool on) { settings_.portModel = on; }

const ByteStreamPort::Settings& ByteStreamPort::settings() const { return settings_; }

}  // namespace plyrsim
