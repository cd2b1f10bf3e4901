// Round trip of a trivial command from the page in the real window (through the invoke key check, the
// command table, the worker pool and the reply) against a bare message-handler echo in the bare window.
// Both are timed inside the page by the same probe, after the page has settled; runs of the two are
// alternated in one process. Needs a display (bench/run starts Xvfb).
// Usage: window_roundtrip_bench [runs] [command]   (default: 3 runs of start_monitoring)
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "window_launch.h"

namespace {

using brimwell::bench::median;
using brimwell::bench::ProbeRun;

constexpr double kGoal = 1.3;
constexpr auto kTimeout = std::chrono::seconds(90);
constexpr const char* kRounds = "4000";
// Long enough for the start screen to finish and the window to take its working size.
constexpr const char* kSettleMs = "3000";

struct Sample {
  double median_us = 0;
  std::string outcome;
};

bool measure(const char* binary, std::vector<std::string> args, const std::string& command,
             std::vector<Sample>& into) {
  const ProbeRun run = brimwell::bench::run_with_probe(binary, args,
                                                       {{"BRIMWELL_PROBE", "roundtrip"},
                                                        {"BRIMWELL_PROBE_COMMAND", command},
                                                        {"BRIMWELL_PROBE_ROUNDS", kRounds},
                                                        {"BRIMWELL_PROBE_SETTLE_MS", kSettleMs}},
                                                       kTimeout);
  if (!run.ok) {
    std::fprintf(stderr, "window_roundtrip_bench: %s: %s\n", binary, run.error.c_str());
    return false;
  }
  constexpr std::string_view kPrefix = "roundtrip ";
  const nlohmann::json record =
      nlohmann::json::parse(run.line.substr(std::min(run.line.size(), kPrefix.size())), nullptr, false);
  if (!record.is_object() || record.contains("error") || !record.contains("medianUs")) {
    std::fprintf(stderr, "window_roundtrip_bench: %s: unexpected probe answer: %s\n", binary,
                 run.line.c_str());
    return false;
  }
  into.push_back({record["medianUs"].get<double>(), record.value("outcome", std::string())});
  return true;
}

std::vector<double> medians(const std::vector<Sample>& samples) {
  std::vector<double> out;
  for (const Sample& s : samples) out.push_back(s.median_us);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
  const std::string command = argc > 2 ? argv[2] : "start_monitoring";
  if (runs < 1) {
    std::fprintf(stderr, "usage: %s [runs >= 1] [command]\n", argv[0]);
    return 2;
  }
  if (!brimwell::bench::have_display()) {
    std::fprintf(stderr, "window_roundtrip_bench needs a display; bench/run starts one\n");
    return 2;
  }
  const char* app = brimwell::bench::kAppBinary;
  const char* bare = brimwell::bench::kBareWindowBinary;

  std::vector<Sample> bare_runs, app_runs;
  for (int i = 0; i < runs; ++i) {
    const bool bare_first = i % 2 == 0;
    for (int k = 0; k < 2; ++k) {
      const bool is_bare = (k == 0) == bare_first;
      const bool ok =
          is_bare ? measure(bare, {"--echo"}, command, bare_runs) : measure(app, {}, command, app_runs);
      if (!ok) return 1;
    }
  }

  const double bare_us = median(medians(bare_runs));
  const double app_us = median(medians(app_runs));
  const double ratio = app_us / bare_us;
  std::printf("page round trip of a trivial command, %d runs each of %s calls, alternated\n", runs, kRounds);
  std::printf("  %-12s median %8.1f us per call\n", "bare echo", bare_us);
  std::printf("  %-12s median %8.1f us per call   (%s: %s)\n", "brimwell", app_us, command.c_str(),
              app_runs.front().outcome.c_str());
  std::printf("  ratio %.2fx (goal within %.2fx: %s)\n", ratio, kGoal, ratio <= kGoal ? "met" : "NOT met");
  return 0;
}
