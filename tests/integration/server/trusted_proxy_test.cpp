// The client's address behind a reverse proxy: read from X-Real-IP or
// X-Forwarded-For only on connections from a trusted proxy. The rules as a
// table, then the real executable on 127.0.0.1 with 127.0.0.1 as its
// trusted proxy, attacked from 127.0.0.2 (another machine, untrusted).

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "account_test_support.h"
#include "core/account/request_protocol.h"
#include "loopback_client.h"
#include "server_process.h"
#include "trusted_proxies.h"

namespace quillet::test {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

server::TrustedProxies Proxies(const char* list) {
  server::TrustedProxies proxies;
  std::string error;
  EXPECT_TRUE(proxies.Add(list, &error)) << list << ": " << error;
  return proxies;
}

TEST(TrustedProxies, AddressesAndRangesOfBothFamilies) {
  const server::TrustedProxies proxies =
      Proxies("127.0.0.1, 10.1.2.3/8,192.168.4.0/23 ,2001:db8:1::/48, ::1");
  struct Case {
    const char* address;
    bool trusted;
  };
  const Case cases[] = {
      {"127.0.0.1", true},
      {"127.0.0.2", false},
      {"::ffff:127.0.0.1", true},  // IPv4 seen on an IPv6 socket
      {"10.0.0.1", true},          // host bits of "10.1.2.3/8" are ignored
      {"10.255.255.255", true},
      {"11.0.0.0", false},
      {"192.168.4.7", true},
      {"192.168.5.255", true},
      {"192.168.6.0", false},
      {"2001:db8:1:ffff::1", true},
      {"2001:db8:2::1", false},
      {"::1", true},
      {"::2", false},
      {"::", false},
      {"", false},
      {"localhost", false},
  };
  for (const Case& c : cases) EXPECT_EQ(proxies.Contains(c.address), c.trusted) << c.address;

  server::TrustedProxies everyV4 = Proxies("0.0.0.0/0");
  EXPECT_TRUE(everyV4.Contains("203.0.113.9"));
  EXPECT_FALSE(everyV4.Contains("2001:db8::1")) << "an IPv4 range holds no IPv6 address";
}

TEST(TrustedProxies, UnusableEntriesAreRefusedWhole) {
  for (const char* bad : {"", " ", "localhost", "127.0.0.1/33", "::1/129", "127.0.0.1/", "/8",
                          "127.0.0.1/-1", "127.0.0.1/8/8", "10.0.0.1,", "10.0.0.1,,10.0.0.2",
                          "1.2.3.4:80", "fe80::1%eth0", "01.2.3.4", "1.2.3", "10.0.0.1 10.0.0.2"}) {
    server::TrustedProxies proxies;
    std::string error;
    EXPECT_FALSE(proxies.Add(bad, &error)) << bad;
    EXPECT_NE(error.find("not an IP address"), std::string::npos) << bad << ": " << error;
    EXPECT_TRUE(proxies.empty()) << bad;
  }
  server::TrustedProxies proxies;
  std::string error;
  EXPECT_FALSE(proxies.Add("10.0.0.1, nonsense", &error));
  EXPECT_FALSE(proxies.Contains("10.0.0.1")) << "nothing of a bad list is added";
}

TEST(TrustedProxies, ClientAddressIsBelievedFromTrustedProxiesOnly) {
  const server::TrustedProxies proxies = Proxies("127.0.0.1,10.0.0.0/8,::1");
  struct Case {
    const char* peer;
    Headers headers;
    const char* client;
  };
  const Case cases[] = {
      {"127.0.0.1", {}, "127.0.0.1"},
      {"127.0.0.1", {{"X-Real-IP", "203.0.113.5"}}, "203.0.113.5"},
      {"127.0.0.1", {{"x-real-ip", " 203.0.113.5\t"}}, "203.0.113.5"},
      {"::1", {{"X-Real-IP", "2001:DB8:0::0:1"}}, "2001:db8::1"},
      {"127.0.0.1", {{"X-Real-IP", "::ffff:203.0.113.5"}}, "203.0.113.5"},
      {"::ffff:127.0.0.1", {{"X-Real-IP", "203.0.113.5"}}, "203.0.113.5"},
      // Untrusted peers: the headers are the client's own words.
      {"127.0.0.2", {{"X-Real-IP", "203.0.113.5"}}, "127.0.0.2"},
      {"127.0.0.2", {{"X-Forwarded-For", "203.0.113.5"}}, "127.0.0.2"},
      {"::ffff:127.0.0.2", {{"X-Real-IP", "203.0.113.5"}}, "127.0.0.2"},
      // Malformed: the proxy's own address, not a guess.
      {"127.0.0.1", {{"X-Real-IP", "not-an-address"}}, "127.0.0.1"},
      {"127.0.0.1", {{"X-Real-IP", ""}}, "127.0.0.1"},
      {"127.0.0.1", {{"X-Real-IP", "203.0.113.5, 203.0.113.6"}}, "127.0.0.1"},
      {"127.0.0.1", {{"X-Real-IP", "203.0.113.5:4711"}}, "127.0.0.1"},
      {"127.0.0.1", {{"X-Real-IP", "[2001:db8::1]"}}, "127.0.0.1"},
      {"127.0.0.1", {{"X-Real-IP", "999.0.0.1"}}, "127.0.0.1"},
      {"127.0.0.1", {{"X-Real-IP", "203.0.113.5"}, {"X-Real-IP", "203.0.113.6"}}, "127.0.0.1"},
      // X-Real-IP first; a bad one is not made up for by X-Forwarded-For.
      {"127.0.0.1",
       {{"X-Forwarded-For", "198.51.100.1"}, {"X-Real-IP", "203.0.113.5"}},
       "203.0.113.5"},
      {"127.0.0.1", {{"X-Real-IP", "bad"}, {"X-Forwarded-For", "198.51.100.1"}}, "127.0.0.1"},
      // X-Forwarded-For: the right-most entry that is not a trusted proxy.
      {"127.0.0.1", {{"X-Forwarded-For", "198.51.100.1"}}, "198.51.100.1"},
      {"127.0.0.1", {{"X-Forwarded-For", "192.0.2.1, 198.51.100.1"}}, "198.51.100.1"},
      {"127.0.0.1", {{"X-Forwarded-For", "198.51.100.1, 10.1.1.1,127.0.0.1"}}, "198.51.100.1"},
      {"127.0.0.1", {{"X-Forwarded-For", "garbage, 198.51.100.1"}}, "198.51.100.1"},
      {"127.0.0.1", {{"X-Forwarded-For", "198.51.100.1, garbage"}}, "127.0.0.1"},
      {"127.0.0.1", {{"X-Forwarded-For", "198.51.100.1,"}}, "127.0.0.1"},
      {"127.0.0.1", {{"X-Forwarded-For", ","}}, "127.0.0.1"},
      {"127.0.0.1", {{"X-Forwarded-For", ""}}, "127.0.0.1"},
      {"127.0.0.1", {{"X-Forwarded-For", "10.0.0.9, 127.0.0.1"}}, "10.0.0.9"},  // all proxies
      {"127.0.0.1",
       {{"X-Forwarded-For", "192.0.2.1"}, {"X-Forwarded-For", "198.51.100.1"}},
       "198.51.100.1"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& [name, value] : c.headers) shown += name + ": " + value + "; ";
    EXPECT_EQ(proxies.ClientAddress(c.peer, c.headers), c.client) << c.peer << " " << shown;
  }
  // Without trusted proxies nothing is believed.
  EXPECT_EQ(server::TrustedProxies().ClientAddress("127.0.0.1", {{"X-Real-IP", "203.0.113.5"}}),
            "127.0.0.1");
}

// ---------------------------------------------------------------------------
// The real executable.

constexpr char kTrusted[] = "127.0.0.1";
constexpr char kUntrusted[] = "127.0.0.2";
constexpr char kAccount[] = "123456789";
constexpr char kPassword[] = "right-password";
constexpr int kConnectionsPerAddress = 3;

// One server process for every case below.
class ProxiedServer {
 public:
  ProxiedServer()
      : process_({"--port", "0", "--https-port", "off", "--app-key", kTestAppKey, "--db",
                  (folder_.path() / "accounts.db").string(), "--trusted-proxy", kTrusted,
                  "--max-connections-per-address", std::to_string(kConnectionsPerAddress)}) {
    const std::string url = process_.UrlAfter("account");
    const std::size_t colon = url.rfind(':');
    if (colon != std::string::npos) port_ = std::atoi(url.c_str() + colon + 1);
    url_ = url;
  }
  int port() const { return port_; }
  const std::string& url() const { return url_; }
  ServerProcess& process() { return process_; }

 private:
  TempFolder folder_;
  ServerProcess process_;
  std::string url_;
  int port_ = 0;
};

std::unique_ptr<ProxiedServer>& ServerSlot() {
  static std::unique_ptr<ProxiedServer> server;
  return server;
}

ProxiedServer& Server() {
  if (!ServerSlot()) ServerSlot() = std::make_unique<ProxiedServer>();
  return *ServerSlot();
}

class StopServer : public ::testing::Environment {
 public:
  void TearDown() override {
    if (!ServerSlot()) return;
    ServerSlot()->process().Signal(SIGTERM);
    ServerSlot()->process().Wait();
    ServerSlot().reset();
  }
};
const auto* const kStopServer = ::testing::AddGlobalTestEnvironment(new StopServer);

struct RawReply {
  int status = 0;
  std::string body;
};

// One request on a connection of its own from `source`, answered and closed.
RawReply Send(const char* source, const std::string& method, const std::string& target,
              const Headers& headers, const std::string& body = {}) {
  LoopbackClient connection(Server().port(), source);
  RawReply reply;
  if (!connection.ok()) return reply;
  std::string request = method + " " + target + " HTTP/1.1\r\nHost: quillet\r\n";
  for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
  request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  std::string received;
  if (!connection.Send(request) || !connection.ClosedWithin(std::chrono::seconds(20), &received))
    return reply;
  if (received.rfind("HTTP/1.1 ", 0) == 0) reply.status = std::atoi(received.c_str() + 9);
  const std::size_t end = received.find("\r\n\r\n");
  if (end != std::string::npos) reply.body = received.substr(end + 4);
  return reply;
}

class TrustedProxyProcess : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_GT(Server().port(), 0) << Server().process().output();
    Text message;
    const int code = Client().RegisterUser(kAccount, kPassword, "", "", &message);
    ASSERT_TRUE(code == 200 || message.find("已被注册") != std::string::npos) << message;
  }

  static const AccountClient& Client() {
    static const LocalWallClock clock;
    static const FixedIdentity identity;
    static const AccountClient client = [] {
      AccountClient c(AccountServices{&clock, &identity, Server().url()});
      c.Configure(Server().url(), kTestAppId, kTestAppKey, "", kTestMachineCode, 1, 0);
      return c;
    }();
    return client;
  }

  // A sign-in's reply code, and the seconds to wait when it is 429.
  struct SignIn {
    long code = 0;
    long wait = 0;
  };
  static SignIn SignInFrom(const char* source, const Headers& headers, const std::string& account,
                           const std::string& password) {
    // The mark makes every body new: the same body within a second would be
    // answered as a repeat of the first.
    static std::atomic<int> mark{0};
    const std::string form = "account=" + account + "&password=" + password + "&markcode=m" +
                             std::to_string(mark++) + "&t=" + std::string(Client().TimeStamp());
    const RawReply raw =
        Send(source, "POST", std::string("/api.php?act=user_logon&app=") + kTestAppId, headers,
             form + "&sign=" + SignFormText(form, kTestAppKey));
    SignIn out;
    out.code = std::atol(JsonMember(raw.body, "code").c_str());
    if (out.code == 429) {
      const std::string msg = JsonMember(raw.body, "msg");
      const std::size_t digit = msg.find_first_of("0123456789");
      if (digit != std::string::npos) out.wait = std::atol(msg.c_str() + digit);
    }
    return out;
  }

  // Wrong passwords (for accounts nobody has, one each, so that only the
  // address is counted) from `source` with the headers `headersOf(i)`,
  // until the address is made to wait `minWait` seconds or more: each wait
  // is sat out and the next wrong try doubles it. The number of wrong tries
  // that were answered 201; -1 when the address never had to wait.
  static int LockOut(const char* source, const std::function<Headers(int)>& headersOf,
                     int firstAccount, long minWait) {
    int refused = 0;
    for (int i = 0; i < 40; ++i) {
      const SignIn reply =
          SignInFrom(source, headersOf(i), std::to_string(firstAccount + i), "wrong");
      if (reply.code == 201) {
        ++refused;
        continue;
      }
      if (reply.code != 429 || reply.wait <= 0) return -1;
      if (reply.wait >= minWait) return refused;
      std::this_thread::sleep_for(std::chrono::milliseconds(reply.wait * 1000 + 100));
    }
    return -1;
  }
};

// Enough for the checks after a lock-out to run well inside it.
constexpr long kLockSeconds = 3;

// From a peer that is no trusted proxy, X-Real-IP and X-Forwarded-For are
// ignored: a guesser cannot pose as ever new clients to guess on, and is
// locked out whatever it claims to be; the proxy's clients are not.
TEST_F(TrustedProxyProcess, SpoofedHeadersFromAnUntrustedPeerChangeNothing) {
  const auto posing = [](int i) {
    const std::string fake = "198.51.100." + std::to_string(i + 1);
    return Headers{{"X-Real-IP", fake}, {"X-Forwarded-For", fake + ", " + fake}};
  };
  const int refused = LockOut(kUntrusted, posing, 610000000, kLockSeconds);
  ASSERT_GE(refused, 20) << "the address is counted as one, and waits after its free tries";
  EXPECT_LE(refused, 24);
  // A new pose, and the right password: still waiting.
  EXPECT_EQ(SignInFrom(kUntrusted, {{"X-Real-IP", "198.51.100.200"}}, kAccount, kPassword).code,
            429);
  EXPECT_EQ(SignInFrom(kUntrusted, {}, kAccount, kPassword).code, 429);
  // Someone else, through the proxy, signs in.
  EXPECT_EQ(SignInFrom(kTrusted, {{"X-Real-IP", "203.0.113.201"}}, kAccount, kPassword).code, 200);

  const std::string log = Server().process().ReadUntil(" 203.0.113.201 user_logon 200 ");
  EXPECT_EQ(log.find("198.51.100."), std::string::npos) << "claims are not logged as clients";
  EXPECT_NE(log.find(" 127.0.0.2 user_logon 201 "), std::string::npos) << log;
}

// Behind the proxy, one client locking itself out by wrong passwords does
// not lock out another; the locked client stays locked however it is named
// in X-Forwarded-For (only what the proxy appended counts).
TEST_F(TrustedProxyProcess, OneClientLockedOutBehindTheProxyLeavesOthersIn) {
  const auto guesser = [](int) { return Headers{{"X-Real-IP", "203.0.113.7"}}; };
  const int refused = LockOut(kTrusted, guesser, 620000000, kLockSeconds);
  ASSERT_GE(refused, 20);
  EXPECT_LE(refused, 24);

  struct Case {
    const char* what;
    Headers headers;
    long code;
  };
  const Case cases[] = {
      {"another client", {{"X-Real-IP", "203.0.113.8"}}, 200},
      {"the guesser, right password", {{"X-Real-IP", "203.0.113.7"}}, 429},
      {"the guesser in X-Forwarded-For", {{"X-Forwarded-For", "203.0.113.7"}}, 429},
      {"the guesser claiming another address before its own",
       {{"X-Forwarded-For", "203.0.113.8, 203.0.113.7"}},
       429},
      {"another client in X-Forwarded-For", {{"X-Forwarded-For", "203.0.113.7, 203.0.113.9"}}, 200},
      {"the proxy itself", {}, 200},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SignInFrom(kTrusted, c.headers, kAccount, kPassword).code, c.code) << c.what;

  const std::string log = Server().process().ReadUntil(" 127.0.0.1 user_logon 200 ");
  EXPECT_NE(log.find(" 203.0.113.7 user_logon 201 "), std::string::npos) << log;
  EXPECT_NE(log.find(" 203.0.113.8 user_logon 200 account=123456789 ms="), std::string::npos);
  EXPECT_NE(log.find("via=127.0.0.1"), std::string::npos);
}

// Header values that are not one address count as the proxy's own
// requests; each request's log line names the client it was counted for.
TEST_F(TrustedProxyProcess, MalformedHeadersFallBackToThePeer) {
  struct Case {
    const char* source;
    Headers headers;
    const char* client;
  };
  const std::vector<Case> cases = {
      {kTrusted, {{"X-Real-IP", "203.0.113.50"}}, "203.0.113.50"},
      {kTrusted, {{"X-Real-IP", "2001:db8::50"}}, "2001:db8::50"},
      {kTrusted, {{"X-Real-IP", "not-an-address"}}, "127.0.0.1"},
      {kTrusted, {{"X-Real-IP", "203.0.113.51, 203.0.113.52"}}, "127.0.0.1"},
      {kTrusted, {{"X-Real-IP", "203.0.113.53:8080"}}, "127.0.0.1"},
      {kTrusted, {{"X-Real-IP", "300.0.113.54"}}, "127.0.0.1"},
      {kTrusted, {{"X-Real-IP", "203.0.113.55"}, {"X-Real-IP", "203.0.113.56"}}, "127.0.0.1"},
      {kTrusted, {{"X-Real-IP", "%32%30%33.0.113.57"}}, "127.0.0.1"},
      {kTrusted, {{"X-Forwarded-For", "203.0.113.58, garbage"}}, "127.0.0.1"},
      {kTrusted, {{"X-Forwarded-For", "garbage, 203.0.113.59"}}, "203.0.113.59"},
      {kUntrusted, {{"X-Real-IP", "203.0.113.60"}}, "127.0.0.2"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string path = "/proxy-case-" + std::to_string(i) + "/";
    EXPECT_EQ(Send(cases[i].source, "GET", path, cases[i].headers).status, 404) << path;
  }
  const std::string log =
      Server().process().ReadUntil("/proxy-case-" + std::to_string(cases.size() - 1) + "/ ");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // The method and path are one field, its space escaped.
    const std::string path = " GET\\x20/proxy-case-" + std::to_string(i) + "/ ";
    const std::size_t at = log.find(path);
    ASSERT_NE(at, std::string::npos) << path << "\n" << log;
    const std::size_t lineStart = log.rfind('\n', at) + 1;
    const std::string line = log.substr(lineStart, log.find('\n', at) - lineStart);
    EXPECT_NE(line.find(std::string(" ") + cases[i].client + path), std::string::npos) << line;
  }
}

// The cap on connections per address counts connections by the address
// they come from: the proxy carries many clients and is held to the total
// only; any other address to the cap.
TEST_F(TrustedProxyProcess, ConnectionsAreCappedByPeerTheProxyByTheTotalOnly) {
  std::vector<std::unique_ptr<LoopbackClient>> proxy;
  std::vector<std::unique_ptr<LoopbackClient>> other;
  for (int i = 0; i < kConnectionsPerAddress + 3; ++i)
    proxy.push_back(std::make_unique<LoopbackClient>(Server().port(), kTrusted));
  for (std::size_t i = 0; i < proxy.size(); ++i)
    EXPECT_FALSE(proxy[i]->ClosedWithin(std::chrono::milliseconds(300))) << "proxy " << i;
  // By now the connections of the cases before are gone too.
  for (int i = 0; i < kConnectionsPerAddress + 1; ++i)
    other.push_back(std::make_unique<LoopbackClient>(Server().port(), kUntrusted));
  for (int i = 0; i < kConnectionsPerAddress; ++i)
    EXPECT_FALSE(other[i]->ClosedWithin(std::chrono::milliseconds(50))) << "other " << i;
  EXPECT_TRUE(other.back()->ClosedWithin(std::chrono::milliseconds(2000)))
      << "one more than the cap from an untrusted address is refused";
}

}  // namespace
}  // namespace quillet::test
