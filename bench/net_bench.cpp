// 1,000 sequential GET requests to a loopback server, HttpObjectRequest
// beside bare libcurl:
// - one_object: every request on one request object, beside one reused
//   libcurl easy handle (both keep their connection);
// - one_object_same_headers: the same, with the reused handle sending the
//   header lines the request object sends (Accept, Referer, Accept-Language,
//   User-Agent), which shows what the routine itself costs on top of libcurl;
// - one_object_same_work: the same lines, and the reused handle also keeps
//   what the routine hands back (the response header lines and the body in
//   a buffer of its own) instead of dropping them;
// - one_shot: every call on its own, beside a new easy handle per request
//   (a new connection each time).
// Ours and the peer run in small alternating blocks (the order swapped
// every other pair), and each ratio is the median over the pairs of our
// block's time over the peer's: a burst of load from elsewhere hits a few
// pairs, not the figure. "<case>" compares wall time; "<case>_cpu" the CPU
// time of the whole process (client and server thread), which waiting for
// a busy machine's cores does not inflate. "ratio <case> ours/<peer> = X",
// below 1 is faster.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/net/http_object_request.h"
#include "raw_http_server.h"

namespace {

using quillet::test::MakeResponse;
using quillet::test::RawHttpServer;
using quillet::test::RecordedRequest;
using quillet::test::ScriptedReply;

constexpr int kRequests = 1000;
constexpr int kBlock = 10;

RawHttpServer& Server() {
  static RawHttpServer server([](const RecordedRequest&) {
    return ScriptedReply{
        MakeResponse(200, "OK", {"Set-Cookie: a=1; Path=/"}, std::string(2048, 'x'))};
  });
  return server;
}

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

void CurlGet(CURL* h, const std::string& url, curl_slist* headers = nullptr) {
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Discard);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  if (headers != nullptr) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_perform(h);
}

// What a plain libcurl caller keeps of a reply: its header lines and body.
struct KeptReply {
  std::string headers;
  std::vector<std::uint8_t> body;
};

size_t KeepHeader(char* data, size_t size, size_t count, void* user) {
  static_cast<KeptReply*>(user)->headers.append(data, size * count);
  return size * count;
}

size_t KeepBody(char* data, size_t size, size_t count, void* user) {
  auto& body = static_cast<KeptReply*>(user)->body;
  body.insert(body.end(), reinterpret_cast<std::uint8_t*>(data),
              reinterpret_cast<std::uint8_t*>(data) + size * count);
  return size * count;
}

KeptReply CurlGetKept(CURL* h, const std::string& url, curl_slist* headers) {
  KeptReply reply;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &KeepHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &reply);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &KeepBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_perform(h);
  return reply;
}

// Time ratios of ours over the peer, one per pair of blocks.
std::map<std::string, std::vector<double>>& PairRatios() {
  static std::map<std::string, std::vector<double>> ratios;
  return ratios;
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct BlockTime {
  double wall = 0;
  double cpu = 0;
};

BlockTime Measure(const std::function<void()>& request) {
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = ProcessCpuSeconds();
  for (int i = 0; i < kBlock; ++i) request();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          ProcessCpuSeconds() - cpuStart};
}

// A client that makes one request per call; a new one (with a new
// connection, and so a new server thread) for every iteration, so that where
// the scheduler happens to put one connection's threads does not decide the
// figure.
using Client = std::function<void()>;
using ClientFactory = std::function<Client()>;

void RunSideBySide(benchmark::State& state, const std::string& name, const ClientFactory& newOurs,
                   const ClientFactory& newPeer) {
  std::vector<double>& wallRatios = PairRatios()[name];
  std::vector<double>& cpuRatios = PairRatios()[name + "_cpu"];
  for (auto _ : state) {
    const Client ours = newOurs();
    const Client peer = newPeer();
    double oursSeconds = 0;
    double peerSeconds = 0;
    for (int pair = 0; pair * kBlock < kRequests; ++pair) {
      BlockTime o;
      BlockTime p;
      if (pair % 2 == 0) {
        o = Measure(ours);
        p = Measure(peer);
      } else {
        p = Measure(peer);
        o = Measure(ours);
      }
      wallRatios.push_back(o.wall / p.wall);
      if (p.cpu > 0) cpuRatios.push_back(o.cpu / p.cpu);
      oursSeconds += o.wall;
      peerSeconds += p.wall;
    }
    state.SetIterationTime(oursSeconds);
    state.counters["peer_ms"] = peerSeconds * 1000;
  }
  state.counters["requests"] = kRequests;
}

enum class Peer { kBare, kSameHeaders, kSameWork };

void BM_OneObject(benchmark::State& state, Peer peer) {
  const std::string url = Server().Url("/bench");
  std::shared_ptr<curl_slist> headers;
  if (peer != Peer::kBare) {
    curl_slist* list = nullptr;
    for (const std::string& line :
         {std::string("Accept: */*"), "Referer: " + url, std::string("Accept-Language: zh-cn"),
          std::string("User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)")}) {
      list = curl_slist_append(list, line.c_str());
    }
    headers.reset(list, curl_slist_free_all);
  }
  const char* name = peer == Peer::kBare          ? "one_object"
                     : peer == Peer::kSameHeaders ? "one_object_same_headers"
                                                  : "one_object_same_work";
  RunSideBySide(
      state, name,
      [&]() -> Client {
        auto object = std::make_shared<quillet::HttpRequestObject>();
        return [object, url] {
          benchmark::DoNotOptimize(
              quillet::HttpObjectRequest({.url = url, .requestObject = object.get()}));
        };
      },
      [&]() -> Client {
        std::shared_ptr<CURL> handle(curl_easy_init(), curl_easy_cleanup);
        if (peer == Peer::kSameWork) {
          return [handle, url, headers] {
            benchmark::DoNotOptimize(CurlGetKept(handle.get(), url, headers.get()));
          };
        }
        return [handle, url, headers] { CurlGet(handle.get(), url, headers.get()); };
      });
}

void BM_OneShot(benchmark::State& state) {
  const std::string url = Server().Url("/bench");
  RunSideBySide(
      state, "one_shot",
      [&]() -> Client {
        return [url] { benchmark::DoNotOptimize(quillet::HttpObjectRequest({.url = url})); };
      },
      [&]() -> Client {
        return [url] {
          CURL* h = curl_easy_init();
          CurlGet(h, url);
          curl_easy_cleanup(h);
        };
      });
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

BENCHMARK_CAPTURE(BM_OneObject, bare_peer, Peer::kBare)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_OneObject, same_headers, Peer::kSameHeaders)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_OneObject, same_work, Peer::kSameWork)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_OneShot)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Keeps the client and the loopback server on one core. On an idle machine
// with more, whether each request's wake-up crosses cores decides a block's
// time, and runs of the same binary gave one_object between 1.1 and 5.5; on
// one core both sides pay the same switches and runs agree within 0.02. The
// server's threads start later and inherit the setting.
static void StayOnOneCore() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (sched_setaffinity(0, sizeof one, &one) == 0) {
      std::printf("net_bench: client and server on core %d\n", cpu);
    }
    return;
  }
}

int main(int argc, char** argv) {
  StayOnOneCore();
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const char* peers[][2] = {
      {"one_object", "reused curl handle"},
      {"one_object_same_headers", "reused curl handle, same headers"},
      {"one_object_same_work", "reused curl handle, same headers, reply kept"},
      {"one_shot", "new curl handle"}};
  for (const auto& [name, peer] : peers) {
    for (const std::string suffix : {"", "_cpu"}) {
      const auto found = PairRatios().find(name + suffix);
      if (found == PairRatios().end() || found->second.empty()) continue;
      std::printf("ratio %-28s ours/%s = %.3f\n", (name + suffix).c_str(), peer,
                  Median(found->second));
    }
  }
  benchmark::Shutdown();
  curl_global_cleanup();
  return 0;
}
