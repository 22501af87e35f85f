// The account store's behaviour, one table run against both stores: the
// embedded SQLite file and a real PostgreSQL database. Then the service on
// PostgreSQL with two instances sharing one database.

#include <gtest/gtest.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "account_test_support.h"
#include "core/account/request_protocol.h"
#include "loopback_listener.h"
#include "postgres_account_store.h"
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

TEST_P(StoreBackend, TriesWaitAfterTheFreeOnesDoubleAndAreForgotten) {
  const server::ThrottlePolicy policy{3, 10, 40, 100};
  const server::ThrottlePolicy other{1, 5, 5, 100};
  struct Step {
    const char* what;
    const char* key;
    const server::ThrottlePolicy* policy;  // null: only ask for the wait
    std::int64_t now;
    std::int64_t want;
  };
  const Step steps[] = {
      {"free 1", "k", &policy, 1000, 0},
      {"free 2", "k", &policy, 1000, 0},
      {"last free", "k", &policy, 1000, 0},
      {"waits", "k", &policy, 1000, 10},
      {"the wait read", "k", nullptr, 1005, 5},
      {"a try while waiting counts nothing", "k", &policy, 1009, 1},
      {"wait over: counted, next wait doubled", "k", &policy, 1010, 0},
      {"doubled", "k", &policy, 1011, 19},
      {"another key, its own policy", "x", &other, 1011, 0},
      {"its wait", "x", &other, 1011, 5},
      {"unknown key", "y", nullptr, 1011, 0},
      {"forgotten after quiet", "x", &other, 1200, 0},
      {"and counted afresh", "x", &other, 1200, 5},
  };
  for (const Step& s : steps) {
    const auto got =
        s.policy ? store_->CountTry(s.key, *s.policy, s.now) : store_->TryWait(s.key, s.now);
    ASSERT_TRUE(got.has_value()) << s.what;
    EXPECT_EQ(*got, s.want) << s.what;
  }
  store_->ClearTries("k");
  EXPECT_EQ(store_->TryWait("k", 1011), 0) << "cleared";
  EXPECT_EQ(store_->CountTry("k", policy, 1011), 0);
}

TEST_P(StoreBackend, SignsAreAnsweredOnceUntilTheyExpire) {
  using Use = server::SeenSigns::Use;
  server::RememberedReply earlier;
  EXPECT_EQ(store_->OfferSign("s1", 500, 100, &earlier), Use::kFirst);
  EXPECT_EQ(store_->OfferSign("s1", 500, 101, &earlier), Use::kPending) << "not answered yet";
  const server::RememberedReply reply{200, R"({"code":200,"msg":{"token":"abc"}})", "123456789"};
  store_->RememberSign("s1", reply);
  ASSERT_EQ(store_->OfferSign("s1", 500, 102, &earlier), Use::kRepeat);
  EXPECT_EQ(earlier.code, reply.code);
  EXPECT_EQ(earlier.json, reply.json);
  EXPECT_EQ(earlier.account, reply.account);
  EXPECT_EQ(store_->OfferSign("s2", 500, 102, &earlier), Use::kFirst) << "another sign";
  store_->ForgetSign("s2");
  EXPECT_EQ(store_->OfferSign("s2", 500, 103, &earlier), Use::kFirst) << "forgotten: acts again";
  EXPECT_EQ(store_->OfferSign("s1", 900, 501, &earlier), Use::kFirst) << "its stamp expired";
  EXPECT_EQ(store_->OfferSign("s1", 900, 502, &earlier), Use::kPending);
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

// One value of a query on the database at `uri`; empty on failure.
std::string QueryOne(const std::string& uri, const std::string& sql) {
  PGconn* conn = PQconnectdb(uri.c_str());
  PGresult* r = PQexec(conn, sql.c_str());
  std::string out;
  if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0)
    out.assign(PQgetvalue(r, 0, 0), static_cast<std::size_t>(PQgetlength(r, 0, 0)));
  PQclear(r);
  PQfinish(conn);
  return out;
}

// Two stores on one database count every attempt on a key once, however
// they interleave: exactly the free attempts get through.
TEST(PostgresStore, ConcurrentTriesThroughTwoStoresCountEachOnce) {
  SKIP_WITHOUT_POSTGRES();
  const std::string uri = FreshPostgresDatabase();
  ASSERT_FALSE(uri.empty());
  auto one = server::MakeAccountStore(uri);
  auto two = server::MakeAccountStore(uri);
  std::string error;
  ASSERT_TRUE(one->Open(uri, &error)) << error;
  ASSERT_TRUE(two->Open(uri, &error)) << error;
  const server::ThrottlePolicy policy{5, 60, 60, 900};
  std::atomic<int> admitted{0};
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      server::AccountStore& store = t % 2 == 0 ? *one : *two;
      for (int i = 0; i < 5; ++i) {
        const auto wait = store.CountTry("tries:account:1", policy, 1000);
        if (!wait) ++failed;
        if (wait == 0) ++admitted;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(admitted.load(), policy.freeAttempts);
  EXPECT_EQ(two->TryWait("tries:account:1", 1000), 60);
}

// What the replay memory keeps in the database grants nothing to a reader
// of it: signs as digests, replies (a sign-in's carries its token) sealed.
// Expired signs are swept away as new ones come.
TEST(PostgresStore, SignsAreKeptAsDigestsWithSealedRepliesAndSwept) {
  SKIP_WITHOUT_POSTGRES();
  const std::string uri = FreshPostgresDatabase();
  ASSERT_FALSE(uri.empty());
  auto store = server::MakeAccountStore(uri);
  std::string error;
  ASSERT_TRUE(store->Open(uri, &error)) << error;
  const std::string sign = "0123456789abcdef0123456789abcdef";
  const std::string token = "feedfacefeedfacefeedfacefeedface";
  ASSERT_EQ(store->OfferSign(sign, 150, 100, nullptr), server::SeenSigns::Use::kFirst);
  store->RememberSign(sign, {200, "{\"token\":\"" + token + "\"}", "123456789"});
  const std::string dump =
      QueryOne(uri, "SELECT string_agg(sign || encode(reply, 'escape'), '|') FROM seen_signs");
  ASSERT_FALSE(dump.empty());
  EXPECT_EQ(dump.find(sign), std::string::npos) << dump;
  EXPECT_EQ(dump.find(token), std::string::npos) << dump;
  EXPECT_EQ(dump.find("feedface"), std::string::npos) << dump;

  // Later offers sweep the expired sign away.
  for (unsigned i = 0; i < server::PostgresAccountStore::kSignSweepEvery; ++i)
    store->OfferSign("later" + std::to_string(i), 900, 200, nullptr);
  EXPECT_EQ(QueryOne(uri, "SELECT COUNT(*) FROM seen_signs WHERE expires < 200"), "0");
  EXPECT_NE(QueryOne(uri, "SELECT COUNT(*) FROM seen_signs"), "0");
}

// A database that accepts the connection and never answers: the store
// gives up after its connect time-out instead of holding the caller.
TEST(PostgresStore, DatabaseThatAcceptsAndNeverAnswersIsGivenUp) {
  test::LoopbackListener silent([](int fd, test::LoopbackListener& listener) {
    listener.Sleep(120000);
    ::close(fd);
  });
  ASSERT_TRUE(silent.started());
  const std::string uri =
      "postgresql://quillet@127.0.0.1:" + std::to_string(silent.port()) + "/quillet";
  auto store = server::MakeAccountStore(uri);
  std::string error;
  auto opened = std::async(std::launch::async, [&] { return store->Open(uri, &error); });
  ASSERT_EQ(opened.wait_for(std::chrono::seconds(60)), std::future_status::ready)
      << "still waiting for a database that never answers";
  EXPECT_FALSE(opened.get());
  EXPECT_NE(error.find("timeout"), std::string::npos) << error;
  silent.Stop();
}

// A statement that cannot finish (a table locked by someone else) fails
// after the statement time-out with its cause; the store works on once
// the lock is gone.
TEST(PostgresStore, StatementThatNeverFinishesFailsWithItsCause) {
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
  PGconn* holder = PQconnectdb(uri.c_str());
  PGresult* r = PQexec(holder, "BEGIN; LOCK TABLE accounts IN ACCESS EXCLUSIVE MODE");
  ASSERT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(holder);
  PQclear(r);
  auto created = std::async(
      std::launch::async, [&] { return store->CreateAccount("111111111", "a", Hash("p"), "", 0); });
  const bool finished = created.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  PQclear(PQexec(holder, "ROLLBACK"));
  PQfinish(holder);
  ASSERT_TRUE(finished) << "still waiting for the lock";
  EXPECT_EQ(created.get(), StoreResult::kFailed);
  ASSERT_FALSE(failures.empty());
  EXPECT_NE(failures.back().find("57014"), std::string::npos) << failures.back();
  EXPECT_EQ(store->CreateAccount("111111111", "a", Hash("p"), "", 0), StoreResult::kOk);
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
    uri_ = uri;
    // Waits long enough that none ends while a case runs.
    server::AccountServiceConfig config;
    config.accountTries = {5, 60, 60, 900};
    config.addressTries = {6, 600, 900, 3600};
    a_ = std::make_unique<test::ServerUnderTest>("", config, nullptr, uri);
    b_ = std::make_unique<test::ServerUnderTest>("", config, nullptr, uri);
    ASSERT_TRUE(a_->ok());
    ASSERT_TRUE(b_->ok());
  }

  // The raw reply to `body` posted for `action` to `instance`.
  static std::string Post(test::ServerUnderTest& instance, const std::string& action,
                          const std::string& body) {
    httplib::Client http("127.0.0.1", instance.server().Port());
    const auto res = http.Post("/api.php?act=" + action + "&app=" + test::kTestAppId, body,
                               "application/x-www-form-urlencoded");
    return res ? res->body : std::string("no reply");
  }

  std::string uri_;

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

  // Both clock in at once: one of them counts. The second request's stamp
  // is a second later, so that the two are different requests (the very
  // same bytes on both would be one request repeated, answered alike).
  test::AdvancingClock later;
  later.Advance(1);
  const AccountClient laterViaB = b_->MakeClient(&later);
  std::atomic<int> successes{0};
  std::thread first([&] { successes += viaA.ClockIn(token) == 200 ? 1 : 0; });
  std::thread second([&] { successes += laterViaB.ClockIn(token) == 200 ? 1 : 0; });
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

// Guessing through both instances: wrong passwords split between them are
// counted as one server counts them, per account and per client address.
TEST_F(TwoInstances, WrongPasswordsThroughBothInstancesAreCountedAsOne) {
  const AccountClient viaA = a_->MakeClient();
  const AccountClient viaB = b_->MakeClient();
  Text message;
  ASSERT_EQ(viaA.RegisterUser("123456789", "secret", {}, {}, &message), 200) << message;
  // Five wrong passwords, every one a new request, alternating.
  for (int i = 0; i < 5; ++i) {
    const AccountClient& via = i % 2 == 0 ? viaA : viaB;
    EXPECT_EQ(via.LogOn("123456789", "wrong" + std::to_string(i), &message), 201) << i;
  }
  EXPECT_EQ(viaA.LogOn("123456789", "secret", &message), 429) << message;
  EXPECT_EQ(viaB.AlterPassword("123456789", "secret", "new", &message), 429) << message;
  // The address has five wrong tries; its sixth, on another account through
  // the other instance, makes it wait for every account on both.
  EXPECT_EQ(viaB.LogOn("223456789", "wrong", &message), 201) << message;
  EXPECT_EQ(viaA.LogOn("323456789", "any", &message), 429) << message;
  EXPECT_EQ(viaB.LogOn("423456789", "any", &message), 429) << message;
}

TEST_F(TwoInstances, CodeRequestsThroughBothInstancesAreCountedAsOne) {
  const AccountClient viaA = a_->MakeClient();
  const AccountClient viaB = b_->MakeClient();
  Text message;
  // Three at once per e-mail address, then a wait, whichever instance is
  // asked.
  EXPECT_EQ(viaA.RequestVerificationCode("a@example.com", "1", &message), 200) << message;
  EXPECT_EQ(viaB.RequestVerificationCode("a@example.com", "2", &message), 200) << message;
  EXPECT_EQ(viaA.RequestVerificationCode("a@example.com", "3", &message), 200) << message;
  // A second on, so that it is no repeat of the first request.
  test::AdvancingClock later;
  later.Advance(1);
  EXPECT_EQ(b_->MakeClient(&later).RequestVerificationCode("a@example.com", "1", &message), 429)
      << message;
}

// While the database is down a session check is the service's own failure,
// not an ended session (which would send the learner back to sign in), and
// the session works again once the database is back.
TEST_F(TwoInstances, ASessionCheckWhileTheDatabaseIsDownFailsAndTheSessionLivesOn) {
  using namespace std::chrono_literals;
  const AccountClient client = a_->MakeClient();
  Text message;
  ASSERT_EQ(client.RegisterUser("123456789", "secret", {}, {}, &message), 200) << message;
  ASSERT_EQ(client.LogOn("123456789", "secret", &message), 200) << message;
  const Text token = test::JsonMember(message, "token");
  ASSERT_FALSE(token.empty()) << message;
  ASSERT_EQ(client.GetInfo(token, &message), 200) << message;

  // The checks run while the database is down. The restart itself stays on
  // this thread: the server it starts is stopped when its starter ends.
  std::future<std::pair<long, long>> whileDown = std::async(std::launch::async, [&] {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (QueryOne(uri_, "SELECT 1") == "1" && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
    Text info;
    Text motion;
    return std::pair{client.GetInfo(token, &info), client.Motion(token, &motion)};
  });
  ASSERT_TRUE(Cluster()->Restart(2500ms)) << Cluster()->error();
  const auto [info, motion] = whileDown.get();
  EXPECT_EQ(info, 500) << "a session check while the database is down";
  EXPECT_EQ(motion, 500) << "a motion while the database is down";

  // The first request may meet a connection the restart lost; none of them
  // is told the session ended.
  long code = 0;
  for (int i = 0; i < 3 && code != 200; ++i) {
    code = client.GetInfo(token, &message);
    EXPECT_NE(code, 403) << message;
  }
  EXPECT_EQ(code, 200) << message;
}

// A signed request accepted by one instance is not done again by the
// other: the repeat gets the first reply, and nothing is acted on twice.
TEST_F(TwoInstances, ASignedRequestAcceptedByOneIsARepeatOnTheOther) {
  const AccountClient client = a_->MakeClient();
  Text message;
  ASSERT_EQ(client.RegisterUser("123456789", "secret", {}, {}, &message), 200) << message;
  const auto signedBody = [&](const std::string& fields) {
    const std::string form = fields + "&t=" + std::string(client.TimeStamp());
    return form + "&sign=" + SignFormText(form, test::kTestAppKey);
  };
  const std::string signIn = signedBody("account=123456789&password=secret&markcode=m");
  const std::string first = Post(*a_, "user_logon", signIn);
  ASSERT_EQ(test::JsonMember(first, "code"), "200") << first;
  EXPECT_EQ(Post(*b_, "user_logon", signIn), first);
  EXPECT_EQ(Post(*a_, "user_logon", signIn), first);
  EXPECT_EQ(QueryOne(uri_, "SELECT COUNT(*) FROM tokens"), "1") << "one session, not three";

  // A password change overheard on A, replayed on B after the owner
  // changed the password back: not changed again.
  const std::string change =
      signedBody("user=123456789&password=secret&newpassword=changed&markcode=m");
  const std::string changed = Post(*a_, "alter_pass", change);
  ASSERT_EQ(test::JsonMember(changed, "code"), "200") << changed;
  ASSERT_EQ(client.AlterPassword("123456789", "changed", "secret", &message), 200) << message;
  EXPECT_EQ(Post(*b_, "alter_pass", change), changed);
  EXPECT_EQ(b_->MakeClient().LogOn("123456789", "secret", &message), 200) << message;
}

}  // namespace
}  // namespace quillet
