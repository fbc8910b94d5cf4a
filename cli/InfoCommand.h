#pragma once

#include <CLI/CLI.hpp>

#include "LinkOptions.h"

namespace plyr {

// plyr info: connect and show what the player and its docking station say about themselves.
void addInfoCommand(CLI::App& app, LinkOptions& link, int& exitCode);

}  // namespace plyr
