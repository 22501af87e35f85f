// The standard JSON corpora (canada: numbers, citm_catalog: objects and
// integers, twitter: texts with much non-ASCII) through JsonObject beside
// nlohmann::json and RapidJSON: parse + write back, and for RapidJSON also
// parse alone and write alone. JsonObject takes code page 936 text, so its
// input is the corpus converted once, outside the timed loop (characters code
// page 936 lacks, such as twitter's emoji, become "?"); the peers read the
// original UTF-8. Our figures include the conversions at the edges (code page
// 936 in, code page 936 out).
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "core/script/json_object.h"
#include "core/text/encodings.h"
#include "least_time_reporter.h"

namespace {

const char* const kCorpora[] = {"canada", "citm_catalog", "twitter"};

struct Corpus {
  bool present = false;
  std::string utf8;
  std::string gbk;
};

const Corpus& Load(const std::string& name) {
  static std::map<std::string, Corpus> cache;
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  Corpus& c = cache[name];
  std::ifstream in(std::string(QUILLET_BENCH_DATA_DIR) + "/json/" + name + ".json",
                   std::ios::binary);
  if (in) {
    c.utf8.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    c.gbk = quillet::Utf8ToAnsi(c.utf8);
    c.present = true;
  }
  return c;
}

// The corpus, or nullptr (and the benchmark marked skipped) when it is missing.
const Corpus* Find(benchmark::State& state, const std::string& name) {
  const Corpus& c = Load(name);
  if (c.present) return &c;
  state.SkipWithError("corpus missing");
  return nullptr;
}

void Count(benchmark::State& state, const Corpus& c) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.utf8.size()));
}

quillet::Text WriteQuillet(const quillet::JsonObject& o) { return o.ToText(); }

std::string WriteRapidJson(const rapidjson::Document& d) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  d.Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

bool ParseRapidJson(const Corpus& c, rapidjson::Document& d) {
  d.Parse(c.utf8.data(), c.utf8.size());
  return !d.HasParseError();
}

void BM_Quillet(benchmark::State& state, std::string name) {
  const Corpus* c = Find(state, name);
  if (c == nullptr) return;
  for (auto _ : state) {
    quillet::JsonObject o;
    if (!o.Parse(c->gbk)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(WriteQuillet(o));
  }
  Count(state, *c);
}

void BM_Nlohmann(benchmark::State& state, std::string name) {
  const Corpus* c = Find(state, name);
  if (c == nullptr) return;
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(c->utf8).dump());
  Count(state, *c);
}

void BM_RapidJson(benchmark::State& state, std::string name) {
  const Corpus* c = Find(state, name);
  if (c == nullptr) return;
  for (auto _ : state) {
    rapidjson::Document d;
    if (!ParseRapidJson(*c, d)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(WriteRapidJson(d));
  }
  Count(state, *c);
}

void BM_QuilletParse(benchmark::State& state, std::string name) {
  const Corpus* c = Find(state, name);
  if (c == nullptr) return;
  for (auto _ : state) {
    quillet::JsonObject o;
    if (!o.Parse(c->gbk)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(o);
  }
  Count(state, *c);
}

void BM_RapidJsonParse(benchmark::State& state, std::string name) {
  const Corpus* c = Find(state, name);
  if (c == nullptr) return;
  for (auto _ : state) {
    rapidjson::Document d;
    if (!ParseRapidJson(*c, d)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(d);
  }
  Count(state, *c);
}

void BM_QuilletStringify(benchmark::State& state, std::string name) {
  const Corpus* c = Find(state, name);
  if (c == nullptr) return;
  quillet::JsonObject o;
  o.Parse(c->gbk);
  for (auto _ : state) benchmark::DoNotOptimize(WriteQuillet(o));
  Count(state, *c);
}

void BM_RapidJsonStringify(benchmark::State& state, std::string name) {
  const Corpus* c = Find(state, name);
  if (c == nullptr) return;
  rapidjson::Document d;
  ParseRapidJson(*c, d);
  for (auto _ : state) benchmark::DoNotOptimize(WriteRapidJson(d));
  Count(state, *c);
}

}  // namespace

int main(int argc, char** argv) {
  using Run = void (*)(benchmark::State&, std::string);
  // Ours and each peer per stage: "" is parse + write back.
  const struct {
    const char* stage;
    Run ours;
    std::vector<std::pair<const char*, Run>> peers;
  } stages[] = {
      {"", BM_Quillet, {{"Nlohmann", BM_Nlohmann}, {"RapidJson", BM_RapidJson}}},
      {"Parse", BM_QuilletParse, {{"RapidJson", BM_RapidJsonParse}}},
      {"Stringify", BM_QuilletStringify, {{"RapidJson", BM_RapidJsonStringify}}},
  };
  for (const auto& stage : stages) {
    for (const char* corpus : kCorpora) {
      const auto add = [&](const std::string& who, Run run) {
        quillet::bench::WithLeastTime(
            benchmark::RegisterBenchmark((who + stage.stage + "/" + corpus).c_str(), run, corpus)
                ->Unit(benchmark::kMillisecond));
      };
      add("Quillet", stage.ours);
      for (const auto& [peer, run] : stage.peers) add(peer, run);
    }
  }
  benchmark::Initialize(&argc, argv);
  quillet::bench::LeastTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Our CPU time over each peer's, per corpus and stage: "<corpus>" for
  // parse + write back, "<corpus>-parse" and "<corpus>-stringify" alone.
  for (const auto& stage : stages) {
    for (const char* corpus : kCorpora) {
      std::string label = corpus;
      if (*stage.stage != '\0') label += stage.stage[0] == 'P' ? "-parse" : "-stringify";
      for (const auto& peer : stage.peers) {
        const double ratio = reporter.Ratio(std::string("Quillet") + stage.stage + "/" + corpus,
                                            std::string(peer.first) + stage.stage + "/" + corpus);
        if (ratio < 0) continue;
        std::printf("ratio %-14s quillet/%-9s = %.2f\n", label.c_str(), peer.first, ratio);
      }
    }
  }
  benchmark::Shutdown();
  return 0;
}
