// The account store's behaviour, one table run against both stores: the
// embedded SQLite file and a real PostgreSQL database. Then the service on
// PostgreSQL with two instances sharing one database.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "account_test_support.h"
#include "postgres_cluster.h"
#include "sqlite_account_store.h"

namespace quillet {
namespace {

using server::CodeCheck;
using server::StoreResult;

// One cluster for the whole program, started at the first case that needs
// it and stopped when the program ends; each case gets a database of its own.
std::unique_ptr<test::PostgresCluster>& ClusterSlot() {
  static std::unique_ptr<test::PostgresCluster> cluster;
  return cluster;
}

test::PostgresCluster* Cluster() {
  if (!ClusterSlot() && test::PostgresCluster::Installed())
    ClusterSlot() = std::make_unique<test::PostgresCluster>();
  return ClusterSlot().get();
}

class StopCluster : public ::testing::Environment {
 public:
  void TearDown() override { ClusterSlot().reset(); }
};
const auto* const kStopCluster = ::testing::AddGlobalTestEnvironment(new StopCluster);

std::string FreshPostgresDatabase() {
  static std::atomic<int> next{0};
  return Cluster()->CreateDatabase("quillet_" + std::to_string(next++));
}

#define SKIP_WITHOUT_POSTGRES()                                                               \
  do {                                                                                        \
    if (Cluster() == nullptr)                                                                 \
      GTEST_SKIP() << "PostgreSQL server programs are not installed (scripts/setup installs " \
                      "the postgresql package)";                                              \
    ASSERT_TRUE(Cluster()->ok()) << Cluster()->error();                                       \
  } while (false)

server::PasswordHash Hash(const std::string& password) {
  return server::HashPassword(password, server::CheapestPasswordCost());
}

class StoreBackend : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "postgresql") {
      SKIP_WITHOUT_POSTGRES();
      where_ = FreshPostgresDatabase();
      ASSERT_FALSE(where_.empty()) << Cluster()->error();
    } else {
      where_ = (folder_.path() / "accounts.db").string();
    }
    store_ = server::MakeAccountStore(where_);
    std::string error;
    ASSERT_TRUE(store_->Open(where_, &error)) << error;
    ASSERT_EQ(store_->Kind(), GetParam());
  }

  // A second store on the same database, as a second instance has.
  std::unique_ptr<server::AccountStore> OpenAgain() {
    auto other = server::MakeAccountStore(where_);
    std::string error;
    EXPECT_TRUE(other->Open(where_, &error)) << error;
    return other;
  }

  test::TempFolder folder_;
  std::string where_;
  std::unique_ptr<server::AccountStore> store_;
};

TEST_P(StoreBackend, AccountsKeepEveryFieldAndRefuseDuplicates) {
  server::PasswordHash hash = Hash("secret");
  hash.salt = std::string("a\0b\xff", 4);  // bytes, not text
  ASSERT_EQ(store_->CreateAccount("111111111", "名字", hash, "MARK", 100), StoreResult::kOk);
  EXPECT_EQ(store_->CreateAccount("111111111", "other", Hash("x"), "", 101),
            StoreResult::kConflict);
  ASSERT_EQ(store_->CreateAccount("222222222", "b", Hash("y"), "", 102), StoreResult::kOk);
  EXPECT_EQ(store_->CountAccounts(), 2);

  const auto record = store_->FindAccount("111111111");
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->name, "名字");
  EXPECT_EQ(record->password.salt, hash.salt);
  EXPECT_EQ(record->password.hash, hash.hash);
  EXPECT_EQ(record->password.iterations, hash.iterations);
  EXPECT_EQ(record->clockDays, 0);
  EXPECT_EQ(record->lastClockDay, -1);
  EXPECT_FALSE(store_->FindAccount("333333333").has_value());

  struct Case {
    const char* what;
    StoreResult got;
    StoreResult want;
  };
  const Case cases[] = {
      {"name", store_->SetName("111111111", "new"), StoreResult::kOk},
      {"name of none", store_->SetName("333333333", "x"), StoreResult::kNotFound},
      {"email", store_->SetEmail("111111111", "a@example.com"), StoreResult::kOk},
      {"email of none", store_->SetEmail("333333333", "a@example.com"), StoreResult::kNotFound},
      {"motion", store_->RecordMotion("111111111"), StoreResult::kOk},
      {"motion of none", store_->RecordMotion("333333333"), StoreResult::kNotFound},
      {"clock-in", store_->ClockIn("111111111", 20000), StoreResult::kOk},
      {"clock-in again", store_->ClockIn("111111111", 20000), StoreResult::kConflict},
      {"clock-in next day", store_->ClockIn("111111111", 20001), StoreResult::kOk},
      {"rename onto taken", store_->RenameAccount("111111111", "222222222"),
       StoreResult::kConflict},
      {"rename of none", store_->RenameAccount("333333333", "444444444"), StoreResult::kNotFound},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

  const auto changed = store_->FindAccount("111111111");
  ASSERT_TRUE(changed.has_value());
  EXPECT_EQ(changed->name, "new");
  EXPECT_EQ(changed->motions, 1);
  EXPECT_EQ(changed->clockDays, 2);
  EXPECT_EQ(changed->lastClockDay, 20001);
  const auto byEmail = store_->FindByEmail("a@example.com");
  ASSERT_TRUE(byEmail.has_value());
  EXPECT_EQ(byEmail->account, "111111111");
  EXPECT_FALSE(store_->FindByEmail("").has_value());
}

TEST_P(StoreBackend, PasswordChangesAndRenamesCarrySessions) {
  const server::PasswordHash first = Hash("one");
  ASSERT_EQ(store_->CreateAccount("111111111", "a", first, "", 100), StoreResult::kOk);
  ASSERT_EQ(store_->AddToken("tokenA", "111111111", 1000), StoreResult::kOk);
  EXPECT_EQ(store_->AccountOfToken("tokenA", 1001), "111111111");
  EXPECT_FALSE(store_->AccountOfToken("unknown", 1001).has_value());

  // A rename keeps the session, under the new name.
  ASSERT_EQ(store_->RenameAccount("111111111", "555555555"), StoreResult::kOk);
  EXPECT_FALSE(store_->FindAccount("111111111").has_value());
  EXPECT_EQ(store_->AccountOfToken("tokenA", 1002), "555555555");

  // A stronger hash of the same password replaces the old one only while it
  // is still the old one; sessions go on.
  const server::PasswordHash stronger = Hash("one");
  EXPECT_EQ(store_->ReplacePasswordHash("555555555", first, stronger), StoreResult::kOk);
  EXPECT_EQ(store_->ReplacePasswordHash("555555555", first, Hash("one")), StoreResult::kNotFound);
  EXPECT_EQ(store_->AccountOfToken("tokenA", 1003), "555555555");

  // A new password ends every session.
  EXPECT_EQ(store_->SetPassword("555555555", Hash("two")), StoreResult::kOk);
  EXPECT_FALSE(store_->AccountOfToken("tokenA", 1004).has_value());
  EXPECT_EQ(store_->SetPassword("999999999", Hash("two")), StoreResult::kNotFound);
  const auto record = store_->FindAccount("555555555");
  ASSERT_TRUE(record.has_value());
  EXPECT_TRUE(server::VerifyPassword("two", record->password));
}

TEST_P(StoreBackend, SessionsEndIdleAndAtTheirLifetime) {
  store_->SetSessionLimits({100, 1000});
  ASSERT_EQ(store_->CreateAccount("111111111", "a", Hash("p"), "", 0), StoreResult::kOk);
  ASSERT_EQ(store_->AddToken("idle", "111111111", 0), StoreResult::kOk);
  ASSERT_EQ(store_->AddToken("busy", "111111111", 0), StoreResult::kOk);
  EXPECT_FALSE(store_->AccountOfToken("idle", 101).has_value());
  EXPECT_FALSE(store_->AccountOfToken("idle", 0).has_value()) << "an ended session is removed";
  // Used every 90 s, it lives to its lifetime and no longer.
  std::int64_t now = 0;
  while (now + 90 <= 1000) {
    now += 90;
    ASSERT_EQ(store_->AccountOfToken("busy", now), "111111111") << now;
  }
  EXPECT_FALSE(store_->AccountOfToken("busy", 1001).has_value());
}

TEST_P(StoreBackend, VerificationCodesAreTakenOnceAndVoidedAfterWrongTries) {
  struct Step {
    const char* what;
    const char* type;
    const char* code;
    std::int64_t now;
    CodeCheck want;
  };
  ASSERT_EQ(store_->PutVerificationCode("a@example.com", "1", "123456", 500), StoreResult::kOk);
  const Step steps[] = {
      {"other purpose", "2", "123456", 100, CodeCheck::kWrong},
      {"empty code", "1", "", 100, CodeCheck::kWrong},
      {"right", "1", "123456", 100, CodeCheck::kTaken},
      {"used", "1", "123456", 100, CodeCheck::kNone},
  };
  for (const Step& s : steps)
    EXPECT_EQ(store_->TakeVerificationCode("a@example.com", s.type, s.code, s.now), s.want)
        << s.what;

  ASSERT_EQ(store_->PutVerificationCode("a@example.com", "1", "654321", 500), StoreResult::kOk);
  EXPECT_EQ(store_->TakeVerificationCode("a@example.com", "1", "654321", 501), CodeCheck::kNone)
      << "expired";

  ASSERT_EQ(store_->PutVerificationCode("b@example.com", "1", "111111", 500), StoreResult::kOk);
  for (int i = 0; i < server::kMaxCodeTries; ++i)
    EXPECT_EQ(store_->TakeVerificationCode("b@example.com", "1", "000000", 100), CodeCheck::kWrong)
        << i;
  EXPECT_EQ(store_->TakeVerificationCode("b@example.com", "1", "111111", 100), CodeCheck::kNone)
      << "voided after the last wrong try";
  // Asking again starts afresh.
  ASSERT_EQ(store_->PutVerificationCode("b@example.com", "1", "222222", 500), StoreResult::kOk);
  EXPECT_EQ(store_->TakeVerificationCode("b@example.com", "1", "222222", 100), CodeCheck::kTaken);
}

TEST_P(StoreBackend, ReopeningFindsTheDataAndChangesNoLayout) {
  ASSERT_EQ(store_->CreateAccount("111111111", "a", Hash("p"), "", 0), StoreResult::kOk);
  store_->Close();
  EXPECT_EQ(store_->CountAccounts(), 0) << "a closed store reads nothing";
  EXPECT_EQ(store_->ClockIn("111111111", 1), StoreResult::kFailed);
  std::string cause;
  EXPECT_FALSE(store_->Ping(&cause));
  EXPECT_FALSE(cause.empty());
  auto again = OpenAgain();
  EXPECT_TRUE(again->Ping(&cause)) << cause;
  EXPECT_TRUE(again->FindAccount("111111111").has_value());
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreBackend, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

TEST(PostgresStore, InstancesStartingTogetherMigrateOnce) {
  SKIP_WITHOUT_POSTGRES();
  const std::string uri = FreshPostgresDatabase();
  ASSERT_FALSE(uri.empty());
  constexpr int kInstances = 4;
  std::vector<std::unique_ptr<server::AccountStore>> stores;
  std::vector<std::string> errors(kInstances);
  std::vector<int> opened(kInstances, 0);
  for (int i = 0; i < kInstances; ++i) stores.push_back(server::MakeAccountStore(uri));
  std::vector<std::thread> threads;
  for (int i = 0; i < kInstances; ++i)
    threads.emplace_back([&, i] { opened[i] = stores[i]->Open(uri, &errors[i]) ? 1 : 0; });
  for (auto& t : threads) t.join();
  for (int i = 0; i < kInstances; ++i) EXPECT_EQ(opened[i], 1) << errors[i];
  ASSERT_EQ(stores[0]->CreateAccount("111111111", "a", Hash("p"), "", 0), StoreResult::kOk);
  EXPECT_TRUE(stores[kInstances - 1]->FindAccount("111111111").has_value());
}

// The database restarts under a running store: the request that meets the
// lost connection fails cleanly, the store connects again by itself and the
// data is all there.
TEST(PostgresStore, StoreReconnectsAfterTheDatabaseRestarts) {
  SKIP_WITHOUT_POSTGRES();
  const std::string uri = FreshPostgresDatabase();
  ASSERT_FALSE(uri.empty());
  auto store = server::MakeAccountStore(uri);
  std::string error;
  ASSERT_TRUE(store->Open(uri, &error)) << error;
  std::vector<std::string> failures;
  store->SetErrorSink([&failures](const std::string& operation, const std::string& cause) {
    failures.push_back(operation + ": " + cause);
  });
  ASSERT_EQ(store->CreateAccount("111111111", "a", Hash("p"), "", 0), StoreResult::kOk);
  // Several connections in the pool, all lost at once by the restart.
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) readers.emplace_back([&] { store->FindAccount("111111111"); });
  for (auto& t : readers) t.join();

  ASSERT_TRUE(Cluster()->Restart()) << Cluster()->error();
  const StoreResult first = store->ClockIn("111111111", 1);
  EXPECT_TRUE(first == StoreResult::kOk || first == StoreResult::kFailed);
  if (first == StoreResult::kFailed) {
    EXPECT_FALSE(failures.empty()) << "a failure is reported, not hidden";
    EXPECT_EQ(store->ClockIn("111111111", 1), StoreResult::kOk) << "one failure only";
  }
  EXPECT_EQ(store->ClockIn("111111111", 1), StoreResult::kConflict);
  std::string cause;
  EXPECT_TRUE(store->Ping(&cause)) << cause;
  const auto record = store->FindAccount("111111111");
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->clockDays, 1);
}

TEST(PostgresStore, UnreachableDatabaseIsRefusedWithItsCause) {
  SKIP_WITHOUT_POSTGRES();
  auto store = server::MakeAccountStore("postgresql:///none?host=/nonexistent-folder&port=1");
  std::string error;
  EXPECT_FALSE(store->Open("postgresql:///none?host=/nonexistent-folder&port=1", &error));
  EXPECT_NE(error.find("nonexistent-folder"), std::string::npos) << error;
}

TEST(DatabaseNames, PasswordsInConnectionUrisAreMasked) {
  struct Case {
    const char* db;
    const char* shown;
  };
  const Case cases[] = {
      {"/var/lib/quillet/accounts.db", "/var/lib/quillet/accounts.db"},
      {"postgresql://quillet:s3cret@db.example/quillet",
       "postgresql://quillet:***@db.example/quillet"},
      {"postgres://quillet@db/q?password=s3cret&sslmode=require",
       "postgres://quillet@db/q?password=***&sslmode=require"},
      {"postgresql:///q?host=/run/postgresql", "postgresql:///q?host=/run/postgresql"},
  };
  for (const Case& c : cases) EXPECT_EQ(server::LoggableDb(c.db), c.shown) << c.db;
}

// Two instances of the service on one database behave as one server.
class TwoInstances : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_POSTGRES();
    const std::string uri = FreshPostgresDatabase();
    ASSERT_FALSE(uri.empty());
    a_ = std::make_unique<test::ServerUnderTest>("", server::AccountServiceConfig{}, nullptr, uri);
    b_ = std::make_unique<test::ServerUnderTest>("", server::AccountServiceConfig{}, nullptr, uri);
    ASSERT_TRUE(a_->ok());
    ASSERT_TRUE(b_->ok());
  }

  std::unique_ptr<test::ServerUnderTest> a_;
  std::unique_ptr<test::ServerUnderTest> b_;
};

TEST_F(TwoInstances, RegisterOnOneSignInOnTheOtherClockInOnce) {
  const AccountClient viaA = a_->MakeClient();
  const AccountClient viaB = b_->MakeClient();
  Text message;
  ASSERT_EQ(viaA.RegisterUser("123456789", "secret", {}, {}, &message), 200) << message;
  EXPECT_NE(viaB.RegisterUser("123456789", "other", {}, {}, &message), 200) << message;
  ASSERT_EQ(viaB.LogOn("123456789", "secret", &message), 200) << message;
  const Text token = test::JsonMember(message, "token");
  ASSERT_FALSE(token.empty()) << message;
  // The session made by B is known to A.
  EXPECT_EQ(viaA.GetInfo(token, &message), 200) << message;

  // Both clock in at once: one of them counts.
  std::atomic<int> successes{0};
  std::thread first([&] { successes += viaA.ClockIn(token) == 200 ? 1 : 0; });
  std::thread second([&] { successes += viaB.ClockIn(token) == 200 ? 1 : 0; });
  first.join();
  second.join();
  EXPECT_EQ(successes.load(), 1);
  const auto record = a_->server().Store().FindAccount("123456789");
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->clockDays, 1);
}

TEST_F(TwoInstances, ConcurrentRegistrationsGetEachAccountOnce) {
  // Every account is asked for through both instances at once, from several
  // threads: each one is granted exactly once.
  constexpr int kAccounts = 24;
  constexpr int kThreadsPerInstance = 3;
  std::vector<std::atomic<int>> granted(kAccounts);
  std::vector<std::thread> threads;
  for (int t = 0; t < 2 * kThreadsPerInstance; ++t) {
    threads.emplace_back([&, t] {
      const AccountClient client = (t % 2 == 0 ? a_ : b_)->MakeClient();
      for (int i = 0; i < kAccounts; ++i) {
        const std::string account = std::to_string(700000000 + i);
        if (client.RegisterUser(account, "pw" + std::to_string(t)) == 200) ++granted[i];
      }
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kAccounts; ++i) EXPECT_EQ(granted[i].load(), 1) << i;
  EXPECT_EQ(b_->server().Store().CountAccounts(), kAccounts);
}

}  // namespace
}  // namespace quillet
