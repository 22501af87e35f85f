/*
 * Decides from the command line whether to answer at once, run a mode without windows or load
 * settings for the windows. Both entry points parse the arguments themselves and share Load, which
 * merges the defaults, the settings files and the command-line settings through LoadRunSettings.
 */
#include "core/settings/start_options.h"

#include "core/settings/run_settings.h"

namespace quillet {

namespace {

std::vector<SettingsSource> Sources(const StartOptions& options, const CommandLine& commandLine) {
  return SettingsSources(commandLine, options.systemSettingsFile, options.userConfigHome);
}

// Loads the settings and logs what was read; nullopt after logging every
// problem.
std::optional<Settings> Load(const StartOptions& options, const CommandLine& commandLine, Log& log,
                             std::vector<std::string>* fileProblems) {
  RunSettings run =
      LoadRunSettings(options.defaults, Sources(options, commandLine), commandLine.settings);
  // Files that were read are logged even when loading then fails.
  for (const std::string& file : run.filesRead) log.Note("settings read from " + file);
  // Settings come back only when neither the files nor the arguments had a problem.
  if (run.fileProblems.empty() && run.argumentProblems.empty()) return std::move(run.settings);
  for (const std::string& problem : run.fileProblems) log.Note(problem);
  for (const std::string& problem : run.argumentProblems) log.Note(problem);
  // Only file problems are handed out, and only on failure; argument problems stay in the log.
  if (fileProblems != nullptr) *fileProblems = std::move(run.fileProblems);
  return std::nullopt;
}

}  // namespace

std::optional<int> AnswerWithoutWindows(const StartOptions& options, Log& log, std::string& out) {
  const CommandLine commandLine = ParseCommandLine(options.args, options.modes);
  // Help and version are answered before any error or mode is looked at.
  if (commandLine.help) {
    out += CommandLineUsage(options.defaults, options.systemSettingsFile, options.modes);
    return 0;
  }
  if (commandLine.version) {
    out += "quillet " + options.version + "\n";
    return 0;
  }
  // Without a mode, even a command line with an error returns nullopt here, leaving the error to
  // WindowSettings.
  if (commandLine.mode.empty()) return std::nullopt;
  if (!commandLine.error.empty()) {
    log.Note(commandLine.error + " (quillet --help lists the options)");
    return 2;
  }
  // Passing nullptr keeps file problems in the log only.
  const std::optional<Settings> settings = Load(options, commandLine, log, nullptr);
  if (!settings) return 2;
  // An unknown mode, or one without a run function, exits with 2.
  for (const ProgramMode& mode : options.modes) {
    if (mode.name == commandLine.mode)
      return mode.run ? mode.run(commandLine.modeArgs, *settings) : 2;
  }
  return 2;
}

std::optional<Settings> WindowSettings(const StartOptions& options, Log& log,
                                       std::vector<std::string>* fileProblems) {
  const CommandLine commandLine = ParseCommandLine(options.args, options.modes);
  if (!commandLine.error.empty()) {
    log.Note(commandLine.error + " (quillet --help lists the options)");
    return std::nullopt;
  }
  return Load(options, commandLine, log, fileProblems);
}

}  // namespace quillet
