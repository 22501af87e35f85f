/*
 * Covers two start-up entry points. AnswerWithoutWindows handles --help, --version and registered
 * modes before any window opens: it returns an exit code, or nullopt when the windows should start
 * instead. WindowSettings gathers the settings for the window run from the files and the options.
 * It hands file problems to the caller's list and notes everything in the Log.
 */
#include "core/settings/start_options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "temp_folder.h"

namespace quillet {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Keeps every note in order so tests can check what was logged.
struct RecordingLog final : Log {
  void Note(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

class StartOptionsTest : public ::testing::Test {
 protected:
  // The system file is never written, so only the user file, at quillet/quillet.conf below
  // userConfigHome, takes part.
  void SetUp() override {
    options_.defaults = BuildSettings();
    options_.systemSettingsFile = home_ + "/etc-quillet.conf";
    options_.userConfigHome = home_;
    options_.version = "1.2.3.4";
    // The --count mode records its arguments and the settings it was given, and returns the
    // argument count as its exit code.
    options_.modes.push_back({"--count", "--count ARGS...", "counts its arguments",
                              [this](const std::vector<std::string>& args, const Settings& s) {
                                modeArgs_ = args;
                                modeSettings_ = s;
                                return static_cast<int>(args.size());
                              }});
  }
  void WriteUserFile(const std::string& text) { folder_.Write("quillet/quillet.conf", text); }

  test::TempFolder folder_;
  const std::string home_ = folder_.Path();
  StartOptions options_;
  RecordingLog log_;
  std::vector<std::string> modeArgs_;
  Settings modeSettings_;
};

TEST_F(StartOptionsTest, HelpAndVersionAnswerOnStandardOutput) {
  std::string out;
  options_.args = {"--help"};
  // Help exits 0 and lists the system settings file path and each mode's usage line.
  EXPECT_EQ(AnswerWithoutWindows(options_, log_, out), 0);
  EXPECT_THAT(out, HasSubstr("Usage: quillet"));
  EXPECT_THAT(out, HasSubstr(options_.systemSettingsFile));
  EXPECT_THAT(out, HasSubstr("--count ARGS..."));

  out.clear();
  options_.args = {"--version"};
  EXPECT_EQ(AnswerWithoutWindows(options_, log_, out), 0);
  // Neither help nor version writes to the log.
  EXPECT_EQ(out, "quillet 1.2.3.4\n");
  EXPECT_THAT(log_.lines, IsEmpty());
}

TEST_F(StartOptionsTest, WithoutAnythingToAnswerTheWindowsRun) {
  std::string out;
  // Nothing is answered for these arguments, so nullopt tells the caller to start the windows,
  // with nothing printed or logged.
  options_.args = {"-platform", "offscreen"};  // the window runtime's, not ours
  EXPECT_EQ(AnswerWithoutWindows(options_, log_, out), std::nullopt);
  EXPECT_EQ(out, "");
  EXPECT_THAT(log_.lines, IsEmpty());
}

TEST_F(StartOptionsTest, AModeRunsWithItsArgumentsAndTheSettingsInForce) {
  WriteUserFile("community-url = https://bbs.example/\n");
  // Setting options before the mode name apply to its settings. Everything after the mode name,
  // even "--b", is passed to the mode, which returns 2.
  options_.args = {"--app-id", "77", "--count", "a", "--b"};
  std::string out;
  EXPECT_EQ(AnswerWithoutWindows(options_, log_, out), 2);
  EXPECT_THAT(modeArgs_, ElementsAre("a", "--b"));
  EXPECT_EQ(modeSettings_.appId, "77");
  EXPECT_EQ(modeSettings_.communityUrl, "https://bbs.example/");
}

TEST_F(StartOptionsTest, AModeDoesNotRunWithABadSetting) {
  WriteUserFile("community-url = bbs.example\n");
  options_.args = {"--count", "a"};
  std::string out;
  // Here 2 is not an argument count: the mode would have returned 1, but it never runs because of
  // the bad file line, which is logged.
  EXPECT_EQ(AnswerWithoutWindows(options_, log_, out), 2);
  EXPECT_THAT(modeArgs_, IsEmpty());
  EXPECT_THAT(log_.lines, Contains(HasSubstr("quillet.conf:1: community-url: ")));
}

TEST_F(StartOptionsTest, WindowSettingsComeFromFilesAndOptions) {
  WriteUserFile("community-url = https://bbs.example/\n");
  options_.args = {"--update-url", "http://127.0.0.1:25001"};
  std::vector<std::string> fileProblems;
  // The user file and the option combine, and the only log line names the file that was read.
  const std::optional<Settings> settings = WindowSettings(options_, log_, &fileProblems);
  ASSERT_TRUE(settings.has_value());
  EXPECT_EQ(settings->communityUrl, "https://bbs.example/");
  EXPECT_EQ(settings->updateServerUrl, "http://127.0.0.1:25001");
  EXPECT_THAT(log_.lines, ElementsAre("settings read from " + home_ + "/quillet/quillet.conf"));
}

TEST_F(StartOptionsTest, ABadFileStopsTheWindowsAndIsShownToTheUser) {
  WriteUserFile("account-url = https://a.example\n");
  std::vector<std::string> fileProblems;
  // A bad file value gives nullopt, and the problem goes both to fileProblems for the user and to
  // the log.
  EXPECT_EQ(WindowSettings(options_, log_, &fileProblems), std::nullopt);
  EXPECT_THAT(fileProblems,
              ElementsAre(HasSubstr(home_ + "/quillet/quillet.conf:1: account-url: ")));
  EXPECT_THAT(log_.lines, Contains(HasSubstr("quillet.conf:1: account-url: ")));
}

TEST_F(StartOptionsTest, AnUnknownOptionStopsTheWindowsWithALogLine) {
  options_.args = {"--acount-url", "x"};
  std::vector<std::string> fileProblems;
  // A misspelt option is logged but kept out of fileProblems, which holds only file problems.
  EXPECT_EQ(WindowSettings(options_, log_, &fileProblems), std::nullopt);
  EXPECT_THAT(fileProblems, IsEmpty());
  EXPECT_THAT(log_.lines, ElementsAre(HasSubstr("unknown argument \"--acount-url\"")));
}

}  // namespace
}  // namespace quillet
