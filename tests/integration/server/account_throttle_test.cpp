// Guessing against the account service, as an attacker would try it on
// loopback: verification codes, passwords and code requests. The server's
// clock is the test's, so minutes pass at once and nothing here sleeps.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "account_test_support.h"

namespace quillet::test {
namespace {

constexpr char kAccount[] = "123456789";
constexpr char kPassword[] = "right-password";
constexpr char kEmail[] = "owner@example.com";

// One server per case: the throttles remember every try.
class AccountThrottleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok());
    Text message;
    ASSERT_EQ(client_.RegisterUser(kAccount, kPassword, "", "", &message), 200) << message;
  }

  // Signs in, asks for a binding code and binds kEmail to the account.
  void BindEmail() {
    Text message;
    ASSERT_EQ(client_.LogOn(kAccount, kPassword, &message), 200) << message;
    const Text token = JsonMember(message, "token");
    ASSERT_EQ(client_.RequestVerificationCode(kEmail, "1", &message), 200) << message;
    ASSERT_EQ(client_.BindEmail(token, kEmail, server_.CodeFor(kEmail), &message), 200) << message;
  }

  // A six-digit code that is not `code`.
  static std::string WrongCode(const std::string& code, int n) {
    std::string wrong = std::to_string(100000 + n);
    return wrong == code ? std::to_string(200000 + n) : wrong;
  }

  AdvancingClock clock_;
  ServerUnderTest server_{{}, ConfigWithClock(clock_)};
  AccountClient client_ = server_.MakeClient(&clock_);
};

// Five wrong guesses void the code: the sixth, though right, no longer
// resets the password (after the address's short wait). A fresh code does.
TEST_F(AccountThrottleTest, CodeDiesAfterFiveWrongTries) {
  BindEmail();
  Text message;
  ASSERT_EQ(client_.RequestVerificationCode(kEmail, "2", &message), 200) << message;
  const std::string code = server_.CodeFor(kEmail);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(client_.RecoverPassword(kEmail, WrongCode(code, i), "stolen", &message), 201) << i;
  }
  EXPECT_EQ(client_.RecoverPassword(kEmail, code, "stolen", &message), 429) << message;
  clock_.Advance(2);
  EXPECT_EQ(client_.RecoverPassword(kEmail, code, "stolen", &message), 201) << message;
  EXPECT_EQ(client_.LogOn(kAccount, "stolen", &message), 201);

  clock_.Advance(120);
  ASSERT_EQ(client_.RequestVerificationCode(kEmail, "2", &message), 200) << message;
  EXPECT_EQ(client_.RecoverPassword(kEmail, server_.CodeFor(kEmail), "renewed", &message), 200)
      << message;
  EXPECT_EQ(client_.LogOn(kAccount, "renewed", &message), 200) << message;
}

// Four wrong guesses leave the code alive; a right one then works once.
TEST_F(AccountThrottleTest, CodeSurvivesFewerWrongTries) {
  BindEmail();
  Text message;
  ASSERT_EQ(client_.RequestVerificationCode(kEmail, "2", &message), 200) << message;
  const std::string code = server_.CodeFor(kEmail);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(client_.RecoverPassword(kEmail, WrongCode(code, i), "x", &message), 201) << i;
  }
  EXPECT_EQ(client_.RecoverPassword(kEmail, code, "renewed", &message), 200) << message;
  clock_.Advance(2);
  EXPECT_EQ(client_.RecoverPassword(kEmail, code, "again", &message), 201) << message;
  EXPECT_EQ(client_.LogOn(kAccount, "renewed", &message), 200) << message;
}

// A code asked for binding cannot reset a password, nor one asked for a
// reset remove the address; unknown purposes are not handed out at all.
TEST_F(AccountThrottleTest, CodeIsBoundToItsPurpose) {
  BindEmail();
  Text message;
  clock_.Advance(1);  // (the same request again within its second is a replay)
  ASSERT_EQ(client_.LogOn(kAccount, kPassword, &message), 200) << message;
  const Text token = JsonMember(message, "token");

  ASSERT_EQ(client_.RequestVerificationCode(kEmail, "2", &message), 200) << message;
  EXPECT_EQ(client_.UnbindEmail(token, kEmail, server_.CodeFor(kEmail), &message), 201);
  EXPECT_EQ(client_.RecoverPassword(kEmail, server_.CodeFor(kEmail), "renewed", &message), 200)
      << message;

  clock_.Advance(3600);
  ASSERT_EQ(client_.LogOn(kAccount, "renewed", &message), 200) << message;
  const Text fresh = JsonMember(message, "token");
  ASSERT_EQ(client_.RequestVerificationCode(kEmail, "3", &message), 200) << message;
  EXPECT_EQ(client_.RecoverPassword(kEmail, server_.CodeFor(kEmail), "stolen", &message), 201);
  EXPECT_EQ(client_.UnbindEmail(fresh, kEmail, server_.CodeFor(kEmail), &message), 200) << message;

  for (const char* type : {"", "0", "4", "bind", "1 "}) {
    EXPECT_EQ(client_.RequestVerificationCode("other@example.com", type, &message), 400) << type;
  }
}

// Codes are asked for at most three times at once per e-mail address; then
// the address waits a minute, doubling. One client address may ask for ten
// codes at once, whatever the e-mail addresses.
TEST_F(AccountThrottleTest, CodeRequestsAreRateLimited) {
  Text message;
  for (const char* type : {"1", "2", "3"}) {
    EXPECT_EQ(client_.RequestVerificationCode(kEmail, type, &message), 200) << type << message;
  }
  clock_.Advance(1);  // (the same request again within its second is a replay)
  EXPECT_EQ(client_.RequestVerificationCode(kEmail, "1", &message), 429);
  EXPECT_NE(message.find(" 59 "), Text::npos) << message;
  clock_.Advance(60);
  EXPECT_EQ(client_.RequestVerificationCode(kEmail, "2", &message), 200) << message;
  EXPECT_EQ(client_.RequestVerificationCode(kEmail, "3", &message), 429);
  clock_.Advance(61);
  EXPECT_EQ(client_.RequestVerificationCode(kEmail, "1", &message), 429) << "the wait doubled";

  // Seven requests so far came from this address (the refused ones too).
  for (int i = 0; i < 3; ++i) {
    const std::string email = "user" + std::to_string(i) + "@example.com";
    EXPECT_EQ(client_.RequestVerificationCode(email, "1", &message), 200) << i << message;
  }
  EXPECT_EQ(client_.RequestVerificationCode("fresh@example.com", "1", &message), 429);
  EXPECT_TRUE(server_.CodeFor("fresh@example.com").empty());
}

// Wrong passwords: five in a row, then the account waits 1 s, 2 s, 4 s ...
// up to a minute; waits refuse without looking at the password, so the
// right one is refused too while they last, and accepted once they end.
TEST_F(AccountThrottleTest, WrongPasswordsMakeTheAccountWaitBriefly) {
  Text message;
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(client_.LogOn(kAccount, "guess" + std::to_string(i), &message), 201) << i;
  }
  EXPECT_EQ(client_.LogOn(kAccount, kPassword, &message), 429);
  // (A sign-in's message is read as an object; a password change shows the
  // text, and a refused one counts nothing.)
  EXPECT_EQ(client_.AlterPassword(kAccount, "probe", "x", &message), 429);
  EXPECT_NE(message.find(" 1 "), Text::npos) << message;
  clock_.Advance(2);
  // A wrong password change counts the same way.
  EXPECT_EQ(client_.AlterPassword(kAccount, "guess6", "x", &message), 201);
  EXPECT_EQ(client_.LogOn(kAccount, kPassword, &message), 429);
  EXPECT_EQ(client_.AlterPassword(kAccount, "probe", "x", &message), 429);
  EXPECT_NE(message.find(" 2 "), Text::npos) << message;

  // However long the guessing goes on, the owner waits a minute at most.
  for (int i = 0; i < 6; ++i) {
    clock_.Advance(61);
    EXPECT_EQ(client_.LogOn(kAccount, "guess" + std::to_string(10 + i), &message), 201) << i;
    EXPECT_EQ(client_.LogOn(kAccount, kPassword, &message), 429) << i;
  }
  EXPECT_EQ(client_.AlterPassword(kAccount, "probe", "x", &message), 429);
  EXPECT_NE(message.find(" 60 "), Text::npos) << message;
  clock_.Advance(61);
  EXPECT_EQ(client_.LogOn(kAccount, kPassword, &message), 200) << message;
  // A right password starts the account afresh.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(client_.LogOn(kAccount, "again" + std::to_string(i), &message), 201) << i;
  }
  clock_.Advance(1);  // (the same request again within its second is a replay)
  EXPECT_EQ(client_.LogOn(kAccount, kPassword, &message), 200) << message;
}

// One address guessing across many accounts waits after twenty wrong tries,
// whichever accounts (known or not) they were for; unknown accounts are
// throttled exactly like known ones, so waits tell nothing either.
TEST_F(AccountThrottleTest, OneAddressGuessingManyAccountsWaits) {
  Text message;
  for (int i = 0; i < 20; ++i) {
    const std::string account = i % 4 == 0 ? kAccount : std::to_string(555550000 + i);
    EXPECT_EQ(client_.LogOn(account, "guess" + std::to_string(i), &message), 201) << i << message;
  }
  EXPECT_EQ(client_.LogOn("555559999", "guess", &message), 429);
  EXPECT_EQ(client_.LogOn(kAccount, "guess", &message), 429);

  // An unknown account waits after the same number of tries as a known one.
  clock_.Advance(4000);
  for (const std::string& account : {std::string(kAccount), std::string("987654321")}) {
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(client_.LogOn(account, "guess" + std::to_string(i), &message), 201) << account;
    }
    EXPECT_EQ(client_.LogOn(account, "guess", &message), 429) << account;
  }
}

// A classroom behind one address signs in at once: right passwords never
// count against the address, however many are checked at the same time.
TEST_F(AccountThrottleTest, ManyPeopleBehindOneAddressSignInAtOnce) {
  constexpr int kPeople = 40;
  Text message;
  for (int i = 0; i < kPeople; ++i) {
    ASSERT_EQ(client_.RegisterUser(std::to_string(700000000 + i), kPassword, "", "", &message), 200)
        << i << message;
  }
  std::atomic<int> signedIn{0};
  std::vector<std::thread> people;
  for (int i = 0; i < kPeople; ++i) {
    people.emplace_back([&, i] {
      const AccountClient own = server_.MakeClient(&clock_);
      Text reply;
      if (own.LogOn(std::to_string(700000000 + i), kPassword, &reply) == 200) ++signedIn;
    });
  }
  for (auto& person : people) person.join();
  EXPECT_EQ(signedIn.load(), kPeople);
}

// Wrong codes are throttled per e-mail address like passwords per account:
// asking for fresh codes does not buy more than a few guesses.
TEST_F(AccountThrottleTest, FreshCodesDoNotBuyMoreGuesses) {
  BindEmail();
  Text message;
  int guesses = 0;
  int refusedRequests = 0;
  for (int round = 0; round < 4; ++round) {
    // (A second apart: the same request within its second is answered as
    // before, not asked again.)
    if (round > 0) clock_.Advance(1);
    if (client_.RequestVerificationCode(kEmail, "2", &message) != 200) ++refusedRequests;
    const std::string code = server_.CodeFor(kEmail);
    for (int i = 0; i < 5; ++i) {
      const long reply =
          client_.RecoverPassword(kEmail, WrongCode(code, round * 5 + i), "x", &message);
      if (reply == 201) ++guesses;
      EXPECT_TRUE(reply == 201 || reply == 429) << reply;
    }
  }
  EXPECT_GT(refusedRequests, 0);
  EXPECT_LE(guesses, 11);
  clock_.Advance(1);  // (the same request again within its second is a replay)
  EXPECT_EQ(client_.LogOn(kAccount, kPassword, &message), 200) << message;
}

}  // namespace
}  // namespace quillet::test
