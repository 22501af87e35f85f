/*
 * Chooses which settings files a run reads, then lays the files and the command-line settings over
 * the given defaults. The files are applied in the order SettingsSources gives them, and the
 * arguments come last. A later file, then each argument, overrides an earlier value of the same
 * setting.
 */
#include "core/settings/run_settings.h"

#include "core/settings/setting_names.h"
#include "core/settings/settings_file.h"

namespace quillet {

std::vector<SettingsSource> SettingsSources(const CommandLine& commandLine,
                                            const std::string& systemFile,
                                            const std::string& userConfigHome) {
  if (commandLine.noConfig) return {};
  // --config replaces both the system file and the user's file.
  if (!commandLine.configFile.empty()) return {{commandLine.configFile, true}};
  std::vector<SettingsSource> sources{{systemFile, false}};
  if (!userConfigHome.empty()) sources.push_back({userConfigHome + "/quillet/quillet.conf", false});
  return sources;
}

RunSettings LoadRunSettings(const Settings& defaults, const std::vector<SettingsSource>& sources,
                            const std::vector<SettingArgument>& arguments) {
  RunSettings out;
  out.settings = defaults;
  for (const SettingsSource& source : sources) {
    SettingsFileResult file = ApplySettingsFile(source.path, out.settings);
    if (file.state == SettingsFileState::kRead) out.filesRead.push_back(source.path);
    // A missing file is a problem only when the command line named it; the system and user files
    // may be absent.
    if (file.state == SettingsFileState::kMissing && source.required) {
      out.fileProblems.push_back(source.path + ": no such file");
    }
    for (std::string& problem : file.problems) out.fileProblems.push_back(std::move(problem));
  }
  for (const SettingArgument& argument : arguments) {
    // A rejected value leaves the earlier value in place, and its problem names the setting with
    // its dashes.
    const std::string problem = ApplySetting(out.settings, argument.name, argument.value);
    if (!problem.empty()) out.argumentProblems.push_back("--" + argument.name + ": " + problem);
  }
  return out;
}

}  // namespace quillet
