/*
 * Reads, writes and replays the replacement journal. WriteJournal serializes a header, a state
 * line, folder lines and tab-separated file lines through WriteDurably, and ReadJournal parses the
 * same form back. RecoverLocked sweeps leftover journal temporaries, then rolls a staging or
 * replacing journal back or a committed one forward. It removes the journal only when every step
 * succeeded, numbering the disk steps through Steps for the hook. FolderLock takes a non-blocking
 * exclusive flock on the folder, so callers that take it exclude each other.
 */
#include "replacement_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>

#include "durable_files.h"

namespace quillet::updater {

namespace {

constexpr char kHeader[] = "quillet-update-journal 1";

// These names must match the ones ReadJournal accepts.
const char* StateName(JournalState state) {
  switch (state) {
    case JournalState::kStaging:
      return "staging";
    case JournalState::kReplacing:
      return "replacing";
    case JournalState::kCommitted:
      return "committed";
  }
  return "";
}

// Uses lstat, so a dangling symbolic link still counts as existing.
bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// A name that is already gone counts as removed, so running a recovery again does not fail on it.
bool Unlink(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

// missing is true only when opening failed with ENOENT. Any other open failure, or malformed text,
// gives nullopt with missing false, which RecoverLocked reports as kFailed.
std::optional<Journal> ReadJournal(const std::string& folder, bool* missing) {
  std::ifstream in(folder + "/" + kJournalName, std::ios::binary);
  *missing = !in && errno == ENOENT;
  if (!in) return std::nullopt;
  std::string line;
  if (!std::getline(in, line) || line != kHeader) return std::nullopt;
  // rfind(x, 0) == 0 tests whether the line starts with x.
  if (!std::getline(in, line) || line.rfind("state ", 0) != 0) return std::nullopt;
  Journal journal;
  const std::string state = line.substr(6);
  if (state == "staging") {
    journal.state = JournalState::kStaging;
  } else if (state == "replacing") {
    journal.state = JournalState::kReplacing;
  } else if (state == "committed") {
    journal.state = JournalState::kCommitted;
  } else {
    return std::nullopt;
  }
  while (std::getline(in, line)) {
    if (line.rfind("folder ", 0) == 0) {
      journal.madeFolders.push_back(line.substr(7));
      continue;
    }
    // A line that is neither a folder line nor a file line makes the whole journal unreadable.
    if (line.rfind("file ", 0) != 0) return std::nullopt;
    std::istringstream fields(line.substr(5));
    JournalEntry entry;
    // Expects three tab-separated fields, and target and staged may not be empty. "-" stands for
    // no backup, as WriteJournal writes it.
    if (!std::getline(fields, entry.target, '\t') || !std::getline(fields, entry.staged, '\t') ||
        !std::getline(fields, entry.backup, '\t') || entry.target.empty() || entry.staged.empty()) {
      return std::nullopt;
    }
    if (entry.backup == "-") entry.backup.clear();
    journal.entries.push_back(entry);
  }
  return journal;
}

// The folders the journal's files live in (absolute), for syncing.
std::set<std::string> FoldersOf(const std::string& folder, const Journal& journal) {
  // The set drops duplicates, so a folder holding several files is synced once.
  std::set<std::string> folders{folder};
  for (const JournalEntry& entry : journal.entries) {
    folders.insert(FolderOf(folder + "/" + entry.target));
  }
  return folders;
}

bool SyncAll(const std::set<std::string>& folders) {
  bool ok = true;
  // A folder that does not exist is not counted as a failure.
  for (const std::string& f : folders) ok = (SyncPath(f) || !Exists(f)) && ok;
  return ok;
}

// Temporary journal files a crash left while one was being written.
void SweepJournalTemps(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  // Matches the names WriteDurably gives a journal temporary: the journal name, kWritingSuffix,
  // then six mkstemp characters.
  const std::string prefix = std::string(kJournalName) + kWritingSuffix;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::string_view(entry->d_name).substr(0, prefix.size()) == prefix) {
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
  }
  ::closedir(dir);
}

// Numbers the steps for the hook.
class Steps {
 public:
  explicit Steps(const RecoveryStepHook& hook) : hook_(hook) {}
  void Next() {
    if (hook_) hook_(next_);
    ++next_;
  }

 private:
  // Held by reference, so the hook must outlive this Steps object.
  const RecoveryStepHook& hook_;
  int next_ = 0;
};

bool RollBack(const std::string& folder, const Journal& journal, Steps& steps) {
  bool ok = true;
  for (const JournalEntry& entry : journal.entries) {
    const std::string target = folder + "/" + entry.target;
    const std::string staged = folder + "/" + entry.staged;
    // In the staging state only temporaries exist, so only the staged name is removed.
    if (journal.state == JournalState::kReplacing) {
      if (!entry.backup.empty()) {
        // The backup is the old file itself (a second name of it). Renaming
        // it over the target restores the old one in one step; when the
        // target was never replaced both names are the same file and the
        // rename leaves both, so the backup name is removed after.
        const std::string backup = folder + "/" + entry.backup;
        // A missing backup means this entry was already restored by an earlier recovery that was
        // interrupted.
        if (Exists(backup)) {
          steps.Next();
          ok = std::rename(backup.c_str(), target.c_str()) == 0 && ok;
          steps.Next();
          ok = Unlink(backup) && ok;
        }
      } else if (!Exists(staged)) {
        // A file the old version did not have, already renamed in.
        steps.Next();
        ok = Unlink(target) && ok;
      }
    }
    steps.Next();
    ok = Unlink(staged) && ok;
  }
  steps.Next();
  // Failures are accumulated rather than returned early, so every entry gets its attempt.
  ok = SyncAll(FoldersOf(folder, journal)) && ok;
  // Goes in reverse order so that children are removed before their parents. A failed rmdir does
  // not fail the recovery.
  for (auto it = journal.madeFolders.rbegin(); it != journal.madeFolders.rend(); ++it) {
    steps.Next();
    ::rmdir((folder + "/" + *it).c_str());  // only when empty
  }
  return ok;
}

// In the committed state every target already holds its new file, so only backups and any leftover
// staged names are removed.
bool RollForward(const std::string& folder, const Journal& journal, Steps& steps) {
  bool ok = true;
  for (const JournalEntry& entry : journal.entries) {
    steps.Next();
    if (!entry.backup.empty()) ok = Unlink(folder + "/" + entry.backup) && ok;
    steps.Next();
    ok = Unlink(folder + "/" + entry.staged) && ok;
  }
  steps.Next();
  return SyncAll(FoldersOf(folder, journal)) && ok;
}

}  // namespace

// Fields are separated by tabs and lines by newlines, so names must hold neither character to read
// back.
bool WriteJournal(const std::string& folder, const Journal& journal) {
  std::string text = std::string(kHeader) + "\nstate " + StateName(journal.state) + "\n";
  for (const std::string& made : journal.madeFolders) text += "folder " + made + "\n";
  for (const JournalEntry& entry : journal.entries) {
    text += "file " + entry.target + "\t" + entry.staged + "\t" +
            (entry.backup.empty() ? "-" : entry.backup) + "\n";
  }
  return WriteDurably(folder + "/" + kJournalName, text);
}

bool RemoveJournal(const std::string& folder) { return RemoveDurably(folder + "/" + kJournalName); }

RecoveryOutcome RecoverLocked(const std::string& folder, const RecoveryStepHook& hook) {
  // Step 0 comes before the sweep of temporaries, so the hook runs ahead of every disk change.
  Steps steps(hook);
  steps.Next();
  SweepJournalTemps(folder);
  bool missing = false;
  const std::optional<Journal> journal = ReadJournal(folder, &missing);
  // No journal means there is no interrupted update. An unreadable journal is kept and reported.
  if (!journal) return missing ? RecoveryOutcome::kNothingToDo : RecoveryOutcome::kFailed;
  const bool forward = journal->state == JournalState::kCommitted;
  const bool ok =
      forward ? RollForward(folder, *journal, steps) : RollBack(folder, *journal, steps);
  // The journal goes only once every step took: otherwise the next start
  // tries again.
  if (!ok) return RecoveryOutcome::kFailed;
  steps.Next();
  // Removing the journal is the last step. A crash just before it leaves the journal for the next
  // start to replay.
  if (!RemoveJournal(folder)) return RecoveryOutcome::kFailed;
  return forward ? RecoveryOutcome::kRolledForward : RecoveryOutcome::kRolledBack;
}

// Returns kBusy when another holder has the lock. The lock taken here is released on return.
RecoveryOutcome RecoverInterruptedUpdate(const std::string& folder, const RecoveryStepHook& hook) {
  const FolderLock lock(folder);
  if (!lock.held()) return RecoveryOutcome::kBusy;
  return RecoverLocked(folder, hook);
}

FolderLock::FolderLock(const std::string& folder) {
  // Opens the folder itself. With LOCK_NB, flock fails at once instead of waiting while another
  // descriptor holds the lock.
  fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

// Closing the descriptor releases the flock.
FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace quillet::updater
