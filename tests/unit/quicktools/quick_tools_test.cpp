/*
 * Tests the QuickTools listing against a real folder: FindFiles returns names or full paths of
 * non-folder entries matching a wildcard, ListQuickTools turns each into a path and extension-less
 * name, and OpenQuickTool hands one chosen entry to a Shell. The fixture builds the folder before
 * each test and deletes it after, so tests share no state. DirectoryOrder is the reference for
 * order, which the code keeps rather than sorting.
 */
#include "core/quicktools/quick_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/quicktools/find_files.h"
#include "core/quicktools/path_file_name.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

// A QuickTools folder in a fresh temporary directory, removed afterwards:
// programs, a shortcut, a hidden file, a name that is only an extension, a
// sub-folder with a file inside, a link to a folder and a dangling link.
class QuickToolsFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "quillet-quicktools-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so templ must be a writable buffer; a null result
    // stops the test before anything is written.
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    root_ = templ;
    folder_ = QuickToolsFolder(root_.string());
    // The folder path is taken before it exists; CreateQuickToolsFolder must then make it under
    // root_.
    ASSERT_TRUE(CreateQuickToolsFolder(root_.string()));
    for (const char* name : {"a.b.c.txt", ".hidden", "tool.exe", "Notepad++.lnk", ".gitignore"}) {
      std::ofstream(fs::path(folder_) / name) << "x";
    }
    fs::create_directory(fs::path(folder_) / "sub");
    std::ofstream(fs::path(folder_) / "sub" / "inner.txt") << "x";
    // Points at a real folder, so it is followed and excluded like "sub"; neither "sub" nor
    // "inner.txt" may appear in any listing.
    fs::create_directory_symlink(fs::path(folder_) / "sub", fs::path(folder_) / "linkdir");
    // The target is never created, so is_directory on it fails and the link counts as a file: the
    // five plain files plus this one make the expected 6.
    fs::create_symlink(fs::path(folder_) / "gone.exe", fs::path(folder_) / "dangling.lnk");
  }
  void TearDown() override {
    std::error_code ignored;
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    fs::remove_all(root_, ignored);
  }

  // The file system's own order of the names that are not folders.
  std::vector<std::string> DirectoryOrder() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder_)) {
      std::error_code ec;
      // With an error code a dangling link yields false instead of throwing, matching how
      // FindFiles counts it.
      if (!fs::is_directory(e.path(), ec)) names.push_back(e.path().filename().string());
    }
    return names;
  }

  fs::path root_;
  std::string folder_;
};

TEST_F(QuickToolsFolderTest, ListsFilesOnlyInFileSystemOrder) {
  // The stale entry checks that FindFiles clears the output rather than appending.
  std::vector<std::string> out = {"stale"};
  EXPECT_EQ(FindFiles(folder_, "*", out, false), 6);
  EXPECT_EQ(out, DirectoryOrder());
  std::vector<std::string> sorted = out;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{".gitignore", ".hidden", "Notepad++.lnk", "a.b.c.txt",
                                              "dangling.lnk", "tool.exe"}));
}

TEST_F(QuickToolsFolderTest, FullPathsJoinFolderAndName) {
  std::vector<std::string> full, bare;
  // A trailing separator on the folder must not double the slash in the joined paths; the
  // index-wise comparison also needs both calls to give the same order.
  ASSERT_EQ(FindFiles(folder_ + "/", "*", full, true), 6);
  ASSERT_EQ(FindFiles(folder_, "*", bare, false), 6);
  for (std::size_t i = 0; i < full.size(); ++i) EXPECT_EQ(full[i], folder_ + "/" + bare[i]);
}

TEST_F(QuickToolsFolderTest, PatternsSelectNames) {
  struct Case {
    const char* pattern;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"*.txt", {"a.b.c.txt"}},
      {"*.*", {".gitignore", ".hidden", "Notepad++.lnk", "a.b.c.txt", "dangling.lnk", "tool.exe"}},
      {"?ool.exe", {"tool.exe"}},
      {"TOOL.EXE", {"tool.exe"}},
      {"*.lnk", {"Notepad++.lnk", "dangling.lnk"}},
      {"*b*c*", {"a.b.c.txt"}},
      {"inner.txt", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> out;
    FindFiles(folder_, c.pattern, out, false);
    std::sort(out.begin(), out.end());
    EXPECT_EQ(out, c.names) << c.pattern;
  }
}

class CountingPump final : public EventPump {
 public:
  void PumpPending() override { ++pumps; }
  void WaitPumping(int) override {}
  int pumps = 0;
};

TEST_F(QuickToolsFolderTest, EventsArePumpedAfterEveryEntry) {
  CountingPump pump;
  std::vector<std::string> out;
  FindFiles(folder_, "*", out, true, &pump);
  // Six pumps for eight directory entries: one per listed name, none for "sub" or "linkdir".
  EXPECT_EQ(pump.pumps, 6);
}

TEST_F(QuickToolsFolderTest, ItemsCarryTheNameWithoutExtension) {
  const std::vector<QuickTool> tools = ListQuickTools(folder_);
  const std::vector<std::string> order = DirectoryOrder();
  ASSERT_EQ(tools.size(), order.size());
  for (std::size_t i = 0; i < tools.size(); ++i) {
    // Items keep the file system's order and join folder and name with one "/".
    EXPECT_EQ(tools[i].path, folder_ + "/" + order[i]);
    EXPECT_EQ(tools[i].name, PathFileName(order[i]));
  }
  const auto find = [&](const std::string& name) {
    return std::count_if(tools.begin(), tools.end(),
                         [&](const QuickTool& t) { return t.name == name; });
  };
  EXPECT_EQ(find("a.b.c"), 1);
  EXPECT_EQ(find("Notepad++"), 1);
  EXPECT_EQ(find("tool"), 1);
  // A name that is only an extension loses all of it, leaving an empty name.
  EXPECT_EQ(find(""), 2);  // ".gitignore" and ".hidden"
}

TEST_F(QuickToolsFolderTest, CreatingTheFolderAgainKeepsItsFiles) {
  // Creating an existing folder succeeds and leaves its six files in place.
  EXPECT_TRUE(CreateQuickToolsFolder(root_.string()));
  std::vector<std::string> out;
  EXPECT_EQ(FindFiles(folder_, "*", out, false), 6);

  const fs::path file = root_ / "plain-file";
  std::ofstream(file) << "x";
  EXPECT_FALSE(CreateQuickToolsFolder(file.string()));  // cannot make a folder under a file
}

TEST(FindFiles, MissingFolderGivesNothing) {
  std::vector<std::string> out = {"stale"};
  EXPECT_EQ(FindFiles("/nonexistent/quillet/QuickTools", "*", out, true), 0);
  EXPECT_TRUE(out.empty());
}

TEST(PathFileName, DotAndSeparatorRules) {
  struct Case {
    const char* path;
    bool keep;
    const char* name;
  };
  const Case cases[] = {
      {"/q/a.b.c.txt", false, "a.b.c"},
      {"/q/a.b.c.txt", true, "a.b.c.txt"},
      {"/q/.gitignore", false, ""},
      {"/q/.gitignore", true, ".gitignore"},
      {"/q/sub/", false, ""},
      {"/q/sub/", true, ""},
      {"README", false, "README"},
      {"/q/tool.exe", false, "tool"},
      {"/q/Notepad++.lnk", false, "Notepad++"},
      {"", false, ""},
      {"/q/dir.v2/file", false, "file"},
      {"/q/name.", false, "name"},
      {"/q/工具.exe", false, "工具"},
      {"/", false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathFileName(c.path, c.keep), c.name) << c.path << " keep=" << c.keep;
  }
}

class RecordingShell final : public Shell {
 public:
  bool OpenUrl(const std::string&) override { return false; }
  bool OpenFile(const std::string& path) override {
    opened.push_back(path);
    return true;
  }
  bool OpenTerminal(const std::string&) override { return false; }
  std::vector<std::string> opened;
};

TEST(OpenQuickTool, OpensTheEntryAndIgnoresOtherIndexes) {
  const std::vector<QuickTool> tools = {{"/q/tool.exe", "tool", ""}, {"/q/a.b.c.txt", "a.b.c", ""}};
  RecordingShell shell;
  EXPECT_TRUE(OpenQuickTool(shell, tools, 1));
  EXPECT_FALSE(OpenQuickTool(shell, tools, 2));
  EXPECT_FALSE(OpenQuickTool(shell, tools, -1));
  EXPECT_EQ(shell.opened, std::vector<std::string>{"/q/a.b.c.txt"});
}

}  // namespace
}  // namespace quillet
