/*
 * Checks how the Linux start-up code reads the program's folder and prepares per-user folders,
 * each test working in its own TempRunDirectory. ProgramFolderFactsOf takes the program path and a
 * helper folder path relative to the program's folder. It reports whether that folder is writable,
 * holds the portable marker, holds files from an earlier portable run and holds the helper folder.
 * CreateUserFolders takes a ProgramPlaces and returns the folders it could not make, so an empty
 * result means success.
 */
#include "platform/linux/program_places_linux.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "temp_run_directory.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(ProgramFolderFactsTest, SeesTheMarkerEarlierFilesAndTheHelperFolder) {
  test::TempRunDirectory dir;
  // An empty folder is writable, yet none of the three markers is present; the helper path here
  // names a folder that does not exist under the run directory.
  ProgramFolderFacts facts = ProgramFolderFactsOf(dir.ProgramPath(), "../lib/quillet");
  EXPECT_TRUE(facts.writable);
  EXPECT_FALSE(facts.portableMarker);
  EXPECT_FALSE(facts.earlierPortableFiles);
  EXPECT_FALSE(facts.installedHelpers);

  std::ofstream(dir.PathOf(kPortableMarkerName)) << "portable\n";
  // A QuickTools folder by itself is enough to turn earlierPortableFiles true.
  fs::create_directory(dir.PathOf("QuickTools"));
  fs::create_directories(dir.Directory() + "/lib/quillet");
  // The relative helper path now resolves to the lib/quillet just made next to the program.
  facts = ProgramFolderFactsOf(dir.ProgramPath(), "lib/quillet");
  EXPECT_TRUE(facts.portableMarker);
  EXPECT_TRUE(facts.earlierPortableFiles);
  EXPECT_TRUE(facts.installedHelpers);
}

TEST(ProgramFolderFactsTest, ALeftoverAccountFileCountsAsAnEarlierRun) {
  test::TempRunDirectory dir;
  // A data.dll holding an account entry is the second kind of leftover that counts, checked here
  // with neither the marker nor QuickTools present.
  std::ofstream(dir.PathOf("data.dll")) << "userCode=[123456789]";
  EXPECT_TRUE(ProgramFolderFactsOf(dir.ProgramPath(), "lib").earlierPortableFiles);
}

TEST(CreateUserFoldersTest, MakesTheMissingLevelsForTheOwnerOnly) {
  test::TempRunDirectory dir;
  ProgramPlaces places;
  places.portable = false;
  // Both paths sit two levels below the run directory, so each missing parent level has to be made
  // as well.
  places.dataDirectory = dir.Directory() + "/share/quillet";
  places.scriptDirectory = dir.Directory() + "/run/quillet";
  ASSERT_THAT(CreateUserFolders(places), IsEmpty());
  for (const std::string& folder : {places.dataDirectory, places.scriptDirectory}) {
    struct stat facts {};
    ASSERT_EQ(stat(folder.c_str(), &facts), 0) << folder;
    EXPECT_TRUE(S_ISDIR(facts.st_mode));
    // Only the owner may read, write and enter the folders; every group and other bit must be
    // clear.
    EXPECT_EQ(facts.st_mode & 0777, 0700u) << folder;
  }
  // Again, with everything there: still fine.
  EXPECT_THAT(CreateUserFolders(places), IsEmpty());
}

TEST(CreateUserFoldersTest, APortableCopyNeedsNoneAndABlockedPathIsReported) {
  test::TempRunDirectory dir;
  ProgramPlaces portable;
  // A default ProgramPlaces counts as portable, so nothing is created and no problem is reported.
  portable.dataDirectory = dir.Directory() + "/never";
  EXPECT_THAT(CreateUserFolders(portable), IsEmpty());
  EXPECT_FALSE(fs::exists(portable.dataDirectory));

  std::ofstream(dir.PathOf("file")) << "x";
  ProgramPlaces blocked;
  blocked.portable = false;
  // A plain file stands where a parent folder is needed, so this folder cannot be made.
  blocked.dataDirectory = dir.PathOf("file") + "/quillet";
  blocked.scriptDirectory = dir.Directory() + "/run";
  // Only the folder that failed is named: the other one is there.
  EXPECT_THAT(CreateUserFolders(blocked), ElementsAre(blocked.dataDirectory));
  EXPECT_TRUE(fs::is_directory(blocked.scriptDirectory));

  ProgramPlaces noRuntime;
  noRuntime.portable = false;
  noRuntime.dataDirectory = dir.Directory() + "/share/quillet";
  // The same blocking file now sits under the script folder, and that folder alone is reported.
  noRuntime.scriptDirectory = dir.PathOf("file") + "/runtime";
  EXPECT_THAT(CreateUserFolders(noRuntime), ElementsAre(noRuntime.scriptDirectory));
}

}  // namespace
}  // namespace quillet
