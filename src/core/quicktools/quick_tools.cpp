/*
 * Lists and opens the files of the QuickTools folder. ListQuickTools collects full paths with
 * FindFiles and gives each its file name as item text. For .desktop files it reads the launcher
 * through ParseDesktopEntry for a localized name and icon. The list is then indexed by
 * OpenQuickTool, which hands the chosen path to the shell.
 */
#include "core/quicktools/quick_tools.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "core/quicktools/desktop_entry.h"
#include "core/quicktools/find_files.h"
#include "core/quicktools/path_file_name.h"

namespace quillet {

std::string QuickToolsFolder(const std::string& runDirectory) {
  return runDirectory + "/QuickTools";
}

bool CreateQuickToolsFolder(const std::string& runDirectory) {
  std::error_code error;
  const std::filesystem::path folder = QuickToolsFolder(runDirectory);
  std::filesystem::create_directory(folder, error);
  // The is_directory test makes a name taken by a plain file count as failure, not success.
  return !error && std::filesystem::is_directory(folder, error);
}

namespace {

// Launchers are small; a file of this size is not one worth reading whole.
constexpr std::streamsize kMaxLauncherSize = 256 * 1024;

std::optional<DesktopEntry> ReadLauncher(const std::string& path, const std::string& locale) {
  // Only a regular file: opening a pipe that is named like a launcher would
  // wait for a writer forever.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // Only the first 256 KiB are read; gcount trims the buffer to what arrived, so a longer file is
  // parsed from its start only.
  std::string content(static_cast<std::size_t>(kMaxLauncherSize), '\0');
  in.read(content.data(), kMaxLauncherSize);
  content.resize(static_cast<std::size_t>(in.gcount()));
  return ParseDesktopEntry(content, locale);
}

}  // namespace

std::vector<QuickTool> ListQuickTools(const std::string& folder, EventPump* pump,
                                      const std::string& locale) {
  std::vector<std::string> paths;
  FindFiles(folder, "*", paths, true, pump);
  std::vector<QuickTool> tools;
  tools.reserve(paths.size());
  for (std::string& path : paths) {
    QuickTool tool{path, PathFileName(path), {}};
    if (path.ends_with(".desktop")) {
      if (const std::optional<DesktopEntry> entry = ReadLauncher(path, locale)) {
        // An unreadable launcher, one without the group, or one with an empty name keeps the
        // file-name text.
        if (!entry->name.empty()) tool.name = entry->name;
        tool.icon = entry->icon;
      }
    }
    tools.push_back(std::move(tool));
  }
  return tools;
}

bool OpenQuickTool(Shell& shell, const std::vector<QuickTool>& tools, long item) {
  // Negative indexes are rejected before the cast, which would otherwise turn them into huge
  // sizes.
  if (item < 0 || static_cast<std::size_t>(item) >= tools.size()) return false;
  return shell.OpenFile(tools[static_cast<std::size_t>(item)].path);
}

}  // namespace quillet
