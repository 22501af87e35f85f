// The account client against the bundled server, end to end over loopback.

#include <gtest/gtest.h>

#include "account_test_support.h"
#include "core/script/json_object.h"
#include "core/text/text.h"

namespace quillet::test {
namespace {

// Parses a reply message as a JSON object and returns member `name` as text. This is how the tests
// read the token, name, account, email and clock_days out of LogOn and GetInfo replies.
Text MemberOf(const Text& json, const char* name) {
  JsonObject object;
  object.Parse(json);
  return object.GetText(name);
}

class AccountClientTest : public ::testing::Test {
 protected:
  // Every case talks to this in-process server, so a failed start ends the case here instead of
  // showing up as a failure on each request.
  void SetUp() override { ASSERT_TRUE(server_.ok()); }

  // Registers and signs in; the session token.
  Text SignedIn(const Text& user, const Text& password, const Text& nickname = {}) {
    // Register and logon write into the same message, so only the logon reply is left to read the
    // token from. The helper returns a value and so uses EXPECT, not ASSERT: a failure is recorded
    // and the case goes on with whatever token came back.
    Text message;
    EXPECT_EQ(client_.RegisterUser(user, password, "", nickname, &message), 200) << message;
    EXPECT_EQ(client_.LogOn(user, password, &message), 200) << message;
    return MemberOf(message, "token");
  }

  // Each local reading moves this clock a second on. Consecutive requests from client_ then carry
  // different stamps, so signing in again is not taken as a repeat.
  static AdvancingClock TickingClock() {
    AdvancingClock clock;
    clock.TickOnEveryReading();
    return clock;
  }

  // Members are built in declaration order: clock_ must exist before server_ copies its Unix
  // source and before client_ stores a pointer to it.
  AdvancingClock clock_ = TickingClock();
  // ConfigWithClock gives the server a Unix source that shares clock_'s offset, so the seconds
  // ticked by client readings move the server's time too.
  ServerUnderTest server_{{}, ConfigWithClock(clock_)};
  AccountClient client_ = server_.MakeClient(&clock_);
};

TEST_F(AccountClientTest, RegisterThenSignIn) {
  Text message;
  // 200 means success throughout these tests. The message is then the server's plain success text.
  EXPECT_EQ(client_.RegisterUser("123456789", "secret", "", Gbk("小明"), &message), 200);
  EXPECT_EQ(message, Gbk("注册成功"));

  EXPECT_EQ(client_.LogOn("123456789", "secret", &message), 200);
  // The message is the JSON text of the reply's object, members in the
  // server's order.
  EXPECT_EQ(message.rfind("{\"token\":\"", 0), 0u) << message;
  EXPECT_EQ(MemberOf(message, "name"), Gbk("小明"));
  EXPECT_EQ(MemberOf(message, "account"), "123456789");
  // Session tokens are 32 characters long.
  EXPECT_EQ(MemberOf(message, "token").size(), 32u);
}

TEST_F(AccountClientTest, RegisteringTwiceIsRefused) {
  Text message;
  ASSERT_EQ(client_.RegisterUser("123456789", "a", "", "", &message), 200);
  // Any second registration of the same number gets 201 and a refusal message, whatever the
  // password.
  EXPECT_EQ(client_.RegisterUser("123456789", "b", "", "", &message), 201);
  EXPECT_EQ(message, Gbk("该账号已被注册"));
}

TEST_F(AccountClientTest, WrongPasswordOrUnknownAccount) {
  SignedIn("123456789", "secret");
  Text message;
  // The password differs from the registered one only in case and is still refused, so the
  // comparison is case-sensitive.
  EXPECT_EQ(client_.LogOn("123456789", "Secret", &message), 201);
  // The object reading of a text member: a text of words is no JSON value.
  EXPECT_EQ(message, "null");
  // An unknown account and an empty password give the same 201 as a wrong password.
  EXPECT_EQ(client_.LogOn("999999999", "secret", &message), 201);
  EXPECT_EQ(client_.LogOn("123456789", "", &message), 201);
}

TEST_F(AccountClientTest, PasswordWithAmpersandAndEqualsSignWorksBothWays) {
  Text message;
  // '&' and '=' are the form body's own separators, so this password must travel through the
  // request intact.
  ASSERT_EQ(client_.RegisterUser("123456789", "p&w=d", "", "", &message), 200) << message;
  EXPECT_EQ(client_.LogOn("123456789", "p&w=d", &message), 200) << message;
  // Only the whole password opens the account, not its first piece.
  EXPECT_EQ(client_.LogOn("123456789", "p", &message), 201);
}

TEST_F(AccountClientTest, LeftOutMessageStillRunsTheRequest) {
  // The message argument can be left out; the status code still comes back.
  EXPECT_EQ(client_.RegisterUser("123456789", "secret"), 200);
  EXPECT_EQ(client_.LogOn("123456789", "secret"), 200);
}

TEST_F(AccountClientTest, NameAndInfo) {
  const Text token = SignedIn("123456789", "secret", Gbk("旧名"));
  Text message;
  // Name changes and info reads go by session token, not by account and password.
  EXPECT_EQ(client_.AlterName(token, Gbk("新名字"), &message), 200) << message;
  EXPECT_EQ(client_.GetInfo(token, &message), 200) << message;
  EXPECT_EQ(MemberOf(message, "name"), Gbk("新名字"));
  EXPECT_EQ(MemberOf(message, "account"), "123456789");
  // An unknown token gives 403 for both reading and writing.
  EXPECT_EQ(client_.GetInfo("not-a-token", &message), 403);
  EXPECT_EQ(client_.AlterName("not-a-token", "x", &message), 403);
}

TEST_F(AccountClientTest, PasswordChangeEndsSessions) {
  const Text token = SignedIn("123456789", "old");
  Text message;
  // AlterPassword checks the account and old password rather than a token. A wrong old password
  // gives 201 and leaves the password unchanged, as the later change with "old" shows.
  EXPECT_EQ(client_.AlterPassword("123456789", "wrong", "new", &message), 201);
  EXPECT_EQ(client_.AlterPassword("123456789", "old", "new", &message), 200) << message;
  // The change ends the earlier session: its token now gets 403.
  EXPECT_EQ(client_.GetInfo(token, &message), 403);
  EXPECT_EQ(client_.LogOn("123456789", "old", &message), 201);
  EXPECT_EQ(client_.LogOn("123456789", "new", &message), 200);
}

TEST_F(AccountClientTest, ClockInOncePerDayAndMotion) {
  const Text token = SignedIn("123456789", "secret");
  Text message;
  EXPECT_EQ(client_.ClockIn(token, &message), 200) << message;
  EXPECT_EQ(message, Gbk("打卡成功"));
  // A second clock-in in the same day is refused with 201.
  EXPECT_EQ(client_.ClockIn(token, &message), 201);
  EXPECT_EQ(client_.GetInfo(token, &message), 200);
  // clock_days counts only the clock-in that was accepted, so it is 1 after two tries.
  EXPECT_EQ(MemberOf(message, "clock_days"), "1");
  EXPECT_EQ(client_.Motion(token, &message), 200) << message;
  // An empty token is treated like an unknown one.
  EXPECT_EQ(client_.Motion("", &message), 403);
}

TEST_F(AccountClientTest, EmailBindRecoverAndUnbind) {
  const Text token = SignedIn("123456789", "secret");
  const Text email = "user@example.com";
  Text message;
  // A malformed address is refused with 400 before any code is handed out.
  EXPECT_EQ(client_.RequestVerificationCode("not-an-address", "1", &message), 400);
  ASSERT_EQ(client_.RequestVerificationCode(email, "1", &message), 200) << message;
  // CodeFor reads the code the server passed to its onVerificationCode hook, so no mail is needed.
  const Text code = server_.CodeFor(email);
  ASSERT_EQ(code.size(), 6u);
  // Builds a six-digit code that cannot equal the real one: "000000", or "111111" when the real
  // code is "000000".
  EXPECT_EQ(client_.BindEmail(token, email, "000000" == code ? "111111" : "000000", &message), 201);
  EXPECT_EQ(client_.BindEmail(token, email, code, &message), 200) << message;
  // A code is good for one use only.
  EXPECT_EQ(client_.RecoverPassword(email, code, "fresh", &message), 201);

  // Binding used up the first code, so a new one is requested before recovery.
  ASSERT_EQ(client_.RequestVerificationCode(email, "2", &message), 200);
  EXPECT_EQ(client_.RecoverPassword(email, server_.CodeFor(email), "fresh", &message), 200)
      << message;
  EXPECT_EQ(client_.LogOn("123456789", "fresh", &message), 200);
  const Text newToken = MemberOf(message, "token");

  ASSERT_EQ(client_.RequestVerificationCode(email, "3", &message), 200);
  // Unbinding with an address other than the bound one is refused even with a valid code. The same
  // code then still works for the bound address.
  EXPECT_EQ(client_.UnbindEmail(newToken, "other@example.com", server_.CodeFor(email), &message),
            201);
  EXPECT_EQ(client_.UnbindEmail(newToken, email, server_.CodeFor(email), &message), 200) << message;
  EXPECT_EQ(client_.GetInfo(newToken, &message), 200);
  // After unbinding, the email member is empty.
  EXPECT_EQ(MemberOf(message, "email"), "");
}

TEST_F(AccountClientTest, SetUpAccountMovesToANewNumber) {
  const Text token = SignedIn("123456789", "secret");
  SignedIn("555555555", "other");
  Text message;
  // SetUpAccount moves the signed-in account to a new number. A number held by another account
  // gives 201, and a non-numeric one gives 400.
  EXPECT_EQ(client_.SetUpAccount(token, "555555555", "", &message), 201);  // taken
  EXPECT_EQ(client_.SetUpAccount(token, "not digits", "", &message), 400);
  EXPECT_EQ(client_.SetUpAccount(token, "987654321", "", &message), 200) << message;
  EXPECT_EQ(client_.GetInfo(token, &message), 200);
  EXPECT_EQ(MemberOf(message, "account"), "987654321");
  // A non-empty third argument sets a new password. The old number no longer signs in.
  EXPECT_EQ(client_.SetUpAccount(token, "987654321", "changed", &message), 200);
  EXPECT_EQ(client_.LogOn("987654321", "changed", &message), 200);
  EXPECT_EQ(client_.LogOn("123456789", "secret", &message), 201);
}

TEST_F(AccountClientTest, StaleTimeStampIsRefused) {
  // A clock years in the past gives a stamp far outside the server's window, hence 402.
  const FixedClock old({2001, 1, 1, 8, 0, 0, 0});
  const AccountClient stale = server_.MakeClient(&old);
  Text message;
  EXPECT_EQ(stale.RegisterUser("123456789", "secret", "", "", &message), 402);
  EXPECT_EQ(message, Gbk("请求已过期，请校准系统时间"));
}

TEST_F(AccountClientTest, ServerClockReplacesAWrongLocalClock) {
  // The local clock is years off; the stamp from the time site's Date
  // header is what makes the request pass.
  const FixedClock old({2001, 1, 1, 8, 0, 0, 0});
  // With the flag set, the client takes its stamp from the server it was made for instead of from
  // `old`.
  const AccountClient client = server_.MakeClient(&old, /*useServerTime=*/1);
  Text message;
  EXPECT_EQ(client.RegisterUser("123456789", "secret", "", "", &message), 200) << message;
  EXPECT_EQ(client.LogOn("123456789", "secret", &message), 200);
}

TEST_F(AccountClientTest, UnsignedRequestIsRefused) {
  AccountClient unsigned_ = server_.MakeClient();
  // A 0 in the sixth argument turns signing off, where MakeClient passes 1. The server answers the
  // unsigned request with 401.
  unsigned_.Configure(server_.BaseUrl(), kTestAppId, kTestAppKey, "", kTestMachineCode, 0, 0);
  Text message;
  EXPECT_EQ(unsigned_.RegisterUser("123456789", "secret", "", "", &message), 401);
}

TEST_F(AccountClientTest, WrongKeyOrApplicationIsRefused) {
  AccountClient other = server_.MakeClient();
  // A well-formed 32-character key that is not the server's: the sign check fails.
  other.Configure(server_.BaseUrl(), kTestAppId, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "",
                  kTestMachineCode, 1, 0);
  Text message;
  EXPECT_EQ(other.RegisterUser("123456789", "secret", "", "", &message), 401);
  EXPECT_EQ(message, Gbk("签名校验失败"));
  // The key is right but the app id is unknown, which gives 404 rather than a sign failure.
  other.Configure(server_.BaseUrl(), "10001", kTestAppKey, "", kTestMachineCode, 1, 0);
  EXPECT_EQ(other.RegisterUser("123456789", "secret", "", "", &message), 404);
}

TEST_F(AccountClientTest, UnconfiguredOrUnreachableGivesZero) {
  const FixedIdentity identity;
  const LocalWallClock clock;
  // An empty base URL means no request is sent: the result is 0 and the message is cleared.
  AccountClient blank(AccountServices{&clock, &identity, ""});
  Text message = "untouched";
  EXPECT_EQ(blank.LogOn("1", "2", &message), 0);
  EXPECT_EQ(message, "");

  // The copy is taken while the server runs. Once the server stops, the request cannot connect and
  // gives 0 with an empty message, the same as with no URL.
  AccountClient copy = client_.Copy();
  server_.server().Stop();
  EXPECT_EQ(copy.LogOn("123456789", "secret", &message), 0);
  EXPECT_EQ(message, "");
}

TEST_F(AccountClientTest, CopyKeepsSettingsAndDestroyClearsThem) {
  AccountClient copy = client_.Copy();
  EXPECT_EQ(copy.Settings().BaseUrl, client_.Settings().BaseUrl);
  // MakeClient configured signing on, and Copy kept that setting.
  EXPECT_EQ(copy.Settings().SignRequests, 1);
  // Destroy clears only the copy's settings; the original keeps its app key.
  copy.Destroy();
  EXPECT_EQ(copy.Settings().BaseUrl, "");
  EXPECT_EQ(client_.Settings().AppKey, kTestAppKey);
  // FixedIdentity supplies fixed processor and adapter values, so the computed code is the same on
  // every machine.
  EXPECT_EQ(client_.ComputeMachineCode(true), "59E98894209B8F1B");
}

class CipheredAccountTest : public ::testing::Test {
 protected:
  // The server is started with a cipher key, and MakeClient gives clients the same key.
  ServerUnderTest server_{"QuilletCipherKey"};
};

TEST_F(CipheredAccountTest, EveryMessageIsDeciphered) {
  ASSERT_TRUE(server_.ok());
  const AccountClient client = server_.MakeClient();
  Text message;
  // The password with form separators also has to survive enciphering.
  EXPECT_EQ(client.RegisterUser("123456789", "p&w=d", "", Gbk("小明"), &message), 200) << message;
  EXPECT_EQ(message, Gbk("注册成功"));
  // With a cipher key the object message is read as text and deciphered
  // into the object's JSON text.
  EXPECT_EQ(client.LogOn("123456789", "p&w=d", &message), 200) << message;
  EXPECT_EQ(MemberOf(message, "name"), Gbk("小明"));
  const Text token = MemberOf(message, "token");
  EXPECT_EQ(client.GetInfo(token, &message), 200);
  EXPECT_EQ(MemberOf(message, "account"), "123456789");
  // Refusal messages are deciphered too, into the same text an unciphered server sends.
  EXPECT_EQ(client.LogOn("123456789", "bad", &message), 201);
  EXPECT_EQ(message, Gbk("账号或密码错误"));
}

TEST_F(CipheredAccountTest, WrongCipherKeyFailsTheSign) {
  ASSERT_TRUE(server_.ok());
  AccountClient client = server_.MakeClient();
  // A cipher key that differs from the server's is refused with 401, like a wrong sign.
  client.Configure(server_.BaseUrl(), kTestAppId, kTestAppKey, "SomeOtherKey", kTestMachineCode, 1,
                   0);
  EXPECT_EQ(client.RegisterUser("123456789", "secret"), 401);
}

TEST(PlainServer, RefusesCipheredRequests) {
  ServerUnderTest server;
  ASSERT_TRUE(server.ok());
  AccountClient client = server.MakeClient();
  // This server has no cipher key, so any client cipher key makes the request a 400.
  client.Configure(server.BaseUrl(), kTestAppId, kTestAppKey, "Key", kTestMachineCode, 1, 0);
  EXPECT_EQ(client.RegisterUser("123456789", "secret"), 400);
}

}  // namespace
}  // namespace quillet::test
