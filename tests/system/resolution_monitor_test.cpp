/*
 * Runs set_game_resolution against a fake system and a sleeper the test controls, so each pass of
 * the resolution monitor's polling loop runs only when the test releases it. SetUp answers the
 * fullscreen probe from `fullscreen` and the display-mode query from `current`. The flags
 * resolution_monitor_running and resolution_monitor_stop are globals shared with the code under
 * test, so every test must end with no monitor running, which TearDown checks after opening the
 * sleeper. Switches are read back from the recorded PowerShell scripts, and the remembered mode
 * from the file in the temp data folder.
 */
#include "system/resolution_monitor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "fakes/fake_system.h"
#include "fakes/temp_folder.h"
#include "platform/machine_queries.h"

namespace brimwell {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Holds the monitor at each of its 3-second sleeps until the test lets that cycle go on; the 500 ms
// waits of a start pass after a real moment, so the old monitor's thread can run meanwhile.
class CycleSleeper : public Sleeper {
 public:
  void sleep_for(std::chrono::milliseconds duration) override {
    std::unique_lock lock(mutex_);
    // Any other wait drops the lock before its real 1 ms, so release, open and wait_for_cycles on
    // the test thread are never blocked by it.
    if (duration != kResolutionPollInterval) {
      lock.unlock();
      std::this_thread::sleep_for(1ms);
      return;
    }
    // Each held sleep takes the next cycle number and ends once released_ reaches it, so releases
    // end sleeps in the order they began: with sleeps 1 and 2 held and released_ at 0, one
    // release() ends sleep 1 only. peak_ keeps the most sleeps held at once.
    const int cycle = ++cycles_;
    peak_ = std::max(peak_, ++sleeping_);
    // Wakes wait_for_cycles, which waits on the same condition variable for cycles_ to grow.
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_ || released_ >= cycle; });
    --sleeping_;
  }
  // Waits until the monitors have slept `n` times in all (once after each cycle).
  bool wait_for_cycles(int n) {
    std::unique_lock lock(mutex_);
    // Gives up after 10 s and returns false, so a monitor that never reaches its sleep fails the
    // assertion instead of hanging the test.
    return changed_.wait_for(lock, 10s, [&] { return cycles_ >= n; });
  }
  // Lets the oldest held sleep end.
  void release() {
    std::lock_guard lock(mutex_);
    ++released_;
    changed_.notify_all();
  }
  // Lets a held sleep end, when one is held.
  void release_held() {
    std::lock_guard lock(mutex_);
    // Counts a release only for a sleep already begun; without the check, repeated calls would
    // push released_ past cycles_ and a later sleep would end at once without being held.
    if (sleeping_ > 0 && released_ < cycles_) ++released_;
    changed_.notify_all();
  }
  void open() {
    std::lock_guard lock(mutex_);
    // Ends every held sleep and lets later ones pass at once, whatever released_ is.
    open_ = true;
    changed_.notify_all();
  }
  int peak() {
    std::lock_guard lock(mutex_);
    return peak_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int cycles_ = 0, released_ = 0, sleeping_ = 0, peak_ = 0;
  bool open_ = false;
};

class ResolutionMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The flags outlive each test, so a monitor left running by an earlier test would share them
    // with this one.
    ASSERT_FALSE(resolution_monitor_running.load());
    // TearDown leaves the stop flag set, so it is cleared before a new monitor starts.
    resolution_monitor_stop.store(false);
    fake.environment.set_app_data(folder.path());
    // The mode reply is copied under `mutex` because the monitor thread queries it while
    // set_current may replace it; scripts not matched here are not answered by this handler.
    fake.powershell.handle_with([this](const std::string& script) -> std::optional<PowerShellReply> {
      if (script == kForegroundFullscreenQuery)
        return PowerShellReply::output(fullscreen ? "yes\r\n" : "no\r\n");
      if (script == kDisplayModeQuery) {
        std::lock_guard lock(mutex);
        return current;
      }
      return std::nullopt;
    });
  }
  void TearDown() override {
    // Stop first, then open: a monitor held in its poll sleep wakes, sees the flag and ends.
    resolution_monitor_stop.store(true);
    sleeper.open();
    EXPECT_TRUE(monitor_ended());
  }

  // A start asks the running monitor to stop before it waits for it.
  static bool stop_requested() {
    // Polls up to 1000 times 10 ms, about 10 s, before reporting false.
    for (int i = 0; i < 1000 && !resolution_monitor_stop.load(); ++i) std::this_thread::sleep_for(10ms);
    return resolution_monitor_stop.load();
  }
  bool monitor_ended() {
    for (int i = 0; i < 1000 && resolution_monitor_running.load(); ++i) std::this_thread::sleep_for(10ms);
    return !resolution_monitor_running.load();
  }
  void stop_and_wait() {
    // The stop answers at once; the monitor notices only after its held sleep is released below,
    // then switches back and clears the running flag.
    ASSERT_EQ(*set_game_resolution(system, false, std::nullopt),
              "Resolution monitor stopped — reverted to original");
    sleeper.release();
    ASSERT_TRUE(monitor_ended());
  }
  void set_current(PowerShellReply reply) {
    std::lock_guard lock(mutex);
    current = std::move(reply);
  }

  // The modes switched to, in order.
  std::vector<std::string> switches() {
    std::vector<std::string> modes;
    for (const std::string& script : fake.powershell.scripts()) {
      // Only scripts that apply a mode count; width and height are cut from after each assignment
      // prefix (18 and 19 characters) to the line end, so lines setting 1280 and 720 give
      // "1280x720".
      if (script.find("[Display]::ChangeDisplaySettings([ref]$dm, 0)") == std::string::npos) continue;
      const auto width = script.find("$dm.dmPelsWidth = ") + 18;
      const auto height = script.find("$dm.dmPelsHeight = ") + 19;
      modes.push_back(script.substr(width, script.find('\n', width) - width) + "x" +
                      script.substr(height, script.find('\n', height) - height));
    }
    return modes;
  }
  std::optional<std::string> original_file() {
    // Binary mode keeps line ends as written, so a saved "3840x2160\n" compares byte for byte;
    // nullopt means no file.
    std::ifstream in(folder / "brimwell" / "original_resolution.txt", std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  TempFolder folder;
  FakeSystem fake;
  CycleSleeper sleeper;
  System system{fake.registry, fake.processes, fake.powershell, fake.environment, fake.http,
                fake.clock,    sleeper,        fake.random,     fake.files};
  std::atomic<bool> fullscreen{true};
  std::mutex mutex;
  // The reply ends in \r\n, yet the remembered mode is expected as plain "2560x1440".
  PowerShellReply current = PowerShellReply::output("2560x1440\r\n");
};

TEST_F(ResolutionMonitorTest, ReadsTheTargetAndRepeatsItsTextUnchanged) {
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {"1920x1080", "1920x1080"}, {"2560", "2560x720"},       {"word", "1280x720"},
      {"1920X1080", "1280x720"},  {std::nullopt, "1280x720"}, {"+800x+600x9", "800x600"},
      {"x", "1280x720"},          {"4294967296x1", "1280x1"}, {"4294967295x-1", "4294967295x720"},
  };
  // Cycle counts add up across every monitor in the test; each start adds one sleep, hence
  // ++cycles.
  int cycles = 0;
  for (const auto& [resolution, target] : cases) {
    SCOPED_TRACE(resolution.value_or("<absent>"));
    fake.powershell.clear_scripts();
    const auto started = set_game_resolution(system, true, resolution);
    ASSERT_TRUE(started.has_value()) << started.error();
    EXPECT_EQ(*started, "Resolution monitor started — will switch to " + resolution.value_or("1280x720") +
                            " in fullscreen");
    ASSERT_TRUE(sleeper.wait_for_cycles(++cycles));
    // Per the cases, each side of the x that does not read as a number falls back on its own to
    // 1280 or 720, while text like "word" or "1920X1080" gives 1280x720; the reply still repeats
    // the given text.
    EXPECT_THAT(switches(), ElementsAre(target));
    stop_and_wait();
    // The stop switches back to the mode read at start.
    EXPECT_THAT(switches(), ElementsAre(target, "2560x1440"));
  }
}

TEST_F(ResolutionMonitorTest, SwitchesWhileTheScreenIsFilledAndBackWhenItIsNot) {
  fullscreen = false;
  // Starting windowed: the first cycle finds no filled screen and switches nothing.
  ASSERT_TRUE(set_game_resolution(system, true, "1280x720").has_value());
  EXPECT_TRUE(resolution_monitor_running.load());
  EXPECT_EQ(original_file(), "2560x1440");
  ASSERT_TRUE(sleeper.wait_for_cycles(1));
  EXPECT_THAT(switches(), IsEmpty());
  // Each entry is the fullscreen state for the next cycle and all switches after it: a switch
  // happens only on a change, so two filled cycles in a row add one switch.
  const std::pair<bool, std::vector<std::string>> cycles[] = {
      {true, {"1280x720"}},
      {true, {"1280x720"}},
      {false, {"1280x720", "2560x1440"}},
      {false, {"1280x720", "2560x1440"}},
      {true, {"1280x720", "2560x1440", "1280x720"}},
  };
  int cycle = 1;
  for (const auto& [filled, expected] : cycles) {
    fullscreen = filled;
    sleeper.release();
    ASSERT_TRUE(sleeper.wait_for_cycles(++cycle));
    EXPECT_EQ(switches(), expected) << "cycle " << cycle;
  }
  // A probe that fails counts as not filled.
  fake.powershell.handle_with([](const std::string&) { return PowerShellReply::exit(1); });
  sleeper.release();
  ASSERT_TRUE(sleeper.wait_for_cycles(++cycle));
  EXPECT_THAT(switches(), ElementsAre("1280x720", "2560x1440", "1280x720", "2560x1440"));
  // The stop flag is seen after the sleep; a monitor that had switched switches back once more.
  fake.powershell.handle_with([](const std::string& script) -> std::optional<PowerShellReply> {
    if (script == kForegroundFullscreenQuery) return PowerShellReply::output("yes");
    return std::nullopt;
  });
  sleeper.release();
  ASSERT_TRUE(sleeper.wait_for_cycles(++cycle));
  // The last 2560x1440 comes although the mode query is no longer answered, so it is the mode
  // remembered at start.
  stop_and_wait();
  EXPECT_THAT(switches(),
              ElementsAre("1280x720", "2560x1440", "1280x720", "2560x1440", "1280x720", "2560x1440"));
}

TEST_F(ResolutionMonitorTest, RemembersTheCurrentModeOnlyWhenItDiffersFromTheTarget) {
  struct Case {
    PowerShellReply current;
    std::optional<std::string> file_before;
    std::optional<std::string> file_after;
    std::string back_to;  // the switch after leaving full screen
  };
  const Case cases[] = {
      {PowerShellReply::output("2560x1440"), std::nullopt, "2560x1440", "2560x1440"},
      {PowerShellReply::output("1280x720"), std::nullopt, std::nullopt, "1920x1080"},
      {PowerShellReply::output("1280x720"), "3840x2160\n", "3840x2160\n", "3840x2160"},
      {PowerShellReply::output("1x2x3"), std::nullopt, "1920x1080", "1920x1080"},
      {PowerShellReply::output("wide"), std::nullopt, "1920x1080", "1920x1080"},
      {PowerShellReply::output("800xtall"), std::nullopt, "800x1080", "800x1080"},
      {PowerShellReply::exit(1), "garbage", "1920x1080", "1920x1080"},
      {PowerShellReply::cannot_start(), std::nullopt, "1920x1080", "1920x1080"},
  };
  int cycles = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current.stdout_bytes);
    std::filesystem::remove_all(folder / "brimwell");
    if (c.file_before) {
      std::filesystem::create_directories(folder / "brimwell");
      std::ofstream(folder / "brimwell" / "original_resolution.txt", std::ios::binary) << *c.file_before;
    }
    set_current(c.current);
    fake.powershell.clear_scripts();
    ASSERT_TRUE(set_game_resolution(system, true, std::nullopt).has_value());
    EXPECT_EQ(original_file(), c.file_after);
    ASSERT_TRUE(sleeper.wait_for_cycles(++cycles));
    stop_and_wait();
    EXPECT_THAT(switches(), ElementsAre("1280x720", c.back_to));
  }
}

TEST_F(ResolutionMonitorTest, WithoutADataFolderRejectsAndStartsNothing) {
  ASSERT_TRUE(set_game_resolution(system, true, "800x600").has_value());
  ASSERT_TRUE(sleeper.wait_for_cycles(1));
  fake.environment.unset_variable("APPDATA");
  // The start runs on its own thread because it blocks until the old monitor ends.
  auto started = std::async(std::launch::async, [&] { return set_game_resolution(system, true, "800x600"); });
  // The new start waits for the old monitor, which ends (switching back) once its sleep is over.
  ASSERT_TRUE(stop_requested());
  sleeper.release();
  const auto result = started.get();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Unable to determine app data directory");
  // The refused start leaves no monitor running and the stop flag set.
  EXPECT_FALSE(resolution_monitor_running.load());
  EXPECT_TRUE(resolution_monitor_stop.load());
  // No data folder to read the mode from either: the default.
  EXPECT_THAT(switches(), ElementsAre("800x600", "1920x1080"));
}

TEST_F(ResolutionMonitorTest, AStopWithNoMonitorChangesNothing) {
  EXPECT_EQ(*set_game_resolution(system, false, "640x480"),
            "Resolution monitor stopped — reverted to original");
  // No script at all: neither a mode query nor a switch back.
  EXPECT_EQ(fake.powershell.count(), 0u);
  EXPECT_TRUE(resolution_monitor_stop.load());
  EXPECT_FALSE(resolution_monitor_running.load());
}

TEST_F(ResolutionMonitorTest, AStartWaitsForTheOldMonitorAndALaterStartReplacesAWaitingOne) {
  ASSERT_TRUE(set_game_resolution(system, true, "1920x1080").has_value());
  ASSERT_TRUE(sleeper.wait_for_cycles(1));
  auto first = std::async(std::launch::async, [&] { return set_game_resolution(system, true, "800x600"); });
  // The first start waits for the old monitor, held in its sleep.
  ASSERT_TRUE(stop_requested());
  // No answer within 50 ms shows the first start is blocked on the old monitor, not done.
  EXPECT_EQ(first.wait_for(50ms), std::future_status::timeout);
  auto second = std::async(std::launch::async, [&] { return set_game_resolution(system, true, "1024x768"); });
  // Only the last start counts: the waiting one answers at once and starts nothing.
  ASSERT_EQ(first.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(*first.get(), "Resolution monitor started — will switch to 800x600 in fullscreen");
  EXPECT_EQ(second.wait_for(50ms), std::future_status::timeout);
  sleeper.release();
  ASSERT_EQ(second.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(*second.get(), "Resolution monitor started — will switch to 1024x768 in fullscreen");
  ASSERT_TRUE(sleeper.wait_for_cycles(2));
  stop_and_wait();
  // A peak of 1 shows the new monitor first slept only after the old one had left its sleep.
  EXPECT_EQ(sleeper.peak(), 1);
  // The old monitor had switched back before the new start read the current mode.
  EXPECT_THAT(switches(), ElementsAre("1920x1080", "2560x1440", "1024x768", "2560x1440"));
  // Counts mode queries after the first script setting width 2560, the old monitor's switch back:
  // one means a single start read the mode after that switch.
  int queries_after_switch_back = 0;
  bool back = false;
  for (const std::string& script : fake.powershell.scripts()) {
    if (script.find("$dm.dmPelsWidth = 2560\n") != std::string::npos) back = true;
    if (script == kDisplayModeQuery && back) ++queries_after_switch_back;
  }
  EXPECT_EQ(queries_after_switch_back, 1);
}

TEST_F(ResolutionMonitorTest, ManyStartsAtOnceEndWithOneMonitorAndEveryCallAnswered) {
  ASSERT_TRUE(set_game_resolution(system, true, "1920x1080").has_value());
  ASSERT_TRUE(sleeper.wait_for_cycles(1));
  // Forty starts race one another and the running monitor.
  std::vector<std::future<Expected<std::string, std::string>>> starts;
  for (int i = 0; i < 40; ++i)
    starts.push_back(
        std::async(std::launch::async, [&] { return set_game_resolution(system, true, "800x600"); }));
  const auto all_done = [&] {
    for (auto& f : starts)
      if (f.wait_for(0ms) != std::future_status::ready) return false;
    return true;
  };
  // Up to 2000 times 5 ms: whenever a start has set the stop flag, one held sleep is let go so the
  // monitor being waited on can end; release_held never releases ahead of a sleep.
  for (int i = 0; i < 2000 && !all_done(); ++i) {
    if (resolution_monitor_stop.load()) sleeper.release_held();
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(all_done());
  // Every start answers with success, whether it started a monitor or was replaced by a later one.
  for (auto& f : starts) EXPECT_TRUE(f.get().has_value());
  stop_and_wait();
  EXPECT_EQ(sleeper.peak(), 1);
}

}  // namespace
}  // namespace brimwell
