/*
 * Checks how LoadRunSettings layers settings: build defaults first, then each file from
 * SettingsSources in order, then command-line overrides. File problems and argument problems are
 * kept in separate lists, and filesRead lists only files that were actually found. The fixture
 * roots the system file and the user config home in a fresh temporary folder, so files on the real
 * machine never take part.
 */
#include "core/settings/run_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "temp_folder.h"

namespace quillet {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class RunSettingsTest : public ::testing::Test {
 protected:
  void Write(const std::string& path, const std::string& bytes) { folder_.Write(path, bytes); }
  // Builds the usual source list for a command line, with both the system file and the config home
  // under root_. The user file is then looked up as quillet/quillet.conf below that home, which is
  // where the tests write it.
  std::vector<SettingsSource> Usual(const CommandLine& line = {}) {
    return SettingsSources(line, root_ + "/etc/quillet/quillet.conf", root_ + "/home/.config");
  }
  test::TempFolder folder_;
  // Initialised from folder_, so folder_ must stay declared first; members initialise in
  // declaration order.
  const std::string root_ = folder_.Path();
};

TEST_F(RunSettingsTest, BuildThenSystemThenUserThenCommandLine) {
  Write("/etc/quillet/quillet.conf",
        "account-url = https://system.example/\ncommunity-url = https://system.example/bbs\n"
        "app-id = 1\n");
  Write("/home/.config/quillet/quillet.conf",
        "community-url = https://user.example/bbs\napp-id = 2\n");
  // app-id is set three times: 1 in the system file, 2 in the user file and 3 as an option, and
  // the option wins. community-url from the user file overrides the system one, account-url comes
  // only from the system file, and time-site-url, set nowhere, keeps the build value.
  const RunSettings run = LoadRunSettings(BuildSettings(), Usual(), {{"app-id", "3"}});
  EXPECT_THAT(run.fileProblems, IsEmpty());
  EXPECT_THAT(run.argumentProblems, IsEmpty());
  EXPECT_EQ(run.settings.accountBaseUrl, "https://system.example/");
  EXPECT_EQ(run.settings.communityUrl, "https://user.example/bbs");
  EXPECT_EQ(run.settings.appId, "3");
  EXPECT_EQ(run.settings.timeSiteUrl, BuildSettings().timeSiteUrl);
  EXPECT_THAT(run.filesRead, ElementsAre(root_ + "/etc/quillet/quillet.conf",
                                         root_ + "/home/.config/quillet/quillet.conf"));
}

TEST_F(RunSettingsTest, NoFileAtAllGivesTheBuildsValues) {
  // Absent default files are not problems and are not listed as read.
  const RunSettings run = LoadRunSettings(BuildSettings(), Usual(), {});
  EXPECT_THAT(run.fileProblems, IsEmpty());
  EXPECT_THAT(run.filesRead, IsEmpty());
  EXPECT_EQ(run.settings.accountBaseUrl, BuildSettings().accountBaseUrl);
}

TEST_F(RunSettingsTest, ConfigOptionReadsOnlyItsFileAndMustFindIt) {
  Write("/etc/quillet/quillet.conf", "app-id = 1\n");
  Write("/own.conf", "app-id = 9\n");
  CommandLine line;
  line.configFile = root_ + "/own.conf";
  // With configFile set, only that file counts: the system file's app-id 1 is ignored and 9 is
  // used.
  EXPECT_EQ(LoadRunSettings(BuildSettings(), Usual(line), {}).settings.appId, "9");

  line.configFile = root_ + "/missing.conf";
  // A file named by the option is required, so its absence is a file problem, unlike a missing
  // default file.
  EXPECT_THAT(LoadRunSettings(BuildSettings(), Usual(line), {}).fileProblems,
              ElementsAre(root_ + "/missing.conf: no such file"));

  CommandLine none;
  // noConfig skips every file, so the system file's app-id 1 never applies.
  none.noConfig = true;
  EXPECT_EQ(LoadRunSettings(BuildSettings(), Usual(none), {}).settings.appId,
            BuildSettings().appId);
}

TEST_F(RunSettingsTest, ProblemsOfFilesAndOfOptionsAreKeptApart) {
  Write("/home/.config/quillet/quillet.conf", "\n\nupdate-url = update.example\n");
  const RunSettings run = LoadRunSettings(BuildSettings(), Usual(), {{"app-key", "x"}});
  EXPECT_THAT(run.fileProblems,
              ElementsAre(HasSubstr(root_ + "/home/.config/quillet/quillet.conf:3: update-url: ")));
  // An option problem is named after the option, "--app-key", and goes only to argumentProblems.
  EXPECT_THAT(run.argumentProblems, ElementsAre(HasSubstr("--app-key: must be exactly 32")));
}

TEST(SettingsSourcesTest, NoUserFileWithoutAHome) {
  // An empty config home yields just the system file, and that source is optional.
  const std::vector<SettingsSource> sources = SettingsSources({}, "/etc/quillet/quillet.conf", "");
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_EQ(sources[0].path, "/etc/quillet/quillet.conf");
  EXPECT_FALSE(sources[0].required);
}

}  // namespace
}  // namespace quillet
