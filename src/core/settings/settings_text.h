#pragma once

// The form of a settings file, whatever its names mean: one "name = value"
// per line; blank lines and lines starting with "#" or ";" are comments; a
// value may stand in double quotes; a UTF-8 byte-order mark and Windows line
// ends are taken as text. The program's settings and quillet-server's
// options are both written this way.

#include <string>
#include <string_view>
#include <vector>

namespace quillet {

struct SettingsLine {
  int number = 0;  // 1-based, for messages
  std::string name;
  std::string value;
  std::string problem;  // not empty: the line is not of the form; no name, no value
};

// The lines of `text` that are not comments, in order. A zero byte means the
// text is no settings file at all: its line is the last one given.
std::vector<SettingsLine> SettingsLines(std::string_view text);

// "file:line: " in front of a message about that line.
std::string SettingsLinePlace(const std::string& fileName, int number);

enum class SettingsFileState { kMissing, kRead, kUnreadable };

struct SettingsFileText {
  SettingsFileState state = SettingsFileState::kMissing;
  std::string text;
  std::vector<std::string> problems;
};

// A file that does not exist is not a problem (the caller decides whether it
// had to); one that exists but cannot be read, is not a plain file or is
// larger than any settings file would be, is.
SettingsFileText ReadSettingsFile(const std::string& path);

}  // namespace quillet
