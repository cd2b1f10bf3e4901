#include "optimizer/tweak_toggle.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "audit/audit_log.h"
#include "fakes/fake_system.h"
#include "optimizer/tweak_state.h"
#include "support/store_lock.h"

namespace brimwell {
namespace {
namespace fs = std::filesystem;

class TweakToggle : public ::testing::Test {
 public:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "brimwell-toggle-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    appdata_ = pattern;
    fake_.environment.set_variable("APPDATA", appdata_.string());
  }
  void TearDown() override { fs::remove_all(appdata_); }

  fs::path state_file() const { return appdata_ / "brimwell" / "tweak_state.json"; }
  fs::path audit_file() const { return appdata_ / "brimwell" / "audit_log.jsonl"; }
  std::vector<AuditEntry> audit() {
    auto entries = get_audit_log(system_);
    EXPECT_TRUE(entries) << display_command_error(entries.error());
    return entries ? *entries : std::vector<AuditEntry>{};
  }
  std::map<std::string, bool> stored() {
    auto store = load_tweak_state(fake_.environment);
    EXPECT_TRUE(store) << display_command_error(store.error());
    return store ? store->states : std::map<std::string, bool>{};
  }
  // The result and what the command wrote to standard error.
  std::pair<Result<ToggleTweakResult>, std::string> toggle(std::string_view category, std::string_view tweak,
                                                           bool enabled) {
    testing::internal::CaptureStderr();
    auto result = toggle_tweak(system_, category, tweak, enabled);
    return {std::move(result), testing::internal::GetCapturedStderr()};
  }

  fs::path appdata_;
  FakeSystem fake_;
  System system_ = fake_.system();
};

constexpr std::string_view kGpuTarget = R"(HKLM\SYSTEM\CurrentControlSet\Control\GraphicsDrivers\HwSchMode)";

TEST_F(TweakToggle, EnablingAppliesLogsAndStores) {
  auto [result, stderr_text] = toggle("Fps", "fps-gpu-scheduling", true);
  ASSERT_TRUE(result);
  EXPECT_EQ(write_json_compact(toggle_tweak_result_to_json(*result)),
            R"({"success":true,"tweakId":"fps-gpu-scheduling","newState":true,"error":null})");
  EXPECT_EQ(stderr_text,
            "[optimizer] Simulated tweak apply: fps-gpu-scheduling -> " + std::string(kGpuTarget) + " = 2\n");
  EXPECT_EQ(audit(),
            (std::vector<AuditEntry>{{1'700'000'000, "TweakEnable", std::string(kGpuTarget), "1", "2"}}));
  EXPECT_EQ(stored(), (std::map<std::string, bool>{{"fps-gpu-scheduling", true}}));
}

TEST_F(TweakToggle, CategoryAndTweakMatching) {
  struct Case {
    std::string_view category, tweak;
    bool enabled;
    std::optional<std::string> error;  // none: the toggle succeeds
  } cases[] = {
      {"FPS", "fps-game-mode", true, std::nullopt},
      {"Input Latency", "input-usb-polling", true, std::nullopt},
      {"InputLatency", "input-timer-resolution", false, std::nullopt},
      {"RAM", "ram-cleanup", false, std::nullopt},
      {"fps", "fps-game-mode", true, "Category 'fps' not found"},
      {"Input latency", "input-usb-polling", true, "Category 'Input latency' not found"},
      {"Fps", "network-rss", true, "Tweak 'network-rss' not found in category 'Fps'"},
      {"Fps", "FPS-GAME-MODE", false, "Tweak 'FPS-GAME-MODE' not found in category 'Fps'"},
      {"Network", "g1", true, "Tweak 'g1' not found in category 'Network'"},
  };
  std::size_t successes = 0;
  for (const Case& c : cases) {
    auto [result, stderr_text] = toggle(c.category, c.tweak, c.enabled);
    ASSERT_TRUE(result) << c.category << " " << c.tweak;
    EXPECT_EQ(result->success, !c.error) << c.category << " " << c.tweak;
    EXPECT_EQ(result->tweak_id, c.tweak);
    EXPECT_EQ(result->new_state, c.enabled);  // the asked state, also on failure
    EXPECT_EQ(result->error, c.error);
    if (c.error) {
      EXPECT_EQ(stderr_text, "") << "nothing is applied for " << c.tweak;
    } else {
      ++successes;
    }
    EXPECT_EQ(audit().size(), successes) << "only successful toggles are logged";
    EXPECT_EQ(stored().size(), successes) << "only successful toggles are stored";
  }
  EXPECT_EQ(stored(), (std::map<std::string, bool>{{"fps-game-mode", true},
                                                   {"input-usb-polling", true},
                                                   {"input-timer-resolution", false},
                                                   {"ram-cleanup", false}}));
}

TEST_F(TweakToggle, DisablingLogsTheOptimizedValueGoingBack) {
  auto [result, stderr_text] = toggle("Ram", "ram-cleanup", false);
  ASSERT_TRUE(result && result->success);
  EXPECT_EQ(stderr_text,
            "[optimizer] Simulated tweak apply: ram-cleanup -> SystemMemory\\StandbyListFlush = disabled\n");
  EXPECT_EQ(audit(), (std::vector<AuditEntry>{{1'700'000'000, "TweakDisable",
                                               "SystemMemory\\StandbyListFlush", "enabled", "disabled"}}));
  // The same toggle again repeats all three traces.
  ASSERT_TRUE(toggle("Ram", "ram-cleanup", false).first->success);
  EXPECT_EQ(audit().size(), 2u);
  EXPECT_EQ(stored(), (std::map<std::string, bool>{{"ram-cleanup", false}}));
}

TEST_F(TweakToggle, CategoriesShowTheStoredStates) {
  ASSERT_TRUE(toggle("Fps", "fps-game-mode", true).first->success);
  ASSERT_TRUE(toggle("Disk", "disk-last-access", true).first->success);
  ASSERT_TRUE(toggle("Disk", "disk-last-access", false).first->success);
  const auto categories = get_tweak_categories(system_);
  ASSERT_EQ(categories.size(), 5u);
  std::size_t count = 0;
  for (const auto& category : categories) {
    for (const auto& tweak : category.tweaks) {
      EXPECT_EQ(tweak.enabled, tweak.id == "fps-game-mode") << tweak.id;
      ++count;
    }
  }
  EXPECT_EQ(count, 21u);
}

TEST_F(TweakToggle, AnUnreadableStoreShowsAllOffAndIsReplacedByTheNextToggle) {
  fs::create_directories(state_file().parent_path());
  for (std::string_view broken :
       {"{\"states\": {\"fps-game-mode\": tr", "{}", "{\"states\": {\"caf\xE9\": true}}"}) {
    std::ofstream(state_file(), std::ios::binary) << broken;
    for (const auto& category : get_tweak_categories(system_)) {
      for (const auto& tweak : category.tweaks) EXPECT_FALSE(tweak.enabled) << tweak.id;
    }
    auto [result, ignored] = toggle("Network", "network-qos", true);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->success);
    EXPECT_EQ(stored(), (std::map<std::string, bool>{{"network-qos", true}}));
  }
}

TEST_F(TweakToggle, StoreThatCannotBeSavedFailsTheToggleButKeepsTheAuditEntry) {
  fs::create_directories(state_file());  // a folder where the file should be
  auto [result, ignored] = toggle("Fps", "fps-game-mode", true);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, (ToggleTweakResult{false, "fps-game-mode", true,
                                        "Failed to persist tweak state: Failed to write tweak state file"}));
  EXPECT_EQ(audit().size(), 1u);
}

TEST_F(TweakToggle, AuditThatCannotBeWrittenFailsTheToggleAndStoresNothing) {
  fs::create_directories(audit_file());  // a folder where the log should be
  auto [result, stderr_text] = toggle("Fps", "fps-game-mode", false);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result,
            (ToggleTweakResult{false, "fps-game-mode", false,
                               "Failed to log modification: Failed to open audit log file for writing"}));
  EXPECT_FALSE(stderr_text.empty()) << "the simulated apply ran before the log";
  EXPECT_FALSE(fs::exists(state_file()));
}

TEST_F(TweakToggle, WithoutAppDataTheToggleFailsAtTheLog) {
  fake_.environment.unset_variable("APPDATA");
  auto [result, ignored] = toggle("Fps", "fps-game-mode", true);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->error, "Failed to log modification: Could not determine APPDATA directory");
  for (const auto& category : get_tweak_categories(system_)) {
    for (const auto& tweak : category.tweaks) EXPECT_FALSE(tweak.enabled);
  }
}

// Every toggle of every thread is logged and none of the stored states is lost: each thread owns
// three tweaks and leaves each in a known state; a reader meanwhile never meets a torn store.
TEST_F(TweakToggle, ParallelTogglesLoseNoUpdate) {
  std::vector<std::pair<std::string, std::string>> tweaks;  // category name, tweak id
  for (const auto& category : build_tweak_catalog()) {
    for (const auto& tweak : category.tweaks) tweaks.emplace_back(tweak_category_name(category.id), tweak.id);
  }
  constexpr int kThreads = 7, kRounds = 6;  // 7 threads x 3 tweaks = the 21 tweaks
  // Each tweak alternates between on and off; after the last round the states differ per tweak.
  auto state_in_round = [](int round, int k) { return (round + k) % 2 == 1; };
  testing::internal::CaptureStderr();
  std::atomic<bool> running{true};
  std::thread reader([&] {
    while (running.load()) EXPECT_TRUE(load_tweak_state(fake_.environment));
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        for (int k = 0; k < 3; ++k) {
          const auto& [category, id] = tweaks[t * 3 + k];
          auto result = toggle_tweak(system_, category, id, state_in_round(round, k));
          EXPECT_TRUE(result && result->success);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  running = false;
  reader.join();
  testing::internal::GetCapturedStderr();

  std::map<std::string, bool> expected;
  for (int t = 0; t < kThreads; ++t) {
    for (int k = 0; k < 3; ++k) expected[tweaks[t * 3 + k].second] = state_in_round(kRounds - 1, k);
  }
  EXPECT_EQ(stored(), expected);
  EXPECT_EQ(audit().size(), static_cast<std::size_t>(kThreads * kRounds * 3));
}

// Runs in a child: breaks the process-wide tweak-state lock, then toggles.
void break_lock_then_toggle(TweakToggle& test, System& system) {
  try {
    auto guard = tweak_state_lock().acquire();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  auto result = toggle_tweak(system, "Fps", "fps-game-mode", true);
  const CommandError refusal{ErrorCategory::SystemError, "Failed to acquire tweak state mutex lock"};
  const bool rejected = !result && result.error() == refusal;
  const bool logged_first = test.audit().size() == 1;  // the entry is written before the lock is taken
  const bool nothing_stored = !fs::exists(test.state_file());
  std::fprintf(stderr, "rejected=%d logged_first=%d nothing_stored=%d\n", rejected, logged_first,
               nothing_stored);
  std::exit(rejected && logged_first && nothing_stored ? 0 : 1);
}

TEST_F(TweakToggle, BrokenStateLockRejectsTheCommand) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(break_lock_then_toggle(*this, system_), ::testing::ExitedWithCode(0),
              "rejected=1 logged_first=1 nothing_stored=1");
}

}  // namespace
}  // namespace brimwell
