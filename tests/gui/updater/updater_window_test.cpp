/*
 * Drives UpdaterWindow end to end against local HTTP servers and checks what ends up in a
 * temporary run directory. Each test publishes files, builds a "name,size,sha256[,x]" list with
 * ListOf, and passes it to MakeWindow along with a FakeLauncher and ScriptedPrompts, whose
 * scripted answers and recorded texts stand in for the user. RunToEnd shows and starts the window,
 * then pumps events until the finished signal has been recorded in finishedWith. The fixture seeds
 * an old program, an old library and an unlisted data.dll; ExpectNothingChanged checks that a
 * failed or cancelled run leaves exactly those files and starts nothing.
 */
#include "updater_window.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>

#include "core/text/digest.h"
#include "fake_launcher.h"
#include "file_bytes.h"
#include "qt_test_environment.h"
#include "raw_http_server.h"
#include "temp_run_directory.h"
#include "update_site_server.h"
#include "updater_prompts.h"

namespace quillet::updater {
namespace {

namespace fs = std::filesystem;

using test::ReadAll;
using test::WriteFile;

// Collects the relative path of every file and directory under dir, recursing. Comparing the
// result with an exact set catches leftover partial or temporary files as well as missing ones.
std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    names.insert(fs::relative(entry.path(), dir).string());
  }
  return names;
}

// Answers from a script and keeps every text it was shown.
class ScriptedPrompts final : public UpdaterPrompts {
 public:
  // Records the question, then uses up the next scripted answer. Once the script runs out, every
  // further retry is declined, which is how the tests end a failing run.
  bool AskRetry(QWidget*, const QString& text) override {
    retries.push_back(text);
    if (retryAnswers.empty()) return false;
    const bool answer = retryAnswers.front();
    retryAnswers.pop_front();
    return answer;
  }
  // Every question gets the same startAnswer. Setting it to false lets a test check that declining
  // the start still finishes as updated.
  bool AskStartProgram(QWidget*, const QString& text) override {
    startQuestions.push_back(text);
    return startAnswer;
  }
  void ShowError(QWidget*, const QString& text) override { errors.push_back(text); }

  // Answers for AskRetry, taken from the front in order.
  std::deque<bool> retryAnswers;
  bool startAnswer = true;
  // The texts the window showed, in the order it asked; tests check both their counts and their
  // contents.
  std::vector<QString> retries;
  std::vector<QString> startQuestions;
  std::vector<QString> errors;
};

// One file as the server publishes it; executable adds ",x" to its entry in the list.
struct PublishedFile {
  std::string name;
  std::string bytes;
  bool executable = false;
};

// Entries are joined with "|" and have no trailing separator. kNewProgram, for example, becomes
// "quillet,27,<its sha256 hex>,x". An empty vector gives an empty list.
std::string ListOf(const std::vector<PublishedFile>& files) {
  std::string list;
  for (const PublishedFile& f : files) {
    if (!list.empty()) list += "|";
    list += f.name + "," + std::to_string(f.bytes.size()) + "," + Sha256Hex(f.bytes) +
            (f.executable ? ",x" : "");
  }
  return list;
}

const std::string kNewProgram = "#!/bin/sh\necho new quillet\n";
// 200011 bytes, large enough that halving or cutting a response lands well inside the body.
const std::string kNewLibrary = std::string(200000, 'L') + "new library";

class UpdaterWindowTest : public ::testing::Test {
 protected:
  // The run directory starts with old contents so that a replacement is visible. data.dll is never
  // published and must survive every run untouched.
  UpdaterWindowTest() {
    WriteFile(runDirectory.PathOf("quillet"), "old program");
    WriteFile(runDirectory.PathOf("lib/libquillet.so"), "old library");
    WriteFile(runDirectory.PathOf("data.dll"), "remembered account");
  }

  // The files as the server publishes them.
  std::vector<PublishedFile> Published() const {
    return {{"quillet", kNewProgram, true}, {"lib/libquillet.so", kNewLibrary, false}};
  }

  // finished is connected before the window is returned, so no outcome is missed. finishedWith
  // collects every emission, which lets tests check that it fired exactly once.
  std::unique_ptr<UpdaterWindow> MakeWindow(const std::string& serverUrl, const std::string& list) {
    UpdaterSetup setup;
    setup.serverUrl = serverUrl;
    // The window acts on words already verified against the signed text
    // (handed_update.h); the text itself is not its concern.
    setup.words = {list,
                   runDirectory.Directory() + "/",
                   "修复了登录问题\n新增快捷工具",
                   runDirectory.Directory() + "/quillet",
                   "",
                   ""};
    // The launcher and prompts are fixture members, so they outlive every window made here.
    setup.launcher = &launcher;
    setup.prompts = &prompts;
    auto window = std::make_unique<UpdaterWindow>(setup);
    QObject::connect(window.get(), &UpdaterWindow::finished,
                     [this](bool updated) { finishedWith.push_back(updated); });
    return window;
  }

  // Returns false only when WaitUntil gives up before finished is emitted. The window is shown
  // first because tests also inspect its widgets.
  bool RunToEnd(UpdaterWindow& window) {
    window.show();
    window.Start();
    return test::WaitUntil([&] { return !finishedWith.empty(); });
  }

  // Compares the exact listing, not just the two files, so a half-written download or a backup
  // copy left beside them fails the test.
  void ExpectNothingChanged() {
    EXPECT_EQ(ReadAll(runDirectory.PathOf("quillet")), "old program");
    EXPECT_EQ(ReadAll(runDirectory.PathOf("lib/libquillet.so")), "old library");
    EXPECT_EQ(Listing(runDirectory.Directory()),
              (std::set<std::string>{"quillet", "lib", "lib/libquillet.so", "data.dll"}));
    EXPECT_TRUE(launcher.starts.empty());
  }

  // siteDirectory holds what UpdateSiteServer serves; runDirectory is what the updater rewrites.
  test::TempRunDirectory siteDirectory;
  test::TempRunDirectory runDirectory;
  test::FakeLauncher launcher;
  ScriptedPrompts prompts;
  std::vector<bool> finishedWith;
};

TEST_F(UpdaterWindowTest, GoodUpdateReplacesEveryFileAndStartsTheProgram) {
  // The server's files match the list exactly, so every check should pass on the first attempt.
  for (const PublishedFile& f : Published()) WriteFile(siteDirectory.PathOf(f.name), f.bytes);
  test::UpdateSiteServer server(siteDirectory.Directory());
  auto window = MakeWindow(server.BaseUrl(), ListOf(Published()));
  EXPECT_EQ(window->windowTitle(), "软件更新");
  ASSERT_TRUE(RunToEnd(*window));

  EXPECT_EQ(finishedWith, std::vector<bool>{true});
  EXPECT_EQ(window->state(), UpdaterWindow::State::kUpdated);
  EXPECT_EQ(ReadAll(runDirectory.PathOf("quillet")), kNewProgram);
  EXPECT_EQ(ReadAll(runDirectory.PathOf("lib/libquillet.so")), kNewLibrary);
  EXPECT_EQ(ReadAll(runDirectory.PathOf("data.dll")), "remembered account");
  EXPECT_EQ(Listing(runDirectory.Directory()),
            (std::set<std::string>{"quillet", "lib", "lib/libquillet.so", "data.dll"}));
  EXPECT_TRUE(prompts.retries.empty());
  EXPECT_TRUE(prompts.errors.empty());
  ASSERT_EQ(prompts.startQuestions.size(), 1u);
  EXPECT_EQ(prompts.startQuestions[0], "更新完成，是否立即启动软件？");
  ASSERT_EQ(launcher.starts.size(), 1u);
  EXPECT_EQ(launcher.starts[0].program, runDirectory.PathOf("quillet"));
  // A finished run leaves the bar full, whatever its maximum is.
  EXPECT_EQ(window->findChild<QProgressBar*>("进度条")->value(),
            window->findChild<QProgressBar*>("进度条")->maximum());
  EXPECT_EQ(window->findChild<QLabel*>("状态")->text(), "更新完成");
}

TEST_F(UpdaterWindowTest, DecliningToStartOnlyEndsTheUpdater) {
  for (const PublishedFile& f : Published()) WriteFile(siteDirectory.PathOf(f.name), f.bytes);
  test::UpdateSiteServer server(siteDirectory.Directory());
  // Only the final question is refused. The files are already replaced, so finished still reports
  // true.
  prompts.startAnswer = false;
  auto window = MakeWindow(server.BaseUrl(), ListOf(Published()));
  ASSERT_TRUE(RunToEnd(*window));
  EXPECT_EQ(finishedWith, std::vector<bool>{true});
  EXPECT_TRUE(launcher.starts.empty());
}

TEST_F(UpdaterWindowTest, FileWithWrongHashIsRejectedAndNothingIsReplaced) {
  std::vector<PublishedFile> listed = Published();
  // The server holds a different library than the list describes.
  WriteFile(siteDirectory.PathOf("quillet"), kNewProgram);
  std::string tampered = kNewLibrary;
  // Changing a single byte keeps the size the list states, so only the SHA-256 comparison can
  // catch it.
  tampered[100] = 'X';
  WriteFile(siteDirectory.PathOf("lib/libquillet.so"), tampered);
  test::UpdateSiteServer server(siteDirectory.Directory());
  prompts.retryAnswers = {true, false};  // try once more, then give up
  auto window = MakeWindow(server.BaseUrl(), ListOf(listed));
  ASSERT_TRUE(RunToEnd(*window));

  EXPECT_EQ(finishedWith, std::vector<bool>{false});
  EXPECT_EQ(window->state(), UpdaterWindow::State::kCancelled);
  // Two prompts: the first failure is retried, the retry fails the same way and is declined.
  // Giving up after a refused retry ends in kCancelled, not kFailed.
  ASSERT_EQ(prompts.retries.size(), 2u);
  EXPECT_TRUE(prompts.retries[0].contains("lib/libquillet.so"));
  EXPECT_TRUE(prompts.retries[0].contains("校验失败"));
  EXPECT_TRUE(prompts.startQuestions.empty());
  ExpectNothingChanged();
}

TEST_F(UpdaterWindowTest, DroppedDownloadOffersRetryAndNothingIsHalfWritten) {
  const std::vector<PublishedFile> files = Published();
  // The handler runs on the server's threads, so the counters it shares with the test body are
  // guarded.
  std::mutex mutex;
  int libraryRequests = 0;
  int dropsLeft = 0;
  test::RawHttpServer server([&](const test::RecordedRequest& request) {
    for (const PublishedFile& f : files) {
      if (request.Target() != "/QuilletUpdate/" + f.name) continue;
      const std::string whole = test::MakeResponse(200, "OK", {}, f.bytes);
      std::lock_guard<std::mutex> lock(mutex);
      if (f.name == "lib/libquillet.so") {
        ++libraryRequests;
        if (dropsLeft > 0) {
          --dropsLeft;
          // Headers and part of the body, then the connection is gone.
          return test::ScriptedReply{whole.substr(0, whole.size() / 2), 0, true};
        }
      }
      return test::ScriptedReply{whole};
    }
    // Any path outside /QuilletUpdate/ gets a 404.
    return test::ScriptedReply{test::MakeResponse(404, "Not Found", {}, "")};
  });
  const std::string serverUrl = server.Url("");

  // Given up after the drop: the old files stay, no partial file is left.
  {
    // A hundred drops outlast any number of attempts, so every library download in this phase is
    // cut.
    dropsLeft = 100;
    prompts.retryAnswers = {false};
    auto window = MakeWindow(serverUrl, ListOf(files));
    ASSERT_TRUE(RunToEnd(*window));
    EXPECT_EQ(finishedWith, std::vector<bool>{false});
    ASSERT_EQ(prompts.retries.size(), 1u);
    EXPECT_TRUE(prompts.retries[0].contains("下载 lib/libquillet.so 失败"));
    ExpectNothingChanged();
  }

  // Retried after one drop: the update completes.
  finishedWith.clear();
  // Both phases share the fixture's records, so they are reset before the second window.
  prompts.retries.clear();
  libraryRequests = 0;
  dropsLeft = 1;
  prompts.retryAnswers = {true};
  auto window = MakeWindow(serverUrl, ListOf(files));
  ASSERT_TRUE(RunToEnd(*window));
  EXPECT_EQ(finishedWith, std::vector<bool>{true});
  EXPECT_EQ(prompts.retries.size(), 1u);
  // One cut request plus the one retried whole.
  EXPECT_EQ(libraryRequests, 2);
  EXPECT_EQ(ReadAll(runDirectory.PathOf("lib/libquillet.so")), kNewLibrary);
  EXPECT_EQ(ReadAll(runDirectory.PathOf("quillet")), kNewProgram);
}

TEST_F(UpdaterWindowTest, MalformedFileListChangesNothing) {
  // The only listed name climbs out of the run directory with "..". Port 1 on loopback is not
  // meant to answer, and the test expects the list error rather than a download error.
  auto window = MakeWindow("http://127.0.0.1:1", "../../etc/passwd,1," + std::string(64, 'a'));
  ASSERT_TRUE(RunToEnd(*window));
  EXPECT_EQ(finishedWith, std::vector<bool>{false});
  EXPECT_EQ(window->state(), UpdaterWindow::State::kFailed);
  ASSERT_EQ(prompts.errors.size(), 1u);
  EXPECT_TRUE(prompts.errors[0].startsWith("更新文件列表有误"));
  ExpectNothingChanged();
}

TEST_F(UpdaterWindowTest, ScreenshotWhileDownloading) {
  const std::vector<PublishedFile> files = Published();
  test::RawHttpServer server([&](const test::RecordedRequest& request) {
    if (request.Target() == "/QuilletUpdate/quillet") {
      return test::ScriptedReply{test::MakeResponse(200, "OK", {}, kNewProgram)};
    }
    // The library arrives in part, then stalls until the server stops.
    const std::string whole = test::MakeResponse(200, "OK", {}, kNewLibrary);
    // Cutting at three fifths, headers included, leaves the bar stopped partway, so the picture
    // shows a download in progress.
    return test::ScriptedReply{whole.substr(0, whole.size() * 3 / 5)};
  });
  auto window = MakeWindow(server.Url(""), ListOf(files));
  window->show();
  window->Start();
  QProgressBar* bar = window->findChild<QProgressBar*>("进度条");
  // Waits for the bar to pass 300 before grabbing, so the picture shows visible progress.
  ASSERT_TRUE(test::WaitUntil([&] { return bar->value() > 300; }));
  const QPixmap shot = window->grab();
  QDir().mkpath(test::ArtifactDirectory());
  EXPECT_TRUE(shot.save(test::ArtifactDirectory() + "/updater.png"));
  // The README's picture only when asked for (scripts/update-screenshots).
  const QString docs = qEnvironmentVariable("QUILLET_SCREENSHOT_DIR");
  // With the variable empty or unset, only the artifact copy is written.
  if (!docs.isEmpty()) {
    QDir().mkpath(docs);
    EXPECT_TRUE(shot.save(docs + "/updater.png"));
  }
  window->close();  // cancels the stalled download
  EXPECT_EQ(window->state(), UpdaterWindow::State::kCancelled);
  server.Stop();
  // The program arrived whole, yet cancelling before the library completes must leave the old
  // program in place too.
  ExpectNothingChanged();
}

}  // namespace
}  // namespace quillet::updater
