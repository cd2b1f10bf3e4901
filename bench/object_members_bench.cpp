// Objects with many members: reading a channel message whose argument object has n members, and the
// load-change-save of a tweak-state store with n states (what one toggle does under the lock). Both
// should cost the same per member from 1,000 to 100,000 members; the ratio of the per-member cost at
// 100,000 to that at 1,000 is printed at the end (1 is flat, 100 would be quadratic).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "bench_environment.h"
#include "host/channel.h"
#include "optimizer/tweak_state.h"
#include "ratio_reporter.h"
#include "support/json.h"

namespace {

using namespace brimwell;
namespace fs = std::filesystem;

std::string message_with_members(std::int64_t n) {
  std::string text = R"({"id":1,"cmd":"toggle_tweak","key":"k","args":{)";
  for (std::int64_t i = 0; i < n; ++i) {
    if (i > 0) text += ',';
    text += "\"member-" + std::to_string(i) + "\":" + std::to_string(i);
  }
  text += "}}";
  return text;
}

void BM_ReadChannelMessage(benchmark::State& state) {
  const std::string text = message_with_members(state.range(0));
  for (auto _ : state) {
    ChannelRead read = parse_channel_message(text);
    benchmark::DoNotOptimize(read);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadChannelMessage)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

void BM_ToggleStoreWithStates(benchmark::State& state) {
  char pattern[] = "/tmp/brimwell-members-bench-XXXXXX";
  const fs::path folder = ::mkdtemp(pattern);
  BenchEnvironment environment(folder);
  TweakStateStore store;
  for (std::int64_t i = 0; i < state.range(0); ++i) store.states["tweak-" + std::to_string(i)] = i % 2 == 0;
  if (!save_tweak_state(environment, store)) state.SkipWithError("cannot save the store");
  bool enabled = false;
  for (auto _ : state) {
    auto loaded = load_tweak_state(environment);
    loaded->states.insert_or_assign("tweak-0", enabled = !enabled);
    benchmark::DoNotOptimize(save_tweak_state(environment, *loaded));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  fs::remove_all(folder);
}
BENCHMARK(BM_ToggleStoreWithStates)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* name : {"BM_ReadChannelMessage", "BM_ToggleStoreWithStates"}) {
    const std::string prefix = std::string(name) + "/";
    const double small = reporter.ns(prefix + "1000") / 1'000,
                 large = reporter.ns(prefix + "100000") / 100'000;
    if (small > 0 && large > 0) {
      std::printf("%s: %.0f ns per member at 1,000, %.0f ns at 100,000; ratio %.2f (goal: about 1)\n", name,
                  small, large, large / small);
    }
  }
  benchmark::Shutdown();
  return 0;
}
