#pragma once

// Settings files: one "name = value" per line, with the names of
// setting_names.h. Blank lines and lines starting with "#" or ";" are
// comments; a value may stand in double quotes. Every problem is reported
// as "file:line: what is wrong", the way compilers do.

#include <string>
#include <string_view>
#include <vector>

#include "core/settings/settings.h"

namespace quillet {

// Applies the lines of `text` (the contents of `fileName`) to `settings`;
// lines with a problem change nothing. The problems, in line order.
std::vector<std::string> ApplySettingsText(std::string_view text, const std::string& fileName,
                                           Settings& settings);

enum class SettingsFileState { kMissing, kRead, kUnreadable };

struct SettingsFileResult {
  SettingsFileState state = SettingsFileState::kMissing;
  std::vector<std::string> problems;
};

// Reads and applies one file. A file that does not exist is not a problem
// (the caller decides whether it had to); one that exists but cannot be read,
// is not a plain file or is larger than any settings file would be, is.
SettingsFileResult ApplySettingsFile(const std::string& path, Settings& settings);

}  // namespace quillet
