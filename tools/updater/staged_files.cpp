/*
 * Stages new files beside their targets and replaces them under the replacement journal. Stage
 * creates any missing folders and an empty temporary file, recording each in the journal first;
 * the caller then fills the temporary. Commit sets modes, writes the replacing state, hard-links
 * backups, renames temporaries over targets, writes the committed state and tidies up, handing any
 * failure to RecoverLocked. Discard, which the destructor also runs, removes whatever was staged
 * but not committed, and Step numbers each disk change for stepHook_.
 */
#include "staged_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <set>

#include "durable_files.h"
#include "handed_update.h"

namespace quillet::updater {

namespace {

// Returns what follows the last slash. A path with no slash gives the whole string, since npos + 1
// wraps to 0.
std::string BaseOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// A name for the new version of `path` beside it that nothing uses yet.
std::string TempNameBeside(const std::string& path) {
  // Builds the name from eight random letters and digits; for example, "dir/app" gives
  // "dir/.app.update-" followed by eight of them. Nothing here checks that the name is unused: the
  // O_EXCL open in Stage refuses a clash.
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::string suffix;
  for (int i = 0; i < 8; ++i) suffix += kLetters[random() % (sizeof kLetters - 1)];
  return FolderOf(path) + "/." + BaseOf(path) + ".update-" + suffix;
}

}  // namespace

// Trailing slashes are trimmed so that substr(size + 1) strips exactly the folder and one slash
// from each absolute path.
StagedFiles::StagedFiles(std::string targetDirectory) : directory_(std::move(targetDirectory)) {
  while (directory_.size() > 1 && directory_.back() == '/') directory_.pop_back();
}

StagedFiles::~StagedFiles() { Discard(); }

void StagedFiles::Step() {
  if (stepHook_) stepHook_(step_);
  ++step_;
}

bool StagedFiles::WriteState(JournalState state) {
  Journal journal;
  journal.state = state;
  // Journal names are relative, so the folder and its slash are stripped from each path.
  const std::size_t prefix = directory_.size() + 1;
  for (const std::string& folder : madeFolders_)
    journal.madeFolders.push_back(folder.substr(prefix));
  for (const Entry& entry : entries_) {
    journal.entries.push_back({entry.target.substr(prefix), entry.temp.substr(prefix),
                               entry.backup.empty() ? std::string() : entry.backup.substr(prefix)});
  }
  Step();
  return WriteJournal(directory_, journal);
}

bool StagedFiles::SyncFolders() {
  std::set<std::string> folders{directory_};
  for (const Entry& entry : entries_) folders.insert(FolderOf(entry.target));
  bool ok = true;
  for (const std::string& folder : folders) ok = SyncPath(folder) && ok;
  return ok;
}

std::string StagedFiles::Stage(const UpdateFile& file, std::string* error) {
  // Runs before any folder or journal change, so a name leading out of the folder leaves nothing
  // behind.
  if (!StaysInsideFolder(directory_, file.name)) {
    *error = "文件不在软件文件夹内：" + file.name;
    return {};
  }
  const std::string target = directory_ + "/" + file.name;
  // The journal names every folder and temporary file before it is made, so
  // a crash while staging or downloading leaves nothing behind once the
  // journal is recovered. The names are plain relative segments.
  std::size_t slash = directory_.size() + 1;
  while ((slash = target.find('/', slash)) != std::string::npos) {
    const std::string folder = target.substr(0, slash);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
      madeFolders_.push_back(folder);
      Step();
      if (!WriteState(JournalState::kStaging) || ::mkdir(folder.c_str(), 0755) != 0) {
        *error = "无法创建文件夹 " + folder;
        return {};
      }
    } else if (!S_ISDIR(info.st_mode)) {
      *error = "不是文件夹：" + folder;
      return {};
    }
    ++slash;
  }
  const std::string temp = TempNameBeside(target);
  // backup stays empty until Commit finds out whether the target exists.
  entries_.push_back({file, target, temp, {}});
  if (!WriteState(JournalState::kStaging)) {
    *error = "无法写入更新日志";
    return {};
  }
  Step();
  // O_EXCL makes a name clash fail instead of reusing another file. Mode 0600 holds until Commit
  // sets the real mode.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = "无法在目标文件夹中创建临时文件：" + file.name;
    return {};
  }
  ::close(fd);
  return temp;
}

// Replays the journal as it was last written, then clears the lists so that Discard has nothing
// left to undo.
bool StagedFiles::FailCommit(const std::string& message, std::string* error) {
  *error = message;
  RecoverLocked(directory_);
  entries_.clear();
  madeFolders_.clear();
  return false;
}

bool StagedFiles::Commit(std::string* error) {
  // Modes and contents on disk before anything depends on them; backups
  // are planned for every file that exists.
  for (Entry& entry : entries_) {
    struct stat old {};
    const bool exists = ::lstat(entry.target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
      return FailCommit("无法替换文件（不是普通文件）：" + entry.file.name, error);
    }
    // Keeps the permission bits of an old file, so 0750 stays 0750. A new file gets 0755 if
    // executable, else 0644.
    const mode_t mode = exists ? (old.st_mode & 07777) : (entry.file.executable ? 0755 : 0644);
    Step();
    if (::chmod(entry.temp.c_str(), mode) != 0 || !SyncPath(entry.temp)) {
      return FailCommit("无法写入文件：" + entry.file.name, error);
    }
    // The backup is named after the temporary, with ".old" added.
    entry.backup = exists ? entry.temp + ".old" : std::string();
  }
  // Backups are named in the journal before any link is made, so recovery can find them.
  if (!WriteState(JournalState::kReplacing)) {
    return FailCommit("无法写入更新日志", error);
  }
  for (const Entry& entry : entries_) {
    if (entry.backup.empty()) continue;
    Step();
    // A hard link, so the backup is the old file under a second name rather than a copy.
    if (::link(entry.target.c_str(), entry.backup.c_str()) != 0) {
      return FailCommit("无法备份文件：" + entry.file.name, error);
    }
  }
  Step();
  if (!SyncFolders()) return FailCommit("无法写入更新", error);
  // Each rename replaces its target in one step. A crash between renames is rolled back from the
  // backups.
  for (const Entry& entry : entries_) {
    Step();
    if (std::rename(entry.temp.c_str(), entry.target.c_str()) != 0) {
      return FailCommit("无法替换文件：" + entry.file.name, error);
    }
  }
  Step();
  if (!SyncFolders()) return FailCommit("无法写入更新", error);
  // From here on the new version stands; what follows only tidies up, and
  // recovery would finish it the same way.
  if (!WriteState(JournalState::kCommitted)) {
    return FailCommit("无法写入更新日志", error);
  }
  // Failures from here on are ignored, since a committed journal lets recovery finish the same
  // cleanup.
  for (const Entry& entry : entries_) {
    if (entry.backup.empty()) continue;
    Step();
    ::unlink(entry.backup.c_str());
  }
  Step();
  SyncFolders();
  // The journal goes last, after the backups are removed and the folders synced.
  Step();
  RemoveJournal(directory_);
  entries_.clear();
  madeFolders_.clear();
  return true;
}

void StagedFiles::Discard() {
  // With nothing staged, or after Commit or FailCommit cleared the lists, no file or journal is
  // touched.
  if (entries_.empty() && madeFolders_.empty()) return;
  for (const Entry& entry : entries_) ::unlink(entry.temp.c_str());
  entries_.clear();
  // Goes in reverse so that inner folders are removed before outer ones. rmdir leaves any folder
  // that is not empty.
  for (auto it = madeFolders_.rbegin(); it != madeFolders_.rend(); ++it) ::rmdir(it->c_str());
  madeFolders_.clear();
  SyncPath(directory_);
  // The journal is removed last, once its files are gone.
  RemoveJournal(directory_);
}

}  // namespace quillet::updater
