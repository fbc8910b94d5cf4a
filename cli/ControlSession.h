#pragma once
// The control for the length of a command: created, wired to the console, given the chosen
// communication properties. Each member the command calls opens and closes the link itself.

#include <string>

#include "ConsoleNotifications.h"
#include "ControlClient.h"
#include "ControlOptions.h"

namespace plyr {

// Which memory a command addresses: the card or the internal memory (the default).
struct MemoryOption {
  bool card = false;
  bool internal = false;
  void addTo(CLI::App& command);
  // The control's member for this memory: member("CopyTo") is "CopyToExternalMemory" with --card.
  std::string member(const std::string& verb) const;
};

class ControlSession {
 public:
  explicit ControlSession(const ControlOptions& options);
  ~ControlSession();
  ControlSession(const ControlSession&) = delete;
  ControlSession& operator=(const ControlSession&) = delete;

  // False (with the reason shown) when the control could not be made.
  bool ready() const { return ready_; }
  // Says why a step failed when the control reported nothing itself; returns the exit status 1.
  int fail(const std::string& what);

  ConsoleNotifications console;
  ControlClient control;

 private:
  bool ready_ = false;
};

// A player path as the player writes it: backslashes, whatever separator the user typed.
std::string playerPath(std::string path);

}  // namespace plyr
