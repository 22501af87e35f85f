// Account requests over loopback: sign-ins per second against the bundled
// server (real password hashing and SQLite), the same with 200 concurrent
// clients beside the same again while 64 slow connections trickle bytes at
// the server, and the client's own cost per request beside a bare
// HttpObjectRequest POST of the same body to a peer that answers at once.

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#include "core/account/account_client.h"
#include "core/account/request_protocol.h"
#include "core/account/time_stamp.h"
#include "core/net/http_object_request.h"
#include "loopback_client.h"
#include "platform/linux/system_clock.h"
#include "quillet_server.h"

namespace {

using namespace quillet;

constexpr char kAppKey[] = "QuilletLocalDevelopmentKey2026AB";
constexpr char kSignInReply[] =
    R"({"code":200,"msg":{"token":"0123456789abcdef0123456789abcdef","name":"\u5c0f\u660e","account":"123456789"}})";

class NoIdentity final : public MachineIdentity {
 public:
  std::array<std::uint32_t, 4> ProcessorWords() const override { return {}; }
  std::optional<std::array<std::uint8_t, 6>> FirstAdapterAddress() const override { return {}; }
};

const SystemClock kClock;
const NoIdentity kIdentity;

// The server refuses a signed body it has seen within the time window, and
// time stamps count whole seconds: every sign-in gets a machine code of its
// own, so that no two bodies are equal.
AccountClient MakeClient(const std::string& baseUrl,
                         const std::string& markcode = "MACHINE0CODE0016") {
  AccountClient client(AccountServices{&kClock, &kIdentity, baseUrl});
  client.Configure(baseUrl, "10000", kAppKey, "", markcode, 1, 0);
  return client;
}

std::atomic<long> g_markcode{0};
std::string NextMarkcode() { return "BENCH" + std::to_string(g_markcode.fetch_add(1)); }

// The bundled server on a free port with a database in a folder of its
// own, removed afterwards.
class BenchServer {
 public:
  // `throttled` false: wrong passwords are never made to wait (for cases
  // that measure the work a wrong password costs).
  explicit BenchServer(bool throttled = true)
      : folder_(std::filesystem::temp_directory_path() /
                ("quillet_account_bench_" + std::to_string(std::random_device()()))) {
    std::filesystem::create_directories(folder_);
    server::ServerConfig config;
    config.port = 0;
    config.dbPath = (folder_ / "accounts.db").string();
    config.account.appKey = kAppKey;
    config.log = std::make_shared<server::ServerLog>(server::LogLevel::kError);
    if (!throttled) {
      config.account.accountTries.freeAttempts = 1 << 30;
      config.account.addressTries.freeAttempts = 1 << 30;
    }
    server_ = std::make_unique<server::QuilletServer>(config);
    started_ = server_->Start(&error_);
    if (started_) MakeClient(server_->BaseUrl()).RegisterUser("123456789", "secret");
  }
  ~BenchServer() {
    server_.reset();
    std::filesystem::remove_all(folder_);
  }
  // False with the state marked when the server did not start.
  bool Usable(benchmark::State& state) const {
    if (!started_) state.SkipWithError(error_.c_str());
    return started_;
  }
  server::QuilletServer& server() { return *server_; }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<server::QuilletServer> server_;
  std::string error_;
  bool started_ = false;
};

void BM_ServerSignIns(benchmark::State& state) {
  BenchServer bench;
  if (!bench.Usable(state)) return;
  const std::string base = bench.server().BaseUrl();
  for (auto _ : state) {
    if (MakeClient(base, NextMarkcode()).LogOn("123456789", "secret") != 200) {
      state.SkipWithError("sign-in refused");
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// A wrong old password in a password change, for an account that exists
// (arg 1) and for one that does not (arg 0): the service must do the same
// work for both, or timing tells which accounts exist.
void BM_WrongPasswordChange(benchmark::State& state) {
  BenchServer bench(false);
  if (!bench.Usable(state)) return;
  const std::string base = bench.server().BaseUrl();
  const std::string account = state.range(0) != 0 ? "123456789" : "987654321";
  for (auto _ : state) {
    if (MakeClient(base, NextMarkcode()).AlterPassword(account, "wrong", "x") != 201) {
      state.SkipWithError("not refused as a wrong password");
    }
  }
}

// What a slowloris client does: a request's first line, then one header
// byte now and then, never finishing. It comes from an address of its own
// (127.0.0.2), as an attacker would; from the clients' address it would
// only meet the per-address connection cap.
std::unique_ptr<test::LoopbackClient> SlowConnection(int port) {
  auto c = std::make_unique<test::LoopbackClient>(port, "127.0.0.2");
  c->Send("POST /api.php?act=user_logon&app=10000 HTTP/1.1\r\nHost: x\r\nX-Slow: ");
  return c;
}

constexpr int kConcurrentClients = 200;
constexpr int kSignInsPerClient = 3;
constexpr int kSlowConnections = 64;

// 200 clients sign in at once, three times each; with slow:64, 64 slow
// connections trickle a byte every 100 ms meanwhile (re-opened when the
// server drops them). Counters: sign-ins per second and the 99th percentile
// of one sign-in's latency.
void BM_ConcurrentSignIns(benchmark::State& state) {
  const int slowCount = static_cast<int>(state.range(0));
  BenchServer bench;
  if (!bench.Usable(state)) return;
  server::QuilletServer& server = bench.server();
  {
    const std::string base = server.BaseUrl();
    double perSecond = 0;
    double p99 = 0;
    for (auto _ : state) {
      std::atomic<bool> stop{false};
      std::thread slow([&] {
        std::vector<std::unique_ptr<test::LoopbackClient>> held;
        for (int i = 0; i < slowCount; ++i) held.push_back(SlowConnection(server.Port()));
        int round = 0;
        while (!stop.load()) {
          for (auto& c : held) c->Send("x");
          // The server drops a connection that is too slow; the attacker
          // opens another one in its place.
          if (++round % 50 == 0) {
            for (auto& c : held) c = SlowConnection(server.Port());
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(slowCount > 0 ? 500 : 0));
      std::vector<double> latencies(kConcurrentClients * kSignInsPerClient);
      std::atomic<int> refused{0};
      const auto start = std::chrono::steady_clock::now();
      std::vector<std::thread> clients;
      for (int c = 0; c < kConcurrentClients; ++c) {
        clients.emplace_back([&, c] {
          for (int i = 0; i < kSignInsPerClient; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            if (MakeClient(base, NextMarkcode()).LogOn("123456789", "secret") != 200) ++refused;
            latencies[c * kSignInsPerClient + i] =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                    .count();
          }
        });
      }
      for (auto& t : clients) t.join();
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      stop = true;
      slow.join();
      state.counters["refused"] = refused.load();
      std::sort(latencies.begin(), latencies.end());
      perSecond = static_cast<double>(latencies.size()) / seconds;
      p99 = latencies[latencies.size() * 99 / 100];
    }
    state.counters["signins_per_s"] = perSecond;
    state.counters["p99_ms"] = p99;
  }
}

// A peer that answers every POST with a fixed sign-in reply.
class FixedReplyPeer {
 public:
  FixedReplyPeer() {
    server_.Post(".*", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kSignInReply, "text/html");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~FixedReplyPeer() {
    server_.stop();
    thread_.join();
  }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

double g_client = 0;
double g_bare = 0;
double g_rate[2] = {0, 0};  // sign-ins per second without and with slow connections
double g_p99[2] = {0, 0};
double g_change[2] = {0, 0};  // wrong password change: unknown, known account

void BM_ClientLogOn(benchmark::State& state) {
  FixedReplyPeer peer;
  const AccountClient client = MakeClient(peer.BaseUrl());
  Text message;
  for (auto _ : state) benchmark::DoNotOptimize(client.LogOn("123456789", "secret", &message));
}

void BM_BareHttpObjectRequestPost(benchmark::State& state) {
  FixedReplyPeer peer;
  const Text form =
      "account=123456789&password=secret&markcode=MACHINE0CODE0016&t=" + UnixTimeText(kClock);
  HttpObjectRequestArgs args;
  args.url = BuildRequestUrl(peer.BaseUrl(), "user_logon", "10000");
  args.method = 1;
  args.postText = BuildRequestBody(form, true, kAppKey, "");
  for (auto _ : state) benchmark::DoNotOptimize(HttpObjectRequest(args));
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name = run.benchmark_name();
      if (name.find("BM_ClientLogOn") != std::string::npos) g_client = run.GetAdjustedRealTime();
      if (name.find("BM_BareHttpObjectRequestPost") != std::string::npos) {
        g_bare = run.GetAdjustedRealTime();
      }
      if (name.find("BM_WrongPasswordChange") != std::string::npos) {
        g_change[name.find("known:1") != std::string::npos ? 1 : 0] = run.GetAdjustedRealTime();
      }
      if (name.find("BM_ConcurrentSignIns") != std::string::npos) {
        const int slow = name.find("slow:0") != std::string::npos ? 0 : 1;
        const auto rate = run.counters.find("signins_per_s");
        const auto p99 = run.counters.find("p99_ms");
        if (rate != run.counters.end()) g_rate[slow] = rate->second.value;
        if (p99 != run.counters.end()) g_p99[slow] = p99->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

BENCHMARK(BM_ServerSignIns)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ConcurrentSignIns)
    ->ArgName("slow")
    ->Arg(0)
    ->Arg(kSlowConnections)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_WrongPasswordChange)
    ->ArgName("known")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();
BENCHMARK(BM_ClientLogOn)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_BareHttpObjectRequestPost)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (g_bare > 0) {
    std::printf("AccountClient::LogOn / bare HttpObjectRequest POST of the same body: %.3fx\n",
                g_client / g_bare);
  }
  if (g_change[0] > 0 && g_change[1] > 0) {
    std::printf("ratio wrong password change, unknown / known account = %.2f\n",
                g_change[0] / g_change[1]);
  }
  if (g_rate[0] > 0 && g_rate[1] > 0 && g_p99[0] > 0) {
    std::printf(
        "200 clients: %.1f sign-ins/s, p99 %.1f ms; with 64 slow connections: %.1f "
        "sign-ins/s, p99 %.1f ms\n",
        g_rate[0], g_p99[0], g_rate[1], g_p99[1]);
    std::printf("ratio sign-ins/s without / with 64 slow connections = %.2f\n",
                g_rate[0] / g_rate[1]);
    std::printf("ratio p99 latency with / without 64 slow connections = %.2f\n",
                g_p99[1] / g_p99[0]);
  }
  benchmark::Shutdown();
  return 0;
}
