#pragma once

// File-system steps that survive a crash or a power cut: what they report
// done has reached the disk, names included.

#include <string>
#include <string_view>

namespace quillet::updater {

// fsync of the file or folder at `path`; false when it cannot be opened or
// synced.
bool SyncPath(const std::string& path);

// What follows `path` in the name of the temporary file WriteDurably makes
// (and a crash may leave behind).
inline constexpr char kWritingSuffix[] = ".writing-";

// `bytes` under `path`, whole or not at all: a temporary file beside it,
// synced, renamed over the name, and the folder synced.
bool WriteDurably(const std::string& path, std::string_view bytes);

// Removes `path` (a missing one counts as removed) and syncs its folder.
bool RemoveDurably(const std::string& path);

std::string FolderOf(const std::string& path);

}  // namespace quillet::updater
