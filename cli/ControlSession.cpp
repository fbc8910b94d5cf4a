#include "ControlSession.h"

#include <algorithm>
#include <cstdio>

#include "PlayerDiscovery.h"

namespace plyr {

void MemoryOption::addTo(CLI::App& command) {
  auto* c = command.add_flag("--card", card, "The SmartMedia card");
  auto* i = command.add_flag("--internal", internal, "The internal memory (the default)");
  c->excludes(i);
}

std::string MemoryOption::member(const std::string& verb) const {
  return verb + (card ? "ExternalMemory" : "InternalMemory");
}

ControlSession::ControlSession(const ControlOptions& options)
    : console(options.verbose), options_(options) {
  if (const int32_t created = control.create(console); created != PLYRLINK_OK) {
    std::fprintf(stderr, "plyr: unable to create the control %s (result %d)\n",
                 ControlClient::kProgId, created);
    return;
  }
  options.applyTo(control);
  interruption_ = std::make_unique<Interruption>(control);
  ready_ = true;
}

ControlSession::~ControlSession() {
  try {
    close();
  } catch (const DispatchError&) {
    // The link goes with the control in any case.
  }
  console.endProgress();
}

int ControlSession::fail(const std::string& what) {
  console.endProgress();
  if (!console.failed()) std::fprintf(stderr, "plyr: %s\n", what.c_str());
  return 1;
}

bool ControlSession::open(const MemoryOption& memory) {
  if (!ready_) return false;
  console.connecting(linkName(control));
  // The held link is opened on the link the control is set to; detection runs only inside a
  // member's own connect, and what it finds stays the control's link for the command.
  const bool detecting = control.getBool("AutoDetectCommunication");
  if (detecting && !options_.verbose) console.holdErrors();
  if (detecting) {
    control.callBool(memory.member("Refresh"));
    control.putBool("AutoDetectCommunication", false);
  }
  const bool connected = connect();
  console.releaseErrors(false);
  console.endStep();
  if (!connected) {
    console.endProgress();
    std::fprintf(stderr, "plyr: %s\n", missingPlayerAdvice(options_).c_str());
    return false;
  }
  if (!control.callBool("GetPlayerStatus")) {
    fail("unable to read the player's status");
    return false;
  }
  return true;
}

bool ControlSession::connect() {
  held_ = true;
  if (control.callBool("Connect")) return true;
  // Connect leaves the control in the held mode whatever it answered.
  close();
  return false;
}

bool ControlSession::reopen() {
  close();
  if (connect()) return true;
  fail("the player no longer answers");
  return false;
}

void ControlSession::close() {
  if (!held_) return;
  held_ = false;
  control.callBool("Disconnect");
}

std::string playerPath(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

}  // namespace plyr
