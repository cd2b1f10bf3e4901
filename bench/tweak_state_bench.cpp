// Saving a large tweak-state store (a hand-edited file may hold any number of ids, and every boost
// or toggle writes them all back). The baseline is writing the same JSON text from a value built
// beforehand, measured in the same run; the ratios are printed at the end. A save that grows faster
// than its size (members added one by one with a search each) shows as a growth ratio far above 10.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "bench_environment.h"
#include "optimizer/tweak_state.h"
#include "ratio_reporter.h"

namespace {

using namespace brimwell;

BenchEnvironment& bench_environment() {
  static BenchEnvironment environment(std::filesystem::temp_directory_path() / "brimwell-tweak-state-bench");
  return environment;
}

TweakStateStore store_of(std::int64_t size) {
  TweakStateStore store;
  for (std::int64_t i = 0; i < size; ++i) store.states.emplace("tweak-" + std::to_string(i), i % 2 == 0);
  return store;
}

void BM_WritePrebuiltText(benchmark::State& state) {
  const TweakStateStore store = store_of(state.range(0));
  Json states = Json::object();
  for (const auto& [id, enabled] : store.states)
    states.get_ref<Json::object_t&>().Container::emplace_back(id, enabled);
  Json out = Json::object();
  out["states"] = std::move(states);
  for (auto _ : state) {
    std::string text = write_json_pretty(out);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_WritePrebuiltText)->Arg(8'000)->Arg(80'000)->Unit(benchmark::kMillisecond);

void BM_SaveTweakState(benchmark::State& state) {
  const TweakStateStore store = store_of(state.range(0));
  for (auto _ : state) {
    auto saved = save_tweak_state(bench_environment(), store);
    if (!saved) state.SkipWithError(saved.error().message.c_str());
  }
}
BENCHMARK(BM_SaveTweakState)->Arg(8'000)->Arg(80'000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double small = reporter.ns("BM_SaveTweakState/8000");
  const double large = reporter.ns("BM_SaveTweakState/80000");
  const double baseline = reporter.ns("BM_WritePrebuiltText/80000");
  if (small > 0 && large > 0 && baseline > 0) {
    std::printf("ratio save of 80000 ids / save of 8000 ids: %.1f (linear: about 10)\n", large / small);
    std::printf("ratio save of 80000 ids / text of 80000 ids alone: %.2f\n", large / baseline);
  }
  std::filesystem::remove_all(std::filesystem::temp_directory_path() / "brimwell-tweak-state-bench");
  benchmark::Shutdown();
  return 0;
}
