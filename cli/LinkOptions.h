#pragma once
// The link a command uses, as chosen on the command line.

#include <CLI/CLI.hpp>

#include "engine/PlayerEngine.h"

namespace plyr {

struct LinkOptions {
  bool usb = false;
  bool ecp = false;
  bool epp = false;
  bool byte = false;
  int lpt = 1;
  bool verbose = false;

  void addTo(CLI::App& app) {
    app.add_flag("--usb", usb, "Use the USB link");
    app.add_flag("--ecp", ecp, "Use the parallel port in ECP mode (the default)");
    app.add_flag("--epp", epp, "Use the parallel port in EPP mode");
    app.add_flag("--byte", byte, "Use the parallel port in bidirectional (byte) mode");
    app.add_option("--lpt", lpt, "Number of the parallel port")->check(CLI::Range(0, 8));
  }

  // ECP wins when several are given, as in the control.
  int linkKind() const {
    if (ecp) return plyrlink::kLinkEcp;
    if (epp) return plyrlink::kLinkEpp;
    if (byte) return plyrlink::kLinkByte;
    if (usb) return plyrlink::kLinkUsb;
    return plyrlink::kLinkEcp;
  }

  void applyTo(plyrlink::PlayerEngine& engine) const {
    engine.LinkKind = linkKind();
    engine.LptNumber = lpt;
  }
};

}  // namespace plyr
