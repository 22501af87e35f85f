// Update fetches over HTTPS verify the server's certificate: with the
// authority that signed it (the development set-up's CA file) they go
// through, against the system's authorities or another one they fail, so
// the transport is checked as well as the signed content.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/platform/clock.h"
#include "core/platform/event_pump.h"
#include "core/text/text.h"
#include "core/update/update_check.h"
#include "fake_launcher.h"
#include "file_download.h"
#include "platform/linux/exclusive_file_writer.h"
#include "temp_run_directory.h"
#include "tls_identity.h"
#include "update_signing.h"
#include "update_site_server.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

class FixedDay final : public Clock {
 public:
  LocalDateTime LocalNow() const override { return {2027, 1, 15, 10, 30, 0, 0}; }
};

// Writes a fresh self-signed identity for 127.0.0.1; its certificate is
// also the authority a client is given to trust it.
void WriteIdentity(const std::string& certificateFile, const std::string& keyFile) {
  server::TlsIdentity identity;
  std::string error;
  ASSERT_TRUE(server::MakeSelfSignedIdentity(&identity, &error)) << error;
  std::ofstream(certificateFile, std::ios::binary) << identity.certificateChainPem;
  std::ofstream(keyFile, std::ios::binary) << identity.privateKeyPem;
}

class UpdateHttpsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new test::TempRunDirectory;
    WriteIdentity(folder_->PathOf("server.pem"), folder_->PathOf("server.key"));
    WriteIdentity(folder_->PathOf("other.pem"), folder_->PathOf("other.key"));
    fs::create_directories(folder_->PathOf("site"));
    const Text served = Gbk("更新版本{1.0.0.10}\r\n文件列表{quillet,3,") + std::string(64, 'a') +
                        Gbk("}\r\n启动软件{quillet}\r\n有效期{2027-01-31}\r\n");
    std::ofstream(folder_->PathOf("site/update.txt"), std::ios::binary) << served;
    std::ofstream(folder_->PathOf("site/update.txt.sig"), std::ios::binary)
        << test::SignUpdate(test::TrustedUpdateKey(), served);
    std::ofstream(folder_->PathOf("site/quillet"), std::ios::binary) << "new";
    // One HTTPS server for the whole program.
    server_ = new test::UpdateSiteServer(folder_->PathOf("site"), folder_->PathOf("server.pem"),
                                         folder_->PathOf("server.key"));
  }
  static void TearDownTestSuite() {
    delete server_;
    delete folder_;
  }

  UpdateCheckOutcome Check(const std::string& caFile) {
    UpdateCheckServices s;
    s.updateServerUrl = server_->BaseUrl();
    s.publicKey = test::TrustedUpdateKey().publicKey;
    s.fetch = WinHttpUpdateFetch(&pump, caFile);
    s.ownVersion = [] { return Text("1.0.0.9"); };
    s.clock = &today;
    s.runDirectory = &runDirectory;
    s.fileWriter = &writer;
    s.launcher = &launcher;
    s.updaterBytes = "carried updater";
    s.endProgram = [] {};
    return CheckForUpdate(s);
  }

  updater::DownloadResult Download(const std::string& caFile) {
    std::ofstream(runDirectory.PathOf("part")) << "";
    updater::DownloadRequest request;
    request.url = server_->BaseUrl() + "/QuilletUpdate/quillet";
    request.destination = runDirectory.PathOf("part");
    request.maxBytes = 3;
    request.caFile = caFile;
    request.stallTimeoutMs = 5000;
    return updater::DownloadFile(request);
  }

  static test::TempRunDirectory* folder_;
  static test::UpdateSiteServer* server_;
  test::TempRunDirectory runDirectory;
  SleepingEventPump pump;
  FixedDay today;
  ExclusiveFileWriter writer;
  test::FakeLauncher launcher;
};

test::TempRunDirectory* UpdateHttpsTest::folder_ = nullptr;
test::UpdateSiteServer* UpdateHttpsTest::server_ = nullptr;

TEST_F(UpdateHttpsTest, CheckGoesThroughOnlyWithTheServersAuthority) {
  ASSERT_EQ(server_->BaseUrl().rfind("https://", 0), 0u);
  // The system's authorities do not know the server.
  EXPECT_EQ(Check(""), UpdateCheckOutcome::kNoUpdate);
  // Another authority does not vouch for it either.
  EXPECT_EQ(Check(folder_->PathOf("other.pem")), UpdateCheckOutcome::kNoUpdate);
  EXPECT_EQ(Check(folder_->PathOf("missing.pem")), UpdateCheckOutcome::kNoUpdate);
  EXPECT_TRUE(launcher.starts.empty());
  // The authority that signed it does.
  EXPECT_EQ(Check(folder_->PathOf("server.pem")), UpdateCheckOutcome::kHandedOver);
  EXPECT_EQ(launcher.starts.size(), 1u);
}

TEST_F(UpdateHttpsTest, UpdaterDownloadsOnlyFromAVerifiedServer) {
  const updater::DownloadResult unknown = Download("");
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.bytes, 0u);
  EXPECT_FALSE(Download(folder_->PathOf("other.pem")).ok);
  const updater::DownloadResult trusted = Download(folder_->PathOf("server.pem"));
  ASSERT_TRUE(trusted.ok) << trusted.error;
  EXPECT_EQ(trusted.bytes, 3u);
}

}  // namespace
}  // namespace quillet
