/*
 * Checks how DesktopShell decides to open a path, using a launcher that only records each start
 * and a PATH that holds just the stub helpers a test installs. SetUp points PATH at bin_ and
 * TearDown restores it. Within a test, Install adds helpers and Put writes the target file with a
 * chosen mode. A shell built over the launcher is then asked to open something, and the test
 * compares the recorded starts, and any LaunchFailure given to the observer, with what was
 * expected.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fake_launcher.h"
#include "platform/linux/desktop_shell.h"
#include "temp_run_directory.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

// A desktop whose PATH holds only the helpers a test names: stubs that are
// never run (the launcher only records).
class DesktopShellOpenTest : public ::testing::Test {
 protected:
  // PATH is replaced, not extended, so helper lookups see only bin_. An unset PATH is saved as an
  // empty string and restored as that.
  void SetUp() override {
    const char* path = std::getenv("PATH");
    savedPath_ = path ? path : "";
    setenv("PATH", bin_.Directory().c_str(), 1);
  }
  void TearDown() override { setenv("PATH", savedPath_.c_str(), 1); }

  // The stub only has to exist and carry the execute bit for a PATH lookup to find it. owner_all
  // gives mode 0700.
  void Install(const char* helper) {
    std::ofstream(bin_.PathOf(helper)) << "#!/bin/sh\n";
    fs::permissions(bin_.PathOf(helper), fs::perms::owner_all);
  }
  // The file goes into files_, not bin_, so it never shadows a helper. Executable means 0755,
  // otherwise 0644.
  std::string Put(const std::string& name, const std::string& content, bool executable) {
    const std::string path = files_.PathOf(name);
    std::ofstream(path, std::ios::binary) << content;
    chmod(path.c_str(), executable ? 0755 : 0644);
    return path;
  }

  test::TempRunDirectory bin_;
  test::TempRunDirectory files_;
  std::string savedPath_;
  test::FakeLauncher launcher_;
  std::vector<LaunchFailure> failures_;
};

// Returns the full bytes of /bin/true, so the content begins with a real ELF header.
std::string ElfHead() {
  std::ifstream in("/bin/true", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes;
}

// The table shows the rule. A file runs itself only when it is executable and its content is ELF
// or starts with "#!". The bit alone, a lone "#" or an empty file falls back to xdg-open, and a
// .desktop entry goes through "gio launch".
TEST_F(DesktopShellOpenTest, OnlyProgramsRunAndEverythingElseOpensInItsDefaultProgram) {
  Install("xdg-open");
  Install("gio");
  const struct {
    const char* name;
    std::string content;
    bool executable;
    const char* starts;  // "self", "xdg-open" or "gio"
  } cases[] = {
      {"tool", ElfHead(), true, "self"},
      {"build.sh", "#!/bin/sh\necho built\n", true, "self"},
      // The executable bit alone, as files copied from a FAT stick have it.
      {"notes.txt", "Meeting notes\n", true, "xdg-open"},
      {"report.pdf", "%PDF-1.4\n", true, "xdg-open"},
      {"no-shebang.sh", "echo hi\n", true, "xdg-open"},
      {"not-executable.sh", "#!/bin/sh\necho hi\n", false, "xdg-open"},
      {"not-executable-elf", ElfHead(), false, "xdg-open"},
      {"tiny", "#", true, "xdg-open"},
      {"empty", "", true, "xdg-open"},
      {"editor.desktop", "[Desktop Entry]\nType=Application\nExec=true\n", false, "gio"},
  };
  for (const auto& c : cases) {
    // Cleared on each pass so the size check below counts only this case's start.
    launcher_.starts.clear();
    const std::string path = Put(c.name, c.content, c.executable);
    DesktopShell shell(launcher_);
    ASSERT_TRUE(shell.OpenFile(path)) << c.name;
    ASSERT_EQ(launcher_.starts.size(), 1u) << c.name;
    const std::string starts = c.starts;
    if (starts == "self") {
      EXPECT_EQ(launcher_.starts[0].program, path) << c.name;
      EXPECT_TRUE(launcher_.starts[0].arguments.empty()) << c.name;
    } else if (starts == "gio") {
      EXPECT_EQ(launcher_.starts[0].program, "gio") << c.name;
      EXPECT_EQ(launcher_.starts[0].arguments, (std::vector<std::string>{"launch", path}));
    } else {
      EXPECT_EQ(launcher_.starts[0].program, "xdg-open") << c.name;
      EXPECT_EQ(launcher_.starts[0].arguments, std::vector<std::string>{path}) << c.name;
    }
  }
  // A folder opens in the file manager.
  launcher_.starts.clear();
  // The directory is opened after the loop, so it also holds every file written above.
  DesktopShell shell(launcher_);
  ASSERT_TRUE(shell.OpenFile(files_.Directory()));
  EXPECT_EQ(launcher_.starts.at(0).program, "xdg-open");
}

// Refuses to start the one program named, starts everything else.
class RefusingLauncher final : public ProcessLauncher {
 public:
  explicit RefusingLauncher(std::string refused) : refused_(std::move(refused)) {}
  // Every attempt is recorded, the refused one included, and only the refused program reports
  // failure.
  bool StartDetached(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string&) override {
    starts.push_back({program, arguments, {}});
    return program != refused_;
  }
  std::vector<test::FakeLauncher::Start> starts;

 private:
  std::string refused_;
};

// The refused direct start is followed by an xdg-open start. No failure is reported, because the
// fallback succeeded.
TEST_F(DesktopShellOpenTest, AProgramThatCannotStartOpensInItsDefaultProgramInstead) {
  Install("xdg-open");
  // Its interpreter is missing: the exec fails.
  const std::string script = Put("old.sh", "#!/nonexistent/interpreter\n", true);
  RefusingLauncher launcher(script);
  DesktopShell shell(launcher);
  shell.SetFailureObserver([this](const LaunchFailure& f) { failures_.push_back(f); });
  ASSERT_TRUE(shell.OpenFile(script));
  ASSERT_EQ(launcher.starts.size(), 2u);
  EXPECT_EQ(launcher.starts[0].program, script);
  EXPECT_EQ(launcher.starts[1].program, "xdg-open");
  EXPECT_TRUE(failures_.empty());
}

// With bin_ empty, nothing is started and each call reports its own failure kind.
TEST_F(DesktopShellOpenTest, EachLaunchThatFailsIsReportedWithWhatIsMissing) {
  const std::string document = Put("notes.txt", "x", false);
  DesktopShell shell(launcher_);
  shell.SetFailureObserver([this](const LaunchFailure& f) { failures_.push_back(f); });
  // Nothing installed: no terminal, no xdg-open.
  EXPECT_FALSE(shell.OpenTerminal("javac"));
  EXPECT_FALSE(shell.OpenUrl("https://example.invalid/"));
  EXPECT_FALSE(shell.OpenFile(document));
  EXPECT_TRUE(launcher_.starts.empty());
  ASSERT_EQ(failures_.size(), 3u);
  EXPECT_EQ(failures_[0].kind, LaunchFailure::Kind::kNoTerminal);
  EXPECT_EQ(failures_[0].target, "javac");
  EXPECT_EQ(failures_[1].kind, LaunchFailure::Kind::kNoOpener);
  EXPECT_EQ(failures_[1].program, "xdg-open");
  EXPECT_EQ(failures_[1].target, "https://example.invalid/");
  EXPECT_EQ(failures_[2].kind, LaunchFailure::Kind::kNoOpener);
  EXPECT_EQ(failures_[2].target, document);

  // Installed but failing to start: every terminal is tried, the first named.
  failures_.clear();
  Install("xterm");
  Install("konsole");
  Install("xdg-open");
  // From here every start fails. OpenTerminal makes two starts, one for each installed terminal,
  // and its one failure names konsole. OpenFile adds a kNotStarted failure naming xdg-open.
  launcher_.succeed = false;
  EXPECT_FALSE(shell.OpenTerminal("java -version"));
  EXPECT_EQ(launcher_.starts.size(), 2u);
  EXPECT_FALSE(shell.OpenFile(document));
  ASSERT_EQ(failures_.size(), 2u);
  EXPECT_EQ(failures_[0].kind, LaunchFailure::Kind::kNotStarted);
  EXPECT_EQ(failures_[0].program, "konsole");
  EXPECT_EQ(failures_[1].kind, LaunchFailure::Kind::kNotStarted);
  EXPECT_EQ(failures_[1].program, "xdg-open");
}

}  // namespace
}  // namespace quillet
