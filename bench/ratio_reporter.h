#pragma once
// A console reporter that also keeps each run's time, so a benchmark's main can print ratios against
// a baseline measured in the same run.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace brimwell {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // A run's adjusted time is in its own unit (Unit(...)); kept in nanoseconds.
    for (const Run& run : runs)
      nanoseconds_[run.benchmark_name()] =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
  }
  // The adjusted real time of the named run in nanoseconds, 0 when it did not run.
  double ns(const std::string& name) const {
    const auto it = nanoseconds_.find(name);
    return it == nanoseconds_.end() ? 0.0 : it->second;
  }

 private:
  std::map<std::string, double> nanoseconds_;
};

}  // namespace brimwell
