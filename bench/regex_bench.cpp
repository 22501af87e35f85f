// RegexObject beside raw PCRE2 with JIT and beside std::regex (ECMAScript
// grammar), over the same 10 MiB subject and the same patterns.
//
// RegexObject takes the subject as code page 936 text; raw PCRE2 gets the
// same text already in UTF-8 (converted once, outside the timing), compiles
// the pattern with JIT and counts the matches on the JIT fast path
// (pcre2_jit_match: no UTF check, no argument checks). So the ratio includes
// everything RegexObject does beyond the engine: keeping the subject, the
// conversion to UTF-8 and its match table. Patterns are case-sensitive and
// multi-line for PCRE2 on both sides, as RegexObject runs them here (none
// has an anchor, so std::regex without multi-line finds the same).
//
// Ratios at the end: "ratio <case> ours/<peer> = X", our time over the
// peer's (below 1 is faster). The runaway patterns run for RegexObject only:
// std::regex would not come back.

#include <benchmark/benchmark.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <time.h>

#include <cstdio>
#include <map>
#include <regex>
#include <string>

#include "core/script/regex_object.h"
#include "core/text/encodings.h"

namespace {

const std::string& Subject() {
  static const std::string subject = [] {
    // HTML-like lines with ASCII words, numbers, addresses and GBK text
    // (0xD6D0 0xCEC4 is "中文").
    const std::string line =
        "<p class=\"item\">user42@example.com \xD6\xD0\xCE\xC4 12345 lorem ipsum, "
        "<a href=\"/t/987\">thread</a> dolor 3.14</p>\r\n";
    std::string s;
    s.reserve((10u << 20) + line.size());
    while (s.size() < (10u << 20)) s += line;
    return s;
  }();
  return subject;
}

const std::string& Utf8Subject() {
  static const std::string subject = quillet::AnsiToUtf8(Subject());
  return subject;
}

struct Case {
  const char* name;
  const char* pattern;
};

constexpr Case kCases[] = {
    {"digits", "\\d+"},
    {"email", "[a-z0-9]+@[a-z]+\\.com"},
    {"link", "<a href=\"([^\"]+)\">([^<]*)</a>"},
    {"rare_literal", "zebra"},
};

struct Total {
  double seconds = 0;
  long runs = 0;
};
std::map<std::string, Total>& Totals() {
  static std::map<std::string, Total> totals;
  return totals;
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Times are the thread's CPU time: on a machine shared with other builds the
// wall time mostly measures the waiting for a core.
template <typename Run>
void Measure(benchmark::State& state, const std::string& key, Run run) {
  long matches = 0;
  for (auto _ : state) {
    const double start = ThreadCpuSeconds();
    matches = run();
    const double elapsed = ThreadCpuSeconds() - start;
    state.SetIterationTime(elapsed);
    Totals()[key].seconds += elapsed;
    Totals()[key].runs += 1;
  }
  state.counters["matches"] = static_cast<double>(matches);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(Subject().size()));
}

void BM_RegexObject(benchmark::State& state, const Case& c) {
  Measure(state, std::string(c.name) + "/ours", [&] {
    quillet::RegexObject regex;
    regex.Create(c.pattern, Subject(), true);
    return regex.GetMatchCount();
  });
}

long RawPcre2Count(const char* pattern, const std::string& subject) {
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                                   PCRE2_UTF | PCRE2_MULTILINE, &error, &errorOffset, nullptr);
  if (code == nullptr) return -1;
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
  const auto* s = reinterpret_cast<PCRE2_SPTR>(subject.data());
  long count = 0;
  PCRE2_SIZE start = 0;
  while (start <= subject.size()) {
    if (pcre2_jit_match(code, s, subject.size(), start, 0, data, nullptr) < 0) break;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    ++count;
    // None of the patterns can match the empty text.
    start = ovector[1];
  }
  pcre2_match_data_free(data);
  pcre2_code_free(code);
  return count;
}

void BM_RawPcre2(benchmark::State& state, const Case& c) {
  Measure(state, std::string(c.name) + "/raw PCRE2 JIT",
          [&] { return RawPcre2Count(c.pattern, Utf8Subject()); });
}

void BM_StdRegex(benchmark::State& state, const Case& c) {
  Measure(state, std::string(c.name) + "/std::regex", [&] {
    const std::regex re(c.pattern, std::regex::ECMAScript);
    return static_cast<long>(std::distance(
        std::sregex_iterator(Subject().begin(), Subject().end(), re), std::sregex_iterator()));
  });
}

void BM_RegexObjectRunaway(benchmark::State& state, const char* pattern,
                           const std::string& subject) {
  bool ok = true;
  for (auto _ : state) {
    quillet::RegexObject regex;
    ok = regex.Create(pattern, subject);
    benchmark::DoNotOptimize(ok);
  }
  state.counters["created"] = ok ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  Utf8Subject();
  for (const Case& c : kCases) {
    benchmark::RegisterBenchmark((std::string("RegexObject/") + c.name).c_str(), BM_RegexObject, c)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("RawPcre2Jit/") + c.name).c_str(), BM_RawPcre2, c)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("StdRegex/") + c.name).c_str(), BM_StdRegex, c)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  static const std::string nested = std::string(40, 'a') + "!";
  static const std::string letters(10u << 20, 'a');
  benchmark::RegisterBenchmark("RegexObjectRunaway/nested_plus_40", BM_RegexObjectRunaway,
                               "^(a+)+$", nested)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("RegexObjectRunaway/nested_star_30", BM_RegexObjectRunaway, "(a*)*b",
                               std::string(30, 'a'))
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("RegexObjectRunaway/group_repeat_10MiB", BM_RegexObjectRunaway,
                               "(a|b)*c", letters)
      ->Unit(benchmark::kMillisecond);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  for (const Case& c : kCases) {
    const Total& ours = Totals()[std::string(c.name) + "/ours"];
    if (ours.runs == 0) continue;
    for (const char* peer : {"raw PCRE2 JIT", "std::regex"}) {
      const Total& other = Totals()[std::string(c.name) + "/" + peer];
      if (other.runs == 0) continue;
      std::printf("ratio %-14s ours/%-13s = %.2f\n", c.name, peer,
                  (ours.seconds / ours.runs) / (other.seconds / other.runs));
    }
  }
  return 0;
}
