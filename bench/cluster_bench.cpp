// Sign-ins per second through the clustered deployment as clients reach it:
// scripts/run-cluster's nginx over HTTPS (keep-alive connections, each
// client from a loopback address of its own), in front of one and then two
// quillet-server instances on one PostgreSQL database, in the same run.
//
// hash:1 runs the real service (Argon2id at its real cost: the figure an
// operator gets); hash:0 runs the same service with the cheapest hash
// (cluster_cheap_server), which leaves what the proxy, the instances and
// the database cost per sign-in, the ceiling once hashing is spread over
// more machines.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "cluster_run.h"

namespace {

using namespace quillet::test;

constexpr char kPassword[] = "bench-secret";

// nginx allows each address 10 requests a second with bursts of 20: each
// client stays within its burst. Each client signs in to an account of its
// own (sign-ins at once to one account would meet its own throttle).
constexpr int kCheapHashClients = 64;
constexpr int kRealHashClients = 16;
constexpr int kSignInsPerClient = 10;

std::string Account(int n) { return std::to_string(8100000 + n); }

std::string ClientAddress(int n) {
  return "127.2." + std::to_string(n / 200) + "." + std::to_string(n % 200 + 1);
}

double g_rate[2][3] = {};  // [hash][instances]

void BM_SignInsThroughNginx(benchmark::State& state) {
  const int instances = static_cast<int>(state.range(0));
  const int realHash = static_cast<int>(state.range(1));
  if (!ClusterRun::Installed()) {
    state.SkipWithError("nginx or PostgreSQL is not installed (scripts/setup installs them)");
    return;
  }
  const std::string cheap = QUILLET_CHEAP_SERVER;
  if (realHash == 0 && ::access(cheap.c_str(), X_OK) != 0) {
    state.SkipWithError(("not built: " + cheap).c_str());
    return;
  }
  ClusterRunOptions options;
  options.sourceDir = QUILLET_SOURCE_DIR;
  options.buildDir = QUILLET_BUILD_DIR;
  options.instances = instances;
  if (realHash == 0) options.server = cheap;
  ClusterRun cluster(options);
  if (!cluster.ok()) {
    state.SkipWithError(("run-cluster did not start: " + cluster.Log()).c_str());
    return;
  }
  const int clientCount = realHash == 0 ? kCheapHashClients : kRealHashClients;
  double perSecond = 0;
  std::atomic<int> refused{0};
  for (auto _ : state) {
    // Accounts are registered and connections opened (TLS handshakes done)
    // before the clock starts: what is measured is sign-ins on kept-alive
    // connections.
    std::vector<std::unique_ptr<ClusterClient>> clients;
    for (int c = 0; c < clientCount; ++c) {
      clients.push_back(std::make_unique<ClusterClient>(cluster.port(), ClientAddress(c)));
      if (!clients.back()->Registers(Account(c), kPassword).empty()) {
        state.SkipWithError("an account of the benchmark could not be registered");
        return;
      }
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));  // nginx's per-address budget refills
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clientCount; ++c) {
      threads.emplace_back([&, c] {
        for (int i = 0; i < kSignInsPerClient; ++i) {
          if (!clients[c]->SignsIn(Account(c), kPassword).empty()) ++refused;
        }
      });
    }
    for (auto& t : threads) t.join();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    perSecond = (clientCount * kSignInsPerClient - refused.load()) / seconds;
  }
  state.counters["signins_per_s"] = perSecond;
  state.counters["refused"] = refused.load();
  state.counters["clients"] = clientCount;
  g_rate[realHash][instances] = refused.load() == 0 ? perSecond : 0;
}

}  // namespace

BENCHMARK(BM_SignInsThroughNginx)
    ->ArgNames({"instances", "hash"})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!ClusterRun::Installed()) {
    std::printf(
        "cluster_bench: skipped, nginx or PostgreSQL is not installed "
        "(scripts/setup installs nginx-light and postgresql)\n");
    return 0;
  }
  benchmark::RunSpecifiedBenchmarks();
  const char* names[2] = {"cheapest hash", "real hash"};
  for (int hash = 1; hash >= 0; --hash) {
    if (g_rate[hash][1] > 0 && g_rate[hash][2] > 0) {
      std::printf("%s: one instance %.1f sign-ins/s, two instances %.1f sign-ins/s\n", names[hash],
                  g_rate[hash][1], g_rate[hash][2]);
      std::printf("ratio signins two/one instances%s = %.2f\n", hash == 1 ? "" : " (cheapest hash)",
                  g_rate[hash][2] / g_rate[hash][1]);
    }
  }
  benchmark::Shutdown();
  return 0;
}
