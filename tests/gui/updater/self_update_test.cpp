// The whole chain with real peers: a release published with the release
// engine and the development key, served by the bundled server's update
// site, found by the update check, and installed by the real updater program,
// which replaces its own file on the way.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "core/platform/event_pump.h"
#include "core/update/update_check.h"
#include "fake_launcher.h"
#include "file_bytes.h"
#include "platform/linux/exclusive_file_writer.h"
#include "platform/linux/system_clock.h"
#include "publish.h"
#include "qt_test_environment.h"
#include "quillet/build_settings.h"
#include "replacement_journal.h"
#include "temp_run_directory.h"
#include "update_site_server.h"

extern char** environ;

namespace quillet {
namespace {

namespace fs = std::filesystem;

using test::ReadAll;
using test::WriteFile;

// A program file whose version record says `version`.
std::string ProgramWithVersion(const std::string& body, const std::string& version) {
  return body + std::string("QUILLET-FILE-VERSION:") + version + std::string(1, '\0');
}

TEST(SelfUpdate, SignedReleaseInstallsEndToEndAndTheUpdaterReplacesItself) {
  test::TempRunDirectory runDirectory;
  test::TempRunDirectory work;
  const std::string dir = runDirectory.Directory();
  const std::string installedUpdater = ReadAll(QUILLET_UPDATER_EXE);
  ASSERT_FALSE(installedUpdater.empty());
  WriteFile(dir + "/quillet", ProgramWithVersion("#!/bin/sh\necho old\n", "1.0.0.5"));
  WriteFile(dir + "/Update", installedUpdater);
  ::chmod((dir + "/quillet").c_str(), 0755);
  ::chmod((dir + "/Update").c_str(), 0755);
  WriteFile(dir + "/data.dll", "remembered account");

  // The release: a newer program and a newer updater.
  const std::string newProgram = ProgramWithVersion("#!/bin/sh\necho new\n", "1.0.0.6");
  const std::string newUpdater = "#!/bin/sh\n# the next updater\n";
  WriteFile(work.PathOf("build/quillet"), newProgram);
  WriteFile(work.PathOf("build/Update"), newUpdater);
  ::chmod(work.PathOf("build/quillet").c_str(), 0755);
  ::chmod(work.PathOf("build/Update").c_str(), 0755);
  release::PublishRequest request;
  request.privatePem = ReadAll(QUILLET_DEVELOPMENT_SIGNING_KEY);
  request.version = "1.0.0.6";
  request.notesUtf8 = "修复 登录问题";
  request.startProgram = "quillet";
  request.expiry = "2099-12-31";
  request.files = {{"quillet", work.PathOf("build/quillet")},
                   {"Update", work.PathOf("build/Update")}};
  request.outDirectory = work.PathOf("site");
  std::string error;
  ASSERT_TRUE(release::Publish(request, &error)) << error;
  test::UpdateSiteServer server(work.PathOf("site"));

  // The program's check, with the key the build trusts.
  SleepingEventPump pump;
  SystemClock clock;
  ExclusiveFileWriter writer;
  test::FakeLauncher launcher;
  UpdateCheckServices services;
  services.updateServerUrl = server.BaseUrl();
  services.publicKey = build::kUpdatePublicKey;
  services.fetch = WinHttpUpdateFetch(&pump);
  services.ownVersion = [] { return Text("1.0.0.5"); };
  services.clock = &clock;
  services.runDirectory = &runDirectory;
  services.fileWriter = &writer;
  services.launcher = &launcher;
  services.updaterBytes = "never written: an updater is there";
  services.endProgram = [] {};
  ASSERT_EQ(CheckForUpdate(services), UpdateCheckOutcome::kHandedOver);
  ASSERT_EQ(launcher.starts.size(), 1u);
  EXPECT_EQ(ReadAll(dir + "/Update"), installedUpdater);  // the one there is kept

  // The real updater with those words; its settings name the test server.
  WriteFile(work.PathOf("config/quillet/quillet.conf"), "update-url = " + server.BaseUrl() + "\n");
  std::vector<std::string> argv{launcher.starts[0].program};
  for (const std::string& word : launcher.starts[0].arguments) argv.push_back(word);
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen",
                               "XDG_CONFIG_HOME=" + work.PathOf("config"),
                               "HOME=" + work.Directory(), "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t updater = -1;
  ASSERT_EQ(::posix_spawn(&updater, args[0], nullptr, nullptr, args.data(), envp.data()), 0);

  // It downloads, verifies and replaces; then it asks whether to start the
  // program, a question nobody answers here.
  const bool installed = test::WaitUntil(
      [&] {
        return ReadAll(dir + "/Update") == newUpdater && ReadAll(dir + "/quillet") == newProgram &&
               !fs::exists(dir + "/" + updater::kJournalName);
      },
      std::chrono::seconds(60));
  int status = 0;
  const bool stillRunning = ::waitpid(updater, &status, WNOHANG) == 0;
  ::kill(updater, SIGKILL);
  ::waitpid(updater, &status, 0);
  ASSERT_TRUE(installed);
  // The running updater replaced its own file and went on to the end.
  EXPECT_TRUE(stillRunning);
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"quillet", "Update", "data.dll"}));
  struct stat info {};
  ASSERT_EQ(::stat((dir + "/Update").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0111, 0111u);
  EXPECT_EQ(ReadAll(dir + "/data.dll"), "remembered account");
}

}  // namespace
}  // namespace quillet
