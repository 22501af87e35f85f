/*
 * Provides file-system steps meant to survive a crash, built on POSIX calls. WriteDurably writes
 * to a mkstemp file beside the target, fsyncs and closes it, and renames it over the target. It
 * then fsyncs the containing folder through SyncPath and FolderOf. RemoveDurably unlinks and syncs
 * the folder the same way.
 */
#include "durable_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace quillet::updater {

// Returns the folder part of a path: "a/b" gives "a", "/b" gives "/", and "b" gives ".".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool SyncPath(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  // Closes even when fsync failed, so the descriptor never leaks, and reports success only when
  // both calls succeeded.
  return ::close(fd) == 0 && synced;
}

bool WriteDurably(const std::string& path, std::string_view bytes) {
  std::string temp = path + kWritingSuffix + "XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = true;
  // write may take fewer bytes than asked, so this loops until everything is written. It retries
  // on EINTR and stops on an error or a zero-byte write.
  while (ok && !bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    ok = written > 0;
    if (ok) bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
  // On any failure the temporary file is unlinked, leaving the target name with its old content or
  // still absent.
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // The rename only lasts across a crash once the folder holding the new name is synced.
  return SyncPath(FolderOf(path));
}

bool RemoveDurably(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return false;
  return SyncPath(FolderOf(path));
}

}  // namespace quillet::updater
