// Code page 936 <-> UTF-8 (and UTF-16) through our routines beside a bare
// iconv loop with one descriptor opened up front: over the same 1 MiB mixed
// Chinese/ASCII text, and over 4096 short texts of that text (Short*). Our
// routines add replacement handling and terminator rules and convert through
// the table read from iconv; the printed ratios (ours/raw) show the balance.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/text/encodings.h"
#include "core/text/text.h"
#include "least_time_reporter.h"

namespace {

using quillet::Text;

// Chinese characters from the fully assigned rows B0..D6 of the GB2312 block with ASCII words and
// punctuation between them, about like a scraped forum page.
const Text& MixedGbkText() {
  // Built once, on the first call. The generator has a fixed seed, so every run converts the same
  // bytes.
  static const Text text = [] {
    std::mt19937 rng(936);
    const char* words[] = {"java", " ", "class", "<a href=\"x\">", "123", "\r\n", "Hello"};
    Text t;
    // Each step adds at most 12 bytes (the longest word), so the loop ends between 1 MiB - 16 and
    // 1 MiB - 5 bytes.
    while (t.size() < (1u << 20) - 16) {
      // About one step in three appends an ASCII word. The other steps append one two-byte
      // character.
      if (rng() % 3 == 0) {
        t += words[rng() % 7];
      } else {
        // Lead bytes run from 0xB0 to 0xB0+38 = 0xD6. Trail bytes run from 0xA1 to 0xA1+93 = 0xFE.
        t.push_back(static_cast<char>(0xB0 + rng() % 39));
        t.push_back(static_cast<char>(0xA1 + rng() % 94));
      }
    }
    return t;
  }();
  return text;
}

const Text& MixedUtf8Text() {
  // Converted once, from the same characters, so both directions carry the same content.
  static const Text text = quillet::AnsiToUtf8(MixedGbkText());
  return text;
}

// The peer: one descriptor opened up front, one output buffer per call.
std::string RawIconv(iconv_t cd, const std::string& in, std::size_t capacity) {
  // A call with null input resets the descriptor's shift state. This lets one descriptor be
  // reused, call after call, without carrying state over.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  // The caller sizes the buffer for the whole result. The conversion is done in one iconv call, so
  // a buffer that is too small leaves input unread and ends in the abort below.
  std::string out(capacity, '\0');
  char* inPtr = const_cast<char*>(in.data());
  std::size_t inLeft = in.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  if (inLeft != 0) std::abort();  // the corpus is valid; a stop would skew the figures
  // Keeps only the bytes written: the capacity minus the space iconv left unused.
  out.resize(out.size() - outLeft);
  return out;
}

void BM_Ours_GbkToUtf8(benchmark::State& state) {
  const Text& in = MixedGbkText();
  for (auto _ : state) benchmark::DoNotOptimize(quillet::AnsiToUtf8(in));
  // Throughput is counted on the input bytes. The UTF-8 input is longer than the GBK input, so the
  // two directions measure bytes of different sizes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_RawIconv_GbkToUtf8(benchmark::State& state) {
  const Text& in = MixedGbkText();
  // Opened before the timed loop, so only the conversions are measured.
  iconv_t cd = iconv_open("UTF-8", "CP936");
  // A two-byte character becomes three UTF-8 bytes, and ASCII stays one byte. Twice the input size
  // is therefore always enough.
  for (auto _ : state) benchmark::DoNotOptimize(RawIconv(cd, in, in.size() * 2));
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_Ours_Utf8ToGbk(benchmark::State& state) {
  const Text& in = MixedUtf8Text();
  for (auto _ : state) benchmark::DoNotOptimize(quillet::Utf8ToAnsi(in));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_RawIconv_Utf8ToGbk(benchmark::State& state) {
  const Text& in = MixedUtf8Text();
  iconv_t cd = iconv_open("CP936", "UTF-8");
  // A three-byte UTF-8 character becomes two GBK bytes, and ASCII stays one byte. So the output
  // never outgrows the input; 16 bytes are added as slack.
  for (auto _ : state) benchmark::DoNotOptimize(RawIconv(cd, in, in.size() + 16));
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_Ours_GbkToUtf16ToGbk(benchmark::State& state) {
  const Text& in = MixedGbkText();
  for (auto _ : state) {
    benchmark::DoNotOptimize(quillet::Utf16ToAnsi(quillet::AnsiToUtf16(in)));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_RawIconv_GbkToUtf16ToGbk(benchmark::State& state) {
  const Text& in = MixedGbkText();
  iconv_t toWide = iconv_open("UTF-16LE", "CP936");
  iconv_t fromWide = iconv_open("CP936", "UTF-16LE");
  for (auto _ : state) {
    // UTF-16LE doubles an ASCII byte and keeps a two-byte character at two bytes, so twice the
    // input size plus 2 is enough.
    const std::string wide = RawIconv(toWide, in, in.size() * 2 + 2);
    benchmark::DoNotOptimize(RawIconv(fromWide, wide, in.size() + 16));
  }
  iconv_close(toWide);
  iconv_close(fromWide);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

// Short texts (under 64 bytes: names, labels, header values, JSON members)
// cut from the mixed text at character boundaries, converted one by one.
const std::vector<Text>& ShortGbkTexts() {
  // The walk starts at 0 and steps one whole character at a time (two bytes after a byte of 0x80
  // or more, otherwise one). Every cut therefore falls on a character boundary.
  static const std::vector<Text> texts = [] {
    std::mt19937 rng(64);
    const Text& all = MixedGbkText();
    std::vector<Text> out;
    std::size_t at = 0;
    while (out.size() < 4096) {
      // The wanted length is 8 to 63 bytes. 4096 texts of about 36 bytes stay well inside the 1
      // MiB text.
      std::size_t length = 8 + rng() % 56;
      std::size_t end = at;
      while (end < at + length) end += static_cast<unsigned char>(all[end]) >= 0x80 ? 2 : 1;
      // The length can reach 64 only when the last step was a two-byte character, so all[end-2] is
      // its lead byte. For example, end at +62 plus 2 gives +64, which is cut back to +62.
      if (end - at >= 64) end -= static_cast<unsigned char>(all[end - 2]) >= 0x80 ? 2 : 1;
      out.push_back(all.substr(at, end - at));
      at = end;
    }
    return out;
  }();
  return texts;
}

const std::vector<Text>& ShortUtf8Texts() {
  static const std::vector<Text> texts = [] {
    std::vector<Text> out;
    // Index for index, each UTF-8 text is the conversion of the GBK text at the same index.
    for (const Text& t : ShortGbkTexts()) out.push_back(quillet::AnsiToUtf8(t));
    return out;
  }();
  return texts;
}

std::size_t TotalSize(const std::vector<Text>& texts) {
  std::size_t n = 0;
  for (const Text& t : texts) n += t.size();
  return n;
}

void BM_Ours_ShortGbkToUtf8(benchmark::State& state) {
  const auto& texts = ShortGbkTexts();
  for (auto _ : state) {
    for (const Text& t : texts) benchmark::DoNotOptimize(quillet::AnsiToUtf8(t));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TotalSize(texts)));
}

void BM_RawIconv_ShortGbkToUtf8(benchmark::State& state) {
  const auto& texts = ShortGbkTexts();
  iconv_t cd = iconv_open("UTF-8", "CP936");
  for (auto _ : state) {
    // One descriptor serves all 4096 texts, because each RawIconv call resets it first.
    for (const Text& t : texts) benchmark::DoNotOptimize(RawIconv(cd, t, t.size() * 2));
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TotalSize(texts)));
}

void BM_Ours_ShortUtf8ToGbk(benchmark::State& state) {
  const auto& texts = ShortUtf8Texts();
  for (auto _ : state) {
    for (const Text& t : texts) benchmark::DoNotOptimize(quillet::Utf8ToAnsi(t));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TotalSize(texts)));
}

void BM_RawIconv_ShortUtf8ToGbk(benchmark::State& state) {
  const auto& texts = ShortUtf8Texts();
  iconv_t cd = iconv_open("CP936", "UTF-8");
  for (auto _ : state) {
    for (const Text& t : texts) benchmark::DoNotOptimize(RawIconv(cd, t, t.size() + 16));
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TotalSize(texts)));
}

}  // namespace

int main(int argc, char** argv) {
  // Whole-text pairs report in milliseconds. The short-text pairs, which each convert 4096 small
  // pieces, report in microseconds.
  const struct {
    const char* name;
    void (*run)(benchmark::State&);
    benchmark::TimeUnit unit;
  } benchmarks[] = {
      {"BM_Ours_GbkToUtf8", BM_Ours_GbkToUtf8, benchmark::kMillisecond},
      {"BM_RawIconv_GbkToUtf8", BM_RawIconv_GbkToUtf8, benchmark::kMillisecond},
      {"BM_Ours_Utf8ToGbk", BM_Ours_Utf8ToGbk, benchmark::kMillisecond},
      {"BM_RawIconv_Utf8ToGbk", BM_RawIconv_Utf8ToGbk, benchmark::kMillisecond},
      {"BM_Ours_GbkToUtf16ToGbk", BM_Ours_GbkToUtf16ToGbk, benchmark::kMillisecond},
      {"BM_RawIconv_GbkToUtf16ToGbk", BM_RawIconv_GbkToUtf16ToGbk, benchmark::kMillisecond},
      {"BM_Ours_ShortGbkToUtf8", BM_Ours_ShortGbkToUtf8, benchmark::kMicrosecond},
      {"BM_RawIconv_ShortGbkToUtf8", BM_RawIconv_ShortGbkToUtf8, benchmark::kMicrosecond},
      {"BM_Ours_ShortUtf8ToGbk", BM_Ours_ShortUtf8ToGbk, benchmark::kMicrosecond},
      {"BM_RawIconv_ShortUtf8ToGbk", BM_RawIconv_ShortUtf8ToGbk, benchmark::kMicrosecond},
  };
  for (const auto& b : benchmarks) {
    quillet::bench::WithLeastTime(benchmark::RegisterBenchmark(b.name, b.run)->Unit(b.unit));
  }
  benchmark::Initialize(&argc, argv);
  quillet::bench::LeastTimeReporter reporter;
  // The reporter collects each benchmark's time as it runs, for the ratios below.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // "ours / raw iconv" per pair, on CPU time.
  for (const auto& [name, time] : reporter.Times()) {
    const std::string prefix = "BM_Ours_";
    // Only our benchmarks start a pair. For example, "BM_Ours_GbkToUtf8" gives the pair
    // "GbkToUtf8" and the peer "BM_RawIconv_GbkToUtf8".
    if (name.rfind(prefix, 0) != 0) continue;
    const std::string pair = name.substr(prefix.size());
    const double ratio = reporter.Ratio(name, "BM_RawIconv_" + pair);
    // A ratio below zero is not printed.
    if (ratio >= 0) std::printf("ratio %-20s ours/raw iconv = %.3f\n", pair.c_str(), ratio);
  }
  // Shutdown comes only after the ratios have been read from the reporter.
  benchmark::Shutdown();
  return 0;
}
