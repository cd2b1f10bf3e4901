/*
 * These tests cover reverting a stored restore point. The point's changes are undone newest first,
 * with one audit entry per undone change. The walk stops at the first change it cannot undo. A
 * failed audit append still counts as reverted and prints one warning. The point file is found by
 * its id alone, whether or not the index lists it. Reverting twice repeats the audit entries but
 * changes neither the point file nor the index. Failures before the walk starts return a
 * CommandError and write nothing.
 */
#include "restore/restore_revert.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "restore_fixture.h"

namespace brimwell {
namespace {
namespace fs = std::filesystem;

using RestoreRevert = RestoreFixture;

const Modification kA{ModificationType::Registry, "A", "0", "1"};
const Modification kB{ModificationType::Service, "B", "manual", "disabled"};
const Modification kC{ModificationType::FileSystem, "C", " ", "cleaned"};  // one blank is a value

TEST_F(RestoreRevert, APointWithoutChangesRevertsToNothing) {
  const std::string id = create("empty");
  auto result = revert_restore_point(system_, id);
  ASSERT_TRUE(result);
  // An empty point succeeds with both lists empty and no error, and writes no audit entry. The
  // JSON form keeps the empty lists and sets error to null.
  EXPECT_EQ(*result, (RestoreRevertResult{true, {}, {}, std::nullopt}));
  EXPECT_EQ(restore_revert_result_to_json(*result).dump(),
            R"({"success":true,"reverted_settings":[],"failed_settings":[],"error":null})");
  EXPECT_TRUE(audit().empty());
}

TEST_F(RestoreRevert, ChangesAreRecordedAsUndoneLastFirstAndThePointStays) {
  const std::string id = create("three", {kA, kB, kC});
  const std::string point_text = read_text(point_file(id));
  const std::string index_text = read_text(index_file());

  auto result = revert_restore_point(system_, id);
  ASSERT_TRUE(result);
  // Created as A, B, C, so reverted as C, B, A. Each audit entry swaps the change's values: for C,
  // the old value is "cleaned" and the new value is the single blank.
  EXPECT_EQ(*result, (RestoreRevertResult{true, {"C", "B", "A"}, {}, std::nullopt}));
  const std::vector<AuditEntry> once = {
      {1'700'000'000, "Revert:FileSystem", "C", "cleaned", " "},
      {1'700'000'000, "Revert:Service", "B", "disabled", "manual"},
      {1'700'000'000, "Revert:Registry", "A", "1", "0"},
  };
  EXPECT_EQ(audit(), once);

  // Again: the same entries once more, the point and the index unchanged.
  ASSERT_TRUE(revert_restore_point(system_, id));
  // Reverting does not use up the point, so a second revert appends the same three entries after
  // the first three.
  std::vector<AuditEntry> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(audit(), twice);
  EXPECT_EQ(read_text(point_file(id)), point_text);
  EXPECT_EQ(read_text(index_file()), index_text);
}

TEST_F(RestoreRevert, AnUnrevertableChangeStopsTheWalk) {
  struct Case {
    Modification middle;
    std::string error;
  };
  // Two ways the middle change cannot be undone: an empty previous value, or an empty target.
  const Case cases[] = {
      {{ModificationType::Registry, "B", "", "1"},
       "Failed to revert 'B': No previous value recorded for 'B', cannot revert"},
      {{ModificationType::Registry, "", "0", "1"},
       "Failed to revert '': Modification target is empty, cannot revert"},
  };
  for (const Case& c : cases) {
    const std::string id = create("stops", {kA, c.middle, kC});
    // The fixture's audit log builds up across loop iterations, so each check counts only the
    // entries added by this revert.
    const std::size_t logged_before = audit().size();
    auto result = revert_restore_point(system_, id);
    ASSERT_TRUE(result);
    // The walk undoes C, then fails on the middle change. That change's target goes into the
    // failed list, followed by A, which is never tried. So only C is audited.
    EXPECT_EQ(*result, (RestoreRevertResult{false, {"C"}, {c.middle.target, "A"}, c.error}));
    const std::vector<AuditEntry> entries = audit();
    ASSERT_EQ(entries.size(), logged_before + 1);
    EXPECT_EQ(entries.back().target_setting, "C");
  }
}

TEST_F(RestoreRevert, AFailedAuditAppendStillCountsAsRevertedWithOneWarning) {
  const std::string id = create("unlogged", {kA, kB});
  // A folder under the audit log's file name makes that path a directory, so every append to it
  // fails.
  fs::create_directories(app_data_ / "brimwell" / "audit_log.jsonl" / "in-the-way");
  ::testing::internal::CaptureStderr();
  auto result = revert_restore_point(system_, id);
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, (RestoreRevertResult{true, {"B", "A"}, {}, std::nullopt}));
  // rfind with position 0 checks only the start of the warning, because the message ends with the
  // system's error text. The counts "2 of 2" cover both failed appends in one warning.
  EXPECT_EQ(
      err.rfind("[restore] Warning: 2 of 2 audit entries of restore point " + id + " could not be written: ",
                0),
      0u)
      << err;
  // One newline means both failed entries are reported on a single line.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

TEST_F(RestoreRevert, APointFileIsFoundByItsIdWhetherListedOrNot) {
  // The file's own id field says "other", yet the revert finds the file by its file name. There is
  // no index here, and the revert does not create one.
  write_text(point_file("by-hand"),
             R"({"id":"other","timestamp":1,"session_id":"s","label":"l","modifications":[)"
             R"({"mod_type":"PowerPlan","target":"plan","previous_value":"balanced",)"
             R"("new_value":"ultimate"}]})");
  auto result = revert_restore_point(system_, "by-hand");
  ASSERT_TRUE(result) << display_command_error(result.error());
  EXPECT_EQ(result->reverted_settings, std::vector<std::string>{"plan"});
  EXPECT_FALSE(fs::exists(index_file()));
}

TEST_F(RestoreRevert, FailuresBeforeTheWalkRejectAndWriteNothing) {
  create("makes the folder");
  // The "corrupt" file lacks timestamp and fails to parse. The "not-utf8" file fails earlier, when
  // it is read as text.
  write_text(point_file("corrupt"), R"({"id":"x"})");
  write_text(point_file("not-utf8"), "{\"id\":\"\xC3\x28\"}");
  struct Case {
    std::string id;
    CommandError error;
  };
  // An id holding a backslash is reported as not found instead of being used as a path.
  const Case cases[] = {
      {"missing", {ErrorCategory::NotFound, "Restore point 'missing' not found"}},
      {"a\\b", {ErrorCategory::NotFound, "Restore point 'a\\b' not found"}},
      {"corrupt",
       {ErrorCategory::FileAccessError, "Restore point file is corrupted",
        "missing field `timestamp` at line 1 column 10"}},
      {"not-utf8",
       {ErrorCategory::FileAccessError, "Failed to read restore point file",
        "stream did not contain valid UTF-8"}},
  };
  for (const Case& c : cases) {
    auto result = revert_restore_point(system_, c.id);
    ASSERT_FALSE(result) << c.id;
    EXPECT_EQ(result.error(), c.error);
  }
  // None of the rejected ids left an audit entry.
  EXPECT_TRUE(audit().empty());
}

}  // namespace
}  // namespace brimwell
