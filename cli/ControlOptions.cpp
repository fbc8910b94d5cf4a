/*
 * Ties command-line options to properties of the control through three tables, so that registering
 * an option and applying it read the same row. addTo binds each row's option to a field of
 * ControlOptions by a pointer to member, the parser fills the fields, and applyTo then sets on the
 * control only what was given. applyTo therefore has to run after parsing. It sets the link flags
 * first, then the port number, the tuning values and the switches, and turns detection on when no
 * link was chosen.
 */
#include "ControlOptions.h"

#include <CLI/CLI.hpp>
#include <limits>
#include <string>

#include "plyrlink_client.hpp"

namespace plyr {

namespace {
using plyrlink::Property;
namespace property = plyrlink::property;

// The value is a pointer to member, not to an object, so one constant table serves any
// ControlOptions. An empty optional there means the option was not given.
struct LongProperty {
  const char* option;
  Property<int32_t> property;
  const char* help;
  std::optional<int32_t> ControlOptions::*value;
};

const LongProperty kLongProperties[] = {
    {"--connect-timeout", property::ConTimeOut,
     "Connect time-out in ms (ConTimeOut, at least 1000)", &ControlOptions::connectTimeout},
    {"--format-timeout", property::FormatTimeOut,
     "Format time-out in ms (FormatTimeOut, at least 1000)", &ControlOptions::formatTimeout},
    {"--write-timeout", property::WriteTimeOut,
     "Write time-out in ms (WriteTimeOut, at least 1000)", &ControlOptions::writeTimeout},
    {"--read-timeout", property::ReadTimeOut, "Read time-out in ms (ReadTimeOut, at least 1000)",
     &ControlOptions::readTimeout},
    {"--erase-timeout", property::EraseTimeOut,
     "Delete time-out in ms (EraseTimeOut, at least 1000)", &ControlOptions::eraseTimeout},
    {"--file-info-timeout", property::FileInfoTimeOut,
     "File-information time-out in ms (FileInfoTimeOut, at least 5000)",
     &ControlOptions::fileInfoTimeout},
    {"--replace-timeout", property::ReplaceTimeOut,
     "Reorder time-out in ms (ReplaceTimeOut, at least 5000)", &ControlOptions::replaceTimeout},
    {"--rename-timeout", property::RenameTimeOut,
     "Rename time-out in ms (RenameTimeOut, at least 5000)", &ControlOptions::renameTimeout},
    {"--retry", property::Retry, "Further attempts after a failed one, 1 s apart (Retry)",
     &ControlOptions::retry},
    {"--usb-command-gap", property::USBICG, "Pause between USB commands (USBICG)",
     &ControlOptions::usbCommandGap},
    {"--usb-block-gap", property::USBIBG, "Pause between USB data blocks (USBIBG)",
     &ControlOptions::usbBlockGap},
};

// A plain bool is enough here: false means not given, so a switch can turn its property on but not
// off.
struct BoolProperty {
  const char* option;
  Property<bool> property;
  const char* help;
  bool ControlOptions::*value;
};

const BoolProperty kBoolProperties[] = {
    {"--auto-detect", property::AutoDetectCommunication,
     "Find the link before each operation: USB, then ECP, else byte mode; what plyr does when "
     "no link is chosen (AutoDetectCommunication)",
     &ControlOptions::autoDetect},
    {"--delayed-byte", property::DelayedByte, "Pace the parallel port byte by byte (DelayedByte)",
     &ControlOptions::delayedByte},
    {"--docking-station", property::DockingStation,
     "The player sits in a docking station, which is identified too (DockingStation)",
     &ControlOptions::dockingStation},
    {"--f2r-old", property::F2ROLD, "The older parallel-port handshake (F2ROLD)",
     &ControlOptions::oldHandshake},
};

// The link flags in the order that lets ECP win, then EPP, then byte mode, then USB, as the
// control's link rule makes the last one set the link.
struct LinkFlag {
  const char* option;
  Property<bool> property;
  const char* help;
  bool ControlOptions::*value;
};

// With --usb and --ecp together, applyTo sets USB first and ECP last, so ECP is the link that
// remains.
const LinkFlag kLinkFlags[] = {
    {"--usb", property::USB, "Use the USB link (USB)", &ControlOptions::usb},
    {"--byte", property::Byte, "Use the parallel port in bidirectional (byte) mode (Byte)",
     &ControlOptions::byte},
    {"--epp", property::EPP, "Use the parallel port in EPP mode (EPP)", &ControlOptions::epp},
    {"--ecp", property::ECP, "Use the parallel port in ECP mode (ECP)", &ControlOptions::ecp},
};
}  // namespace

void ControlOptions::addTo(CLI::App& app) {
  // The parser keeps references to the bound fields, so this object must stay in place until
  // parsing is done.
  for (const LinkFlag& flag : kLinkFlags)
    app.add_flag(flag.option, this->*flag.value, flag.help)->group(kLinkOptionsGroup);
  // The empty description keeps the range out of the help text.
  app.add_option("--lpt", lpt, "Number of the parallel port, 1 = the first (LPTID)")
      ->check(CLI::Range(0, 8).description(""))
      ->type_name("N")
      ->group(kLinkOptionsGroup);
  // Negative values are refused while parsing. The Retry row is told apart by its DISPID, because
  // it holds a number of attempts and the help should show N there instead of MS.
  for (const LongProperty& p : kLongProperties)
    app.add_option(p.option, this->*p.value, p.help)
        ->check(CLI::Range(0, std::numeric_limits<int32_t>::max()).description(""))
        ->type_name(p.property.dispid == property::Retry.dispid ? "N" : "MS")
        ->group(kLinkTuningGroup);
  for (const BoolProperty& p : kBoolProperties)
    app.add_flag(p.option, this->*p.value, p.help)->group(kLinkTuningGroup);
}

// --lpt counts as a choice by being present, whatever its number, while --auto-detect does not
// count: given alone, it leaves this false.
bool ControlOptions::linkChosen() const { return usb || ecp || epp || byte || lpt.has_value(); }

void ControlOptions::applyTo(plyrlink::Client& control) const {
  // Flags left out are skipped, not sent as false, so the control keeps its own default for them.
  for (const LinkFlag& flag : kLinkFlags)
    if (this->*flag.value) control.set(flag.property, true);
  if (lpt) control.set(plyrlink::property::LPTID, *lpt);
  // The condition tests whether the optional holds a value, not the number in it, so --retry 0 is
  // still set.
  for (const LongProperty& p : kLongProperties)
    if (const auto& value = this->*p.value) control.set(p.property, *value);
  for (const BoolProperty& p : kBoolProperties)
    if (this->*p.value) control.set(p.property, true);
  // Without a chosen link the control finds it: USB first, then the parallel port.
  if (!linkChosen()) control.set(plyrlink::property::AutoDetectCommunication, true);
}

}  // namespace plyr
