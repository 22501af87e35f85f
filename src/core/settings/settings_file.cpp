/*
 * Applies a settings file's lines to a Settings. ApplySettingsFile reads the file, and only when
 * it was read does it hand the text to ApplySettingsText. That function applies every good line in
 * order. It reports each line's parse problem, unknown name or rejected value, prefixed with the
 * file and line place.
 */
#include "core/settings/settings_file.h"

#include "core/settings/setting_names.h"

namespace quillet {

std::vector<std::string> ApplySettingsText(std::string_view text, const std::string& fileName,
                                           Settings& settings) {
  std::vector<std::string> problems;
  for (const SettingsLine& line : SettingsLines(text)) {
    const std::string where = SettingsLinePlace(fileName, line.number);
    if (!line.problem.empty()) {
      problems.push_back(where + line.problem);
    } else if (!IsSettingName(line.name)) {
      problems.push_back(where + "unknown setting \"" + line.name +
                         "\" (quillet --help lists them)");
    } else if (std::string problem = ApplySetting(settings, line.name, line.value);
               !problem.empty()) {
      problems.push_back(where + line.name + ": " + problem);
    }
  }
  return problems;
}

SettingsFileResult ApplySettingsFile(const std::string& path, Settings& settings) {
  SettingsFileText file = ReadSettingsFile(path);
  SettingsFileResult result{file.state, std::move(file.problems)};
  // For any other state, the reader's own problems are returned as they are and nothing is
  // applied.
  if (file.state == SettingsFileState::kRead) {
    // This replaces the reader's problems with the line problems.
    result.problems = ApplySettingsText(file.text, path, settings);
  }
  return result;
}

}  // namespace quillet
