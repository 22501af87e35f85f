#pragma once

// The journal that makes replacing a program's files all-or-nothing across
// crashes. It lives in the target folder and names every file taking part;
// whoever starts next (the program or the updater) reads it and finishes the
// job one way: back to the complete old version unless every new file was in
// place when it was marked committed, forward to the complete new one after.
//
//   staging     temporary files are being downloaded; recovery deletes them
//   replacing   old files have hard-linked backups and the new ones are being
//               renamed over them; recovery renames every backup back
//   committed   every new file is in place; recovery deletes the backups
//
// The journal is rewritten whole (temporary file, fsync, rename, fsync of
// the folder), so it is always one of these states, never half of one.

#include <functional>
#include <string>
#include <vector>

namespace quillet::updater {

inline constexpr char kJournalName[] = ".quillet-update-journal";

enum class JournalState { kStaging, kReplacing, kCommitted };

struct JournalEntry {
  std::string target;  // relative to the folder
  std::string staged;  // the new file's temporary name, relative
  std::string backup;  // hard link to the old file, relative; empty: no old file
};

struct Journal {
  JournalState state = JournalState::kStaging;
  std::vector<JournalEntry> entries;
  std::vector<std::string> madeFolders;  // relative, parents first
};

bool WriteJournal(const std::string& folder, const Journal& journal);
bool RemoveJournal(const std::string& folder);

enum class RecoveryOutcome {
  kNothingToDo,    // no journal
  kRolledBack,     // the old version is whole again
  kRolledForward,  // the new version was complete; its leftovers are gone
  kBusy,           // an updater is at work in the folder right now
  kFailed,         // the journal cannot be read or a step failed; it stays
};

// Called before every step of a recovery that changes the disk, numbered
// from 0; tests end the process there to show that an interrupted recovery
// can itself be recovered.
using RecoveryStepHook = std::function<void(int step)>;

// Puts `folder` back into one whole version after an interrupted update,
// unless an updater holds the folder's lock. Safe to run again after it was
// itself interrupted.
RecoveryOutcome RecoverInterruptedUpdate(const std::string& folder,
                                         const RecoveryStepHook& hook = {});

// The same for a caller that holds the folder's lock (the updater at its
// start, or when a replacement fails in this very process).
RecoveryOutcome RecoverLocked(const std::string& folder, const RecoveryStepHook& hook = {});

// Held by an updater while it works in a folder, so that a program started
// meanwhile does not "recover" a replacement that is still going on. The
// lock goes with the process, however it ends.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace quillet::updater
