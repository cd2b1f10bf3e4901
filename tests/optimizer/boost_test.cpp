/*
 * Tests activate_boost and deactivate_boost against a FakeSystem whose app data folder is a fresh
 * temporary folder for each test. The fixture builds a System from the fake ports plus a
 * CountingRandom. Its helpers read back the three things boost touches: the tweak state store, the
 * audit log and the restore points. Activation is expected to record one restore point covering
 * all 21 catalog tweaks, then simulate, audit and store each tweak in catalog order, checking a
 * 60-second monotonic limit before each one. Deactivation reverts the newest restore point, adds
 * its own audit entries and turns every stored tweak off.
 */
#include "optimizer/boost.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "audit/audit_log.h"
#include "fakes/counting_random.h"
#include "fakes/fake_system.h"
#include "fakes/temp_folder.h"
#include "optimizer/tweak_catalog.h"
#include "optimizer/tweak_state.h"
#include "restore/restore_store.h"

namespace brimwell {
namespace {
namespace fs = std::filesystem;
using std::chrono::seconds;

class Boost : public ::testing::Test {
 protected:
  // Pointing the fake environment's app data at the temporary folder makes every store, log and
  // restore point the code writes land there, so tests never see each other's files.
  void SetUp() override { fake_.environment.set_app_data(app_data_.path()); }

  fs::path state_file() const { return app_data_ / "brimwell" / "tweak_state.json"; }
  // Writes raw text, creating the brimwell folder first, so a test can plant a valid store, one
  // with unknown ids, or one that cannot be parsed before it acts.
  void put_state(std::string_view text) {
    fs::create_directories(state_file().parent_path());
    std::ofstream(state_file(), std::ios::binary) << text;
  }
  // Each reader below records a failed read through EXPECT_TRUE and returns an empty collection,
  // so a broken read fails the test without aborting the comparisons that follow.
  std::map<std::string, bool> stored() {
    auto store = load_tweak_state(fake_.environment);
    EXPECT_TRUE(store) << display_command_error(store.error());
    return store ? store->states : std::map<std::string, bool>{};
  }
  std::vector<AuditEntry> audit() {
    auto entries = get_audit_log(system_);
    EXPECT_TRUE(entries) << display_command_error(entries.error());
    return entries ? *entries : std::vector<AuditEntry>{};
  }
  std::vector<RestorePoint> points() {
    auto listed = list_restore_points(system_);
    EXPECT_TRUE(listed) << display_command_error(listed.error());
    return listed ? *listed : std::vector<RestorePoint>{};
  }
  // Standard error is captured around activate_boost because the simulated apply writes one line
  // per tweak there; tests search stderr_ for those lines.
  Result<BoostActivationResult> activate() {
    ::testing::internal::CaptureStderr();
    auto result = activate_boost(system_);
    stderr_ = ::testing::internal::GetCapturedStderr();
    return result;
  }

  TempFolder app_data_;
  FakeSystem fake_;
  CountingRandom random_;
  // system_ is declared after fake_ and random_, and members are built in declaration order, so
  // every reference it takes is to an already constructed object.
  System system_{fake_.registry, fake_.processes, fake_.powershell, fake_.environment, fake_.http,
                 fake_.clock,    fake_.sleeper,   random_,          fake_.files};
  std::string stderr_;
};

// Flattens the categories in catalog order; tests index this vector side by side with restore
// point modifications and audit entries, which relies on activation walking the same order.
std::vector<Tweak> catalog_tweaks() {
  std::vector<Tweak> tweaks;
  for (const TweakCategory& category : build_tweak_catalog()) {
    tweaks.insert(tweaks.end(), category.tweaks.begin(), category.tweaks.end());
  }
  return tweaks;
}

TEST_F(Boost, ActivationRecordsARestorePointThenAppliesAuditsAndStoresEveryTweak) {
  // The stored false for fps-game-mode is expected to become true, while the id missing from the
  // catalog is kept as it was.
  put_state(R"({"states": {"fps-game-mode": false, "not-in-catalog": true}})");
  auto result = activate();
  ASSERT_TRUE(result) << display_command_error(result.error());
  // The time taken is 0 ms here because this test never sets a monotonic step on the fake clock.
  EXPECT_EQ(*result, (BoostActivationResult{true, 21, 0, 0, {}}));
  EXPECT_EQ(boost_activation_result_to_json(*result).dump(),
            R"({"success":true,"appliedCount":21,"failedCount":0,"timeTakenMs":0,"warnings":[]})");

  const std::vector<Tweak> tweaks = catalog_tweaks();
  const std::vector<RestorePoint> made = points();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].label, "Pre-boost activation");
  ASSERT_EQ(made[0].modifications.size(), 21u);
  // The first modification is the GPU scheduling row: registry type, previous value "1" from
  // current_value, new value "2" from optimized_value.
  EXPECT_EQ(made[0].modifications[0],
            (Modification{ModificationType::Registry,
                          R"(HKLM\SYSTEM\CurrentControlSet\Control\GraphicsDrivers\HwSchMode)", "1", "2"}));

  const std::vector<AuditEntry> entries = audit();
  ASSERT_EQ(entries.size(), 21u);
  std::map<std::string, bool> expected_states{{"not-in-catalog", true}};
  for (std::size_t i = 0; i < tweaks.size(); ++i) {
    EXPECT_EQ(made[0].modifications[i].target, tweaks[i].target_setting) << i;
    // Each audit entry carries the fake clock's unix seconds and the tweak's current and optimized
    // values as previous and new.
    EXPECT_EQ(entries[i], (AuditEntry{1'700'000'000, "BoostActivation", tweaks[i].target_setting,
                                      tweaks[i].current_value, tweaks[i].optimized_value}));
    EXPECT_NE(stderr_.find("Simulated tweak apply: " + tweaks[i].id + " -> " + tweaks[i].target_setting +
                           " = " + tweaks[i].optimized_value + "\n"),
              std::string::npos);
    expected_states[tweaks[i].id] = true;
  }
  EXPECT_EQ(stored(), expected_states);
}

TEST_F(Boost, EachTweakIsRecordedWithTheKindItsTargetNames) {
  const std::map<std::string, ModificationType> expected = {
      {"network-nagle", ModificationType::NetworkSetting},
      {"network-tcp-window", ModificationType::NetworkSetting},
      {"network-rss", ModificationType::NetworkSetting},
      {"network-qos", ModificationType::NetworkSetting},
      {"network-throttling", ModificationType::NetworkSetting},
      {"ram-cleanup", ModificationType::VisualEffect},
      {"ram-background-trim", ModificationType::VisualEffect},
      {"disk-temp-cleanup", ModificationType::FileSystem},
      {"disk-shader-cache", ModificationType::FileSystem},
      {"disk-storage-analysis", ModificationType::FileSystem},
      {"disk-last-access", ModificationType::FileSystem},  // its registry path has "\FileSystem\" in it
  };
  // Any tweak not listed must classify as Registry; ram-startup is absent from the map, so unlike
  // the other two RAM tweaks it is expected to be Registry.
  for (const Tweak& tweak : catalog_tweaks()) {
    const auto it = expected.find(tweak.id);
    EXPECT_EQ(boost_modification_type(tweak.target_setting),
              it == expected.end() ? ModificationType::Registry : it->second)
        << tweak.id;
  }
}

TEST_F(Boost, TheTimeLimitIsCheckedBeforeEachTweak) {
  struct Case {
    seconds step;  // how far the monotonic clock moves on each read
    std::uint32_t applied;
    std::uint64_t time_taken_ms;
  };
  // Reads: the start, one before each tweak, one at the end. At 3 s a read, the 20th check stands at
  // exactly 60 s (not over the limit) and the 21st at 63 s.
  const Case cases[] = {{seconds(61), 0, 61'000 * 2}, {seconds(3), 20, 3'000 * 22}};
  for (const Case& c : cases) {
    // Each case gets its own app data folder, so the second case starts with no store, audit log
    // or restore point left by the first and the counts do not accumulate.
    TempFolder data;
    fake_.environment.set_app_data(data.path());
    fake_.clock.set_monotonic_step(c.step);
    auto result = activate();
    ASSERT_TRUE(result);
    // Success is true only when at least one tweak went through; a timeout is reported as a
    // warning, not as an error.
    EXPECT_EQ(result->success, c.applied > 0);
    EXPECT_EQ(result->applied_count, c.applied);
    EXPECT_EQ(result->failed_count, 0u);
    // At 61 s a read, the first check is already over 60 s, so nothing is applied and the end read
    // gives 2 x 61 000 ms; at 3 s a read, the end read comes after 22 steps, 66 000 ms.
    EXPECT_EQ(result->time_taken_ms, c.time_taken_ms);
    EXPECT_EQ(result->warnings,
              std::vector<std::string>{"Timeout: activation exceeded 60 seconds. Applied " +
                                       std::to_string(c.applied) + " of 21 tweaks before stopping."});
    EXPECT_EQ(audit().size(), c.applied);
    EXPECT_EQ(points().size(), 1u);  // the restore point comes first, whatever the time
    // With nothing applied, no state file is written at all.
    EXPECT_EQ(fs::exists(data / "brimwell" / "tweak_state.json"), c.applied > 0);
  }
}

TEST_F(Boost, ActivationWithoutARestorePointIsRefusedBeforeAnyTweak) {
  // Without APPDATA the restore point cannot be made; its cause becomes the details, and the
  // absence of any "Simulated" line shows no tweak was tried.
  fake_.environment.unset_variable("APPDATA");
  auto result = activate();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), (CommandError{ErrorCategory::SystemError,
                                          "Failed to create restore point before boost activation",
                                          "Could not determine APPDATA directory"}));
  EXPECT_EQ(stderr_.find("Simulated"), std::string::npos);
}

TEST_F(Boost, AStoreThatCannotBeParsedIsSetAsideAndReplaced) {
  put_state("{not json");
  auto result = activate();
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->warnings.empty());
  EXPECT_EQ(stored().size(), 21u);
  std::vector<fs::path> aside;
  // Looks for the set-aside copy by prefix; exactly one must exist, and it must keep the original
  // bytes unchanged.
  for (const auto& item : fs::directory_iterator(state_file().parent_path())) {
    if (item.path().filename().string().starts_with("tweak_state.json.unreadable-"))
      aside.push_back(item.path());
  }
  ASSERT_EQ(aside.size(), 1u);
  std::ostringstream kept;
  kept << std::ifstream(aside[0]).rdbuf();
  EXPECT_EQ(kept.str(), "{not json");
}

TEST_F(Boost, AStoreThatCannotBeReadIsLeftAloneAndReported) {
  // A folder at the store's path makes reading fail, which unlike a parse failure is not set
  // aside: activation still succeeds, reports one warning and leaves the folder in place.
  fs::create_directories(state_file() / "in-the-way");
  auto result = activate();
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->success);
  ASSERT_EQ(result->warnings.size(), 1u);
  EXPECT_EQ(result->warnings[0], "Failed to persist tweak states: Failed to read tweak state file");
  EXPECT_TRUE(fs::is_directory(state_file() / "in-the-way"));

  // Deactivation reverts and audits, then refuses to replace what it could not read.
  auto deactivated = deactivate_boost(system_);
  ASSERT_FALSE(deactivated);
  EXPECT_EQ(deactivated.error().message, "Failed to read tweak state file");
  // 21 activation entries, 21 Revert entries and 21 BoostDeactivation entries stay in the log even
  // though the store could not be replaced.
  EXPECT_EQ(audit().size(), 21u * 3);
  EXPECT_TRUE(fs::is_directory(state_file() / "in-the-way"));
}

TEST_F(Boost, DeactivationRevertsTheNewestPointAuditsAndTurnsEveryStoredTweakOff) {
  put_state(R"({"states": {"not-in-catalog": true}})");
  ASSERT_TRUE(activate());
  auto result = deactivate_boost(system_);
  ASSERT_TRUE(result) << display_command_error(result.error());
  EXPECT_EQ(*result, (BoostDeactivationResult{true, 21, 0}));
  EXPECT_EQ(boost_deactivation_result_to_json(*result).dump(),
            R"({"success":true,"revertedCount":21,"failedCount":0})");

  const std::vector<Tweak> tweaks = catalog_tweaks();
  const std::vector<AuditEntry> entries = audit();
  ASSERT_EQ(entries.size(), 63u);
  // Entries 21 to 41 are the revert's and 42 to 62 the deactivation's, both in reverse catalog
  // order; revert entries swap the values, so previous is the optimized value and new is the
  // current one.
  for (std::size_t i = 0; i < 21; ++i) {
    const Tweak& tweak = tweaks[20 - i];  // the revert walks the point last first
    EXPECT_EQ(entries[21 + i].modification_type.rfind("Revert:", 0), 0u);
    EXPECT_EQ(entries[21 + i].target_setting, tweak.target_setting);
    EXPECT_EQ(entries[21 + i].previous_value, tweak.optimized_value);
    EXPECT_EQ(entries[21 + i].new_value, tweak.current_value);
    EXPECT_EQ(entries[42 + i], (AuditEntry{1'700'000'000, "BoostDeactivation", tweak.target_setting,
                                           "optimized", "reverted"}));
  }
  const std::map<std::string, bool> states = stored();
  // 22 ids: the 21 catalog tweaks plus the unknown id, which is turned off as well.
  EXPECT_EQ(states.size(), 22u);
  for (const auto& [id, enabled] : states) EXPECT_FALSE(enabled) << id;
  EXPECT_EQ(points().size(), 1u);  // nothing removes the point
}

TEST_F(Boost, DeactivationRevertsWhateverPointIsNewest) {
  ASSERT_TRUE(activate());
  // This later point, not the activation's, is the newest, so only its single modification is
  // reverted and audited, with values swapped from "off" back to "auto".
  ASSERT_TRUE(
      create_restore_point_entry(system_, "later", {{ModificationType::Service, "svc", "auto", "off"}}));
  auto result = deactivate_boost(system_);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, (BoostDeactivationResult{true, 1, 0}));
  const std::vector<AuditEntry> entries = audit();
  ASSERT_EQ(entries.size(), 21u + 2);
  EXPECT_EQ(entries[21], (AuditEntry{1'700'000'000, "Revert:Service", "svc", "off", "auto"}));
  EXPECT_EQ(entries[22], (AuditEntry{1'700'000'000, "BoostDeactivation", "svc", "optimized", "reverted"}));

  // A newest point that cannot be reverted whole reports how far it came.
  ASSERT_TRUE(create_restore_point_entry(system_, "partial",
                                         {{ModificationType::Registry, "a", "0", "1"},
                                          {ModificationType::Registry, "b", "", "1"},
                                          {ModificationType::Registry, "c", "0", "1"}}));
  // Only modification b has an empty previous value; the expected result counts one reverted and
  // two failed, and success is false.
  auto partial = deactivate_boost(system_);
  ASSERT_TRUE(partial);
  EXPECT_EQ(*partial, (BoostDeactivationResult{false, 1, 2}));
}

// Sets or clears the immutable flag of a folder: nothing can be created in it, by root neither.
bool set_immutable(const fs::path& folder, bool on) {
  // Opens the folder read-only, reads its flags, sets or clears only the immutable bit and writes
  // them back; it returns false if the open or either ioctl fails and closes the descriptor in
  // both cases.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  // The && below short-circuits, so a failed read never writes flags back, which would otherwise
  // overwrite the folder's other flags with the bare immutable bit.
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

TEST_F(Boost, DeactivationThatCannotStoreTheStatesIsRefusedWithTheSaveError) {
  ASSERT_TRUE(activate());
  const fs::path data = app_data_ / "brimwell";
  // The flag needs file system support and privilege; where either is missing, the test is skipped
  // rather than failed.
  if (!set_immutable(data, true)) GTEST_SKIP() << "this file system cannot make a folder immutable";
  auto result = deactivate_boost(system_);
  // The flag is cleared before any assertion, since an ASSERT returning early would otherwise
  // leave an immutable folder behind.
  set_immutable(data, false);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "Failed to write tweak state file");
  EXPECT_EQ(result.error().category, ErrorCategory::FileAccessError);
  // The failed save leaves the activated store intact: 21 entries with fps-game-mode still on.
  EXPECT_EQ(stored().size(), 21u);  // still the activated states
  EXPECT_TRUE(stored().at("fps-game-mode"));
  EXPECT_EQ(audit().size(), 21u * 3);  // the revert's entries and the deactivation's stay
}

TEST_F(Boost, DeactivationWithoutAnyPointIsRefused) {
  auto result = deactivate_boost(system_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(),
            (CommandError{
                ErrorCategory::NotFound,
                "No restore point found. Cannot deactivate boost without a restore point to revert to."}));
  // The refusal comes before any state work, so no store file is created.
  EXPECT_FALSE(fs::exists(state_file()));
}

}  // namespace
}  // namespace brimwell
