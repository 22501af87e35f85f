/*
 * Low-level POSIX helpers for start-up files: reading a whole regular file, following a chain of
 * symbolic links to where a write would land, replacing a file through a temporary file that is
 * flushed and renamed, creating missing folders while recording them, and checking write
 * permission ahead of time. ReplaceFile and CanReplace both resolve links first with LinkTarget,
 * so a link itself is never replaced. FolderOf supplies the folder for the temporary file and for
 * the upward walks.
 */
#include "platform/linux/managed_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace quillet {
namespace {

// As many links as the kernel itself follows before it gives up.
constexpr int kMaxLinks = 40;

// Loops because write may accept only part of the buffer. An interrupted call is retried; any
// other zero or negative count gives false.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // For example, "a/b/c" gives "a/b", "/etc" has its slash at 0 and gives "/", and "name" gives
  // ".".
  return slash == 0 ? "/" : path.substr(0, slash);
}

FileRead ReadWholeFile(const std::string& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // Only a missing file counts as absent. Permission errors and the like are failures, so callers
  // do not overwrite what they could not read.
  if (fd < 0) return errno == ENOENT ? FileRead::kAbsent : FileRead::kFailed;
  struct stat st {};
  // The check runs on the opened descriptor, so it applies to the file actually read. Anything but
  // a regular file, such as a folder, is reported as kFailed.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return FileRead::kFailed;
  }
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      if (n < 0) return FileRead::kFailed;
      // `out` is assigned only on success, so after a failure the caller's string keeps its
      // earlier content.
      out = std::move(content);
      return FileRead::kRead;
    }
    content.append(buffer, static_cast<std::size_t>(n));
  }
}

std::string LinkTarget(const std::string& path) {
  std::string current = path;
  for (int i = 0; i < kMaxLinks; ++i) {
    struct stat st {};
    // A path that does not exist or is not a link ends the chain, so a dangling link returns its
    // final, missing target.
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(current.c_str(), buffer, sizeof buffer);
    // A failed or truncated readlink gives up and returns the original path rather than a partial
    // target.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return path;
    std::string next(buffer, static_cast<std::size_t>(n));
    // A relative target counts from the link's folder: a link "/home/u/.profile" pointing to
    // "dot/profile" leads on to "/home/u/dot/profile".
    if (next[0] != '/') next = FolderOf(current) + "/" + next;
    current = std::move(next);
  }
  return path;
}

mode_t FileMode(const std::string& path, mode_t fallback) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : fallback;
}

bool ReplaceFile(const std::string& path, std::string_view content, mode_t newMode) {
  const std::string target = LinkTarget(path);
  const std::size_t slash = target.rfind('/');
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  // The temporary file sits beside the target so that rename stays within one filesystem. For
  // example, target "/home/u/.profile" has name ".profile" and gives
  // "/home/u/..profile.quillet-XXXXXX", whose Xs mkstemp fills in.
  std::string temp = FolderOf(target) + "/." + name + ".quillet-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  struct stat old {};
  const bool existed = ::stat(target.c_str(), &old) == 0;
  // Permission bits are set on the descriptor before any content is written.
  bool ok = ::fchmod(fd, existed ? (old.st_mode & 07777) : newMode) == 0;
  // Only root may give a file away; the owner of a replaced file is kept so
  // that a root-run set-up does not take the user's own file from them.
  if (ok && existed && ::geteuid() == 0 && (old.st_uid != 0 || old.st_gid != 0)) {
    ok = ::fchown(fd, old.st_uid, old.st_gid) == 0;
  }
  ok = ok && WriteAll(fd, content);
  // fsync and close run even after an earlier failure, so the descriptor is always closed; their
  // results are then combined with ok.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  // rename swaps the target in one step, so readers see either the old content or the new.
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  // On any failure the temporary file is removed, and the target stays as it was.
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool MakeFolders(const std::string& folder, std::vector<std::string>& created) {
  if (folder.empty()) return false;
  struct stat st {};
  // An existing path counts only when it is a folder; a file in the way gives false.
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const std::string parent = FolderOf(folder);
  // The recursion makes parents first, which is why `created` lists the outermost folder first.
  // FolderOf("/") is "/" itself, which stops the recursion.
  if (parent != folder && !MakeFolders(parent, created)) return false;
  if (::mkdir(folder.c_str(), 0755) != 0) {
    // A folder that another process created in the meantime is accepted, but it is not recorded in
    // `created`.
    return errno == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  created.push_back(folder);
  return true;
}

bool CanReplace(const std::string& path) {
  const std::string target = LinkTarget(path);
  struct stat st {};
  // An existing file that this process cannot write rules the path out.
  if (::stat(target.c_str(), &st) == 0 && ::access(target.c_str(), W_OK) != 0) return false;
  std::string folder = FolderOf(target);
  // Climbs at most 64 levels to the nearest existing folder; `st` then holds that folder's status
  // for the check below.
  for (int i = 0; i < 64 && ::stat(folder.c_str(), &st) != 0; ++i) folder = FolderOf(folder);
  return S_ISDIR(st.st_mode) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace quillet
