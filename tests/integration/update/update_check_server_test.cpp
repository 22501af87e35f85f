/*
 * Runs CheckForUpdate end to end against the bundled update site serving a temporary folder, with
 * a fixed clock, a fake launcher and a real exclusive file writer. Publish writes update.txt with
 * an expiry section added and signs it with the test's trusted key, whose public half goes into
 * UpdateCheckServices. When a newer signed version is found, the check writes the carried updater
 * bytes into the run directory as Update, starts that program through the launcher and calls
 * endProgram. The other tests expect kNoUpdate and check that the launcher, the ended flag and the
 * run folder are left untouched.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/platform/clock.h"
#include "core/platform/event_pump.h"
#include "core/text/digest.h"
#include "core/text/text.h"
#include "core/update/update_check.h"
#include "fake_launcher.h"
#include "file_bytes.h"
#include "platform/linux/exclusive_file_writer.h"
#include "temp_run_directory.h"
#include "update_signing.h"
#include "update_site_server.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

// These bytes are written to the run directory as the Update program, so reading that file back
// shows what the check placed there.
constexpr std::string_view kCarried = "carried updater bytes";

using test::ReadAll;

class FixedDay final : public Clock {
 public:
  // 15 January 2027, inside the validity of every description Publish writes.
  LocalDateTime LocalNow() const override { return {2027, 1, 15, 10, 30, 0, 0}; }
};

class UpdateCheckServerTest : public ::testing::Test {
 protected:
  UpdateCheckServerTest() { fs::create_directories(siteDir.PathOf("QuilletUpdate-root")); }
  // The description, current on the test's day, and its signature.
  void Publish(const Text& description) {
    // The expiry section is part of the signed bytes, so it cannot be changed without breaking the
    // signature.
    const Text served = description + Gbk("有效期{2027-01-31}\r\n");
    std::ofstream(SiteRoot() + "/update.txt", std::ios::binary) << served;
    std::ofstream(SiteRoot() + "/update.txt.sig", std::ios::binary)
        << test::SignUpdate(test::TrustedUpdateKey(), served);
  }
  std::string SiteRoot() const { return siteDir.PathOf("QuilletUpdate-root"); }
  UpdateCheckServices Services(const std::string& serverUrl) {
    UpdateCheckServices s;
    s.updateServerUrl = serverUrl;
    s.publicKey = test::TrustedUpdateKey().publicKey;
    s.fetch = WinHttpUpdateFetch(&pump);
    s.clock = &today;
    s.ownVersion = [] { return Text("1.0.0.9"); };
    s.runDirectory = &runDirectory;
    s.fileWriter = &writer;
    s.launcher = &launcher;
    s.updaterBytes = kCarried;
    // The check calls this instead of ending the test program.
    s.endProgram = [this] { ended = true; };
    return s;
  }

  test::TempRunDirectory siteDir;
  test::TempRunDirectory runDirectory;
  SleepingEventPump pump;
  FixedDay today;
  ExclusiveFileWriter writer;
  test::FakeLauncher launcher;
  bool ended = false;
};

TEST_F(UpdateCheckServerTest, PublishedNewerVersionHandsOverToTheUpdater) {
  // As a publisher writes it: GBK section words, CR LF lines, a percent
  // escape, the file list over two lines.
  Publish(Gbk("更新版本{1.0.0.10}\r\n新版介绍{修复 %B5%C7录问题}\r\n"
              "文件列表{quillet,3,") +
          std::string(64, 'a') + "|\r\nUpdate,2," + std::string(64, 'b') +
          Gbk("}\r\n启动软件{quillet}\r\n"));
  test::UpdateSiteServer server(SiteRoot());
  UpdateRecord record;
  ASSERT_EQ(CheckForUpdate(Services(server.BaseUrl()), &record), UpdateCheckOutcome::kHandedOver);
  EXPECT_TRUE(ended);
  EXPECT_EQ(ReadAll(runDirectory.PathOf("Update")), kCarried);
  ASSERT_EQ(launcher.starts.size(), 1u);
  const std::string dir = runDirectory.Directory();
  // The file list comes back joined without its CR LF, the run directory gains a trailing slash,
  // and the notes have the percent escape turned back into its character and are converted out of
  // GBK.
  const std::vector<std::string> expected = {
      "3", "quillet,3," + std::string(64, 'a') + "|Update,2," + std::string(64, 'b'), dir + "/",
      "修复 登录问题", dir + "/quillet"};
  const std::vector<std::string>& words = launcher.starts[0].arguments;
  ASSERT_EQ(words.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(words.begin(), words.begin() + 5), expected);
  // The signed text travels as served, with its signature.
  EXPECT_EQ(*Base64Decode(words[5]), ReadAll(SiteRoot() + "/update.txt"));
  // The signature file ends in a newline that the argument drops.
  EXPECT_EQ(words[6] + "\n", ReadAll(SiteRoot() + "/update.txt.sig"));
  EXPECT_EQ(launcher.starts[0].program, dir + "/Update");
  EXPECT_EQ(record[UpdateRecord::kPublishedVersion], "1.0.0.10");
}

TEST_F(UpdateCheckServerTest, NoDescriptionNoServerNoUpdate) {
  {
    // The folder has no update.txt: 404.
    test::UpdateSiteServer server(SiteRoot());
    // The record argument is left out here.
    EXPECT_EQ(CheckForUpdate(Services(server.BaseUrl())), UpdateCheckOutcome::kNoUpdate);
  }
  // Nothing listens.
  EXPECT_EQ(CheckForUpdate(Services("http://127.0.0.1:1")), UpdateCheckOutcome::kNoUpdate);
  // Same version published.
  Publish(Gbk("更新版本{1.0.0.9}"));
  test::UpdateSiteServer server(SiteRoot());
  EXPECT_EQ(CheckForUpdate(Services(server.BaseUrl())), UpdateCheckOutcome::kNoUpdate);
  EXPECT_TRUE(launcher.starts.empty());
  EXPECT_FALSE(ended);
  EXPECT_FALSE(fs::exists(runDirectory.PathOf("Update")));
}

TEST_F(UpdateCheckServerTest, DescriptionWithoutItsSignatureFileIsIgnored) {
  Publish(Gbk("更新版本{1.0.0.10}\r\n启动软件{quillet}\r\n"));
  // The description alone, however valid, is not enough without its signature.
  fs::remove(SiteRoot() + "/update.txt.sig");  // the server answers 404
  test::UpdateSiteServer server(SiteRoot());
  EXPECT_EQ(CheckForUpdate(Services(server.BaseUrl())), UpdateCheckOutcome::kNoUpdate);
  // A signature file swapped for an error page of the same name: no better.
  std::ofstream(SiteRoot() + "/update.txt.sig", std::ios::binary) << "<html>not found</html>";
  EXPECT_EQ(CheckForUpdate(Services(server.BaseUrl())), UpdateCheckOutcome::kNoUpdate);
  EXPECT_TRUE(launcher.starts.empty());
  EXPECT_FALSE(ended);
}

}  // namespace
}  // namespace quillet
