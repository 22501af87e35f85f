/*
 * Tests RestartProgram, which writes a shell script and launches it through a launcher. The script
 * pauses, starts the program in the background and then deletes itself. The script goes to the run
 * directory's script folder and runs with that folder as its working directory. FakeLauncher
 * records each start and can be told to refuse.
 */
#include "core/startup/restart_program.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/places/program_places.h"
#include "core/startup/atomic_file.h"
#include "fake_launcher.h"
#include "temp_run_directory.h"

namespace quillet {
namespace {

// The program path is single-quoted, all output is discarded, and the last line has no newline.
TEST(RestartScriptTest, HasTheFourLinesWithPauseAndQuotedProgram) {
  EXPECT_EQ(RestartScriptText("/opt/q/quillet", 1),
            "#!/bin/sh\n"
            "sleep 1 >/dev/null 2>&1\n"
            "'/opt/q/quillet' >/dev/null 2>&1 &\n"
            "rm -f Restart.sh");
}

TEST(RestartProgramTest, MissingProgramFileWritesAndStartsNothing) {
  test::TempRunDirectory dir;
  test::FakeLauncher launcher;
  // Without the program file, nothing is written or started.
  EXPECT_EQ(RestartProgram(dir, launcher), RestartResult::kNoProgramFile);
  EXPECT_TRUE(launcher.starts.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.PathOf(kRestartScriptName)));
}

TEST(RestartProgramTest, StartsTheScriptFromTheRunDirectory) {
  test::TempRunDirectory dir;
  dir.CreateProgramFile();
  test::FakeLauncher launcher;
  ASSERT_EQ(RestartProgram(dir, launcher), RestartResult::kStarted);
  ASSERT_EQ(launcher.starts.size(), 1u);
  const std::string script = dir.PathOf(kRestartScriptName);
  EXPECT_EQ(launcher.starts[0].program, "/bin/sh");
  EXPECT_EQ(launcher.starts[0].arguments, std::vector<std::string>{script});
  // Its last line deletes "Restart.sh" by relative name: the working
  // directory must be the program's folder.
  EXPECT_EQ(launcher.starts[0].workingDirectory, dir.Directory());
  // The script on disk must match RestartScriptText for the program path with a pause argument of
  // 1.
  EXPECT_EQ(ReadFileBytes(script, 4096), RestartScriptText(dir.ProgramPath(), 1));
}

TEST(RestartProgramTest, AnInstalledProgramWritesTheScriptIntoItsScriptFolder) {
  test::TempRunDirectory program;
  program.CreateProgramFile();
  test::TempRunDirectory runtime;
  ProgramPlaces places;
  // In a non-portable layout, the program and helper share one folder while data and scripts use
  // another, so the script must go to the script folder.
  places.portable = false;
  places.programPath = program.ProgramPath();
  places.programDirectory = places.helperDirectory = program.Directory();
  places.dataDirectory = places.scriptDirectory = runtime.Directory();
  test::FakeLauncher launcher;
  ASSERT_EQ(RestartProgram(PlacedRunDirectory(places), launcher), RestartResult::kStarted);
  ASSERT_EQ(launcher.starts.size(), 1u);
  EXPECT_EQ(launcher.starts[0].arguments,
            std::vector<std::string>{runtime.PathOf(kRestartScriptName)});
  EXPECT_EQ(launcher.starts[0].workingDirectory, runtime.Directory());
  EXPECT_EQ(ReadFileBytes(runtime.PathOf(kRestartScriptName), 4096),
            RestartScriptText(program.ProgramPath(), 1));
  // The program's own folder must stay free of the script.
  EXPECT_FALSE(std::filesystem::exists(program.PathOf(kRestartScriptName)));
}

TEST(RestartProgramTest, LauncherRefusalIsReportedAsFailure) {
  test::TempRunDirectory dir;
  dir.CreateProgramFile();
  test::FakeLauncher launcher;
  // A launch the launcher refuses maps to kFailed.
  launcher.succeed = false;
  EXPECT_EQ(RestartProgram(dir, launcher), RestartResult::kFailed);
}

}  // namespace
}  // namespace quillet
