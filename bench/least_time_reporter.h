#pragma once

// The usual console table, remembering each benchmark's CPU time for the
// ratio lines printed after it. The build machine is shared, and other work
// only ever adds time, so a benchmark run with repetitions stands for itself
// by its least time (the "min" statistic that WithLeastTime adds); without
// repetitions the one run counts.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace quillet::bench {

inline constexpr int kRepetitions = 5;

inline benchmark::internal::Benchmark* WithLeastTime(benchmark::internal::Benchmark* b) {
  return b->Repetitions(kRepetitions)
      ->ComputeStatistics(
          "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
      ->ReportAggregatesOnly(true);
}

class LeastTimeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min") {
        times_[name] = run.GetAdjustedCPUTime();
        least_[name] = true;
      } else if (run.run_type == Run::RT_Iteration && !least_[name]) {
        times_[name] = run.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The CPU time of a benchmark, or a negative number when it did not run.
  double Time(const std::string& name) const {
    const auto it = times_.find(name);
    return it == times_.end() ? -1 : it->second;
  }

  // ours / peer, or a negative number when either is missing.
  double Ratio(const std::string& ours, const std::string& peer) const {
    const double a = Time(ours);
    const double b = Time(peer);
    return a < 0 || b <= 0 ? -1 : a / b;
  }

  const std::map<std::string, double>& Times() const { return times_; }

 private:
  std::map<std::string, double> times_;
  std::map<std::string, bool> least_;
};

}  // namespace quillet::bench
