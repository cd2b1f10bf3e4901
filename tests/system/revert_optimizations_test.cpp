// revert_all_optimizations: the 24 generic tweaks off in order, the Store apps registered again, the
// tweak-state file deleted under its lock.
#include "system/revert_optimizations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_system.h"
#include "fakes/temp_folder.h"
#include "real_tweak_fixture.h"
#include "support/store_lock.h"

namespace brimwell::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

// The order revert switches tweaks off in; the first test replays these ids on a second fake in
// this order, so any change in order changes the expected registry log.
const std::vector<std::string> kRevertedInOrder = {"g1", "g2", "g3", "g4", "g5", "g6", "f1", "f2",
                                                   "f3", "f4", "f5", "f6", "n1", "n2", "n3", "n4",
                                                   "n5", "i1", "i2", "i3", "i4", "m1", "m2", "m3"};

// Expected as the last script, after every tweak's scripts, even when earlier steps fail.
const std::string kReregister =
    R"(Get-AppxPackage -AllUsers | ForEach-Object { Add-AppxPackage -DisableDevelopmentMode -Register "$($_.InstallLocation)\AppXManifest.xml" -ErrorAction SilentlyContinue })";

// Flattens each registry call to "op key [name] value" so two fakes compare as string lists; op
// prints as its number and the value is empty when the call has none.
std::vector<std::string> registry_log(const FakeRegistry& registry) {
  std::vector<std::string> out;
  for (const RegCall& call : registry.calls()) {
    out.push_back(std::to_string(static_cast<int>(call.op)) + " " + call.key + " [" + call.name + "] " +
                  (call.value ? ::testing::PrintToString(*call.value) : ""));
  }
  return out;
}

class RevertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both fakes get the same data folder and the same interface subkey, so replaying the tweaks
    // on expected_ meets the same machine as revert does on fake_.
    for (FakeSystem* fake : {&fake_, &expected_}) {
      fake->environment.set_app_data(data_.path());
      fake->registry.add_key(kHklm, kInterfaces + R"(\{aaa})");
    }
    fs::create_directories(data_ / "brimwell");
    // One saved state, so the file exists for revert to delete.
    std::ofstream(state_file_) << R"({"states": {"fps-gpu-scheduling": true}})";
  }

  Expected<void, std::string> revert() { return revert_all_optimizations(system_, state_file_); }

  TempFolder data_;
  fs::path state_file_ = data_ / "brimwell" / "tweak_state.json";
  FakeSystem fake_;
  // Built from fake_ and so declared after it; state_file_ likewise needs data_ first.
  System system_ = fake_.system();
  FakeSystem expected_;  // the same machine, switched off id by id
};

TEST_F(RevertTest, SwitchesTheListedTweaksOffInOrderThenRegistersTheStoreAppsAndForgetsTheStates) {
  System reference = expected_.system();
  // Results are ignored: only the calls each switch-off makes are wanted as the reference.
  for (const std::string& id : kRevertedInOrder) (void)apply_tweak_by_id(reference, id, false);
  std::vector<std::string> scripts = expected_.powershell.scripts();
  scripts.push_back(kReregister);

  ASSERT_TRUE(revert().has_value());
  EXPECT_EQ(registry_log(fake_.registry), registry_log(expected_.registry));
  EXPECT_THAT(fake_.powershell.scripts(), ElementsAreArray(scripts));
  EXPECT_FALSE(fs::exists(state_file_));
  // The desktop look and the start-up entry stay as they were.
  for (const std::string& script : fake_.powershell.scripts()) {
    EXPECT_THAT(script, Not(HasSubstr("SystemParametersInfo")));
    EXPECT_THAT(script, Not(HasSubstr("ThemeBroadcast")));
  }
  // No registry value is deleted by any step.
  EXPECT_TRUE(fake_.registry.calls(RegOp::DeleteValue).empty());
}

TEST_F(RevertTest, FailuresOfTheTweaksAndTheScriptAreNotReported) {
  // Every registry write and every script fails, yet revert still succeeds, runs the re-register
  // last and deletes the state file.
  fake_.registry.fail(RegOp::SetValue);
  fake_.powershell.reply_with(PowerShellReply::exit(1, "refused"));
  EXPECT_TRUE(revert().has_value());
  EXPECT_EQ(fake_.powershell.last_script(), kReregister);
  EXPECT_FALSE(fs::exists(state_file_));
}

TEST_F(RevertTest, WithoutAStoreFileItResolvesAndRunningItTwiceGivesTheSameState) {
  // Revert succeeds with no state file; the second run repeats every write rather than skipping
  // it, giving the same end values, and 14 scripts are recorded over the two runs.
  fs::remove(state_file_);
  ASSERT_TRUE(revert().has_value());
  const auto first = fake_.registry.writes().size();
  ASSERT_TRUE(revert().has_value());
  EXPECT_EQ(fake_.registry.writes().size(), 2 * first);
  EXPECT_EQ(fake_.registry.get_dword(kHklm, kKernel, "GlobalTimerResolution"), 156250u);
  EXPECT_EQ(fake_.powershell.count(), 14u);
}

TEST_F(RevertTest, RejectsOnlyAfterEveryStepBeforeTheDeleteHasRun) {
  struct Case {
    std::string what;
    std::function<void()> arrange;
    std::optional<fs::path> file;
    std::string rejection;
  };
  // Both cases fail only at the end: with no state-file path given, or when the path is a
  // directory that cannot be removed; the re-register and the last tweak write are checked to have
  // run before the rejection.
  const std::vector<Case> cases = {
      {"no data folder", [] {}, std::nullopt, "Unable to determine application data directory"},
      {"delete refused",
       [this] {
         fs::remove(state_file_);
         fs::create_directories(state_file_ / "held");
       },
       state_file_, "Failed to clear tweak state: Is a directory (os error 21)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSystem fake;
    System system = fake.system();
    fake.environment.set_app_data(data_.path());
    c.arrange();
    auto result = revert_all_optimizations(system, c.file);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.rejection);
    EXPECT_EQ(fake.powershell.last_script(), kReregister);
    EXPECT_EQ(fake.registry.get_dword(kHklm, kMemory, "LargeSystemCache"), 0u);  // m2, the last write
  }
}

TEST_F(RevertTest, TheDeleteWaitsForAToggleHoldingTheTweakStateLock) {
  std::promise<void> script_ran;
  fake_.powershell.handle_with([&](const std::string& script) -> std::optional<PowerShellReply> {
    if (script == kReregister) script_ran.set_value();
    return std::nullopt;
  });
  std::future<Expected<void, std::string>> reverted;
  {
    // The test holds the tweak-state lock as a toggle would, until the closing brace.
    auto toggle = tweak_state_lock().acquire(fake_.environment);
    ASSERT_TRUE(toggle.has_value());
    reverted = std::async(std::launch::async, [&] { return revert(); });
    // The re-register is the step just before the delete, so from here revert can only be waiting
    // on the lock.
    script_ran.get_future().wait();
    // The toggle is still between its load and its save: the file must still be there.
    EXPECT_EQ(reverted.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    EXPECT_TRUE(fs::exists(state_file_));
    // The toggle's save, made while the lock is held; revert deletes the file only after the lock
    // is released.
    std::ofstream(state_file_) << R"({"states": {"fps-gpu-scheduling": false}})";
  }
  EXPECT_TRUE(reverted.get().has_value());
  EXPECT_FALSE(fs::exists(state_file_));
}

}  // namespace
}  // namespace brimwell::test
