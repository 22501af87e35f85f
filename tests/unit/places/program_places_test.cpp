/*
 * Tests DecidePlaces, which turns facts about the program folder into a ProgramPlaces, and
 * PlacedRunDirectory, which reads those places back. The facts are the program path, whether its
 * folder is writable, whether a marker is present, earlier use and whether helpers are present. A
 * portable copy keeps its program, helper, data and script folders beside the program and allows
 * self update. An installed copy takes its data from the XDG data home and its scripts from the
 * runtime folder, each under "quillet". Its helpers come from the relative helper path joined to
 * the program folder.
 */
#include "core/places/program_places.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

const XdgFolders kXdg{"/home/li/.config", "/home/li/.local/share", "/run/user/1000"};

// Helpers default to present, so only the fallback test passes false for them.
ProgramFolderFacts Facts(const std::string& program, bool writable, bool marker, bool earlier,
                         bool helpers = true) {
  return {program, writable, marker, earlier, helpers};
}

struct PortableCase {
  const char* what;
  ProgramFolderFacts facts;
  bool portable;
};

class PortableDecisionTest : public ::testing::TestWithParam<PortableCase> {};

// The table shows that a copy is portable only when its folder is writable and it either has the
// marker or was used earlier. Root running /usr/bin has a writable folder but neither of these, so
// that copy is not portable. A read-only medium is not portable even when it has both.
TEST_P(PortableDecisionTest, PortableOnlyInAWritableFolderThatSaysSo) {
  const PortableCase& c = GetParam();
  EXPECT_EQ(DecidePlaces(c.facts, kXdg, "../lib/quillet").portable, c.portable) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PortableDecisionTest,
    ::testing::Values(PortableCase{"build folder",
                                   Facts("/src/build/local/bin/quillet", true, true, false), true},
                      PortableCase{"unpacked archive used before the marker existed",
                                   Facts("/home/li/quillet/quillet", true, false, true), true},
                      PortableCase{"installed, run by a user",
                                   Facts("/usr/bin/quillet", false, false, false), false},
                      PortableCase{"installed, run by root (the folder is writable)",
                                   Facts("/usr/bin/quillet", true, false, false), false},
                      PortableCase{"archive on a read-only medium",
                                   Facts("/media/cd/quillet/quillet", false, true, true), false}));

TEST(ProgramPlacesTest, APortableCopyKeepsEverythingBesideItselfAndUpdates) {
  const ProgramPlaces places =
      DecidePlaces(Facts("/opt/q 测试/quillet", true, true, false), kXdg, "../lib/quillet");
  // The folder is the program path up to its last slash, and it keeps blanks and non-ASCII
  // characters.
  EXPECT_EQ(places.programDirectory, "/opt/q 测试");
  EXPECT_EQ(places.helperDirectory, "/opt/q 测试");
  EXPECT_EQ(places.dataDirectory, "/opt/q 测试");
  EXPECT_EQ(places.scriptDirectory, "/opt/q 测试");
  const PlacedRunDirectory run(places);
  EXPECT_TRUE(run.SelfUpdate());
  EXPECT_EQ(run.ProgramPath(), "/opt/q 测试/quillet");
}

TEST(ProgramPlacesTest, AnInstalledCopyUsesTheUsersFoldersAndNoUpdates) {
  const ProgramPlaces places =
      DecidePlaces(Facts("/usr/bin/quillet", false, false, false), kXdg, "../lib/quillet");
  const PlacedRunDirectory run(places);
  EXPECT_EQ(run.Directory(), "/usr/bin");
  // "../lib/quillet" resolved against "/usr/bin" gives "/usr/lib/quillet".
  EXPECT_EQ(run.HelperDirectory(), "/usr/lib/quillet");
  EXPECT_EQ(run.DataDirectory(), "/home/li/.local/share/quillet");
  EXPECT_EQ(run.ScriptDirectory(), "/run/user/1000/quillet");
  EXPECT_FALSE(run.SelfUpdate());
  // The text from DescribePlaces names the chosen data folder.
  EXPECT_NE(DescribePlaces(places).find("/home/li/.local/share/quillet"), std::string::npos);
}

TEST(ProgramPlacesTest, FallBacksOfAnInstalledCopy) {
  // No runtime folder: the script goes with the data.
  ProgramPlaces places = DecidePlaces(Facts("/usr/bin/quillet", false, false, false),
                                      {"/h/.config", "/h/.local/share", ""}, "../lib/quillet");
  EXPECT_EQ(places.scriptDirectory, "/h/.local/share/quillet");
  // A copied program without its helper folder runs its helpers from its own.
  places = DecidePlaces(Facts("/home/li/bin/quillet", true, false, false, false), kXdg,
                        "../lib/quillet");
  EXPECT_EQ(places.helperDirectory, "/home/li/bin");
  // The folder is writable, but with no marker and no earlier use the copy is still not portable.
  EXPECT_FALSE(places.portable);
  // No home folder at all: nothing of the user's own; the files stay beside
  // the program, where writing them fails.
  places = DecidePlaces(Facts("/usr/bin/quillet", false, false, false), {}, "../lib/quillet");
  EXPECT_EQ(places.dataDirectory, "/usr/bin");
}

TEST(ProgramPlacesTest, AProgramInTheRootFolder) {
  const ProgramPlaces places =
      DecidePlaces(Facts("/quillet", false, false, false), kXdg, "lib/quillet");
  EXPECT_EQ(places.programDirectory, "/");
  // Joining "lib/quillet" to "/" gives "/lib/quillet" without a doubled slash.
  EXPECT_EQ(places.helperDirectory, "/lib/quillet");
}

}  // namespace
}  // namespace quillet
