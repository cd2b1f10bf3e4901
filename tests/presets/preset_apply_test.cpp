/*
 * Exercises apply_preset and revert_preset against the fixture's fake system. Each test checks the
 * returned PresetResult, the simulated-apply lines on standard error, and the two stores: tweak
 * states, and the active preset with its baselines. Applying a preset first reverts any other
 * active preset, records each setting's prior state as its baseline, and rolls back on a catalog
 * miss or a time-out; reverting restores those baselines and clears the active state. The fake
 * clock's monotonic step drives the time budget, and the fake environment's APPDATA read counter
 * makes one chosen look-up fail, which is how failed saves are reached. The last test runs
 * commands and toggles from several threads at once.
 */
#include "presets/preset_apply.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "optimizer/tweak_toggle.h"
#include "preset_fixture.h"
#include "presets/custom_presets.h"
#include "presets/preset_revert.h"
#include "presets/preset_store.h"

namespace brimwell {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

using PresetApply = PresetTest;

// Balanced's settings in the order they are applied, which the expected stderr text depends on.
// kStreaming is the same for streaming.
const std::vector<std::string> kBalanced = {"fps-gpu-scheduling", "fps-game-mode", "network-nagle",
                                            "network-throttling"};
const std::vector<std::string> kStreaming = {"fps-shader-cache", "fps-process-priority", "ram-cleanup"};

// Expected stderr for setting each id to `on`, in order.
std::string lines(const std::vector<std::string>& ids, bool on) {
  std::string out;
  for (const auto& id : ids) out += apply_line(id, on);
  return out;
}
// Expected store map with every id set to `on`.
std::map<std::string, bool> all(const std::vector<std::string>& ids, bool on) {
  std::map<std::string, bool> out;
  for (const auto& id : ids) out[id] = on;
  return out;
}

TEST_F(PresetApply, BalancedOnAFreshStoreAppliesStoresAndRecordsItsBaselines) {
  auto [result, err] = captured([&] { return apply_preset(system, "balanced"); });
  ASSERT_TRUE(result) << display_command_error(result.error());
  // The result serializes with camelCase keys and a null error on success.
  EXPECT_EQ(write_json_compact(preset_result_to_json(*result)),
            R"({"success":true,"appliedCount":4,"failedCount":0,"error":null})");
  EXPECT_EQ(err, lines(kBalanced, true));
  EXPECT_EQ(states(), all(kBalanced, true));
  // On a fresh store every baseline is false, because a tweak with no stored state counts as off.
  // Keys are written sorted, not in setting order: fps-game-mode comes before fps-gpu-scheduling.
  EXPECT_EQ(content(active_file()),
            "{\n  \"active_preset_id\": \"balanced\",\n  \"baseline_states\": {\n"
            "    \"fps-game-mode\": false,\n    \"fps-gpu-scheduling\": false,\n"
            "    \"network-nagle\": false,\n    \"network-throttling\": false\n  }\n}");
}

TEST_F(PresetApply, ASettingThatTurnsATweakOffAndBaselinesFromTheStore) {
  // not-in-catalog is stored but named by no setting, and it must survive the apply.
  put_states({{"fps-game-mode", true}, {"not-in-catalog", true}});
  put_custom(
      {"off", "Off", false, {{"fps-game-mode", false}, {"ram-cleanup", true}, {"fps-game-mode", true}}});
  auto [result, err] = captured([&] { return apply_preset(system, "off"); });
  ASSERT_TRUE(result);
  // The applied count counts settings (3), not distinct tweaks (2).
  EXPECT_EQ(*result, (PresetResult{true, 3, 0, std::nullopt}));
  EXPECT_EQ(err, apply_line("fps-game-mode", false) + apply_line("ram-cleanup", true) +
                     apply_line("fps-game-mode", true));
  // The later of two settings of one tweak wins; ids the catalog lacks stay stored.
  EXPECT_EQ(states(), (std::map<std::string, bool>{
                          {"fps-game-mode", true}, {"not-in-catalog", true}, {"ram-cleanup", true}}));
  // Baselines are the states before the application: fps-game-mode was stored true, and
  // ram-cleanup was absent, so false. The second setting of fps-game-mode, seen after the first
  // turned it off, does not replace its baseline.
  EXPECT_EQ(active(), (ActivePresetState{"off", {{"fps-game-mode", true}, {"ram-cleanup", false}}}));
}

TEST_F(PresetApply, ATweakTheCatalogLacksRollsBackWhatWasAppliedAndStoresNothing) {
  put_states({{"fps-game-mode", true}});
  const std::string stored = content(state_file());
  put_custom(
      {"bad", "Bad", false, {{"fps-game-mode", false}, {"ram-cleanup", true}, {"no-such-tweak", true}}});
  auto [result, err] = captured([&] { return apply_preset(system, "bad"); });
  ASSERT_TRUE(result);
  // A missing tweak makes the result a failure that counts every setting as failed and none as
  // applied, naming the missing id.
  EXPECT_EQ(*result, (PresetResult{false, 0, 3, "Tweak 'no-such-tweak' not found in catalog"}));
  // The tweaks already set are rolled back to their baselines, one line each: fps-game-mode back
  // on, ram-cleanup off.
  EXPECT_EQ(err, apply_line("fps-game-mode", false) + apply_line("ram-cleanup", true) +
                     apply_line("fps-game-mode", true) + apply_line("ram-cleanup", false));
  // The state file is byte-identical and no active file exists: a rolled-back apply stores
  // nothing.
  EXPECT_EQ(content(state_file()), stored);
  EXPECT_FALSE(fs::exists(active_file()));
}

TEST_F(PresetApply, APresetWithoutSettingsBecomesActiveWithNoBaselines) {
  put_states({{"fps-game-mode", true}});
  const std::string stored = content(state_file());
  put_custom({"empty", "Empty", false, {}});
  auto [result, err] = captured([&] { return apply_preset(system, "empty"); });
  ASSERT_TRUE(result);
  // Success with zero counts. Nothing is printed and the tweak states are not rewritten, yet the
  // preset becomes active.
  EXPECT_EQ(*result, (PresetResult{true, 0, 0, std::nullopt}));
  EXPECT_EQ(err, "");
  EXPECT_EQ(content(state_file()), stored);
  EXPECT_EQ(active(), (ActivePresetState{"empty", {}}));
}

TEST_F(PresetApply, ApplyingTheActivePresetAgainRecordsItsOwnStatesAsBaselines) {
  captured([&] { return apply_preset(system, "balanced"); });
  // Re-applying the active preset skips the revert and records the current, all-on states as
  // baselines.
  auto [again, err] = captured([&] { return apply_preset(system, "balanced"); });
  ASSERT_TRUE(again && again->success);
  EXPECT_EQ(err, lines(kBalanced, true));  // nothing reverted first
  EXPECT_EQ(active(), (ActivePresetState{"balanced", all(kBalanced, true)}));

  // Reverting then restores all-on: the same four lines, 4 applied, and the states unchanged.
  auto [reverted, revert_err] = captured([&] { return revert_preset(system, "balanced"); });
  ASSERT_TRUE(reverted);
  EXPECT_EQ(*reverted, (PresetResult{true, 4, 0, std::nullopt}));
  EXPECT_EQ(revert_err, lines(kBalanced, true));
  EXPECT_EQ(states(), all(kBalanced, true));
  // A revert resets the active file to a null id and empty baselines.
  EXPECT_EQ(content(active_file()), "{\n  \"active_preset_id\": null,\n  \"baseline_states\": {}\n}");
}

TEST_F(PresetApply, AnotherPresetRevertsTheActiveOneFirst) {
  put_states({{"fps-game-mode", true}});
  captured([&] { return apply_preset(system, "balanced"); });
  auto [result, err] = captured([&] { return apply_preset(system, "streaming"); });
  ASSERT_TRUE(result && result->success);
  // The revert gives fps-game-mode its baseline (on) back, the others their default (off).
  std::string expected;
  for (const auto& id : kBalanced) expected += apply_line(id, id == "fps-game-mode");
  EXPECT_EQ(err, expected + lines(kStreaming, true));
  auto want = all(kBalanced, false);
  want["fps-game-mode"] = true;
  want.merge(all(kStreaming, true));
  EXPECT_EQ(states(), want);
  // Streaming's baselines are taken after balanced is reverted. None of its three tweaks is on
  // then, so all are false.
  EXPECT_EQ(active(), (ActivePresetState{"streaming", all(kStreaming, false)}));

  // Reverting a preset that is not the active one changes nothing.
  const std::string active_text = content(active_file());
  auto refused = revert_preset(system, "balanced");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (CommandError{ErrorCategory::ValidationError,
                                           "Preset 'balanced' is not the currently active preset"}));
  EXPECT_EQ(content(active_file()), active_text);
  EXPECT_EQ(states(), want);
}

TEST_F(PresetApply, RevertWithNothingActiveIsRefused) {
  auto refused = revert_preset(system, "balanced");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Preset 'balanced' is not the currently active preset");
  // Only the store locks may have come into the data folder: no store was written.
  for (const auto& entry : fs::directory_iterator(data()))
    EXPECT_EQ(entry.path().extension(), ".lock") << entry.path();
}

TEST_F(PresetApply, TheTimeBudgetIsThreeWholeSecondsFromTheLock) {
  // The monotonic clock moves by the step at each reading: reading 0 when the lock is held, 1 before
  // the catalog, 2 + k before setting k.
  struct Case {
    std::chrono::milliseconds step;
    std::size_t applied_before_time_out;  // rolled back; 4 (all) when the budget holds
  } cases[] = {
      {3000ms, 0},  {1500ms, 0}, {1000ms, 1},
      {750ms, 2},   {600ms, 3},  {599ms, 4},  // 2.995 seconds before the last setting are two whole seconds
      {-1000ms, 4},                           // a reading before the start is no time at all
  };
  // Worked example with a 1000ms step: setting 0 is checked at 2 s and applied, setting 1 at 3 s
  // and timed out, giving 1. A 750ms step reaches 3.0 s before setting 2, giving 2. The budget
  // trips once the whole elapsed seconds reach 3.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step.count());
    // Each case starts on an empty data folder, so no earlier preset is active.
    fs::remove_all(data());
    fake.clock.set_monotonic_step(c.step);
    auto [result, err] = captured([&] { return apply_preset(system, "balanced"); });
    ASSERT_TRUE(result);
    const std::size_t k = c.applied_before_time_out;
    // k equal to 4 means the budget held for all of balanced's settings.
    if (k == kBalanced.size()) {
      EXPECT_EQ(*result, (PresetResult{true, 4, 0, std::nullopt}));
      continue;
    }
    // A time-out counts every setting of the preset as failed, whether it was applied or not.
    EXPECT_EQ(*result, (PresetResult{false, 0, 4, "Preset application timed out (exceeded 3 seconds)"}));
    const std::vector<std::string> applied(kBalanced.begin(), kBalanced.begin() + k);
    // The applied settings are undone in the order they were set, and neither store is written.
    EXPECT_EQ(err, lines(applied, true) + lines(applied, false));
    EXPECT_FALSE(fs::exists(state_file()));
    EXPECT_FALSE(fs::exists(active_file()));
  }
}

TEST_F(PresetApply, ARevertBeforeATimeOutStaysDone) {
  captured([&] { return apply_preset(system, "balanced"); });
  const std::string active_text = content(active_file());
  // With a 3 s step, streaming's application times out before any of its settings are set. The
  // revert of balanced that precedes it is still carried out: its four lines print and its states
  // are stored.
  fake.clock.set_monotonic_step(3s);
  auto [result, err] = captured([&] { return apply_preset(system, "streaming"); });
  ASSERT_TRUE(result);
  EXPECT_EQ(result->error, "Preset application timed out (exceeded 3 seconds)");
  // The failed count is streaming's 3 settings.
  EXPECT_EQ(result->failed_count, 3u);
  EXPECT_EQ(err, lines(kBalanced, false));
  EXPECT_EQ(states(), all(kBalanced, false));
  // The active file keeps its text, even though balanced's tweaks are now off.
  EXPECT_EQ(content(active_file()), active_text);
}

TEST_F(PresetApply, AnUnparsableTweakStateIsSetAsideAndReplaced) {
  put(state_file(), "{\"states\": {\"fps-game-mode\": tr");
  auto [result, err] = captured([&] { return apply_preset(system, "balanced"); });
  ASSERT_TRUE(result && result->success);
  EXPECT_EQ(states(), all(kBalanced, true));
  EXPECT_EQ(active(), (ActivePresetState{"balanced", all(kBalanced, false)}));
  // The unreadable file is set aside under its name plus the fake clock's Unix seconds, and a
  // fresh store is written in its place.
  const fs::path aside =
      data() / ("tweak_state.json.unreadable-" + std::to_string(fake.clock.unix_seconds()));
  EXPECT_EQ(content(aside), "{\"states\": {\"fps-game-mode\": tr");
}

TEST_F(PresetApply, AnUnparsableActivePresetFileFailsEveryPresetChange) {
  // The file lacks baseline_states, so it cannot be parsed.
  put(active_file(), "{\"active_preset_id\": \"balanced\"}");
  put_custom({"mine", "Mine", false, {}});
  // Apply, revert and delete all stop on this file with a SystemError whose details start with the
  // parser's missing-field text.
  for (auto& outcome : {apply_preset(system, "balanced").error(), revert_preset(system, "balanced").error(),
                        delete_preset(system, "mine").error()}) {
    EXPECT_EQ(outcome.category, ErrorCategory::SystemError);
    EXPECT_EQ(outcome.message, "Failed to parse active preset state file");
    ASSERT_TRUE(outcome.details);
    EXPECT_EQ(outcome.details->rfind("missing field `baseline_states` at line 1 column ", 0), 0u);
  }
  // Delete was refused before removing the file, and apply stored no tweak states.
  EXPECT_TRUE(fs::exists(custom_file("mine")));
  EXPECT_FALSE(fs::exists(state_file()));
}

TEST_F(PresetApply, AnActivePresetWhoseFileIsGoneBlocksApplyAndRevert) {
  put(active_file(), R"({"active_preset_id": "gone", "baseline_states": {"fps-game-mode": true}})");
  const CommandError missing{ErrorCategory::ValidationError, "Preset 'gone' not found"};
  // Balanced cannot be applied, because the active preset has to be found before it can be
  // reverted.
  EXPECT_EQ(apply_preset(system, "balanced").error(), missing);
  EXPECT_EQ(revert_preset(system, "gone").error(), missing);
  // Delete finds no custom file for "gone" and refuses with its own not-found message.
  EXPECT_EQ(delete_preset(system, "gone").error(),
            (CommandError{ErrorCategory::ValidationError, "Custom preset 'gone' not found"}));
  EXPECT_FALSE(fs::exists(state_file()));
}

TEST_F(PresetApply, ARevertCountsTweaksTheCatalogLacksAsFailedYetStoresTheirBaselines) {
  put_custom({"odd", "Odd", false, {{"fps-game-mode", true}, {"gone-tweak", true}}});
  put(active_file(),
      R"({"active_preset_id": "odd", "baseline_states": {"fps-game-mode": false, "gone-tweak": true}})");
  auto [result, err] = captured([&] { return revert_preset(system, "odd"); });
  ASSERT_TRUE(result);
  // gone-tweak is not in the catalog, so it counts as failed and prints no line, yet its baseline
  // (true) is still stored. The result is a failure whose message gives the failed count.
  EXPECT_EQ(*result, (PresetResult{false, 1, 1, "1 tweak(s) failed to revert"}));
  EXPECT_EQ(write_json_compact(preset_result_to_json(*result)),
            R"({"success":false,"appliedCount":1,"failedCount":1,"error":"1 tweak(s) failed to revert"})");
  EXPECT_EQ(err, apply_line("fps-game-mode", false));
  EXPECT_EQ(states(), (std::map<std::string, bool>{{"fps-game-mode", false}, {"gone-tweak", true}}));
  // The active state is cleared despite the partial failure.
  EXPECT_EQ(active(), ActivePresetState{});
}

// The number of data-folder look-ups `run` makes.
template <class Run>
int look_ups(FakeEnvironment& environment, Run&& run) {
  // Counting restarts here, so the returned total covers only `run`.
  environment.count_reads("APPDATA");
  run();
  return environment.reads();
}

// A save that fails must never leave tweak states stored without the baselines they replaced: the
// command fails and both stores stay as they were before the application.
TEST_F(PresetApply, ASaveThatFailsLeavesTheStoresAsBeforeTheApplication) {
  // Each pass starts with "mine" active: fps-game-mode stored on, ram-cleanup on with baseline
  // false.
  const auto reset = [&] {
    fs::remove_all(data());
    put_states({{"fps-game-mode", true}});
    put_custom({"mine", "Mine", false, {{"ram-cleanup", true}}});
    captured([&] { return apply_preset(system, "mine"); });
  };
  const auto apply = [&] { return captured([&] { return apply_preset(system, "balanced"); }); };
  // The last two look-ups of an application are the saves of the tweak states and of the active preset.
  for (int from_end : {2, 1}) {
    SCOPED_TRACE(from_end == 2 ? "tweak states" : "active preset");
    reset();
    // A full successful run counts the look-ups. The store is then rebuilt, so the failing run
    // starts from the same files.
    const int total = look_ups(environment, apply);
    reset();
    const std::string active_text = content(active_file());
    // Lets total − from_end look-ups through, so the save at position from_end from the end finds
    // no APPDATA.
    environment.count_reads("APPDATA", total - from_end);
    auto [result, err] = apply();
    // Stops the count so the fixture's later reads succeed.
    environment.count_reads("");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Could not determine APPDATA directory");
    std::string undone;
    for (const auto& id : kBalanced) undone += apply_line(id, id == "fps-game-mode");
    // The printed lines: mine reverted, balanced applied, then balanced rolled back to the
    // baselines taken after the revert, where only fps-game-mode is on.
    EXPECT_EQ(err, apply_line("ram-cleanup", false) + lines(kBalanced, true) + undone);
    // The revert of the active preset before the application stays stored, as after any failure.
    EXPECT_EQ(states(), (std::map<std::string, bool>{{"fps-game-mode", true}, {"ram-cleanup", false}}));
    EXPECT_EQ(content(active_file()), active_text);
  }
}

TEST_F(PresetApply, ARevertWhoseSaveFailsKeepsThePresetActiveWithItsBaselines) {
  // "mine" is applied on an empty store, so ram-cleanup is stored on with baseline false.
  const auto reset = [&] {
    fs::remove_all(data());
    put_custom({"mine", "Mine", false, {{"ram-cleanup", true}}});
    captured([&] { return apply_preset(system, "mine"); });
  };
  // The save of the tweak states is the look-up just before the one of the empty active state
  // (revert) and the one before that (delete, whose last look-up finds the file to remove).
  struct Case {
    std::string_view what;
    std::function<bool()> command;
    int from_end;
  } cases[] = {
      {"revert", [&] { return bool(revert_preset(system, "mine")); }, 2},
      {"delete", [&] { return bool(delete_preset(system, "mine")); }, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    const int total = look_ups(environment, [&] { captured([&] { return c.command(); }); });
    reset();
    const std::string active_text = content(active_file());
    // Makes the save of the tweak states fail.
    environment.count_reads("APPDATA", total - c.from_end);
    auto [done, err] = captured([&] { return c.command(); });
    environment.count_reads("");
    EXPECT_FALSE(done);
    // ram-cleanup is set back to off on the system, yet the stores still hold it on, "mine" stays
    // active, and its file remains.
    EXPECT_EQ(err, apply_line("ram-cleanup", false));
    EXPECT_EQ(content(active_file()), active_text);
    EXPECT_EQ(states(), (std::map<std::string, bool>{{"ram-cleanup", true}}));
    EXPECT_TRUE(fs::exists(custom_file("mine")));
  }
}

// Preset commands and toggles from many threads: each finishes, the locks never deadlock or nest the
// wrong way, and the stores stay readable.
TEST_F(PresetApply, ParallelPresetCommandsAndTogglesFinishWithReadableStores) {
  // Standard error is captured only to keep the many apply lines out of the log.
  testing::internal::CaptureStderr();
  std::vector<std::thread> threads;
  const char* presets[] = {"balanced", "streaming", "competitive", "wifi-stable-mode"};
  // Atomic because every thread may increment it.
  std::atomic<int> failures{0};
  for (const char* preset : presets) {
    threads.emplace_back([&, preset] {
      for (int round = 0; round < 5; ++round) {
        auto applied = apply_preset(system, preset);
        // Any failed or unsuccessful apply counts; the test expects none, although other threads
        // keep making their own presets active.
        if (!applied || !applied->success) ++failures;
        (void)revert_preset(system, preset);  // refused when another thread's preset is active
        if (!get_presets(system)) ++failures;
      }
    });
  }
  threads.emplace_back([&] {
    for (int round = 0; round < 10; ++round) {
      auto created = create_custom_preset(system, "Mine " + std::to_string(round), {{"fps-game-mode", true}});
      if (!created) ++failures;
      if (created && !delete_preset(system, created->id)) ++failures;
      if (!toggle_tweak(system, "Fps", "fps-game-mode", round % 2 == 0)) ++failures;
    }
  });
  for (auto& thread : threads) thread.join();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(failures.load(), 0);
  // Both stores must still parse once all threads have finished.
  EXPECT_TRUE(load_tweak_state(environment));
  EXPECT_TRUE(load_active_preset_state(environment));
}

}  // namespace
}  // namespace brimwell
