#pragma once
// One connection to the player for the length of a command.

#include <string>

#include "ConsoleNotifications.h"
#include "LinkOptions.h"
#include "engine/PlayerEngine.h"

namespace plyr {

// Which memory a command addresses: the card (1) or the internal memory (2, the default).
struct MemoryOption {
  bool card = false;
  bool internal = false;
  void addTo(CLI::App& command) {
    auto* c = command.add_flag("--card", card, "The SmartMedia card");
    auto* i = command.add_flag("--internal", internal, "The internal memory (the default)");
    c->excludes(i);
  }
  int selector() const { return card ? 1 : 2; }
};

class PlayerSession {
 public:
  explicit PlayerSession(const LinkOptions& link);
  ~PlayerSession();
  PlayerSession(const PlayerSession&) = delete;
  PlayerSession& operator=(const PlayerSession&) = delete;

  // Connects and identifies the player; false (with the reason shown) when that fails.
  bool connect();
  // Says why a step failed when the engine reported nothing itself; returns the exit status 1.
  int fail(const std::string& what);

  plyrlink::PlayerEngine engine;
  ConsoleNotifications console;
};

// A player path as the player writes it: backslashes, whatever separator the user typed.
std::string playerPath(std::string path);

}  // namespace plyr
