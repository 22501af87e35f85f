#pragma once

// The program's settings files (settings_text.h gives their form), with the
// names of setting_names.h. Every problem is reported as "file:line: what is
// wrong", the way compilers do.

#include <string>
#include <string_view>
#include <vector>

#include "core/settings/settings.h"
#include "core/settings/settings_text.h"

namespace quillet {

// Applies the lines of `text` (the contents of `fileName`) to `settings`;
// lines with a problem change nothing. The problems, in line order.
std::vector<std::string> ApplySettingsText(std::string_view text, const std::string& fileName,
                                           Settings& settings);

struct SettingsFileResult {
  SettingsFileState state = SettingsFileState::kMissing;
  std::vector<std::string> problems;
};

// Reads (ReadSettingsFile) and applies one file.
SettingsFileResult ApplySettingsFile(const std::string& path, Settings& settings);

}  // namespace quillet
