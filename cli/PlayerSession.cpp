/*
 * Ties an engine and a console together for one command. The console is attached before the link
 * options are applied, and a failure is printed here only when the console has recorded none.
 */
#include "PlayerSession.h"

#include <algorithm>
#include <cstdio>

namespace plyr {

PlayerSession::PlayerSession(const LinkOptions& link) : console(link.verbose) {
  engine.setNotifications(&console);
  engine.setControlSite(&console);
  link.applyTo(engine);
}

PlayerSession::~PlayerSession() {
  console.endProgress();
  engine.base_Disconnect();
  // console is declared after engine and so destroyed first; the engine must not keep a pointer to
  // it.
  engine.setNotifications(nullptr);
  engine.setControlSite(nullptr);
}

bool PlayerSession::connect() {
  if (engine.base_Connect()) return true;
  if (!console.failed()) std::fprintf(stderr, "plyr: unable to connect with the player\n");
  return false;
}

int PlayerSession::fail(const std::string& what) {
  console.endProgress();
  if (!console.failed()) std::fprintf(stderr, "plyr: %s\n", what.c_str());
  return 1;
}

std::string playerPath(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

}  // namespace plyr
