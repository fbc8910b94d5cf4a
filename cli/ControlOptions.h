#pragma once
// The communication properties of the control as chosen on the command line; a property left
// out keeps the control's default.

#include <cstdint>
#include <optional>

// Declared only: the command-line parser's header is heavy to compile, and most of plyr's files
// that need the options never touch it.
namespace CLI {
class App;
}

namespace plyrlink {
class Client;
}

namespace plyr {

// The help groups of the link options and of the link's tuning (time-outs, gaps, handshakes).
inline constexpr const char* kLinkOptionsGroup =
    "Choosing the link (default: USB, else the parallel port)";
inline constexpr const char* kLinkTuningGroup = "Tuning the link";

struct ControlOptions {
  bool usb = false;
  bool ecp = false;
  bool epp = false;
  bool byte = false;
  std::optional<int32_t> lpt;
  std::optional<int32_t> connectTimeout;
  std::optional<int32_t> formatTimeout;
  std::optional<int32_t> writeTimeout;
  std::optional<int32_t> readTimeout;
  std::optional<int32_t> eraseTimeout;
  std::optional<int32_t> fileInfoTimeout;
  std::optional<int32_t> replaceTimeout;
  std::optional<int32_t> renameTimeout;
  std::optional<int32_t> retry;
  std::optional<int32_t> usbCommandGap;
  std::optional<int32_t> usbBlockGap;
  bool autoDetect = false;
  bool delayedByte = false;
  bool dockingStation = false;
  bool oldHandshake = false;
  bool verbose = false;

  // The link options in a group of their own, the tuning of the link in another.
  void addTo(CLI::App& app);
  // A link option was given (--usb, --ecp, --epp, --byte or --lpt); otherwise the control is
  // told to find the link itself.
  bool linkChosen() const;
  // Sets the chosen properties on the control.
  void applyTo(plyrlink::Client& control) const;
};

}  // namespace plyr
