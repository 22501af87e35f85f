// Requests sent again byte for byte, and e-mail addresses the client could
// not read back, against the server started in-process.

#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <filesystem>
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

// The sessions the account has in the database.
long SessionCount(const std::filesystem::path& db) {
  sqlite3* raw = nullptr;
  long count = -1;
  if (sqlite3_open(db.c_str(), &raw) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(raw, "SELECT COUNT(*) FROM tokens", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
      count = sqlite3_column_int(st, 0);
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(raw);
  return count;
}

// One sign-in body overheard and sent five more times makes one session,
// not six: every repeat gets the first reply again, and nothing is done. A
// sign-in with a new stamp is a new request.
TEST_F(ReplayTest, OverheardSignInGivesOneSession) {
  const std::string body =
      SignedBody(std::string("account=") + kAccount + "&password=" + kPassword + "&markcode=m",
                 client_.TimeStamp());
  const std::string first = Post("user_logon", body);
  ASSERT_EQ(CodeOf(first), 200) << first;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Post("user_logon", body), first) << i;
  EXPECT_EQ(SessionCount(server_.DbPath()), 1);
  clock_.Advance(1);
  Text message;
  EXPECT_EQ(client_.LogOn(kAccount, kPassword, &message), 200) << message;
  EXPECT_EQ(first.find(JsonMember(message, "token")), std::string::npos);
  EXPECT_EQ(SessionCount(server_.DbPath()), 2);
}

// A password change overheard and replayed after the owner changed the
// password back does not change it again; a replayed registration or
// refused sign-in gets its first answer and counts nothing.
TEST_F(ReplayTest, RepeatsAreNotDoneAgain) {
  const std::string change = SignedBody(std::string("user=") + kAccount + "&password=" + kPassword +
                                            "&newpassword=changed&markcode=m",
                                        client_.TimeStamp());
  const std::string first = Post("alter_pass", change);
  ASSERT_EQ(CodeOf(first), 200) << first;
  Text message;
  ASSERT_EQ(client_.AlterPassword(kAccount, "changed", kPassword, &message), 200) << message;
  EXPECT_EQ(Post("alter_pass", change), first);
  clock_.Advance(1);
  EXPECT_EQ(client_.LogOn(kAccount, kPassword, &message), 200) << "not changed again";

  const std::string reg =
      SignedBody("name=&user=223456789&password=p&inv=&markcode=m", client_.TimeStamp());
  const std::string registered = Post("user_reg", reg);
  EXPECT_EQ(CodeOf(registered), 200) << registered;
  EXPECT_EQ(Post("user_reg", reg), registered);

  // Six sends of one wrong sign-in: one try counted, not six (five would
  // make the account wait).
  const std::string wrong = SignedBody(
      std::string("account=") + kAccount + "&password=wrong&markcode=m", client_.TimeStamp());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(CodeOf(Post("user_logon", wrong)), 201) << i;
  clock_.Advance(1);
  EXPECT_EQ(client_.LogOn(kAccount, kPassword, &message), 200) << message;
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
  using Use = server::SeenSigns::Use;
  server::SeenSigns signs(4);
  server::RememberedReply earlier;
  EXPECT_EQ(signs.Offer("a", 100, 0, &earlier), Use::kFirst);
  EXPECT_EQ(signs.Offer("a", 100, 10, &earlier), Use::kPending);
  signs.Remember("a", server::RememberedReply{201, "{}", "x"});
  EXPECT_EQ(signs.Offer("a", 100, 100, &earlier), Use::kRepeat);
  EXPECT_EQ(earlier.code, 201);
  EXPECT_EQ(earlier.json, "{}");
  // Expired: a stamp that old cannot pass anyway.
  EXPECT_EQ(signs.Offer("a", 300, 101, &earlier), Use::kFirst);
  signs.Forget("a");
  EXPECT_EQ(signs.Offer("a", 300, 102, &earlier), Use::kFirst);
  for (const char* s : {"b", "c", "d", "e", "f"}) {
    EXPECT_EQ(signs.Offer(s, 1000, 200, &earlier), Use::kFirst) << s;
  }
  EXPECT_GT(signs.Evicted(), 0u);
  EXPECT_EQ(signs.Offer("f", 1000, 201, &earlier), Use::kPending);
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
