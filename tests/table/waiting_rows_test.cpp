// Rows whose wait is as long as something outside the program decides (a ping's packet count, the
// user's dialog, the resolution monitor) hold no worker: with every worker's worth of them waiting at
// once, and more, the quick commands still answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/machine_queries.h"
#include "rows_fixture.h"
#include "system/resolution_monitor.h"

namespace brimwell {
namespace {

using namespace std::chrono_literals;
using testing::call;
using testing::json_args;
using testing::send;

// Runs that wait inside until the test lets go; once it has, every run passes at once. The wait is
// bounded so that a broken dispatcher fails the test instead of hanging it.
class Held {
 public:
  void enter() {
    std::unique_lock lock(mutex_);
    ++inside_;
    changed_.notify_all();
    changed_.wait_for(lock, 30s, [&] { return open_; });
    --inside_;
    changed_.notify_all();
  }
  bool wait_until_inside(int n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 30s, [&] { return inside_ >= n; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool wait_until_empty() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 30s, [&] { return inside_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int inside_ = 0;
  bool open_ = false;
};

class WaitingRowsTest : public testing::RowsTest {
 protected:
  void TearDown() override {
    held.open();
    EXPECT_TRUE(held.wait_until_empty());
    resolution_monitor_stop.store(true);
    EXPECT_TRUE(monitor_ended());
    resolution_monitor_stop.store(false);
  }

  static bool monitor_ended() {
    for (int i = 0; i < 3000 && resolution_monitor_running.load(); ++i) std::this_thread::sleep_for(10ms);
    return !resolution_monitor_running.load();
  }

  std::future<Reply> start(const char* name, const std::string& args) {
    auto sent = send(service.dispatcher(), name, json_args(args.c_str()));
    EXPECT_TRUE(sent.has_value()) << name;
    return sent ? std::move(*sent) : std::future<Reply>();
  }

  // The quick commands answer, each on a worker, while everything above waits.
  void expect_quick_commands_answer() {
    for (const char* name : {"get_tweak_categories", "detect_mtu", "get_network_state", "get_presets"}) {
      SCOPED_TRACE(name);
      EXPECT_TRUE(invoke(name, "{}").ok);
    }
  }

  Held held;
};

bool settled(std::future<Reply>& reply) {
  return reply.valid() && reply.wait_for(30s) == std::future_status::ready;
}

TEST_F(WaitingRowsTest, ConsoleToolsAndLongScriptsLeaveEveryWorkerFree) {
  fake.processes.handle_with(
      [this](const ProcessRequest&) -> std::optional<Expected<ProcessOutput, OsError>> {
        held.enter();
        return ProcessOutput{};
      });
  fake.powershell.handle_with([this](const std::string& script) -> std::optional<PowerShellReply> {
    if (script.find("OpenFileDialog") != std::string::npos ||
        script.find("Remove-AppxPackage") != std::string::npos)
      held.enter();
    return PowerShellReply::output("C:\\pic.jpg");
  });

  struct Call {
    const char* name;
    const char* args;
    std::vector<std::string> tool;  // the console tool's program and arguments; none for a script
  };
  std::vector<Call> calls;
  // A count of four billion: ping runs for as long as the count says, which no worker could afford.
  for (int i = 0; i < 8; ++i) {
    calls.push_back({"run_latency_test",
                     R"({"target": "127.0.0.1", "packetCount": 4000000000})",
                     {"ping", "-n", "4000000000", "127.0.0.1"}});
  }
  calls.push_back({"run_packet_loss_monitor",
                   R"({"target": "::1", "durationSeconds": 300})",
                   {"ping", "-n", "300", "::1"}});
  calls.push_back({"run_route_analysis", R"({"target": "127.0.0.1"})", {"tracert", "-h", "30", "127.0.0.1"}});
  calls.push_back({"pick_and_set_wallpaper", "{}", {}});
  calls.push_back({"remove_bloat_apps", R"({"appIds": ["xbox"]})", {}});

  std::vector<std::future<Reply>> replies;
  for (const Call& c : calls) replies.push_back(start(c.name, c.args));
  // Six times as many waits as the pool has workers, all inside at once.
  ASSERT_TRUE(held.wait_until_inside(static_cast<int>(calls.size())));
  expect_quick_commands_answer();
  for (auto& reply : replies) EXPECT_EQ(reply.wait_for(0s), std::future_status::timeout);

  // Each tool was started with its arguments as sent, the count unchanged.
  std::vector<std::vector<std::string>> started;
  for (const ProcessRequest& request : fake.processes.requests()) {
    std::vector<std::string> tool{request.program};
    tool.insert(tool.end(), request.args.begin(), request.args.end());
    started.push_back(std::move(tool));
  }
  std::vector<std::vector<std::string>> expected;
  for (const Call& c : calls) {
    if (!c.tool.empty()) expected.push_back(c.tool);
  }
  std::sort(started.begin(), started.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(started, expected);

  held.open();
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(calls[i].name);
    ASSERT_TRUE(settled(replies[i]));
    const Reply reply = replies[i].get();
    EXPECT_TRUE(reply.ok) << reply.value.dump();
    if (std::string_view(calls[i].name) == "run_latency_test") {
      EXPECT_EQ(reply.value["packetsSent"], 4000000000u);
    }
  }
}

TEST_F(WaitingRowsTest, ResolutionStartsWaitingForTheMonitorLeaveEveryWorkerFree) {
  fake.powershell.handle_with([this](const std::string& script) -> std::optional<PowerShellReply> {
    if (script == kForegroundFullscreenQuery) {
      held.enter();
      return PowerShellReply::output("no\r\n");
    }
    if (script == kDisplayModeQuery) return PowerShellReply::output("2560x1440\r\n");
    return std::nullopt;
  });
  // The fake sleeper ends every wait at once; a moment's pause keeps the monitors from spinning.
  fake.sleeper.on_sleep([] { std::this_thread::sleep_for(1ms); });

  // The first monitor is held in its first probe, so it cannot see the stop the next start asks for.
  const Reply first = invoke("set_game_resolution", R"({"enable": true})");
  ASSERT_TRUE(first.ok) << first.value.dump();
  ASSERT_TRUE(held.wait_until_inside(1));
  // Three times the workers: one start waits for that monitor to end, and every start that finds a
  // later one behind it answers at once, since only the last one counts.
  std::vector<std::future<Reply>> starts;
  for (int i = 0; i < 6; ++i) starts.push_back(start("set_game_resolution", R"({"enable": true})"));
  for (int i = 0; i < 1000 && !resolution_monitor_stop.load(); ++i) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(resolution_monitor_stop.load());
  expect_quick_commands_answer();
  const auto waiting = [&] {
    return std::count_if(starts.begin(), starts.end(),
                         [](auto& reply) { return reply.wait_for(0s) == std::future_status::timeout; });
  };
  for (int i = 0; i < 3000 && waiting() > 1; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(waiting(), 1);

  held.open();
  for (auto& reply : starts) {
    ASSERT_TRUE(settled(reply));
    EXPECT_EQ(reply.get().value, Json("Resolution monitor started — will switch to 1280x720 in fullscreen"));
  }
  EXPECT_TRUE(invoke("set_game_resolution", R"({"enable": false})").ok);
  EXPECT_TRUE(monitor_ended());
}

}  // namespace
}  // namespace brimwell
