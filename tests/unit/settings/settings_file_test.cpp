/*
 * Tests the settings reader at two levels. ApplySettingsText parses "name = value" lines, skipping
 * "#" and ";" comments and blank lines. It reports each bad line as "file:line: ..." while still
 * applying the good lines. ApplySettingsFile adds checks on the file itself and returns kMissing,
 * kRead or kUnreadable along with the problems. A missing file is silent, while a folder, a file
 * over 64 KiB or a file the user cannot read is a problem.
 */
#include "core/settings/settings_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "temp_folder.h"

namespace quillet {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace fs = std::filesystem;

TEST(SettingsTextTest, ReadsNameValueLinesBetweenCommentsAndBlanks) {
  Settings settings = BuildSettings();
  // Leading whitespace before comments and names is allowed, and the spaces around "=" are
  // optional. Surrounding double quotes and trailing spaces are stripped from the value.
  const std::string text =
      "# Quillet for the school's own server\n"
      "\n"
      "account-url = https://accounts.school.example/\n"
      "  ; the community is elsewhere\n"
      "community-url=https://bbs.school.example/\n"
      "\tprobe-marker = \"学校论坛\"  \n";
  EXPECT_THAT(ApplySettingsText(text, "quillet.conf", settings), IsEmpty());
  EXPECT_EQ(settings.accountBaseUrl, "https://accounts.school.example/");
  EXPECT_EQ(settings.communityUrl, "https://bbs.school.example/");
  EXPECT_EQ(settings.probeMarker, "学校论坛");
  // Settings that the text does not name keep their build values.
  EXPECT_EQ(settings.appKey, BuildSettings().appKey);
}

TEST(SettingsTextTest, WindowsLineEndsAndAByteOrderMarkAreText) {
  Settings settings = BuildSettings();
  // The literal is split after the byte order mark so the "a" that follows is not read as another
  // hex digit. The mark and the "\r" must reach neither the first name nor any value.
  EXPECT_THAT(ApplySettingsText("\xEF\xBB\xBF"
                                "app-id = 20000\r\nupdate-url = http://u.example\r\n",
                                "f", settings),
              IsEmpty());
  EXPECT_EQ(settings.appId, "20000");
  EXPECT_EQ(settings.updateServerUrl, "http://u.example");
}

TEST(SettingsTextTest, NamesFileAndLineOfEveryProblemAndKeepsTheGoodLines) {
  Settings settings = BuildSettings();
  const std::string text =
      "account-url = https://a.example\n"     // 1: no trailing slash
      "community-url = https://c.example/\n"  // 2: fine
      "comunity-url = https://c.example/\n"   // 3: misspelt
      "just some words\n"                     // 4: no "="
      "= value\n"                             // 5: no name
      "app-id = 3\n";                         // 6: fine
  EXPECT_THAT(
      ApplySettingsText(text, "/etc/quillet/quillet.conf", settings),
      ElementsAre(HasSubstr("/etc/quillet/quillet.conf:1: account-url: "),
                  HasSubstr("/etc/quillet/quillet.conf:3: unknown setting \"comunity-url\""),
                  HasSubstr("/etc/quillet/quillet.conf:4: expected \"name = value\""),
                  HasSubstr("/etc/quillet/quillet.conf:5: expected \"name = value\"")));
  // The refused line leaves account-url at its build value rather than clearing it.
  EXPECT_EQ(settings.accountBaseUrl, BuildSettings().accountBaseUrl);
  EXPECT_EQ(settings.communityUrl, "https://c.example/");
  EXPECT_EQ(settings.appId, "3");
}

TEST(SettingsTextTest, ABinaryFileStopsAtItsFirstZeroByte) {
  Settings settings = BuildSettings();
  // The explicit length 18 keeps the embedded zero bytes, which the constructor would otherwise
  // stop at. It counts 11 bytes for the first line, then 0x7F, "ELF" and three zero bytes. The
  // split after "\x7F" keeps "E" out of the escape.
  const std::string text(
      "app-id = 1\n\x7F"
      "ELF\0\0\0\nmore\0\n",
      18);
  EXPECT_THAT(ApplySettingsText(text, "f", settings),
              ElementsAre(HasSubstr("f:2: the line holds a zero byte")));
}

TEST(SettingsTextTest, LaterLinesWin) {
  Settings settings = BuildSettings();
  // Duplicate names are no problem; the later line overwrites the earlier one.
  EXPECT_THAT(ApplySettingsText("app-id = 1\napp-id = 2\n", "f", settings), IsEmpty());
  EXPECT_EQ(settings.appId, "2");
}

class SettingsFileTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    return folder_.Write(name, bytes);
  }
  test::TempFolder folder_;
  // Depends on folder_ being declared first.
  const std::string dir_ = folder_.Path();
};

TEST_F(SettingsFileTest, AMissingFileIsNoProblem) {
  Settings settings = BuildSettings();
  // An absent file gives kMissing with no problems.
  const SettingsFileResult result = ApplySettingsFile(dir_ + "/none.conf", settings);
  EXPECT_EQ(result.state, SettingsFileState::kMissing);
  EXPECT_THAT(result.problems, IsEmpty());
}

TEST_F(SettingsFileTest, ReadsAFileAndNamesItInProblems) {
  Settings settings = BuildSettings();
  const std::string path = Write("quillet.conf", "app-id = 7\napp-key = short\n");
  const SettingsFileResult result = ApplySettingsFile(path, settings);
  EXPECT_EQ(result.state, SettingsFileState::kRead);
  EXPECT_THAT(result.problems, ElementsAre(HasSubstr(path + ":2: app-key: ")));
  EXPECT_EQ(settings.appId, "7");
}

TEST_F(SettingsFileTest, AFolderOrAHugeFileIsAProblemNotARead) {
  Settings settings = BuildSettings();
  fs::create_directory(dir_ + "/folder.conf");
  SettingsFileResult folder = ApplySettingsFile(dir_ + "/folder.conf", settings);
  EXPECT_EQ(folder.state, SettingsFileState::kUnreadable);
  EXPECT_THAT(folder.problems, ElementsAre(HasSubstr("is not a plain file")));

  std::string huge = "app-id = 5\n";
  // Eleven bytes of setting plus 100 KiB of comment exceed the 64 KiB limit. The whole file is
  // refused, so its app-id = 5 never applies.
  huge += std::string(100 * 1024, '#');
  const SettingsFileResult large = ApplySettingsFile(Write("huge.conf", huge), settings);
  EXPECT_EQ(large.state, SettingsFileState::kUnreadable);
  EXPECT_THAT(large.problems, ElementsAre(HasSubstr("larger than 64 KiB")));
  EXPECT_EQ(settings.appId, BuildSettings().appId);
}

TEST_F(SettingsFileTest, AFileThisUserMayNotReadIsAProblem) {
  // Root bypasses file permissions, so no unreadable file can be made and the test is skipped.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  Settings settings = BuildSettings();
  const std::string path = Write("locked.conf", "app-id = 5\n");
  // Clearing every permission bit makes opening fail for an ordinary user.
  fs::permissions(path, fs::perms::none);
  const SettingsFileResult result = ApplySettingsFile(path, settings);
  EXPECT_EQ(result.state, SettingsFileState::kUnreadable);
  EXPECT_THAT(result.problems, ElementsAre(HasSubstr(path + ": cannot be read")));
}

}  // namespace
}  // namespace quillet
