// Round trip of a trivial command from the page in the real window (through the invoke key check, the
// command table, the worker pool and the reply) against the fastest bare message-handler echo in the
// bare window: both ways WebKitGTK offers (a script evaluated back, a handler's reply) are measured and
// the faster is the baseline. All are timed inside the page by the same probe, after the page has
// settled; runs are rotated in one process. For reading beside the goal, the reply echo is also timed
// in a page that draws on every frame, as the live chart does, and then also answered through a worker
// of a pool and the main loop, as every command is: that last one is the floor, the least a page drawing
// every frame and a host running every body on a worker can take, and the program is held to it.
// Needs a display (bench/run starts Xvfb).
// Usage: window_roundtrip_bench [runs] [command]   (default: 5 runs of start_monitoring)
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "window_launch.h"

namespace {

using brimwell::bench::median_of;
using brimwell::bench::ProbeRun;

constexpr double kGoal = 1.3;
// Against the floor, in the median of the runs.
constexpr double kFloorGoal = 1.10;
constexpr auto kTimeout = std::chrono::seconds(90);
constexpr const char* kRounds = "4000";
// From the page at rest (for the program, its layout shown after the start screen): long enough for the
// window to take its working size and the pages' code to arrive.
constexpr const char* kSettleMs = "1500";
// The pages drawing every frame present the whole window each frame, as the program's does: they take the
// program's window size at rest (its working size after the start screen) and its software compositing.
constexpr const char* kAtRest = "--size=780x450";
constexpr const char* kSoftware = "--software";
// A reply of some size (the catalog, about 20 KB), for the memory the replies leave behind.
constexpr const char* kLargeCommand = "get_tweak_categories";

struct Sample {
  double median_us = 0;
  std::string outcome;
  double resident_growth_mib = 0;  // of the program, over the timed calls
  // CPU time of the main threads every call passes through, over the timed calls and per call (with
  // whatever else they did meanwhile): the UI process's and the web process's (which also paints the
  // page, in software compositing).
  double ui_main_us = 0;
  double web_main_us = 0;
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
  into.push_back({record["medianUs"].get<double>(), record.value("outcome", std::string()),
                  record.value("residentGrowthKib", 0.0) / 1024, record.value("uiMainUsPerCall", 0.0),
                  record.value("webMainUsPerCall", 0.0)});
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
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

  // Every program, rotated so that each comes first in turn and drift falls on all of them. The
  // readings are no baselines of the first ratio: the reply echo in a page that draws on every frame,
  // as the live chart does, and the same echo answered through a worker of a pool and the main loop, as
  // every command is: the least that a page drawing every frame and a host running its commands on
  // workers can take (the floor, with a goal of its own).
  struct Contender {
    const char* name;
    const char* binary;
    std::vector<std::string> args;
    bool reading = false;
    bool floor = false;
    std::vector<Sample> samples;
  };
  std::vector<Contender> contenders = {{"echo script", bare, {"--echo=script"}, false, false, {}},
                                       {"echo reply", bare, {"--echo=reply"}, false, false, {}},
                                       {"brimwell", app, {}, false, false, {}},
                                       {"echo reply, drawing every frame",
                                        bare,
                                        {"--echo=reply", "--frames", kAtRest, kSoftware},
                                        true,
                                        false,
                                        {}},
                                       {"echo reply through a worker, drawing every frame",
                                        bare,
                                        {"--echo=reply", "--hop", "--frames", kAtRest, kSoftware},
                                        true,
                                        true,
                                        {}}};
  for (int i = 0; i < runs; ++i) {
    for (std::size_t k = 0; k < contenders.size(); ++k) {
      Contender& c = contenders[(i + k) % contenders.size()];
      if (!measure(c.binary, c.args, command, c.samples)) return 1;
    }
  }

  std::printf("page round trip of a trivial command, %d runs each of %s calls, rotated\n", runs, kRounds);
  double fastest_echo_us = 0;
  double app_us = 0;
  for (const Contender& c : contenders) {
    if (c.reading) continue;
    const double us = median_of(c.samples, &Sample::median_us);
    if (c.binary == bare && (fastest_echo_us == 0 || us < fastest_echo_us)) fastest_echo_us = us;
    if (c.binary == app) app_us = us;
    std::printf("  %-12s median %8.1f us per call", c.name, us);
    if (c.binary == app) std::printf("   (%s: %s)", command.c_str(), c.samples.front().outcome.c_str());
    std::printf("\n");
  }
  const double ratio = app_us / fastest_echo_us;
  std::printf("  ratio to the fastest bare echo %.2fx (goal within %.2fx: %s)\n", ratio, kGoal,
              ratio <= kGoal ? "met" : "NOT met");
  for (const Contender& c : contenders) {
    if (!c.reading) continue;
    const double us = median_of(c.samples, &Sample::median_us);
    std::printf("  %s: %.1f us per call, %.2fx of the fastest bare echo; brimwell %.2fx of it", c.name, us,
                us / fastest_echo_us, app_us / us);
    if (c.floor)
      std::printf(" (the floor: goal within %.2fx: %s)\n", kFloorGoal,
                  app_us / us <= kFloorGoal ? "met" : "NOT met");
    else
      std::printf(" (for reading)\n");
  }

  std::printf("  CPU of the main threads over the timed calls, per call (for reading): UI / web process\n");
  for (const Contender& c : contenders)
    std::printf("    %-48s %6.1f / %6.1f us\n", c.name, median_of(c.samples, &Sample::ui_main_us),
                median_of(c.samples, &Sample::web_main_us));

  // Every reply is let go once delivered: thousands of replies of some size leave the resident memory
  // of the program where it was.
  std::vector<Sample> large;
  if (!measure(app, {}, kLargeCommand, large)) return 1;
  std::printf("  brimwell resident memory over %s calls of %s: %+.1f MiB\n", kRounds, kLargeCommand,
              large.front().resident_growth_mib);
  return 0;
}
