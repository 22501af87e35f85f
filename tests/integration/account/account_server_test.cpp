// The bundled account service under hostile and heavy use.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "account_test_support.h"
#include "core/account/request_protocol.h"
#include "core/script/json_object.h"
#include "core/text/text.h"
#include "form_fields.h"
#include "server_options.h"

namespace quillet::test {
namespace {

// Reads the "code" member of a raw reply and turns it into a number with ParseReplyCode. Text that
// is not a JSON reply, such as "no reply", gives a code that matches none of the expected ones.
long CodeOf(const std::string& reply) {
  JsonObject object;
  object.Parse(reply);
  return ParseReplyCode(object.GetText("code"));
}

// A signed body for `action` made of the given field text and stamp.
std::string SignedBody(const std::string& fields, const std::string& stamp) {
  // Builds what a signing client sends: the fields, then the stamp, signed over exactly that text
  // with the test key, with sign appended last.
  const std::string form = fields + "&t=" + stamp;
  return form + "&sign=" + SignFormText(form, kTestAppKey);
}

std::string NowStamp() {
  // A throwaway client, used only for TimeStamp, so the stamp has the format and value the server
  // expects for now. No identity is needed for this.
  const LocalWallClock clock;
  AccountClient client(AccountServices{&clock, nullptr, ""});
  return client.TimeStamp();
}

class AccountServerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.ok()); }

  std::string Post(const std::string& path, const std::string& body) {
    // A new HTTP client for each call, to the server's loopback port. A failed connection turns
    // into the "no reply" text.
    httplib::Client http("127.0.0.1", server_.server().Port());
    auto res = http.Post(path, body, "application/x-www-form-urlencoded");
    return res ? res->body : std::string("no reply");
  }
  std::string Api(const std::string& action, const std::string& body) {
    return Post("//api.php?act=" + action + "&app=" + kTestAppId, body);
  }

  // These cases send many refused requests from one address on purpose;
  // throttling has suites of its own and must not turn their refusals into
  // waits.
  static server::AccountServiceConfig WithoutWaits() {
    // Lifts free attempts on all four throttle policies. This way the many refusals below from one
    // address never turn into waits.
    server::AccountServiceConfig config;
    for (server::ThrottlePolicy* policy :
         {&config.accountTries, &config.addressTries, &config.emailCodeRequests,
          &config.addressCodeRequests}) {
      policy->freeAttempts = 100000;
    }
    return config;
  }

  ServerUnderTest server_{{}, WithoutWaits()};
};

TEST_F(AccountServerTest, RefusesBadSignsStampsAndFields) {
  const std::string stamp = NowStamp();
  const std::string fields = "account=123456789&password=x&markcode=m";
  struct Case {
    const char* name;
    std::string action;
    std::string body;
    long code;
  };
  // Right length and place, but not the real sign.
  std::string wrongSign = fields + "&t=" + stamp + "&sign=" + std::string(32, '0');
  // Each case has one defect. Both stamps far in the past and far in the future give 402, and so
  // do non-digit and six-digit stamps. A good sign over missing or reordered fields gives 400.
  // Without a cipher key on the server, a data body gives 400. The binary body is built with an
  // explicit length so that its NUL byte is kept.
  const Case cases[] = {
      {"good_but_unknown_account", "user_logon", SignedBody(fields, stamp), 201},
      {"wrong_sign", "user_logon", wrongSign, 401},
      {"no_sign", "user_logon", fields + "&t=" + stamp, 401},
      {"empty_body", "user_logon", "", 401},
      {"only_sign", "user_logon", "&sign=", 401},
      {"stale_stamp", "user_logon", SignedBody(fields, "1000000000"), 402},
      {"future_stamp", "user_logon", SignedBody(fields, "4000000000"), 402},
      {"stamp_not_digits", "user_logon", SignedBody(fields, "17969616xx"), 402},
      {"stamp_short", "user_logon", SignedBody(fields, "179696"), 402},
      {"missing_markcode", "user_logon", SignedBody("account=1&password=x", stamp), 400},
      {"fields_out_of_order", "user_logon", SignedBody("password=x&account=1&markcode=m", stamp),
       400},
      {"unknown_action", "drop_table", SignedBody(fields, stamp), 404},
      {"data_without_cipher", "user_logon", "data=00&sign=00", 400},
      {"binary_body", "user_logon", std::string("a\0b=\xff\xfe&sign=", 12), 401},
  };
  // Every body here differs, so the server's refusal of repeated bodies plays no part in these
  // codes.
  for (const auto& c : cases) {
    EXPECT_EQ(CodeOf(Api(c.action, c.body)), c.code) << c.name;
  }
  // (Each accepted body is good once; these are new ones.)
  const std::string other = "account=123456789&password=y&markcode=m";
  // A single leading slash works as well. A new field text makes the body new again. An unknown
  // app id gives 404 before the account is looked at.
  EXPECT_EQ(CodeOf(Post("/api.php?act=user_logon&app=10000", SignedBody(other, stamp))), 201);
  EXPECT_EQ(CodeOf(Post("/api.php?act=user_logon&app=9", SignedBody(other, stamp))), 404);
  // None of the accepted requests created an account.
  EXPECT_EQ(server_.server().Store().CountAccounts(), 0);
}

TEST_F(AccountServerTest, RepliesEscapeEveryNonAsciiCharacter) {
  const std::string reply =
      Api("user_logon", SignedBody("account=1&password=x&markcode=m", NowStamp()));
  EXPECT_EQ(reply, R"({"code":201,"msg":"\u8d26\u53f7\u6216\u5bc6\u7801\u9519\u8bef"})");
}

TEST_F(AccountServerTest, SqlMetacharactersInEveryField) {
  // SQL and quoting metacharacters, a percent-encoded one, backslash escapes, and one mixed with
  // non-ASCII text.
  const Text hostile[] = {
      "'; DROP TABLE accounts; --",
      "\" OR \"1\"=\"1",
      "' OR '1'='1",
      "1); DELETE FROM tokens;",
      "%27%20OR%201=1",
      "\\'\\\"",
      Gbk("名字'); --"),
  };
  // Its stamps move a second per request, so that signing in again later
  // is not a repeat of the first request (still well inside the window).
  AdvancingClock ticking;
  // The stamps move a second per reading, so the later signing in is not refused as a repeat.
  ticking.TickOnEveryReading();
  AccountClient client = server_.MakeClient(&ticking);
  Text message;
  ASSERT_EQ(client.RegisterUser("123456789", "secret", "", "", &message), 200);
  ASSERT_EQ(client.LogOn("123456789", "secret", &message), 200);
  JsonObject reply;
  reply.Parse(message);
  const Text token = reply.GetText("token");

  for (const Text& h : hostile) {
    AccountClient hostileClient = server_.MakeClient();
    // Each hostile text is also used as the machine code, so it goes into the markcode field.
    hostileClient.Configure(server_.BaseUrl(), kTestAppId, kTestAppKey, "", h, 1, 0);
    // Every call puts the hostile text where an account, token, password, email or code is
    // expected. No call may succeed, fail inside the server (500) or fail to connect (0).
    const long codes[] = {
        hostileClient.RegisterUser(h, h, h, h, &message),
        hostileClient.LogOn(h, h, &message),
        hostileClient.LogOn("123456789", h, &message),
        hostileClient.AlterName(h, h, &message),
        hostileClient.AlterPassword(h, h, h, &message),
        hostileClient.AlterPassword("123456789", h, h, &message),
        hostileClient.GetInfo(h, &message),
        hostileClient.ClockIn(h, &message),
        hostileClient.Motion(h, &message),
        hostileClient.RequestVerificationCode(h, h, &message),
        hostileClient.BindEmail(h, h, h, &message),
        hostileClient.BindEmail(token, h, h, &message),
        hostileClient.UnbindEmail(token, h, h, &message),
        hostileClient.RecoverPassword(h, h, h, &message),
        hostileClient.SetUpAccount(h, h, h, &message),
        hostileClient.SetUpAccount(token, h, h, &message),
    };
    for (long code : codes) {
      EXPECT_NE(code, 200) << h;
      EXPECT_NE(code, 500) << h;
      EXPECT_NE(code, 0) << h;
    }
    // Stored as plain data where a field is free text; a name the replies
    // could not carry back intact (quote, backslash) is refused instead.
    const bool carried = h.find_first_of("\"\\") == Text::npos;
    EXPECT_EQ(hostileClient.AlterName(token, h, &message), carried ? 200 : 400) << h;
    if (carried) {
      EXPECT_EQ(client.GetInfo(token, &message), 200);
      reply.Parse(message);
      EXPECT_EQ(reply.GetText("name"), h);
    }
  }
  // The hostile requests created no account; the database still holds only the first one.
  EXPECT_EQ(server_.server().Store().CountAccounts(), 1);
  EXPECT_EQ(client.LogOn("123456789", "secret", &message), 200);
  // Hostile text stored as a password and as a nickname is kept verbatim. Only the password text
  // signs in; the nickname text does not.
  ASSERT_EQ(client.RegisterUser("223456789", hostile[0], "", hostile[2], &message), 200);
  EXPECT_EQ(client.LogOn("223456789", hostile[0], &message), 200);
  EXPECT_EQ(client.LogOn("223456789", hostile[2], &message), 201);
}

TEST_F(AccountServerTest, ThousandConcurrentSignInsLoseNothing) {
  // 8 threads of 125 give 1000 registrations and sign-ins.
  constexpr int kThreads = 8;
  constexpr int kPerThread = 125;
  std::vector<std::vector<std::pair<std::string, std::string>>> sessions(kThreads);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const AccountClient client = server_.MakeClient();
      for (int k = 0; k < kPerThread; ++k) {
        // k stays below 1000, so the numbers never clash across threads. For example, t=3 and k=7
        // give 100003007.
        const std::string account = std::to_string(100000000 + t * 1000 + k);
        const std::string password = "pw" + account;
        Text message;
        // Failures are counted in an atomic, not asserted, and checked after the join.
        if (client.RegisterUser(account, password, "", "", &message) != 200 ||
            client.LogOn(account, password, &message) != 200) {
          ++failures;
          continue;
        }
        JsonObject reply;
        reply.Parse(message);
        // The reply must name this thread's account, not one that was signed in at the same time.
        if (reply.GetText("account") != account) ++failures;
        // sessions[t] is written only by thread t, so no lock is needed.
        sessions[t].emplace_back(account, reply.GetText("token"));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(server_.server().Store().CountAccounts(), kThreads * kPerThread);
  std::set<std::string> tokens;
  for (const auto& list : sessions) {
    for (const auto& [account, token] : list) {
      tokens.insert(token);
      // Looking up each token at the current time must give back the account that was given it.
      EXPECT_EQ(server_.server().Store().AccountOfToken(token, std::time(nullptr)), account);
      const auto record = server_.server().Store().FindAccount(account);
      ASSERT_TRUE(record.has_value());
      // With an empty nickname, the stored name is the account number.
      EXPECT_EQ(record->name, account);
    }
  }
  // All 1000 tokens are distinct.
  EXPECT_EQ(tokens.size(), static_cast<std::size_t>(kThreads * kPerThread));
}

TEST_F(AccountServerTest, EveryResponseCarriesADate) {
  httplib::Client http("127.0.0.1", server_.server().Port());
  auto res = http.Head("/");
  ASSERT_TRUE(res);
  EXPECT_TRUE(res->has_header("Date"));
  // A fixed-width HTTP date in GMT is 29 characters long.
  EXPECT_EQ(res->get_header_value("Date").size(), 29u);
}

struct FieldsCase {
  const char* body;
  std::vector<std::string> values;  // empty: no reading
};

TEST(FormFields, ValuesRunToTheNextExpectedField) {
  // The expected field names, in the order they must appear.
  const std::string_view names[] = {"account", "password", "markcode", "t"};
  // A value runs on to the next expected name in order. So "&t=" stays inside the password,
  // because markcode comes next, not t. An extra trailing field, a swapped order, a missing field
  // or an empty body all give no reading.
  const FieldsCase cases[] = {
      {"account=1&password=2&markcode=3&t=4", {"1", "2", "3", "4"}},
      {"account=1&password=a&b=c&markcode=3&t=4", {"1", "a&b=c", "3", "4"}},
      {"account=1&password=&t=&markcode=3&t=4", {"1", "&t=", "3", "4"}},
      {"account=&password=&markcode=&t=", {"", "", "", ""}},
      {"account=1&password=2&markcode=3&t=4&x=5", {}},
      {"password=2&account=1&markcode=3&t=4", {}},
      {"account=1&markcode=3&t=4", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    const auto values = server::ReadOrderedFields(c.body, names);
    if (c.values.empty()) {
      EXPECT_FALSE(values.has_value()) << c.body;
    } else {
      ASSERT_TRUE(values.has_value()) << c.body;
      EXPECT_EQ(*values, c.values) << c.body;
    }
  }
}

TEST(FormFields, PlainSplitAtAmpersandThenFirstEquals) {
  // The body is split at every '&' and then at the first '='. A bare "c" gets an empty value, "=d"
  // gets an empty name, and a trailing '&' adds one more empty pair.
  const auto fields = server::SplitFormBody("a=1&b=x=y&c&=d&");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"a", "1"}, {"b", "x=y"}, {"c", ""}, {"", "d"}, {"", ""}};
  EXPECT_EQ(fields, expected);
  // An empty body gives no pairs at all, unlike a trailing '&'.
  EXPECT_TRUE(server::SplitFormBody("").empty());
}

struct OptionsCase {
  std::vector<std::string> args;
  bool ok;
};

TEST(ServerOptions, AcceptsGoodAndRejectsBadArguments) {
  // Ports run from 0 to 65535. The app key must be 32 characters without punctuation. The bind
  // address must be an address, not a host name. Empty values, unknown flags and stray words are
  // errors. The HTTPS port also accepts "off".
  const OptionsCase cases[] = {
      {{}, true},
      {{"--port", "0"}, true},
      {{"--port=18081", "--db", "/tmp/x.db", "--bind", "::1"}, true},
      {{"--app-key", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "--cipher-key", "k"}, true},
      {{"--port"}, false},
      {{"--port", "65536"}, false},
      {{"--port", "-1"}, false},
      {{"--port", "80x"}, false},
      {{"--app-key", "short"}, false},
      {{"--app-key", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234!"}, false},
      {{"--cipher-key="}, false},
      {{"--bind", "localhost.example"}, false},
      {{"--db", ""}, false},
      {{"--update-dir", "/srv/quillet-update"}, true},
      {{"--update-dir="}, false},
      {{"--https-port", "0"}, true},
      {{"--https-port=off"}, true},
      {{"--https-port", "443x"}, false},
      {{"--https-port"}, false},
      {{"--verbose"}, false},
      {{"stray"}, false},
  };
  for (const auto& c : cases) {
    const auto parsed = server::ParseServerOptions(c.args);
    // An empty error means the arguments were accepted.
    EXPECT_EQ(parsed.error.empty(), c.ok) << (c.args.empty() ? "" : c.args[0]) << parsed.error;
  }
  const auto parsed = server::ParseServerOptions({"--port=0", "--cipher-key", "abc"});
  EXPECT_EQ(parsed.config.port, 0);
  EXPECT_EQ(parsed.config.account.cipherKey, "abc");
  // When --bind is not given, the server binds to loopback.
  EXPECT_EQ(parsed.config.bind, "127.0.0.1");
  EXPECT_TRUE(server::ParseServerOptions({"--help"}).showHelp);
  EXPECT_EQ(server::ParseServerOptions({"--update-dir", "/u"}).config.updateDir, "/u");
  // "off" maps to kListenerOff. Without the flag the HTTPS port is 18443.
  EXPECT_EQ(server::ParseServerOptions({"--https-port", "off"}).httpsPort, server::kListenerOff);
  EXPECT_EQ(server::ParseServerOptions({"--https-port", "20443"}).httpsPort, 20443);
  EXPECT_EQ(server::ParseServerOptions({}).httpsPort, 18443);
}

// The same server process plays the update server when given a folder.
TEST(ServerUpdateSite, ServesTheUpdateFolderOnlyWhenGivenOne) {
  TempFolder folder;
  std::filesystem::create_directory(folder.path() / "update");
  {
    std::ofstream out(folder.path() / "update" / "update.txt", std::ios::binary);
    // Written in binary and later compared byte for byte.
    out << "%E6%9B%B4%E6%96%B0{1.0.0.1}";
  }
  // The same run twice, with and without an update folder, each on its own database file.
  for (const bool withFolder : {true, false}) {
    server::ServerConfig config;
    config.port = 0;
    config.dbPath = (folder.path() / (withFolder ? "a.db" : "b.db")).string();
    if (withFolder) config.updateDir = (folder.path() / "update").string();
    server::QuilletServer running(config);
    std::string error;
    ASSERT_TRUE(running.Start(&error)) << error;
    httplib::Client http("127.0.0.1", running.Port());
    const auto res = http.Get("/QuilletUpdate/update.txt");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, withFolder ? 200 : 404);
    if (withFolder) {
      EXPECT_EQ(res->body, "%E6%9B%B4%E6%96%B0{1.0.0.1}");
    }
    // A request that climbs out of the folder with ".." gets 404 in both runs.
    const auto outside = http.Get("/QuilletUpdate/../a.db");
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->status, 404);
  }
}

}  // namespace
}  // namespace quillet::test
