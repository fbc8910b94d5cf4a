#include "ControlSession.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>

#include "PlayerDiscovery.h"

namespace plyr {

void MemoryOption::addTo(CLI::App& command) {
  auto* c = command.add_flag("--card", card, "The SmartMedia card");
  auto* i = command.add_flag("--internal", internal, "The internal memory (the default)");
  c->excludes(i);
}

ControlSession::ControlSession(const ControlOptions& options)
    : console(options.verbose), options_(options) {
  try {
    control_ = std::make_unique<plyrlink::Client>();
    control_->setEvents(console.events());
  } catch (const plyrlink::ClientError& error) {
    std::fprintf(stderr, "plyr: %s (result %d)\n", error.what(), error.result());
    control_.reset();
    return;
  }
  options.applyTo(*control_);
  interruption_ = std::make_unique<Interruption>(*control_);
  ready_ = true;
}

ControlSession::~ControlSession() {
  try {
    close();
  } catch (const plyrlink::ClientError&) {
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
  plyrlink::Client& control = *control_;
  console.connecting(linkName(control));
  // The held link is opened on the link the control is set to; detection runs only inside a
  // member's own connect, and what it finds stays the control's link for the command.
  const bool detecting = control.get(plyrlink::property::AutoDetectCommunication);
  if (detecting && !options_.verbose) console.holdErrors();
  if (detecting) {
    control.refresh(memory.selected());
    control.set(plyrlink::property::AutoDetectCommunication, false);
  }
  const bool connected = connect();
  console.releaseErrors(false);
  console.endStep();
  if (!connected) {
    console.endProgress();
    std::fprintf(stderr, "plyr: %s\n", missingPlayerAdvice(options_).c_str());
    return false;
  }
  if (!control.getPlayerStatus()) {
    fail("unable to read the player's status");
    return false;
  }
  return true;
}

bool ControlSession::connect() {
  held_ = true;
  if (control_->connect()) return true;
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
  control_->disconnect();
}

}  // namespace plyr
