// Dispatch of a trivial command on the calling thread: the name lookup, the argument read, the body and
// the reply's encoding. The baseline is a bare parse and write of the same argument text, measured in
// the same run; the ratio is printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "commands/dispatcher.h"
#include "commands/table/command_table.h"
#include "platform/linux_platform.h"
#include "ratio_reporter.h"
#include "support/json.h"

namespace {

using namespace brimwell;

constexpr const char* kArgsText = R"({"gameId":"fortnite"})";

System& bench_system() {
  // The query reads no port; the platform is built only because a body is handed one.
  static LinuxPlatform* platform = [] {
    const auto folder = std::filesystem::temp_directory_path() / "brimwell-dispatch-bench";
    setenv("APPDATA", folder.c_str(), 1);
    return new LinuxPlatform();
  }();
  static System system = platform->system();
  return system;
}

Dispatcher& bench_dispatcher() {
  static WorkerPool pool(1);
  static Dispatcher dispatcher(command_table(), bench_system(), pool);
  return dispatcher;
}

void BM_BareParseAndWrite(benchmark::State& state) {
  for (auto _ : state) {
    Json parsed = Json::parse(kArgsText);
    std::string text = parsed.dump();
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_BareParseAndWrite);

void BM_DispatchTrivialCommand(benchmark::State& state) {
  Dispatcher& dispatcher = bench_dispatcher();
  System& system = bench_system();
  const Payload args{Payload::Kind::Json, Json::parse(kArgsText)};
  for (auto _ : state) {
    const CommandRow* row = dispatcher.find("get_game_profile");
    Reply reply = row->body(system, args);
    std::string text = write_json_compact(reply.value);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_DispatchTrivialCommand);

void BM_DispatchArgumentRefusal(benchmark::State& state) {
  Dispatcher& dispatcher = bench_dispatcher();
  System& system = bench_system();
  const Payload args{Payload::Kind::Json, Json::parse(R"({"gameId":7})")};
  for (auto _ : state) {
    const CommandRow* row = dispatcher.find("get_game_profile");
    Reply reply = row->body(system, args);
    std::string text = write_json_compact(reply.value);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_DispatchArgumentRefusal);

void BM_LookupUnknownName(benchmark::State& state) {
  Dispatcher& dispatcher = bench_dispatcher();
  for (auto _ : state) benchmark::DoNotOptimize(dispatcher.find("open_config_folder"));
}
BENCHMARK(BM_LookupUnknownName);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double baseline = reporter.ns("BM_BareParseAndWrite");
  const double dispatch = reporter.ns("BM_DispatchTrivialCommand");
  if (baseline > 0 && dispatch > 0) {
    std::printf("dispatch of a trivial command: %.0f ns (goal: below 2000 ns)\n", dispatch);
    std::printf("ratio dispatch / bare parse+write of the same arguments: %.2f\n", dispatch / baseline);
  }
  benchmark::Shutdown();
  return 0;
}
