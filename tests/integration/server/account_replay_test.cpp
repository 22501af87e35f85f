// Requests sent again byte for byte, and e-mail addresses the client could
// not read back, against the server started in-process.

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "account_test_support.h"
#include "core/account/request_protocol.h"
#include "seen_signs.h"

namespace quillet::test {
namespace {

constexpr char kAccount[] = "123456789";
constexpr char kPassword[] = "right-password";

std::string SignedBody(const std::string& fields, const std::string& stamp) {
  const std::string form = fields + "&t=" + stamp;
  return form + "&sign=" + SignFormText(form, kTestAppKey);
}

class ReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok());
    Text message;
    ASSERT_EQ(client_.RegisterUser(kAccount, kPassword, "", "", &message), 200) << message;
  }

  // The raw reply to `body` posted for `action`.
  std::string Post(const std::string& action, const std::string& body) {
    httplib::Client http("127.0.0.1", server_.server().Port());
    const auto res = http.Post("/api.php?act=" + action + "&app=" + kTestAppId, body,
                               "application/x-www-form-urlencoded");
    return res ? res->body : std::string("no reply");
  }
  static long CodeOf(const std::string& reply) {
    return std::atol(JsonMember(reply, "code").c_str());
  }

  AdvancingClock clock_;
  ServerUnderTest server_{{}, ConfigWithClock(clock_)};
  AccountClient client_ = server_.MakeClient(&clock_);
};

// One sign-in body overheard and sent five more times gives one session,
// not six; the same sign-in with a new stamp is a new request.
TEST_F(ReplayTest, OverheardSignInGivesOneSession) {
  const std::string body =
      SignedBody(std::string("account=") + kAccount + "&password=" + kPassword + "&markcode=m",
                 client_.TimeStamp());
  const std::string first = Post("user_logon", body);
  ASSERT_EQ(CodeOf(first), 200) << first;
  for (int i = 0; i < 5; ++i) {
    const std::string again = Post("user_logon", body);
    EXPECT_EQ(CodeOf(again), 402) << again;
    EXPECT_EQ(again.find("token"), std::string::npos) << again;
  }
  clock_.Advance(1);
  Text message;
  EXPECT_EQ(client_.LogOn(kAccount, kPassword, &message), 200) << message;
}

// Refused requests are remembered as well: a repeat does nothing either,
// so a replayed password change cannot be tried again later.
TEST_F(ReplayTest, EveryActionIsRefusedOnRepeat) {
  const std::string stamp = client_.TimeStamp();
  const struct {
    const char* action;
    std::string fields;
    long firstCode;
  } cases[] = {
      {"alter_pass",
       std::string("user=") + kAccount + "&password=" + kPassword +
           "&newpassword=changed&markcode=m",
       200},
      {"user_logon", std::string("account=") + kAccount + "&password=wrong&markcode=m", 201},
      {"user_reg", "name=&user=223456789&password=p&inv=&markcode=m", 200},
      {"clock", "token=nothing&markcode=m", 403},
  };
  for (const auto& c : cases) {
    const std::string body = SignedBody(c.fields, stamp);
    EXPECT_EQ(CodeOf(Post(c.action, body)), c.firstCode) << c.action;
    EXPECT_EQ(CodeOf(Post(c.action, body)), 402) << c.action;
  }
}

// Reading the account's information and saying "still here" change nothing
// and grant nothing the first reply did not: repeats are answered.
TEST_F(ReplayTest, ReadsMayBeRepeated) {
  Text message;
  ASSERT_EQ(client_.LogOn(kAccount, kPassword, &message), 200) << message;
  const std::string token = JsonMember(message, "token");
  const std::string stamp = client_.TimeStamp();
  const std::string info = SignedBody("token=" + token + "&markcode=m", stamp);
  const std::string motion = SignedBody("token=" + token, stamp);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(CodeOf(Post("get_info", info)), 200) << i;
    EXPECT_EQ(CodeOf(Post("motion", motion)), 200) << i;
  }
}

// A body replayed after its window is refused as stale: the server need
// remember signs only as long as their stamps pass.
TEST_F(ReplayTest, RepeatAfterTheWindowIsStale) {
  const std::string body = SignedBody(std::string("account=") + kAccount + "&password=x&markcode=m",
                                      client_.TimeStamp());
  EXPECT_EQ(CodeOf(Post("user_logon", body)), 201);
  clock_.Advance(24 * 3600);
  const std::string late = Post("user_logon", body);
  EXPECT_EQ(CodeOf(late), 402) << late;
}

TEST(SeenSigns, RemembersUntilExpiryAndStaysBounded) {
  server::SeenSigns signs(4);
  EXPECT_TRUE(signs.FirstUse("a", 100, 0));
  EXPECT_FALSE(signs.FirstUse("a", 100, 50));
  EXPECT_FALSE(signs.FirstUse("a", 100, 100));
  EXPECT_TRUE(signs.FirstUse("a", 300, 101));  // expired: a stamp that old cannot pass anyway
  for (const char* s : {"b", "c", "d", "e", "f"}) EXPECT_TRUE(signs.FirstUse(s, 1000, 200));
  EXPECT_GT(signs.Evicted(), 0u);
  EXPECT_FALSE(signs.FirstUse("f", 1000, 201));
}

// An address holding a quote or a backslash would come back inside
// get_info's reply and break the client's reading of it: refused where
// codes are asked for and where addresses are bound, like names.
TEST_F(ReplayTest, AddressesTheClientCannotReadBackAreRefused) {
  Text message;
  ASSERT_EQ(client_.LogOn(kAccount, kPassword, &message), 200) << message;
  const Text token = JsonMember(message, "token");
  for (const std::string email :
       {"a\"b@example.com", "a@example.com\"", "a\\b@example.com", "\"@x.y"}) {
    EXPECT_EQ(client_.RequestVerificationCode(email, "1", &message), 400) << email;
    EXPECT_EQ(client_.BindEmail(token, email, "123456", &message), 400) << email;
  }
  const std::string good = "o'brien+tag@example.com";
  ASSERT_EQ(client_.RequestVerificationCode(good, "1", &message), 200) << message;
  ASSERT_EQ(client_.BindEmail(token, good, server_.CodeFor(good), &message), 200) << message;
  ASSERT_EQ(client_.GetInfo(token, &message), 200) << message;
  EXPECT_EQ(JsonMember(message, "email"), good);
}

}  // namespace
}  // namespace quillet::test
