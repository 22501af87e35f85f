#pragma once

// What the command line asks for before any window: an answer on standard
// output (--help, --version), a mode that runs without windows, or the
// settings the windows run with.

#include <optional>
#include <string>
#include <vector>

#include "core/platform/log.h"
#include "core/settings/command_line.h"
#include "core/settings/settings.h"

namespace quillet {

struct StartOptions {
  std::vector<std::string> args;  // after the program name
  std::vector<ProgramMode> modes;
  Settings defaults;               // the build's values
  std::string systemSettingsFile;  // read first
  std::string userConfigHome;      // the user's file is under it; empty: none
  std::string version;
};

// --help and --version (written to `out`) and the modes. The exit status, or
// nullopt when the windows are wanted: an unusable argument is then left for
// WindowSettings, after the window runtime has taken its own options.
std::optional<int> AnswerWithoutWindows(const StartOptions& options, Log& log, std::string& out);

// The settings the windows run with; nullopt when an argument or a setting is
// unusable. Every problem goes to the log; those of settings files also to
// `fileProblems`, for the user who started the program from a menu.
std::optional<Settings> WindowSettings(const StartOptions& options, Log& log,
                                       std::vector<std::string>* fileProblems);

}  // namespace quillet
