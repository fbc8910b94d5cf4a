#pragma once
// plyr's global options parsed from a command line, as main does.

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "ControlOptions.h"

namespace plyrtest {

inline plyr::ControlOptions parsedControlOptions(std::vector<std::string> args) {
  CLI::App app;
  plyr::ControlOptions options;
  options.addTo(app);
  args.insert(args.begin(), "plyr");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  app.parse(static_cast<int>(argv.size()), argv.data());
  return options;
}

}  // namespace plyrtest
