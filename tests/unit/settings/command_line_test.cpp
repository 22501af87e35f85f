/*
 * Tests command-line parsing and the usage text. ParseCommandLine takes the arguments and a list
 * of program modes and fills one CommandLine: settings as name/value pairs, flags, a config file,
 * a mode with its own arguments, or an error naming the first argument it cannot use.
 * CommandLineUsage builds help text from default settings, the config file path and the same mode
 * list.
 */
#include "core/settings/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillet {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// One mode, "--doctor", whose usage line and description the usage test expects to find.
std::vector<ProgramMode> DoctorMode() {
  return {{"--doctor", "--doctor [--quiet]", "checks things", nullptr}};
}

TEST(CommandLineTest, SettingsInBothFormsInTheirOrder) {
  // Both "--name value" and "--name=value" forms are accepted, and a repeated name is kept as a
  // second entry, not merged.
  const CommandLine line =
      ParseCommandLine({"--account-url", "https://a.example/", "--community-url=https://c.example/",
                        "--app-id=", "--account-url=https://b.example/"},
                       {});
  EXPECT_EQ(line.error, "");
  ASSERT_EQ(line.settings.size(), 4u);
  EXPECT_EQ(line.settings[0].name, "account-url");
  EXPECT_EQ(line.settings[0].value, "https://a.example/");
  EXPECT_EQ(line.settings[1].name, "community-url");
  EXPECT_EQ(line.settings[2].value, "");  // checked when applied, like a file's value
  EXPECT_EQ(line.settings[3].value, "https://b.example/");
}

struct BadCase {
  std::vector<std::string> args;
  const char* error;
};

class CommandLineErrorTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(CommandLineErrorTest, NamesTheFirstUnusableArgument) {
  EXPECT_THAT(ParseCommandLine(GetParam().args, DoctorMode()).error, HasSubstr(GetParam().error));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineErrorTest,
    ::testing::Values(BadCase{{"--acount-url", "x"}, "unknown argument \"--acount-url\""},
                      BadCase{{"stray"}, "unknown argument \"stray\""},
                      BadCase{{"-account-url=x"}, "unknown argument"},
                      BadCase{{"--account-url"}, "--account-url needs a value"},
                      BadCase{{"--config"}, "--config needs a value"},
                      BadCase{{"--config="}, "--config needs a file name"},
                      BadCase{{"--config", "a.conf", "--no-config"}, "exclude each other"},
                      BadCase{{"--bogus", "--doctor"}, "unknown argument \"--bogus\""}));

TEST(CommandLineTest, HelpAndVersionAnswerWhateverElseIsThere) {
  // --help and --version are reported even beside arguments that would otherwise be errors, such
  // as "-platform" or "--nonsense".
  const CommandLine help = ParseCommandLine({"-platform", "offscreen", "--help"}, {});
  EXPECT_TRUE(help.help);
  const CommandLine version = ParseCommandLine({"--version", "--nonsense"}, {});
  EXPECT_TRUE(version.version);
}

TEST(CommandLineTest, AModeTakesEveryArgumentAfterIt) {
  const CommandLine line = ParseCommandLine(
      {"--no-config", "--doctor", "--quiet", "--help", "--account-url"}, DoctorMode());
  EXPECT_EQ(line.error, "");
  EXPECT_TRUE(line.noConfig);
  // After a mode, "--help" goes to the mode's arguments and does not set help, and "--account-url"
  // there needs no value.
  EXPECT_FALSE(line.help);
  EXPECT_EQ(line.mode, "--doctor");
  EXPECT_THAT(line.modeArgs, ElementsAre("--quiet", "--help", "--account-url"));
}

TEST(CommandLineTest, ConfigFileIsKept) {
  const CommandLine line = ParseCommandLine({"--config", "/srv/q.conf"}, {});
  EXPECT_EQ(line.error, "");
  EXPECT_EQ(line.configFile, "/srv/q.conf");
}

TEST(CommandLineUsageTest, ListsSettingsWithDefaultsFilesAndModesButNoKey) {
  Settings defaults = BuildSettings();
  defaults.accountBaseUrl = "http://127.0.0.1:18080/";
  const std::string usage = CommandLineUsage(defaults, "/etc/quillet/quillet.conf", DoctorMode());
  EXPECT_THAT(usage,
              HasSubstr("Usage: quillet [options]\n  or:  quillet [options] --doctor [--quiet]"));
  EXPECT_THAT(usage, HasSubstr("--account-url URL"));
  EXPECT_THAT(usage, HasSubstr("(default: http://127.0.0.1:18080/)"));
  EXPECT_THAT(usage, HasSubstr("--update-url URL"));
  EXPECT_THAT(usage, HasSubstr("from /etc/quillet/quillet.conf, then from the user's\n"
                               "$XDG_CONFIG_HOME/quillet/quillet.conf"));
  EXPECT_THAT(usage, HasSubstr("checks things"));
  EXPECT_THAT(usage, HasSubstr("--app-key KEY"));
  // The usage shows the --app-key option but never the default key itself.
  EXPECT_EQ(usage.find(defaults.appKey), std::string::npos);
}

}  // namespace
}  // namespace quillet
