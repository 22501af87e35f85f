// The service's HTTP layer under the attacks a few sockets can mount:
// slow, idle and half-open connections, oversized and endless requests, on
// the plain and the TLS listener. The server runs in-process with short
// deadlines; every flood is bounded in count and time.

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "account_test_support.h"
#include "loopback_client.h"
#include "quillet_server.h"

namespace quillet::test {
namespace {

using namespace std::chrono_literals;

constexpr char kAttacker[] = "127.0.0.2";

class HttpAttackTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    signal(SIGPIPE, SIG_IGN);  // a refused upload ends with the server's close
    folder_ = new TempFolder();
    server::ServerConfig config;
    config.port = 0;
    config.tlsPort = 0;
    config.dbPath = (folder_->path() / "accounts.db").string();
    config.log = std::make_shared<server::ServerLog>(server::LogLevel::kError);
    config.limits.requestTimeout = 1500ms;
    config.limits.handshakeTimeout = 1000ms;
    config.limits.maxBodyBytes = 64 * 1024;
    server_ = new server::QuilletServer(config);
    std::string error;
    started_ = server_->Start(&error);
    ASSERT_TRUE(started_) << error;
  }
  static void TearDownTestSuite() {
    delete server_;
    delete folder_;
  }

  // The health page over plain HTTP, with a deadline well inside the
  // server's own: a reply shows the attack did not hold the service.
  static int HealthStatus() {
    httplib::Client http("127.0.0.1", server_->Port());
    http.set_connection_timeout(3);
    http.set_read_timeout(3);
    const auto res = http.Get("/healthz");
    return res ? res->status : 0;
  }
  static int TlsHealthStatus() {
    httplib::SSLClient https("127.0.0.1", server_->TlsPort());
    https.enable_server_certificate_verification(false);
    https.set_connection_timeout(3);
    https.set_read_timeout(3);
    const auto res = https.Get("/healthz");
    return res ? res->status : 0;
  }

  static inline TempFolder* folder_ = nullptr;
  static inline server::QuilletServer* server_ = nullptr;
  static inline bool started_ = false;
};

// Hundreds of idle connections, connections trickling a header byte at a
// time and half-open TLS handshakes, all from one attacking address
// (127.0.0.2): a normal client's request (from 127.0.0.1) on either listener
// is still answered, and the slow ones are dropped once their deadline passes.
TEST_F(HttpAttackTest, SlowIdleAndHalfOpenConnectionsDoNotHoldTheService) {
  std::vector<std::unique_ptr<LoopbackClient>> idle;
  std::vector<std::unique_ptr<LoopbackClient>> trickling;
  std::vector<std::unique_ptr<LoopbackClient>> halfOpen;
  for (int i = 0; i < 200; ++i)
    idle.push_back(std::make_unique<LoopbackClient>(server_->Port(), kAttacker));
  for (int i = 0; i < 64; ++i) {
    trickling.push_back(std::make_unique<LoopbackClient>(server_->Port(), kAttacker));
    trickling.back()->Send("POST /api.php?act=user_logon&app=10000 HTTP/1.1\r\nHost: x\r\n");
  }
  for (int i = 0; i < 16; ++i) {
    halfOpen.push_back(std::make_unique<LoopbackClient>(server_->TlsPort(), kAttacker));
    halfOpen.back()->Send(std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11));
  }
  for (const auto& c : idle) ASSERT_TRUE(c->ok());

  // While they trickle (one byte each, every 100 ms), requests get through.
  for (int round = 0; round < 5; ++round) {
    for (const auto& c : trickling) c->Send("X");
    EXPECT_EQ(HealthStatus(), 200) << round;
    EXPECT_EQ(TlsHealthStatus(), 200) << round;
    std::this_thread::sleep_for(100ms);
  }
  // Past the request deadline (1.5 s here) every one of them is closed,
  // however steadily it trickled.
  for (int round = 0; round < 15; ++round) {
    for (const auto& c : trickling) c->Send("X");
    std::this_thread::sleep_for(100ms);
  }
  int closed = 0;
  for (const auto& c : trickling) closed += c->ClosedWithin(2000ms) ? 1 : 0;
  EXPECT_EQ(closed, 64);
  closed = 0;
  for (const auto& c : halfOpen) closed += c->ClosedWithin(2000ms) ? 1 : 0;
  EXPECT_EQ(closed, 16);
  closed = 0;
  for (const auto& c : idle) closed += c->ClosedWithin(2000ms) ? 1 : 0;
  EXPECT_EQ(closed, 200);
  EXPECT_EQ(HealthStatus(), 200);
}

// A chunked body longer than the cap is refused with 413 as it arrives, on
// both listeners, like a body with a length: the server stops reading long
// before the 4 MiB the client would send.
TEST_F(HttpAttackTest, ChunkedBodyOverTheCapIsRefused) {
  LoopbackClient raw(server_->Port());
  ASSERT_TRUE(
      raw.Send("POST /api.php?act=user_logon&app=10000 HTTP/1.1\r\nHost: x\r\n"
               "Transfer-Encoding: chunked\r\n\r\n"));
  const std::string chunk = "2000\r\n" + std::string(0x2000, 'a') + "\r\n";
  std::size_t sent = 0;
  while (sent < (4u << 20) && raw.Send(chunk)) sent += 0x2000;
  std::string reply;
  EXPECT_TRUE(raw.ClosedWithin(3000ms, &reply));
  EXPECT_EQ(reply.rfind("HTTP/1.1 413", 0), 0u) << reply.substr(0, 200);

  // Over TLS the client may still be writing when the server answers and
  // closes: either it reads the 413 or its upload is cut short.
  const std::string piece(8192, 'a');
  httplib::SSLClient https("127.0.0.1", server_->TlsPort());
  https.enable_server_certificate_verification(false);
  https.set_read_timeout(5);
  std::size_t provided = 0;
  auto res = https.Post(
      "/api.php?act=user_logon&app=10000",
      [&](std::size_t, httplib::DataSink& sink) {
        if (provided >= (4u << 20)) {
          sink.done();
          return true;
        }
        provided += piece.size();
        return sink.write(piece.data(), piece.size());
      },
      "text/plain");
  if (res) {
    EXPECT_EQ(res->status, 413);
  } else {
    EXPECT_LT(provided, 4u << 20) << httplib::to_string(res.error());
  }

  const std::string big(128 * 1024, 'a');
  res = https.Post("/api.php?act=user_logon&app=10000", big, "text/plain");
  if (res) {
    EXPECT_EQ(res->status, 413);
  }
  EXPECT_EQ(TlsHealthStatus(), 200);
  EXPECT_EQ(HealthStatus(), 200);
}

// Too many header lines or too many header bytes: 431 on both listeners.
// The server stops reading at the limit and closes; when the client is
// still writing then, the reset can reach it before the 431 does, so a cut
// connection counts as refused too. Either way the service stays up.
TEST_F(HttpAttackTest, HeaderCountAndSizeAreBounded) {
  httplib::Headers many;
  for (int i = 0; i < 1000; ++i) many.emplace("X-Line-" + std::to_string(i), "v");
  const httplib::Headers huge = {{"X-Huge", std::string(64 * 1024, 'h')}};
  httplib::Client http("127.0.0.1", server_->Port());
  httplib::SSLClient https("127.0.0.1", server_->TlsPort());
  https.enable_server_certificate_verification(false);
  const httplib::Headers* const cases[] = {&many, &huge};
  int answered = 0;
  for (const httplib::Headers* headers : cases) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      auto res = http.Get("/healthz", *headers);
      if (res) {
        EXPECT_EQ(res->status, 431);
        ++answered;
      }
      res = https.Get("/healthz", *headers);
      if (res) {
        EXPECT_EQ(res->status, 431);
        ++answered;
      }
    }
  }
  EXPECT_GT(answered, 0) << "some 431 reaches the client";
  // An endless stream of header lines is cut off, not read forever.
  LoopbackClient endless(server_->Port());
  ASSERT_TRUE(endless.Send("GET /healthz HTTP/1.1\r\nHost: x\r\n"));
  std::string reply;
  bool cut = false;
  for (int i = 0; i < 4000 && !cut; ++i) {
    cut = !endless.Send("X-Again-" + std::to_string(i) + ": yes\r\n");
  }
  EXPECT_TRUE(cut || endless.ClosedWithin(3000ms, &reply)) << reply;
  EXPECT_EQ(HealthStatus(), 200);
}

}  // namespace
}  // namespace quillet::test
