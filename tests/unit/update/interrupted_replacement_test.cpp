// An updater killed at any step of staging and replacing leaves, once the
// next start has recovered the journal, the whole old version or the whole
// new one: never a mix, never a stray temporary file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "file_bytes.h"
#include "replacement_journal.h"
#include "staged_files.h"
#include "temp_run_directory.h"

namespace quillet::updater {
namespace {

namespace fs = std::filesystem;

using Version = std::map<std::string, std::string>;

const Version kOld = {{"quillet", "old program"},
                      {"Update", "old updater"},
                      {"lib/libquillet.so", "old library"},
                      {"data.dll", "remembered account"}};
// quillet, Update and the library replaced, one file and a folder added;
// data.dll is not part of the update.
const Version kNew = {{"quillet", "new program, longer than the old one"},
                      {"Update", "new updater"},
                      {"lib/libquillet.so", "new library"},
                      {"share/doc/notes.txt", "new notes"},
                      {"data.dll", "remembered account"}};

using test::ReadAll;

// Every entry below `dir`, files with their bytes, folders as "/".
Version Snapshot(const std::string& dir) {
  Version files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).string();
    files[name] = entry.is_directory() ? "/" : ReadAll(entry.path());
  }
  return files;
}

Version WithFolders(Version files) {
  Version out = files;
  for (const auto& [name, bytes] : files) {
    for (fs::path p = fs::path(name).parent_path(); !p.empty(); p = p.parent_path()) {
      out[p.string()] = "/";
    }
  }
  return out;
}

void Install(const std::string& dir, const Version& version) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& [name, bytes] : version) {
    fs::create_directories(fs::path(dir + "/" + name).parent_path());
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  }
  ::chmod((dir + "/quillet").c_str(), 0755);
}

// The update in a child process that kills itself before step `killAt`;
// true when it was killed, false when it ran to the end.
bool UpdateKilledAt(const std::string& dir, int killAt) {
  const pid_t child = ::fork();
  if (child == 0) {
    StagedFiles staged(dir);
    staged.SetStepHook([killAt](int step) {
      if (step == killAt) ::raise(SIGKILL);
    });
    std::string error;
    for (const auto& [name, bytes] : kNew) {
      if (name == "data.dll") continue;
      const std::string temp =
          staged.Stage({name, bytes.size(), std::string(64, '0'), false}, &error);
      if (temp.empty()) ::_exit(3);
      std::ofstream(temp, std::ios::binary | std::ios::trunc) << bytes;
    }
    ::_exit(staged.Commit(&error) ? 0 : 4);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return true;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  return false;
}

TEST(InterruptedReplacement, KilledAtEveryStepLeavesOldOrNewAfterRecovery) {
  test::TempRunDirectory root;
  const std::string dir = root.PathOf("app");
  int oldSeen = 0;
  int newSeen = 0;
  bool completed = false;
  // Bounded: the update has a few dozen steps.
  for (int killAt = 0; killAt < 400 && !completed; ++killAt) {
    SCOPED_TRACE("killed before step " + std::to_string(killAt));
    Install(dir, kOld);
    if (!UpdateKilledAt(dir, killAt)) {
      completed = true;
      EXPECT_EQ(Snapshot(dir), WithFolders(kNew));
      continue;
    }
    const RecoveryOutcome outcome = RecoverInterruptedUpdate(dir);
    EXPECT_NE(outcome, RecoveryOutcome::kFailed);
    EXPECT_NE(outcome, RecoveryOutcome::kBusy);
    const Version after = Snapshot(dir);
    if (after == WithFolders(kOld)) {
      ++oldSeen;
    } else if (after == WithFolders(kNew)) {
      ++newSeen;
    } else {
      ADD_FAILURE() << "a mix of versions or leftovers";
      for (const auto& [name, bytes] : after) ADD_FAILURE() << name << ": " << bytes.substr(0, 40);
    }
    // Once recovered there is nothing more to do.
    EXPECT_EQ(RecoverInterruptedUpdate(dir), RecoveryOutcome::kNothingToDo);
    EXPECT_EQ(Snapshot(dir), after);
  }
  EXPECT_TRUE(completed);
  EXPECT_GT(oldSeen, 5);
  EXPECT_GT(newSeen, 0);
}

// The recovery in a child process that kills itself before its step
// `killAt`; true when it was killed.
bool RecoveryKilledAt(const std::string& dir, int killAt) {
  const pid_t child = ::fork();
  if (child == 0) {
    RecoverInterruptedUpdate(dir, [killAt](int step) {
      if (step == killAt) ::raise(SIGKILL);
    });
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST(InterruptedReplacement, ARecoveryKilledAtAnyStepIsFinishedByTheNext) {
  test::TempRunDirectory root;
  const std::string dir = root.PathOf("app");
  int interruptedRecoveries = 0;
  // Every fifth update step (staging, backups, renames, committed all come
  // up) times every recovery step: each run syncs to disk, so not all pairs.
  for (int updateKill = 2; updateKill < 400; updateKill += 5) {
    Install(dir, kOld);
    if (!UpdateKilledAt(dir, updateKill)) break;  // the update ran through
    // Where an uninterrupted recovery of this state ends.
    RecoverInterruptedUpdate(dir);
    const Version expected = Snapshot(dir);
    for (int recoveryKill = 0; recoveryKill < 100; ++recoveryKill) {
      SCOPED_TRACE("update killed before step " + std::to_string(updateKill) +
                   ", recovery before step " + std::to_string(recoveryKill));
      Install(dir, kOld);
      ASSERT_TRUE(UpdateKilledAt(dir, updateKill));
      const bool killed = RecoveryKilledAt(dir, recoveryKill);
      if (killed) {
        ++interruptedRecoveries;
        EXPECT_NE(RecoverInterruptedUpdate(dir), RecoveryOutcome::kFailed);
      }
      EXPECT_EQ(Snapshot(dir), expected);
      if (!killed) break;
    }
  }
  EXPECT_GT(interruptedRecoveries, 20);
}

TEST(InterruptedReplacement, ProgramKeepsItsModeAndNeverGoesMissing) {
  test::TempRunDirectory root;
  const std::string dir = root.PathOf("app");
  Install(dir, kOld);
  ::chmod((dir + "/quillet").c_str(), 0750);
  StagedFiles staged(dir);
  // Before every step the program file is there, whole, old or new.
  staged.SetStepHook([&](int) {
    const std::string bytes = ReadAll(dir + "/quillet");
    EXPECT_TRUE(bytes == kOld.at("quillet") || bytes == kNew.at("quillet")) << bytes;
  });
  std::string error;
  std::ofstream(staged.Stage({"quillet", 0, std::string(64, '0'), true}, &error), std::ios::binary)
      << kNew.at("quillet");
  ASSERT_TRUE(staged.Commit(&error)) << error;
  struct stat info {};
  ASSERT_EQ(::stat((dir + "/quillet").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0750u);
  EXPECT_EQ(ReadAll(dir + "/quillet"), kNew.at("quillet"));
}

TEST(InterruptedReplacement, AWorkingUpdaterIsNotRecoveredUnderItsFeet) {
  test::TempRunDirectory root;
  const std::string dir = root.PathOf("app");
  Install(dir, kOld);
  StagedFiles staged(dir);
  std::string error;
  ASSERT_FALSE(staged.Stage({"quillet", 0, std::string(64, '0'), true}, &error).empty());
  {
    const FolderLock updaterAtWork(dir);
    ASSERT_TRUE(updaterAtWork.held());
    EXPECT_EQ(RecoverInterruptedUpdate(dir), RecoveryOutcome::kBusy);
    EXPECT_TRUE(fs::exists(dir + "/" + kJournalName));
  }
  EXPECT_EQ(RecoverInterruptedUpdate(dir), RecoveryOutcome::kRolledBack);
  staged.Discard();
  EXPECT_EQ(Snapshot(dir), WithFolders(kOld));
}

TEST(InterruptedReplacement, AnUnreadableJournalIsKeptForAnotherLook) {
  test::TempRunDirectory root;
  const std::string dir = root.PathOf("app");
  Install(dir, kOld);
  std::ofstream(dir + "/" + kJournalName) << "not a journal\n";
  EXPECT_EQ(RecoverInterruptedUpdate(dir), RecoveryOutcome::kFailed);
  EXPECT_TRUE(fs::exists(dir + "/" + kJournalName));
  EXPECT_EQ(ReadAll(dir + "/quillet"), kOld.at("quillet"));
}

}  // namespace
}  // namespace quillet::updater
