/*
 * Drives ApplySetting through a table of name, value and expected outcome. An accepted value must
 * read back unchanged through SettingValue, and a refused one must leave the stored value as it
 * was. Further tests check that a refusal never quotes the application key, that messages stay
 * short for long input, and that SettingNames, IsSettingName and SettingValue agree on every
 * listed name.
 */
#include "core/settings/setting_names.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

struct SettingCase {
  const char* name;
  const char* value;
  bool accepted;
  const char* problemHas;  // a part of the message when refused
};

class ApplySettingTest : public ::testing::TestWithParam<SettingCase> {};

TEST_P(ApplySettingTest, ChecksTheValueBeforeStoringIt) {
  const SettingCase& c = GetParam();
  Settings settings = BuildSettings();
  // A copy taken before the call, so a refusal can be shown to leave the setting untouched.
  const Settings before = settings;
  const std::string problem = ApplySetting(settings, c.name, c.value);
  if (c.accepted) {
    EXPECT_EQ(problem, "");
    // Reading back through SettingValue ties each name to the field it writes, not just to some
    // field.
    EXPECT_EQ(SettingValue(settings, c.name), c.value);
  } else {
    // Streaming the problem makes a failed match print the whole message.
    EXPECT_NE(problem.find(c.problemHas), std::string::npos) << problem;
    EXPECT_EQ(SettingValue(settings, c.name), SettingValue(before, c.name));
  }
}

// The rows pin the rules. account-url needs an http or https scheme in either case, a host and a
// trailing "/", while community-url and update-url accept a URL without one. Spaces and non-ASCII
// host characters are refused. app-id must be decimal digits, and the 19-digit value is refused.
// app-key must be exactly 32 characters from a limited set, so 31 reports the count. probe-marker
// takes any non-empty text without control characters.
INSTANTIATE_TEST_SUITE_P(
    Table, ApplySettingTest,
    ::testing::Values(
        SettingCase{"account-url", "https://accounts.example.org/", true, ""},
        SettingCase{"account-url", "HTTP://10.0.0.2:8080/box/", true, ""},
        SettingCase{"account-url", "https://accounts.example.org", false, "must end with \"/\""},
        SettingCase{"account-url", "ftp://accounts.example.org/", false, "not an http"},
        SettingCase{"account-url", "accounts.example.org/", false, "not an http"},
        SettingCase{"account-url", "http:///path/", false, "no host"},
        SettingCase{"account-url", "", false, "not an http"},
        SettingCase{"community-url", "https://bbs.example.org/a b", false, "space"},
        SettingCase{"community-url", "https://论坛.example.org/", false, "percent-encoded"},
        SettingCase{"community-url", "https://bbs.example.org", true, ""},
        SettingCase{"update-url", "http://127.0.0.1:25001", true, ""},
        SettingCase{"update-public-key",
                    "MCowBQYDK2VwAyEApSevt5VVSx80oAP3BaVvBBfaO6bJmcSFzJleU70+4us=", true, ""},
        SettingCase{"update-public-key", "not base64!", false, "not Base64"},
        SettingCase{"update-public-key", "", false, "not Base64"},
        SettingCase{"update-ca-file", "/home/me/quillet-dev-ca.pem", true, ""},
        SettingCase{"update-ca-file", "", false, "must not be empty"},
        SettingCase{"time-site-url", "http://time.example.org/", true, ""},
        SettingCase{"probe-check-url", "https://www.example.org", true, ""},
        SettingCase{"probe-page-url", "https://www.example.org/", true, ""},
        SettingCase{"app-id", "10001", true, ""},
        SettingCase{"app-id", "10a", false, "not a number"},
        SettingCase{"app-id", "", false, "not a number"},
        SettingCase{"app-id", "1234567890123456789", false, "not a number"},
        SettingCase{"app-key", "abcdefghijABCDEFGHIJ0123456789xy", true, ""},
        SettingCase{"app-key", "abcdefghijABCDEFGHIJ0123456789x", false, "has 31 characters"},
        SettingCase{"app-key", "abcdefghijABCDEFGHIJ0123456789x!", false, "not all of them"},
        SettingCase{"probe-marker", "百度一下", true, ""},
        SettingCase{"probe-marker", "", false, "must not be empty"},
        SettingCase{"probe-marker", "tab\there", false, "control character"},
        SettingCase{"no-such-setting", "x", false, "unknown setting"}));

// The key has 32 characters but is refused for its "!!". The message must not contain any part of
// it, so the message never quotes the key.
TEST(ApplySettingTest, NeverRepeatsTheApplicationKey) {
  Settings settings;
  const std::string key = "secretsecretsecretsecretsecret!!";
  const std::string problem = ApplySetting(settings, "app-key", key);
  ASSERT_NE(problem, "");
  EXPECT_EQ(problem.find("secret"), std::string::npos) << problem;
}

TEST(ApplySettingTest, ShowsOnlyTheStartOfARunawayValue) {
  Settings settings;
  // The 5000-character value may be quoted only in part, keeping the whole message under 200
  // characters.
  const std::string problem = ApplySetting(settings, "account-url", std::string(5000, 'x'));
  EXPECT_LT(problem.size(), 200u) << problem;
}

TEST(SettingNamesTest, EveryNamedSettingCanBeReadBack) {
  const Settings defaults = BuildSettings();
  // Each listed name must be accepted by IsSettingName and have a non-empty build default.
  for (const SettingName& setting : SettingNames()) {
    EXPECT_TRUE(IsSettingName(setting.name));
    EXPECT_NE(SettingValue(defaults, setting.name), "") << setting.name;
  }
  // Spot checks where name and field differ, such as "update-url" reading updateServerUrl.
  EXPECT_EQ(SettingValue(defaults, "account-url"), defaults.accountBaseUrl);
  EXPECT_EQ(SettingValue(defaults, "update-url"), defaults.updateServerUrl);
  EXPECT_EQ(SettingValue(defaults, "probe-marker"), defaults.probeMarker);
}

}  // namespace
}  // namespace quillet
