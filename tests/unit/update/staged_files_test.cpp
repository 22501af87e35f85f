/*
 * Checks how update files are staged in a folder and moved into place. Stage hands back a
 * temporary path beside the target, the caller writes the new bytes there, and only Commit moves
 * them over the live files. Leaving the StagedFiles scope without Commit discards everything that
 * was staged. The tests cover file modes, putting files back when a later rename fails, and
 * refusing a path where a file stands in for a folder.
 */
#include "staged_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "file_bytes.h"
#include "temp_run_directory.h"

namespace quillet::updater {
namespace {

namespace fs = std::filesystem;

using test::ReadAll;
using test::WriteFile;

// Relative names of every file and folder below `dir`, so a leftover temporary file or an extra
// folder shows up as an unexpected entry.
std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    names.insert(fs::relative(entry.path(), dir).string());
  }
  return names;
}

// Size 0 and a digest of 64 '0' characters, while the tests write content of other lengths to the
// staged paths.
UpdateFile File(const std::string& name, bool executable = false) {
  return {name, 0, std::string(64, '0'), executable};
}

TEST(StagedFiles, CommitReplacesAndAddsFilesKeepingModes) {
  test::TempRunDirectory dir;
  WriteFile(dir.PathOf("quillet"), "old program");
  ::chmod(dir.PathOf("quillet").c_str(), 0750);
  {
    // The folder is passed with a trailing slash, yet the staged path's parent is still expected
    // to equal the folder without one.
    StagedFiles staged(dir.Directory() + "/");
    std::string error;
    const std::string a = staged.Stage(File("quillet"), &error);
    const std::string b = staged.Stage(File("tools/new.sh", true), &error);
    const std::string c = staged.Stage(File("notes.txt"), &error);
    ASSERT_FALSE(a.empty() || b.empty() || c.empty()) << error;
    // The temporary file sits next to its target, so the commit is a rename within one file
    // system.
    EXPECT_EQ(fs::path(a).parent_path(), fs::path(dir.Directory()));  // same file system
    WriteFile(a, "new program");
    WriteFile(b, "#!/bin/sh\n");
    WriteFile(c, "notes");
    EXPECT_EQ(ReadAll(dir.PathOf("quillet")), "old program");  // nothing before Commit
    ASSERT_TRUE(staged.Commit(&error)) << error;
  }
  EXPECT_EQ(ReadAll(dir.PathOf("quillet")), "new program");
  EXPECT_EQ(ReadAll(dir.PathOf("tools/new.sh")), "#!/bin/sh\n");
  EXPECT_EQ(ReadAll(dir.PathOf("notes.txt")), "notes");
  struct stat info {};
  ASSERT_EQ(::stat(dir.PathOf("quillet").c_str(), &info), 0);
  // The replaced file keeps its earlier 0750 mode. A new executable file gets 0755 and a new plain
  // file gets 0644.
  EXPECT_EQ(info.st_mode & 07777, 0750u);
  ASSERT_EQ(::stat(dir.PathOf("tools/new.sh").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  ASSERT_EQ(::stat(dir.PathOf("notes.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
  // "tools" is present because Commit created the folder for the new script. No temporary names
  // remain.
  EXPECT_EQ(Listing(dir.Directory()),
            (std::set<std::string>{"quillet", "tools", "tools/new.sh", "notes.txt"}));
}

TEST(StagedFiles, DiscardLeavesTheFolderAsItWas) {
  test::TempRunDirectory dir;
  WriteFile(dir.PathOf("quillet"), "old program");
  {
    StagedFiles staged(dir.Directory());
    std::string error;
    // Partial bytes written to a staged path never reach the target file.
    WriteFile(staged.Stage(File("quillet"), &error), "half a progr");
    WriteFile(staged.Stage(File("deep/er/file"), &error), "x");
    // Leaving without Commit discards.
  }
  EXPECT_EQ(ReadAll(dir.PathOf("quillet")), "old program");
  // Only the original file remains: neither the temporary files nor any deep/er folders survive
  // the discard.
  EXPECT_EQ(Listing(dir.Directory()), (std::set<std::string>{"quillet"}));
}

TEST(StagedFiles, AFailedRenamePutsBackWhatWasReplaced) {
  test::TempRunDirectory dir;
  WriteFile(dir.PathOf("a.txt"), "old a");
  // b.txt is a non-empty folder, so renaming a file onto it fails.
  fs::create_directories(dir.PathOf("b.txt/inside"));  // a folder cannot be replaced by a file
  StagedFiles staged(dir.Directory());
  std::string error;
  WriteFile(staged.Stage(File("a.txt"), &error), "new a");
  WriteFile(staged.Stage(File("c.txt"), &error), "new c");
  WriteFile(staged.Stage(File("b.txt"), &error), "new b");
  // The commit fails on b.txt and names it in the error. a.txt gets its old bytes back, and c.txt,
  // which did not exist before, is gone again.
  EXPECT_FALSE(staged.Commit(&error));
  EXPECT_NE(error.find("b.txt"), std::string::npos);
  EXPECT_EQ(ReadAll(dir.PathOf("a.txt")), "old a");
  EXPECT_EQ(Listing(dir.Directory()), (std::set<std::string>{"a.txt", "b.txt", "b.txt/inside"}));
}

TEST(StagedFiles, AFileInThePlaceOfAFolderIsRefused) {
  test::TempRunDirectory dir;
  WriteFile(dir.PathOf("tools"), "a file");
  StagedFiles staged(dir.Directory());
  std::string error;
  // tools/x would need "tools" to be a folder, but a file has that name. Stage returns an empty
  // path and fills `error`.
  EXPECT_EQ(staged.Stage(File("tools/x"), &error), "");
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace quillet::updater
