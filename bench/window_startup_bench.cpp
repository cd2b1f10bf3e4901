// Start-up of the shipped program to its page's first message, against the bare GTK + WebKitGTK window
// loading a one-line page. The two are alternated in one run (their order flips every round, so drift
// of the machine falls on both) and each start gets a fresh profile. Needs a display (bench/run starts
// Xvfb). Usage: window_startup_bench [rounds]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "window_launch.h"

namespace {

using brimwell::bench::median;
using brimwell::bench::ProbeRun;

constexpr double kGoal = 1.10;
constexpr auto kTimeout = std::chrono::seconds(30);

bool measure(const char* binary, std::vector<double>& into) {
  const ProbeRun run = brimwell::bench::run_with_probe(binary, {}, {{"BRIMWELL_PROBE", "startup"}}, kTimeout);
  if (!run.ok) {
    std::fprintf(stderr, "window_startup_bench: %s: %s\n", binary, run.error.c_str());
    return false;
  }
  into.push_back(run.elapsed_ms);
  return true;
}

void print_row(const char* name, const std::vector<double>& ms) {
  std::printf("  %-12s median %7.1f ms   min %7.1f   max %7.1f\n", name, median(ms),
              *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()));
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 10;
  if (rounds < 1) {
    std::fprintf(stderr, "usage: %s [rounds >= 1]\n", argv[0]);
    return 2;
  }
  if (!brimwell::bench::have_display()) {
    std::fprintf(stderr, "window_startup_bench needs a display; bench/run starts one\n");
    return 2;
  }
  const char* app = brimwell::bench::kAppBinary;
  const char* bare = brimwell::bench::kBareWindowBinary;

  // One start of each first, not counted: it fills the page cache with both programs' files.
  std::vector<double> discarded;
  if (!measure(bare, discarded) || !measure(app, discarded)) return 1;

  std::vector<double> bare_ms, app_ms;
  for (int i = 0; i < rounds; ++i) {
    const bool bare_first = i % 2 == 0;
    if (!measure(bare_first ? bare : app, bare_first ? bare_ms : app_ms)) return 1;
    if (!measure(bare_first ? app : bare, bare_first ? app_ms : bare_ms)) return 1;
  }

  const double ratio = median(app_ms) / median(bare_ms);
  std::printf("window start-up to the page's first message, %d starts each, alternated\n", rounds);
  print_row("bare window", bare_ms);
  print_row("brimwell", app_ms);
  std::printf("  ratio %.2fx (goal within %.2fx: %s)\n", ratio, kGoal, ratio <= kGoal ? "met" : "NOT met");
  return 0;
}
