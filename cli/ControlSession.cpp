#include "ControlSession.h"

#include <algorithm>
#include <cstdio>

namespace plyr {

void MemoryOption::addTo(CLI::App& command) {
  auto* c = command.add_flag("--card", card, "The SmartMedia card");
  auto* i = command.add_flag("--internal", internal, "The internal memory (the default)");
  c->excludes(i);
}

std::string MemoryOption::member(const std::string& verb) const {
  return verb + (card ? "ExternalMemory" : "InternalMemory");
}

ControlSession::ControlSession(const ControlOptions& options) : console(options.verbose) {
  if (const int32_t created = control.create(console); created != PLYRLINK_OK) {
    std::fprintf(stderr, "plyr: unable to create the control %s (result %d)\n",
                 ControlClient::kProgId, created);
    return;
  }
  options.applyTo(control);
  ready_ = true;
}

ControlSession::~ControlSession() { console.endProgress(); }

int ControlSession::fail(const std::string& what) {
  console.endProgress();
  if (!console.failed()) std::fprintf(stderr, "plyr: %s\n", what.c_str());
  return 1;
}

std::string playerPath(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

}  // namespace plyr
