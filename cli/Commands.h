#pragma once
// The subcommands of plyr; each sets exitCode when it runs.

#include <CLI/CLI.hpp>

#include "LinkOptions.h"

namespace plyr {

void addInfoCommand(CLI::App& app, LinkOptions& link, int& exitCode);
void addListCommand(CLI::App& app, LinkOptions& link, int& exitCode);
void addPutCommand(CLI::App& app, LinkOptions& link, int& exitCode);
void addGetCommand(CLI::App& app, LinkOptions& link, int& exitCode);
// rm, mv, mkdir, rmdir and reorder.
void addFileCommands(CLI::App& app, LinkOptions& link, int& exitCode);
void addSettingsCommands(CLI::App& app, LinkOptions& link, int& exitCode);
void addSc4ToWavCommand(CLI::App& app, int& exitCode);
void addMaintenanceCommands(CLI::App& app, LinkOptions& link, int& exitCode);

}  // namespace plyr
