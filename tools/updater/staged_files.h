#pragma once

// New versions of files wait under temporary names beside the files they
// replace, so that nothing is changed until every one of them is complete
// and verified. Commit then puts them in place so that a crash at any moment
// leaves, once the journal is recovered (replacement_journal.h), either the
// whole old version or the whole new one:
//   1. the journal names every file ("replacing");
//   2. each old file gets a second name (a hard link) as its backup;
//   3. each new file is renamed over its old one: one atomic step per file,
//      the program's name never missing in between;
//   4. the journal is marked "committed", then the backups go.
// Files and folders are fsynced before each step that depends on them.

#include <functional>
#include <string>
#include <vector>

#include "replacement_journal.h"
#include "update_file_list.h"

namespace quillet::updater {

class StagedFiles {
 public:
  // `targetDirectory`: the folder the names are relative to.
  explicit StagedFiles(std::string targetDirectory);
  // Discards whatever was not committed.
  ~StagedFiles();
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;

  // Makes the empty temporary file for `file` (and the folders it needs) and
  // returns its path; empty with `error` set when it cannot, or when the
  // target would lie outside the folder (a symbolic link on the way out).
  std::string Stage(const UpdateFile& file, std::string* error);

  // Puts every staged file in place. A replaced file keeps its permissions; a
  // new one gets 0755 for a program, 0644 otherwise. False with `error` set
  // when a step failed: every target is then as before.
  bool Commit(std::string* error);

  // Removes the temporary files, the folders Stage made and the journal.
  void Discard();

  // Called before every step that changes the disk, numbered from 0; tests
  // end the process there to show that every interruption is recoverable.
  void SetStepHook(std::function<void(int step)> hook) { stepHook_ = std::move(hook); }

 private:
  struct Entry {
    UpdateFile file;
    std::string target;
    std::string temp;
    std::string backup;  // empty: no old file
  };
  void Step();
  bool WriteState(JournalState state);
  bool SyncFolders();
  bool FailCommit(const std::string& message, std::string* error);

  std::string directory_;
  std::vector<Entry> entries_;
  std::vector<std::string> madeFolders_;
  std::function<void(int)> stepHook_;
  int step_ = 0;
};

}  // namespace quillet::updater
