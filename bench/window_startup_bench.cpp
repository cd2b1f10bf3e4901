// Start-up of the shipped program against the bare GTK + WebKitGTK window loading a one-line page, timed
// three ways: to the page's first message, to the start screen's first frame (the first frame in which
// most of the window shows the start screen's colour, what a person sees; the bare page is drawn on the
// same colour, composited in software as the program does where the only GL is a software one, which is
// where this runs: with WebKit's own GL compositing the bare window's first frame waits for its GL set-up
// and would make a baseline slower than the program), and, for reading, to the start screen's first status
// (the program's document runs only a boot script before its first frame, so its first message comes before
// the page's own script has run; the status is set by that script). The programs and the ways are alternated
// in one run (their order flips every round, so drift of the machine falls on all) and each start gets a
// fresh profile. Needs a display (bench/run starts Xvfb). Usage: window_startup_bench [rounds]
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
// The start screen's background.
constexpr const char* kStartColour = "0d0d0d";

struct Way {
  const char* title;
  bool has_goal;
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> bare_args;
  std::vector<double> bare_ms, app_ms;
};

bool measure(const char* binary, const std::vector<std::string>& args, const Way& way,
             std::vector<double>& into) {
  const ProbeRun run = brimwell::bench::run_with_probe(binary, args, way.env, kTimeout);
  if (!run.ok || run.elapsed_ms <= 0) {
    std::fprintf(stderr, "window_startup_bench: %s (%s): %s %s\n", binary, way.title, run.error.c_str(),
                 run.line.c_str());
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
  std::vector<Way> ways = {
      {"the page's first message", true, {{"BRIMWELL_PROBE", "startup"}}, {}, {}, {}},
      {"the start screen's first frame",
       true,
       {{"BRIMWELL_PROBE", "frame"}, {"BRIMWELL_PROBE_COLOUR", kStartColour}},
       {std::string("--colour=") + kStartColour, "--software"},
       {},
       {}},
      {"the start screen's first status (the page's script at work)",
       false,
       {{"BRIMWELL_PROBE", "status"}},
       {},
       {},
       {}},
  };

  // One start of each first, not counted: it fills the page cache with both programs' files.
  std::vector<double> discarded;
  if (!measure(bare, {}, ways[0], discarded) || !measure(app, {}, ways[0], discarded)) return 1;

  for (int i = 0; i < rounds; ++i) {
    const bool bare_first = i % 2 == 0;
    for (std::size_t w = 0; w < ways.size(); ++w) {
      Way& way = ways[(w + i) % ways.size()];
      if (!measure(bare_first ? bare : app, bare_first ? way.bare_args : std::vector<std::string>{}, way,
                   bare_first ? way.bare_ms : way.app_ms))
        return 1;
      if (!measure(bare_first ? app : bare, bare_first ? std::vector<std::string>{} : way.bare_args, way,
                   bare_first ? way.app_ms : way.bare_ms))
        return 1;
    }
  }

  for (const Way& way : ways) {
    const double ratio = median(way.app_ms) / median(way.bare_ms);
    std::printf("window start-up to %s, %d starts each, alternated\n", way.title, rounds);
    print_row("bare window", way.bare_ms);
    print_row("brimwell", way.app_ms);
    if (way.has_goal)
      std::printf("  ratio %.2fx (goal within %.2fx: %s)\n", ratio, kGoal,
                  ratio <= kGoal ? "met" : "NOT met");
    else
      std::printf("  ratio %.2fx (for reading)\n", ratio);
  }
  return 0;
}
