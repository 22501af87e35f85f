#pragma once

// The program's command line: every setting as "--name VALUE" (or
// "--name=VALUE"), the choice of settings files, --help and --version, and
// modes that run instead of the windows. A mode takes every argument after
// its name as its own.

#include <functional>
#include <string>
#include <vector>

#include "core/settings/settings.h"

namespace quillet {

// A way of running the program without its windows ("--java-doctor").
struct ProgramMode {
  std::string name;      // "--java-doctor"
  std::string synopsis;  // for the usage text: "--java-setup DIR [--user|--system]"
  std::string help;      // one line
  // Runs the mode with the arguments after its name and the settings in
  // force; gives the exit status.
  std::function<int(const std::vector<std::string>& args, const Settings& settings)> run;
};

struct SettingArgument {
  std::string name;  // without "--"
  std::string value;
};

struct CommandLine {
  bool help = false;
  bool version = false;
  bool noConfig = false;
  std::string configFile;                 // --config FILE: only this file is read
  std::vector<SettingArgument> settings;  // in the order given
  std::string mode;                       // the mode's name; empty: the windows
  std::vector<std::string> modeArgs;
  std::string error;  // the first unusable argument; empty when all are usable
};

// Arguments after the program name. --help and --version win over any
// unusable argument, so they always answer.
CommandLine ParseCommandLine(const std::vector<std::string>& args,
                             const std::vector<ProgramMode>& modes);

// The --help text (also the manual page): the options with the defaults in
// `defaults` (the build's), the settings files in the order they are read,
// and the modes.
std::string CommandLineUsage(const Settings& defaults, const std::string& systemSettingsFile,
                             const std::vector<ProgramMode>& modes);

}  // namespace quillet
