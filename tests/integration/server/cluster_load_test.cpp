// The clustered deployment under load, through nginx over HTTPS as clients
// reach it (scripts/run-cluster, on a PostgreSQL started by this program so
// that the test can restart it): an instance killed with SIGKILL while
// hundreds of registrations are in flight, and the database restarted while
// clients register and sign in. What a reply said is checked against the
// database itself.
//
// The instances are the service with the cheapest password hash
// (cluster_cheap_server), so that hundreds of requests take seconds here.

#include <gtest/gtest.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cluster_run.h"
#include "postgres_cluster.h"

namespace quillet::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Each client thread comes from an address of its own: nginx limits every
// address to 10 requests a second and 20 connections.
std::string ClientAddress(int n) {
  return "127.1." + std::to_string(n / 200) + "." + std::to_string(n % 200 + 1);
}

struct Outcome {
  std::string account;
  std::string reply;  // empty: done
  double seconds = 0;
  Clock::time_point finished;
};

// What the database holds, read directly.
class Database {
 public:
  explicit Database(const std::string& uri) : conn_(PQconnectdb(uri.c_str())) {}
  ~Database() { PQfinish(conn_); }
  bool ok() const { return PQstatus(conn_) == CONNECTION_OK; }

  // Each row of a one-column query.
  std::vector<std::string> Column(const std::string& sql) {
    std::vector<std::string> out;
    PGresult* r = PQexec(conn_, sql.c_str());
    if (PQresultStatus(r) == PGRES_TUPLES_OK) {
      for (int i = 0; i < PQntuples(r); ++i) out.emplace_back(PQgetvalue(r, i, 0));
    } else {
      out.push_back("query failed: " + std::string(PQerrorMessage(conn_)));
    }
    PQclear(r);
    return out;
  }

 private:
  PGconn* conn_;
};

class ClusterUnderLoad : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!ClusterRun::Installed() || !PostgresCluster::Installed()) return;
    postgres_ = new PostgresCluster;
    if (!postgres_->ok()) return;
    uri_ = postgres_->CreateDatabase("quillet");
    if (uri_.empty()) return;
    ClusterRunOptions options;
    options.sourceDir = QUILLET_SOURCE_DIR;
    options.buildDir = QUILLET_BUILD_DIR;
    options.dbUri = uri_;
    options.server = QUILLET_CHEAP_SERVER;
    cluster_ = new ClusterRun(options);
  }

  static void TearDownTestSuite() {
    delete cluster_;
    cluster_ = nullptr;
    delete postgres_;
    postgres_ = nullptr;
  }

  void SetUp() override {
    if (postgres_ == nullptr) GTEST_SKIP() << "nginx or the PostgreSQL binaries are not installed";
    ASSERT_TRUE(postgres_->ok()) << postgres_->error();
    ASSERT_FALSE(uri_.empty()) << postgres_->error();
    ASSERT_TRUE(cluster_->ok()) << "run-cluster did not start:\n" << cluster_->Log();
  }

  static bool Alive(pid_t pid) { return pid > 0 && ::kill(pid, 0) == 0; }

  // The instance's own health page, bypassing nginx.
  static int Health(int n) {
    httplib::Client direct("127.0.0.1", cluster_->InstancePort(n));
    direct.set_read_timeout(5, 0);
    const auto reply = direct.Get("/healthz");
    return reply ? reply->status : 0;
  }

  // Accounts in the database whose number starts with `prefix`, each with
  // the number of its rows and whether the row is whole.
  static std::map<std::string, std::string> AccountRows(Database& db, const std::string& prefix) {
    std::map<std::string, std::string> rows;
    for (const std::string& line :
         db.Column("SELECT account || ' ' || count(*) || ' ' || bool_and(name = 'A' AND"
                   " length(hash) > 0 AND created > 0) FROM accounts WHERE account LIKE '" +
                   prefix + "%' GROUP BY account")) {
      const auto space = line.find(' ');
      rows[line.substr(0, space)] = space == std::string::npos ? line : line.substr(space + 1);
    }
    return rows;
  }

  static inline PostgresCluster* postgres_ = nullptr;
  static inline std::string uri_;
  static inline ClusterRun* cluster_ = nullptr;
};

// Each suite starts a cluster of its own: one kills an instance, the other
// needs both.
class InstanceKilledUnderLoad : public ClusterUnderLoad {};
class DatabaseRestartedUnderLoad : public ClusterUnderLoad {};

constexpr int kRegistrations = 500;

TEST_F(InstanceKilledUnderLoad, KilledInstanceDuringConcurrentRegistrationsLosesNoAccount) {
  const pid_t victim = cluster_->InstancePid(1);
  const pid_t survivor = cluster_->InstancePid(2);
  ASSERT_TRUE(Alive(victim) && Alive(survivor)) << cluster_->Log();

  // Every registration in a thread of its own, all let go at once.
  std::vector<Outcome> outcomes(kRegistrations);
  std::mutex gate;
  std::condition_variable opened;
  bool open = false;
  std::atomic<int> succeeded{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < kRegistrations; ++i) {
    clients.emplace_back([&, i] {
      Outcome& o = outcomes[i];
      o.account = std::to_string(7200000 + i);
      ClusterClient client(cluster_->port(), ClientAddress(i));
      {
        std::unique_lock lock(gate);
        opened.wait(lock, [&] { return open; });
      }
      const auto start = Clock::now();
      o.reply = client.Registers(o.account, "pw" + o.account);
      o.finished = Clock::now();
      o.seconds = std::chrono::duration<double>(o.finished - start).count();
      if (o.reply.empty()) ++succeeded;
    });
  }
  {
    std::lock_guard lock(gate);
    open = true;
  }
  opened.notify_all();
  // Kill one instance once a fifth of the registrations went through,
  // while the rest are in flight.
  const auto deadline = Clock::now() + 30s;
  while (succeeded.load() < kRegistrations / 5 && Clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  const int beforeKill = succeeded.load();
  ASSERT_EQ(::kill(victim, SIGKILL), 0);
  const auto killed = Clock::now();
  for (auto& t : clients) t.join();

  std::map<std::string, int> failures;  // reply -> how many
  int afterKill = 0;
  for (const Outcome& o : outcomes) {
    if (!o.reply.empty()) ++failures[o.reply.substr(0, 80)];
    if (o.reply.empty() && o.finished > killed) ++afterKill;
    // A reply came for every request, refused or not, in bounded time.
    EXPECT_EQ(o.reply.rfind("no reply", 0), std::string::npos) << o.account << ": " << o.reply;
  }
  std::string failureText;
  for (const auto& [reply, count] : failures) {
    failureText += std::to_string(count) + " x " + reply + "\n";
  }
  EXPECT_GT(beforeKill, 0);
  EXPECT_GT(afterKill, 0) << "nothing was registered after the kill\n" << failureText;

  // Every registration that was answered as done is in the database, once
  // and whole; no other account appeared; a failed one is either absent or
  // a whole account that its password opens.
  Database db(uri_);
  ASSERT_TRUE(db.ok());
  const std::map<std::string, std::string> rows = AccountRows(db, "72");
  std::set<std::string> asked;
  std::vector<std::string> storedDespiteFailure;
  for (const Outcome& o : outcomes) {
    asked.insert(o.account);
    const auto row = rows.find(o.account);
    if (o.reply.empty()) {
      ASSERT_NE(row, rows.end()) << o.account << " was answered as registered but is not stored";
      EXPECT_EQ(row->second, "1 true") << o.account;
    } else if (row != rows.end()) {
      EXPECT_EQ(row->second, "1 true") << o.account;
      storedDespiteFailure.push_back(o.account);
    }
  }
  for (const auto& [account, row] : rows) EXPECT_TRUE(asked.count(account)) << account;
  EXPECT_EQ(db.Column("SELECT count(*) FROM tokens WHERE account NOT IN"
                      " (SELECT account FROM accounts)"),
            std::vector<std::string>{"0"});

  // The survivor keeps serving: it is alive, and new registrations and
  // sign-ins through nginx succeed, for old accounts as for new ones.
  EXPECT_FALSE(Alive(victim));
  EXPECT_TRUE(Alive(survivor));
  EXPECT_EQ(Health(2), 200);
  int checked = 0;
  for (const std::string& account : storedDespiteFailure) {
    ClusterClient client(cluster_->port(), ClientAddress(kRegistrations + checked++));
    EXPECT_EQ(client.SignsIn(account, "pw" + account), "") << account;
  }
  for (int i = 0; i < 20; ++i) {
    ClusterClient client(cluster_->port(), ClientAddress(kRegistrations + checked++));
    const std::string fresh = std::to_string(7290000 + i);
    EXPECT_EQ(client.Registers(fresh, "pw" + fresh), "");
    EXPECT_EQ(client.SignsIn(fresh, "pw" + fresh), "");
    const std::string old = outcomes[static_cast<std::size_t>(i) * 25].account;
    if (rows.count(old)) {
      EXPECT_EQ(client.SignsIn(old, "pw" + old), "") << old;
    }
  }
  RecordProperty("registered", std::to_string(succeeded.load()));
  std::printf("%d of %d registered (%d before the kill, %d after it); failures:\n%s",
              succeeded.load(), kRegistrations, beforeKill, afterKill, failureText.c_str());
}

constexpr int kLoadClients = 16;

TEST_F(DatabaseRestartedUnderLoad, DatabaseRestartDuringLoadFailsRequestsCleanly) {
  // Accounts to sign in to, made before the restart.
  constexpr int kKnown = 16;
  for (int i = 0; i < kKnown; ++i) {
    ClusterClient client(cluster_->port(), ClientAddress(600 + i));
    const std::string account = std::to_string(7400000 + i);
    ASSERT_EQ(client.Registers(account, "pw" + account), "");
  }

  // Each client registers a new account and signs in to a known one, in
  // turn, at 8 requests a second (below nginx's per-address rate), until
  // told to stop.
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::vector<Outcome> registrations;
  std::vector<Outcome> signIns;
  std::vector<std::thread> clients;
  for (int c = 0; c < kLoadClients; ++c) {
    clients.emplace_back([&, c] {
      ClusterClient client(cluster_->port(), ClientAddress(c));
      for (int k = 0; k < 200 && !stop.load(); ++k) {
        Outcome o;
        const auto start = Clock::now();
        const bool registering = k % 2 == 0;
        o.account = registering ? std::to_string(7300000 + c * 1000 + k)
                                : std::to_string(7400000 + (c + k) % kKnown);
        o.reply = registering ? client.Registers(o.account, "pw" + o.account)
                              : client.SignsIn(o.account, "pw" + o.account);
        o.finished = Clock::now();
        o.seconds = std::chrono::duration<double>(o.finished - start).count();
        {
          std::lock_guard lock(mutex);
          (registering ? registrations : signIns).push_back(o);
        }
        std::this_thread::sleep_until(start + 125ms);
      }
    });
  }
  std::this_thread::sleep_for(700ms);
  const auto restartStarted = Clock::now();
  // Down for a second, as an operator's stop and start: requests keep
  // arriving meanwhile.
  ASSERT_TRUE(postgres_->Restart(1000ms)) << postgres_->error();
  const auto restarted = Clock::now();
  std::this_thread::sleep_for(1500ms);
  stop = true;
  for (auto& t : clients) t.join();

  // Every request got a reply from the service in bounded time: done, or
  // refused with the service's own error reply. No 502/504 from nginx (an
  // instance that died or hung), no silence.
  std::map<std::string, int> kinds;
  int failedDuringOutage = 0;
  int doneAfterRestart = 0;
  for (const auto* list : {&registrations, &signIns}) {
    for (const Outcome& o : *list) {
      ++kinds[o.reply.empty() ? "done" : o.reply.substr(0, 60)];
      EXPECT_LT(o.seconds, 12.0) << o.account << ": " << o.reply;
      if (!o.reply.empty()) {
        EXPECT_EQ(o.reply.rfind("200 {\"code\":", 0), 0u) << o.account << ": " << o.reply;
        if (o.finished >= restartStarted) ++failedDuringOutage;
      } else if (o.finished > restarted) {
        ++doneAfterRestart;
      }
    }
  }
  std::string kindText;
  for (const auto& [kind, count] : kinds) kindText += std::to_string(count) + " x " + kind + "\n";
  std::printf("%zu registrations, %zu sign-ins; replies:\n%s", registrations.size(), signIns.size(),
              kindText.c_str());
  EXPECT_GT(failedDuringOutage, 0) << "the restart went unnoticed; replies:\n" << kindText;
  EXPECT_GT(doneAfterRestart, 0) << kindText;
  // A wrong password was never the answer: the accounts exist and the
  // passwords are right, so a failed sign-in must say that the service
  // failed. (Every sign-in counts against its account until one succeeds,
  // so an account tried often during the outage may be asked to wait a
  // moment; the clients' shared address, nginx's, is never locked out:
  // see the sign-ins afterwards.)
  for (const Outcome& o : signIns) {
    EXPECT_EQ(o.reply.find("\"code\":201"), std::string::npos) << o.account << ": " << o.reply;
  }

  // Both instances are alive and reconnected by themselves.
  EXPECT_TRUE(Alive(cluster_->InstancePid(1)));
  EXPECT_TRUE(Alive(cluster_->InstancePid(2)));
  EXPECT_EQ(Health(1), 200);
  EXPECT_EQ(Health(2), 200);

  // What was answered as registered is stored whole; what failed left no
  // half account behind.
  Database db(uri_);
  ASSERT_TRUE(db.ok());
  const std::map<std::string, std::string> rows = AccountRows(db, "73");
  for (const Outcome& o : registrations) {
    const auto row = rows.find(o.account);
    if (o.reply.empty()) {
      ASSERT_NE(row, rows.end()) << o.account << " was answered as registered but is not stored";
    }
    if (row != rows.end()) {
      EXPECT_EQ(row->second, "1 true") << o.account;
    }
  }
  EXPECT_EQ(db.Column("SELECT count(*) FROM tokens WHERE account NOT IN"
                      " (SELECT account FROM accounts)"),
            std::vector<std::string>{"0"});

  // Afterwards, registrations and sign-ins work on every instance, for new
  // accounts and for those registered during the load.
  std::vector<std::string> registered;
  for (const Outcome& o : registrations) {
    if (o.reply.empty()) registered.push_back(o.account);
  }
  ASSERT_GE(registered.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    ClusterClient client(cluster_->port(), ClientAddress(700 + i));
    const std::string fresh = std::to_string(7390000 + i);
    EXPECT_EQ(client.Registers(fresh, "pw" + fresh), "");
    EXPECT_EQ(client.SignsIn(fresh, "pw" + fresh), "");
    const std::string& earlier = registered[registered.size() * i / 10];
    EXPECT_EQ(client.SignsIn(earlier, "pw" + earlier), "") << earlier;
  }
}

}  // namespace
}  // namespace quillet::test
