#pragma once

// Reading and replacing the start-up files the Java set-up writes into. Some
// of them belong to the user (~/.profile, often a link kept by a dotfile
// manager), some are our own; either way a reader sees the old file or the
// new one, never half of one, and a link stays a link.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace quillet {

enum class FileRead { kRead, kAbsent, kFailed };

// The whole file at `path` (links followed). kAbsent when nothing is there.
FileRead ReadWholeFile(const std::string& path, std::string& out);

// Where a write to `path` lands: `path` itself, or for a symbolic link the
// file at the end of its chain of links, which need not exist yet. Relative
// link targets count from the link's folder; a chain that loops gives `path`.
std::string LinkTarget(const std::string& path);

// Replaces the file at LinkTarget(path) with `content`: a temporary file in
// the target's folder, flushed and renamed over it. An existing file keeps
// its permission bits and (where we may set it) its owner; a new one gets
// `newMode`. False when anything failed; the old file is then untouched.
bool ReplaceFile(const std::string& path, std::string_view content, mode_t newMode);

// Permission bits of the file at `path` (links followed), or `fallback`.
mode_t FileMode(const std::string& path, mode_t fallback);

// Creates `folder` and the missing folders above it with mode 0755; each
// folder it made is appended to `created`, outermost first.
bool MakeFolders(const std::string& folder, std::vector<std::string>& created);

// True when this process could create or replace the file at `path`: the
// nearest existing folder on its way is writable, and so is the file itself
// when it exists.
bool CanReplace(const std::string& path);

// The folder part of `path` ("." for a bare name, "/" for the root).
std::string FolderOf(const std::string& path);

}  // namespace quillet
