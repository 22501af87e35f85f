// Stopping the service while requests are being handled: every request
// that had arrived whole is finished and answered within the grace time,
// however slow its password hash, and nothing it stored is lost.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "account_test_support.h"
#include "core/account/request_protocol.h"
#include "loopback_client.h"
#include "sqlite_account_store.h"

namespace quillet::test {
namespace {

using namespace std::chrono_literals;

TEST(ServerStop, RequestsInFlightAreAnsweredBeforeTheServiceEnds) {
  TempFolder folder;
  server::ServerConfig config;
  config.port = 0;
  config.threads = 2;
  config.dbPath = (folder.path() / "accounts.db").string();
  config.account.appKey = kTestAppKey;
  // The standard (memory-hard) cost: a dozen registrations keep both
  // workers busy for a good part of a second.
  config.log = std::make_shared<server::ServerLog>(server::LogLevel::kError);
  server::QuilletServer server(config);
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;

  const LocalWallClock clock;
  const AccountClient stamps(AccountServices{&clock, nullptr, ""});
  constexpr int kRequests = 12;
  std::vector<std::unique_ptr<LoopbackClient>> clients;
  for (int i = 0; i < kRequests; ++i) {
    const std::string form = "name=&user=" + std::to_string(600000000 + i) +
                             "&password=secret&inv=&markcode=m&t=" + stamps.TimeStamp();
    const std::string body = form + "&sign=" + SignFormText(form, kTestAppKey);
    clients.push_back(std::make_unique<LoopbackClient>(server.Port()));
    ASSERT_TRUE(
        clients.back()->Send("POST /api.php?act=user_reg&app=10000 HTTP/1.1\r\n"
                             "Host: x\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n" + body));
  }
  // Let the I/O threads read every request (they never wait for a worker).
  std::this_thread::sleep_for(300ms);
  server.Stop(10s);

  int answered = 0;
  for (const auto& c : clients) {
    std::string reply;
    c->ClosedWithin(2s, &reply);
    if (reply.rfind("HTTP/1.1 200", 0) == 0 && reply.find("\"code\":200") != std::string::npos) {
      ++answered;
    }
  }
  EXPECT_EQ(answered, kRequests);
  server::SqliteAccountStore store;
  ASSERT_TRUE(store.Open(config.dbPath, &error)) << error;
  EXPECT_EQ(store.CountAccounts(), kRequests);
}

}  // namespace
}  // namespace quillet::test
