#pragma once

// The settings a run uses: the build's values, then the settings files, then
// the command line, each overriding what came before, all checked by the
// same rules.

#include <string>
#include <vector>

#include "core/settings/command_line.h"
#include "core/settings/settings.h"

namespace quillet {

// The administrator's file, read first.
inline constexpr const char kSystemSettingsFile[] = "/etc/quillet/quillet.conf";

struct SettingsSource {
  std::string path;
  bool required = false;  // named on the command line: missing is a problem
};

// Which files a run reads, in order: the system file, then the user's
// (`userConfigHome` + "/quillet/quillet.conf", none when it is empty); only
// the --config file when one is given; none with --no-config.
std::vector<SettingsSource> SettingsSources(const CommandLine& commandLine,
                                            const std::string& systemFile,
                                            const std::string& userConfigHome);

struct RunSettings {
  Settings settings;
  std::vector<std::string> filesRead;  // the files that existed and were read
  // Every problem found; with any of them the run must not go on.
  std::vector<std::string> fileProblems;      // "file:line: ..."
  std::vector<std::string> argumentProblems;  // "--name: ..."
};

RunSettings LoadRunSettings(const Settings& defaults, const std::vector<SettingsSource>& sources,
                            const std::vector<SettingArgument>& arguments);

}  // namespace quillet
