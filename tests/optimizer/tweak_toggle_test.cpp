/*
 * Tests toggle_tweak, get_tweak_categories and the locking around the tweak state store. A toggle
 * finds the category and tweak by exact name, simulates the apply on standard error, appends an
 * audit entry, then saves the new state. Most failures come back as a successful Result holding
 * success false and an error text; only a broken lock fails the Result itself. The tests pin that
 * order: a failed audit stores nothing, a failed save keeps the audit entry, and the entry is
 * written before the lock is taken. The later tests check unreadable or unsavable stores and that
 * concurrent toggles from threads or processes lose no update.
 */
#include "optimizer/tweak_toggle.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "audit/audit_log.h"
#include "fakes/fake_system.h"
#include "fakes/file_size_limit.h"
#include "optimizer/tweak_state.h"
#include "support/store_lock.h"

namespace brimwell {
namespace {
namespace fs = std::filesystem;

class TweakToggle : public ::testing::Test {
 public:
  void SetUp() override {
    // mkdtemp creates a unique real folder that TearDown removes; links, a FIFO, file size limits
    // and forked processes all act on this real file system.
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
  // system_ is declared after fake_, so fake_.system() runs on an already constructed fake.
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
  // Enabling records the GPU tweak going from its current "1" to its optimized "2".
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
  // A category matches either its identifier ("InputLatency") or its display name ("Input
  // Latency"), and only exactly; a lower-case name or a tweak from another category is reported,
  // not applied.
  for (const Case& c : cases) {
    auto [result, stderr_text] = toggle(c.category, c.tweak, c.enabled);
    ASSERT_TRUE(result) << c.category << " " << c.tweak;
    EXPECT_EQ(result->success, !c.error) << c.category << " " << c.tweak;
    EXPECT_EQ(result->tweak_id, c.tweak);
    // new_state echoes the requested state even when the toggle fails.
    EXPECT_EQ(result->new_state, c.enabled);  // the asked state, also on failure
    EXPECT_EQ(result->error, c.error);
    if (c.error) {
      EXPECT_EQ(stderr_text, "") << "nothing is applied for " << c.tweak;
    } else {
      ++successes;
    }
    // After each case the log and the store have grown only by the successful toggles so far.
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
  // Disabling logs the move from the optimized value back to the current one, even for a tweak
  // that was never enabled.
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
  // The categories overlay the stored states on the catalog; disk-last-access was stored off last,
  // so only fps-game-mode shows as enabled.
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

// The unparsable text is kept beside the store before the toggle replaces it, so nothing the user
// had is destroyed; each set-aside copy keeps its own name.
TEST_F(TweakToggle, AnUnparsableStoreShowsAllOffIsSetAsideAndIsReplacedByTheNextToggle) {
  fs::create_directories(state_file().parent_path());
  // The set-aside name is the store path plus ".unreadable-" and the fake clock's unix seconds;
  // the test expects the same seconds on each pass.
  const std::string aside =
      state_file().string() + ".unreadable-" + std::to_string(fake_.clock.unix_seconds());
  const std::vector<std::string_view> broken = {"{\"states\": {\"fps-game-mode\": tr", "{}",
                                                "{\"states\": {\"caf\xE9\": true}}"};
  for (std::size_t i = 0; i < broken.size(); ++i) {
    std::ofstream(state_file(), std::ios::binary) << broken[i];
    for (const auto& category : get_tweak_categories(system_)) {
      for (const auto& tweak : category.tweaks) EXPECT_FALSE(tweak.enabled) << tweak.id;
    }
    auto [result, stderr_text] = toggle("Network", "network-qos", true);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->success) << result->error.value_or("");
    EXPECT_EQ(stored(), (std::map<std::string, bool>{{"network-qos", true}}));
    // A name already taken gets a counter: the first pass keeps the plain name, the second adds
    // "-1", the third "-2". All three texts are set aside, including the invalid UTF-8 one.
    const std::string kept = i == 0 ? aside : aside + "-" + std::to_string(i);
    std::ifstream in(kept, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), broken[i]) << kept;
    EXPECT_NE(stderr_text.find("could not be parsed; kept as " + kept + "\n"), std::string::npos)
        << stderr_text;
  }
}

// A store that cannot be read at all is left exactly as it is and the toggle fails with the cause;
// nothing is applied to the store or recorded. Whatever a planted link points to stays unchanged.
TEST_F(TweakToggle, AStoreThatCannotBeReadFailsTheToggleAndChangesNothing) {
  // A real store outside the data folder, used as a link target to show that a link planted at the
  // store's path never lets the toggle change it.
  const fs::path outside = appdata_ / "outside.json";
  std::ofstream(outside) << R"({"states": {"fps-game-mode": true}})";
  struct Case {
    const char* kind;
    std::function<void()> plant;
    std::string details;
  } cases[] = {
      {"folder", [&] { fs::create_directories(state_file()); }, "Is a directory (os error 21)"},
      {"link to a store", [&] { fs::create_symlink(outside, state_file()); },
       "Too many levels of symbolic links (os error 40)"},
      {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", state_file()); },
       "Too many levels of symbolic links (os error 40)"},
      {"FIFO", [&] { ASSERT_EQ(::mkfifo(state_file().c_str(), 0600), 0); }, "not a regular file"},
      {"file above the limit",
       [&] {
         std::ofstream(state_file()) << "{}";
         // The file is resized to 64 MiB plus one byte, 67 108 865 bytes, one past the limit named
         // in the expected details.
         fs::resize_file(state_file(), (64u << 20) + 1);
       },
       "file is larger than the 64 MiB limit"},
  };
  for (const Case& c : cases) {
    fs::create_directories(state_file().parent_path());
    c.plant();
    // symlink_status looks at the planted object itself, so a link is compared as a link and not
    // as what it points to.
    const auto kind_before = fs::symlink_status(state_file()).type();
    auto [result, ignored] = toggle("Fps", "fps-game-mode", false);
    ASSERT_TRUE(result) << c.kind;
    EXPECT_EQ(*result, (ToggleTweakResult{false, "fps-game-mode", false,
                                          "Failed to read tweak state file: " + c.details}))
        << c.kind;
    EXPECT_EQ(fs::symlink_status(state_file()).type(), kind_before) << c.kind;
    EXPECT_FALSE(fs::exists(audit_file())) << c.kind;
    // remove_all deletes the planted link, folder or file itself, never a link's target, so each
    // case starts clean.
    fs::remove_all(state_file());
  }
  std::ifstream in(outside);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), R"({"states": {"fps-game-mode": true}})");
  // Unlike an unparsable store, none of these is set aside, so no "unreadable" copy may appear.
  for (const auto& entry : fs::directory_iterator(state_file().parent_path())) {
    EXPECT_EQ(entry.path().filename().string().find("unreadable"), std::string::npos) << entry.path();
  }
}

TEST_F(TweakToggle, StoreThatCannotBeSavedFailsTheToggleButKeepsTheAuditEntry) {
  // A store larger than the file system lets this process write: the audit line fits, the save does not.
  TweakStateStore big;
  // 200 unknown ids make the saved store larger than the 2048-byte limit set below, while a single
  // audit line stays under it.
  for (int i = 0; i < 200; ++i) big.states["unknown-tweak-" + std::to_string(i)] = true;
  ASSERT_TRUE(save_tweak_state(fake_.environment, big));
  const std::map<std::string, bool> before = stored();
  // The result is declared outside the block, so the size limit ends with the block before any
  // assertion runs.
  Result<ToggleTweakResult> result = ToggleTweakResult{};
  {
    FileSizeLimit limit(2048);
    result = toggle("Fps", "fps-game-mode", true).first;
  }
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, (ToggleTweakResult{false, "fps-game-mode", true,
                                        "Failed to persist tweak state: Failed to write tweak state file"}));
  EXPECT_EQ(audit().size(), 1u);
  // The failed save leaves the earlier store exactly as it was, with no partial write.
  EXPECT_EQ(stored(), before);
}

TEST_F(TweakToggle, AuditThatCannotBeWrittenFailsTheToggleAndStoresNothing) {
  // A folder at the log's path makes opening the log fail after the simulated apply has already
  // run.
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
  // Without APPDATA the toggle stops at the audit log, so no state is stored and every tweak still
  // shows as off.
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
  // The reader loads the store in a loop while the writers run; any torn or half-written file
  // would fail one of those loads.
  std::thread reader([&] {
    while (running.load()) EXPECT_TRUE(load_tweak_state(fake_.environment));
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        for (int k = 0; k < 3; ++k) {
          // Thread t owns tweaks 3t to 3t + 2, so no two threads toggle the same id and the final
          // state of each tweak is known.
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
  // 7 threads x 6 rounds x 3 tweaks gives 126 audit entries, one per toggle.
  EXPECT_EQ(audit().size(), static_cast<std::size_t>(kThreads * kRounds * 3));
}

// Two processes on one data folder: their in-process locks know nothing of each other, so only the
// lock files keep one process's save from replacing a store the other has just changed.
TEST_F(TweakToggle, TwoProcessesTogglingOneDataFolderLoseNothing) {
  std::vector<std::pair<std::string, std::string>> tweaks;  // category name, tweak id
  for (const auto& category : build_tweak_catalog()) {
    for (const auto& tweak : category.tweaks) tweaks.emplace_back(tweak_category_name(category.id), tweak.id);
  }
  constexpr int kRounds = 15;
  // half is 21 / 2 = 10, so the first process toggles tweaks 0 to 9 and the second tweaks 10 to
  // 20.
  const std::size_t half = tweaks.size() / 2;
  auto state_in_round = [](int round, std::size_t k) { return (round + static_cast<int>(k)) % 2 == 1; };
  std::vector<pid_t> children;
  for (int p = 0; p < 2; ++p) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Each child sends its simulated apply lines to /dev/null so they do not mix with the
      // parent's output.
      std::freopen("/dev/null", "w", stderr);
      FakeSystem fake;  // a fresh set of ports, as a second instance has
      fake.environment.set_variable("APPDATA", appdata_.string());
      System system = fake.system();
      const std::size_t first = p == 0 ? 0 : half, last = p == 0 ? half : tweaks.size();
      bool all = true;
      for (int round = 0; round < kRounds; ++round) {
        for (std::size_t k = first; k < last; ++k) {
          auto result = toggle_tweak(system, tweaks[k].first, tweaks[k].second, state_in_round(round, k));
          all = all && result && result->success;
        }
      }
      ::_exit(all ? 0 : 1);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a toggle failed in process " << child;
  }
  std::map<std::string, bool> expected;
  // The last round is 14, so each tweak with an odd index ends on and each with an even index ends
  // off.
  for (std::size_t k = 0; k < tweaks.size(); ++k) expected[tweaks[k].second] = state_in_round(kRounds - 1, k);
  EXPECT_EQ(stored(), expected);
  // 21 tweaks x 15 rounds gives 315 entries from the two processes together.
  EXPECT_EQ(audit().size(), tweaks.size() * kRounds);
}

// Runs in a child: breaks the process-wide tweak-state lock, then toggles.
void break_lock_then_toggle(TweakToggle& test, System& system) {
  // The guard is still held when the exception unwinds out of this block; the test expects every
  // later toggle in this process to be refused with the error below.
  try {
    auto guard = tweak_state_lock().acquire();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  auto result = toggle_tweak(system, "Fps", "fps-game-mode", true);
  const CommandError refusal{ErrorCategory::SystemError, "Failed to acquire tweak state mutex lock"};
  const bool rejected = !result && result.error() == refusal;
  // A single audit entry shows the log was written before the lock was asked for, and no store
  // file shows nothing was saved.
  const bool logged_first = test.audit().size() == 1;  // the entry is written before the lock is taken
  const bool nothing_stored = !fs::exists(test.state_file());
  std::fprintf(stderr, "rejected=%d logged_first=%d nothing_stored=%d\n", rejected, logged_first,
               nothing_stored);
  // The three checks leave the child through its exit code, and the printed line is matched by the
  // EXPECT_EXIT pattern.
  std::exit(rejected && logged_first && nothing_stored ? 0 : 1);
}

TEST_F(TweakToggle, BrokenStateLockRejectsTheCommand) {
  // The fast style forks the child straight from this test, so it shares this fixture's folder and
  // system_, and the broken process-wide lock stays in the child.
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(break_lock_then_toggle(*this, system_), ::testing::ExitedWithCode(0),
              "rejected=1 logged_first=1 nothing_stored=1");
}

}  // namespace
}  // namespace brimwell
