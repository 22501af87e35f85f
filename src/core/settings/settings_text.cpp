/*
 * Splits settings text into numbered name-value lines and reads a settings file after checking its
 * kind and size. ReadSettingsFile yields the text that SettingsLines then splits, and
 * SettingsLinePlace builds the "file:line: " prefix for messages about a line. Trim and Unquoted
 * shape each name and value.
 */
#include "core/settings/settings_text.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace quillet {

namespace {

// A settings file holds a handful of lines; anything this large is some
// other file named by mistake.
constexpr std::size_t kLargestFile = 64 * 1024;

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Strips one pair of quotes only when it encloses the whole value, so spaces inside the quotes
// survive. A value that is a single quote character is too short for a pair and stays unchanged.
std::string_view Unquoted(std::string_view value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace

std::string SettingsLinePlace(const std::string& fileName, int number) {
  return fileName + ":" + std::to_string(number) + ": ";
}

std::vector<SettingsLine> SettingsLines(std::string_view text) {
  std::vector<SettingsLine> lines;
  // A byte-order mark is what some editors put in front of UTF-8 text.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int number = 0;
  for (std::size_t start = 0; start < text.size();) {
    // Every line is counted, blank and comment lines too, so the numbers match the file.
    ++number;
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // When the last line has no newline, end is the text size and start passes it, which ends the
    // loop; a final newline adds no empty line.
    start = end + 1;
    // The carriage return must go before Trim, which strips only spaces and tabs.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = Trim(line);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;

    // This check comes after the comment test, so a comment holding a zero byte is still skipped;
    // the break drops every line after it.
    if (line.find('\0') != std::string_view::npos) {
      lines.push_back({number, {}, {}, "the line holds a zero byte; this is not a text file"});
      break;
    }
    const std::size_t equals = line.find('=');
    const std::string_view name = Trim(line.substr(0, equals));
    if (equals == std::string_view::npos || name.empty()) {
      lines.push_back(
          {number,
           {},
           {},
           "expected \"name = value\", found \"" + std::string(line.substr(0, 80)) + "\""});
      continue;
    }
    // The value is trimmed before unquoting, so spaces inside quotes remain; "a =" gives an empty
    // value.
    lines.push_back(
        {number, std::string(name), std::string(Unquoted(Trim(line.substr(equals + 1)))), {}});
  }
  return lines;
}

SettingsFileText ReadSettingsFile(const std::string& path) {
  SettingsFileText result;
  struct stat facts {};
  if (stat(path.c_str(), &facts) != 0) {
    // A missing file, or a missing folder on its path, leaves the state kMissing with no problem.
    if (errno == ENOENT || errno == ENOTDIR) return result;
    result.state = SettingsFileState::kUnreadable;
    result.problems.push_back(path + ": cannot be read: " + std::strerror(errno));
    return result;
  }
  // Set before the checks, so each early return below reports the file as unreadable.
  result.state = SettingsFileState::kUnreadable;
  if (!S_ISREG(facts.st_mode)) {
    result.problems.push_back(path + ": is not a plain file");
    return result;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    result.problems.push_back(path + ": cannot be read: " + std::strerror(errno));
    return result;
  }
  // One byte more than a settings file may have tells a larger file.
  std::string text(kLargestFile + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the buffer sets eof and fail but not bad, so only bad means a read error.
  if (in.bad()) {
    result.problems.push_back(path + ": cannot be read");
    return result;
  }
  // gcount is the number of bytes actually read: exactly 65536 passes, and 65537 or more is
  // refused below.
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kLargestFile) {
    result.problems.push_back(path + ": is larger than 64 KiB; not a settings file");
    return result;
  }
  result.state = SettingsFileState::kRead;
  result.text = std::move(text);
  return result;
}

}  // namespace quillet
