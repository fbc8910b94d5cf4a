#pragma once
// The subcommands of plyr; each sets exitCode when it runs.

#include <CLI/CLI.hpp>

#include "ControlOptions.h"

namespace plyr {

// info, and info --song.
void addInfoCommand(CLI::App& app, ControlOptions& options, int& exitCode);
void addListCommand(CLI::App& app, ControlOptions& options, int& exitCode);
void addPutCommand(CLI::App& app, ControlOptions& options, int& exitCode);
void addGetCommand(CLI::App& app, ControlOptions& options, int& exitCode);
// rm, mv, mkdir, rmdir and reorder.
void addFileCommands(CLI::App& app, ControlOptions& options, int& exitCode);
// format and move.
void addMemoryCommands(CLI::App& app, ControlOptions& options, int& exitCode);
void addSettingsCommands(CLI::App& app, ControlOptions& options, int& exitCode);
void addSc4ToWavCommand(CLI::App& app, ControlOptions& options, int& exitCode);
void addMaintenanceCommands(CLI::App& app, ControlOptions& options, int& exitCode);
// register and unregister.
void addRegistrationCommands(CLI::App& app, int& exitCode);
// devices: the USB players and parallel ports of this machine, with their access rights.
void addDevicesCommand(CLI::App& app, int& exitCode);
// mount and umount: a memory of the player as a folder.
void addMountCommands(CLI::App& app, ControlOptions& options, int& exitCode);

}  // namespace plyr
