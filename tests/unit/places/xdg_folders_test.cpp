/*
 * Table test of XdgFoldersFrom, which takes an environment lookup function and a home folder and
 * returns the config home, the data home and the runtime folder. A variable counts only when it is
 * set to an absolute path. Otherwise config and data fall back to ".config" and ".local/share"
 * under an absolute home, and are left empty when the home is empty or relative. A trailing slash
 * is dropped. The runtime folder has no fallback.
 */
#include "core/places/xdg_folders.h"

#include <gtest/gtest.h>

#include <map>

namespace quillet {
namespace {

struct XdgCase {
  std::map<std::string, std::string> environment;
  std::string home;
  XdgFolders expected;
};

class XdgFoldersTest : public ::testing::TestWithParam<XdgCase> {};

TEST_P(XdgFoldersTest, FollowTheBaseDirectoryRules) {
  const XdgCase& c = GetParam();
  const XdgFolders got = XdgFoldersFrom(
      [&c](const char* name) -> std::optional<std::string> {
        const auto found = c.environment.find(name);
        if (found == c.environment.end()) return std::nullopt;
        return found->second;
      },
      c.home);
  EXPECT_EQ(got.configHome, c.expected.configHome);
  EXPECT_EQ(got.dataHome, c.expected.dataHome);
  EXPECT_EQ(got.runtimeDir, c.expected.runtimeDir);
}

INSTANTIATE_TEST_SUITE_P(
    Table, XdgFoldersTest,
    ::testing::Values(
        // Nothing set: the folders under the home folder, no runtime folder.
        XdgCase{{}, "/home/li", {"/home/li/.config", "/home/li/.local/share", ""}},
        XdgCase{{}, "/home/li/", {"/home/li/.config", "/home/li/.local/share", ""}},
        XdgCase{{{"XDG_CONFIG_HOME", "/cfg/"},
                 {"XDG_DATA_HOME", "/data"},
                 {"XDG_RUNTIME_DIR", "/run/user/1000"}},
                "/home/li",
                {"/cfg", "/data", "/run/user/1000"}},
        // Empty and relative values count as unset.
        XdgCase{{{"XDG_CONFIG_HOME", ""}, {"XDG_DATA_HOME", "data"}, {"XDG_RUNTIME_DIR", "run"}},
                "/home/li",
                {"/home/li/.config", "/home/li/.local/share", ""}},
        // No home at all: only what the variables name.
        XdgCase{{{"XDG_DATA_HOME", "/data"}}, "", {"", "/data", ""}},
        XdgCase{{}, "relative/home", {"", "", ""}}));

}  // namespace
}  // namespace quillet
