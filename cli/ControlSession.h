#pragma once
// The control for the length of a command: created, wired to the console, given the chosen
// communication properties. A command that talks to the player opens one held link for its
// whole run (open), so the player is connected and identified once and its status read once.

#include <memory>
#include <string>

#include "ConsoleNotifications.h"
#include "ControlOptions.h"
#include "Interruption.h"
#include "plyrlink_client.hpp"

namespace plyr {

// Which memory a command addresses: the card or the internal memory (the default).
struct MemoryOption {
  bool card = false;
  bool internal = false;
  void addTo(CLI::App& command);
  plyrlink::Memory selected() const {
    return card ? plyrlink::Memory::External : plyrlink::Memory::Internal;
  }
  // "the card" or "the internal memory", for messages.
  const char* name() const { return card ? "the card" : "the internal memory"; }
};

class ControlSession {
 public:
  explicit ControlSession(const ControlOptions& options);
  ~ControlSession();  // closes a link that is still held
  ControlSession(const ControlSession&) = delete;
  ControlSession& operator=(const ControlSession&) = delete;

  // False (with the reason shown) when the control could not be made.
  bool ready() const { return ready_; }
  // The control; only when ready.
  plyrlink::Client& control() { return *control_; }
  // Says why a step failed when the control reported nothing itself; returns the exit status 1.
  int fail(const std::string& what);

  // Opens the link for the rest of the command and reads the player's status, which also tells
  // the control whether the player wants SmartMedia ECC and whether a card is in place. When the
  // control is to find the link itself, a refresh of memory finds it first. False, with what
  // was tried and what to do shown, when no player answered.
  bool open(const MemoryOption& memory);
  // Opens the held link again: some members close it (those that connect afresh for every
  // attempt, and an upload that failed). False when the player no longer answers.
  bool reopen();
  // Closes the held link; later members connect by themselves.
  void close();

  // Whether Ctrl-C or SIGTERM came: a batch stops at the next file.
  bool interrupted() const { return interruption_ && interruption_->requested(); }
  // The command's exit status: status, or that of an interrupted command.
  int ended(int status) const { return interrupted() ? kInterruptedExitStatus : status; }

  ConsoleNotifications console;

 private:
  bool connect();

  const ControlOptions& options_;
  std::unique_ptr<plyrlink::Client> control_;
  std::unique_ptr<Interruption> interruption_;
  bool ready_ = false;
  bool held_ = false;
};

}  // namespace plyr
