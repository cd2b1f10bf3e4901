// Painting of the shipped program in its real window: animation frames per second on /optimizer at rest
// and during the start screen, and the CPU time of the whole process tree at rest (and of the two main
// threads a page's call passes through), each against the same build with its ambient layers and
// backdrop blurs hidden (what the look costs). Runs of the two are alternated in one process, each start
// with a fresh profile. Needs a display (bench/run starts Xvfb).
// Usage: window_paint_bench [runs]   (default 5 of each: the CPU at rest of one run varies by a fifth)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "window_launch.h"

namespace {

using brimwell::bench::median_of;
using brimwell::bench::ProbeRun;

constexpr auto kTimeout = std::chrono::seconds(60);
constexpr double kRestFramesGoal = 0.8;  // at least this share of the effect-free page's frames
constexpr double kRestCpuGoal = 1.35;    // at most this multiple of its CPU time
constexpr double kStartFramesGoal = 20;  // animation frames while the start screen shows

struct Sample {
  double rest_fps = 0;
  double rest_cores = 0;
  double ui_main_cores = 0;   // of them, the UI's main thread
  double web_main_cores = 0;  // and the web process's, which paints the page in software compositing
  double start_frames = 0;
  double loading_frames = 0;
  double layout_after_switch_ms = 0;  // from the layout's mount to its first animation frame
  double layout_after_start_ms = 0;   // from the program's start to that frame
};

bool measure(bool plain, std::vector<Sample>& into) {
  std::vector<std::pair<std::string, std::string>> env = {
      {"BRIMWELL_PROBE", "paint"}, {"BRIMWELL_PROBE_SETTLE_MS", "3000"}, {"BRIMWELL_PROBE_REST_MS", "5000"}};
  if (plain) env.push_back({"BRIMWELL_PROBE_PLAIN", "1"});
  const ProbeRun run = brimwell::bench::run_with_probe(brimwell::bench::kAppBinary, {}, env, kTimeout);
  const char* name = plain ? "effect-free" : "shipped";
  if (!run.ok) {
    std::fprintf(stderr, "window_paint_bench: %s: %s\n", name, run.error.c_str());
    return false;
  }
  constexpr std::string_view kPrefix = "paint ";
  const nlohmann::json r =
      nlohmann::json::parse(run.line.substr(std::min(run.line.size(), kPrefix.size())), nullptr, false);
  if (!r.is_object() || r.contains("error") || !r.contains("restFrames") ||
      !r["layoutMountedMs"].is_number() || !r["layoutFrameMs"].is_number()) {
    std::fprintf(stderr, "window_paint_bench: %s: unexpected probe answer: %s\n", name, run.line.c_str());
    return false;
  }
  Sample s;
  s.rest_fps = r["restFrames"].get<double>() * 1000.0 / r["restMs"].get<double>();
  s.rest_cores = r["restCores"].get<double>();
  s.ui_main_cores = r.value("uiMainCores", 0.0);
  s.web_main_cores = r.value("webMainCores", 0.0);
  s.start_frames = r["startFrames"].get<double>();
  s.loading_frames = r["loadingLogoFrames"].get<double>();
  s.layout_after_switch_ms = r["layoutFrameMs"].get<double>() - r["layoutMountedMs"].get<double>();
  s.layout_after_start_ms = static_cast<double>(r["layoutAtNs"].get<long long>() - run.started_ns) / 1e6;
  into.push_back(s);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  if (runs < 1) {
    std::fprintf(stderr, "usage: %s [runs >= 1]\n", argv[0]);
    return 2;
  }
  if (!brimwell::bench::have_display()) {
    std::fprintf(stderr, "window_paint_bench needs a display; bench/run starts one\n");
    return 2;
  }
  std::vector<Sample> shipped, plain;
  for (int i = 0; i < runs; ++i) {
    const bool plain_first = i % 2 == 0;
    if (!measure(plain_first, plain_first ? plain : shipped)) return 1;
    if (!measure(!plain_first, plain_first ? shipped : plain)) return 1;
  }

  const auto row = [&](const char* what, double Sample::*field, const char* unit) {
    const double a = median_of(shipped, field), b = median_of(plain, field);
    std::printf("  %-34s %8.2f %-6s %8.2f %-6s  ratio %.2fx\n", what, a, unit, b, unit, b > 0 ? a / b : 0);
    return b > 0 ? a / b : 0;
  };
  std::printf("window painting, %d runs each, alternated; medians\n", runs);
  std::printf("  %-34s %15s %15s\n", "", "shipped", "effect-free");
  const double fps_ratio = row("frames at rest on /optimizer", &Sample::rest_fps, "/s");
  const double cpu_ratio = row("CPU of the process tree at rest", &Sample::rest_cores, "cores");
  row("  of it, the UI main thread", &Sample::ui_main_cores, "cores");
  row("  of it, the web main thread", &Sample::web_main_cores, "cores");
  row("frames during the start screen", &Sample::start_frames, "");
  row("  of them at \"Loading modules...\"", &Sample::loading_frames, "");
  row("layout's first frame after mount", &Sample::layout_after_switch_ms, "ms");
  row("layout's first frame after start", &Sample::layout_after_start_ms, "ms");
  const double start_frames = median_of(shipped, &Sample::start_frames);
  std::printf(
      "  goals: frames at rest >= %.2fx: %s; CPU at rest <= %.2fx: %s; start screen >= %.0f frames: %s\n",
      kRestFramesGoal, fps_ratio >= kRestFramesGoal ? "met" : "NOT met", kRestCpuGoal,
      cpu_ratio <= kRestCpuGoal ? "met" : "NOT met", kStartFramesGoal,
      start_frames >= kStartFramesGoal ? "met" : "NOT met");
  return 0;
}
