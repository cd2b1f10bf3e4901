/*
 * These tests cover the restore-point store: creating points under the app-data folder, listing
 * them, deleting them and pruning old ones. They check the exact pretty JSON written for a point
 * and its index entry. They check which labels, field lengths and counts are refused before any
 * file is written. The tests trim the store to its limit, read alternate JSON encodings and reject
 * malformed files, and make sure ids that name no point file touch nothing. The last tests run the
 * store from several threads at once and with a lock left broken.
 */
#include "restore/restore_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "restore/restore_revert.h"
#include "restore_fixture.h"
#include "support/store_lock.h"

namespace brimwell {
namespace {
namespace fs = std::filesystem;

using RestoreStore = RestoreFixture;

// Builds the text unit repeated the given number of times, for labels measured in bytes rather
// than characters.
std::string repeat(std::string_view unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

// The target holds backslashes, which the point file shows escaped as doubled backslashes.
const Modification kGpu{ModificationType::Registry, R"(HKLM\SYSTEM\GraphicsDrivers\HwSchMode)", "1", "2"};

TEST_F(RestoreStore, WithoutTheFolderNothingIsListedOrCreatedAndDeleteFindsNothing) {
  auto points = list_restore_points(system_);
  ASSERT_TRUE(points);
  EXPECT_TRUE(points->empty());
  // The data folder may hold the store locks; the store itself comes only with the first point.
  EXPECT_FALSE(fs::exists(app_data_ / "brimwell" / "restore_points"));

  // With no folder at all, delete reports plain "not found". Once the folder exists, the message
  // says "not found in index" instead.
  auto deleted = delete_restore_point(system_, "some-id");
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error(), (CommandError{ErrorCategory::NotFound, "Restore point 'some-id' not found"}));
}

TEST_F(RestoreStore, APointAndItsIndexEntryAreWrittenInTheFileForm) {
  // The leading and trailing spaces are stored as given. Only the blank check looks past them.
  const std::string id = create(" Before tweaks ", {kGpu});
  // The session id is read back from the same random source the store used. The next test shows it
  // stays the same for every point.
  const std::string& session = restore_session_id(random_);
  // Pretty printing uses a two-space indent, this field order and no trailing newline.
  EXPECT_EQ(read_text(point_file(id)),
            "{\n"
            "  \"id\": \"" +
                id +
                "\",\n"
                "  \"timestamp\": 1700000000,\n"
                "  \"session_id\": \"" +
                session +
                "\",\n"
                "  \"label\": \" Before tweaks \",\n"
                "  \"modifications\": [\n"
                "    {\n"
                "      \"mod_type\": \"Registry\",\n"
                "      \"target\": \"HKLM\\\\SYSTEM\\\\GraphicsDrivers\\\\HwSchMode\",\n"
                "      \"previous_value\": \"1\",\n"
                "      \"new_value\": \"2\"\n"
                "    }\n"
                "  ]\n"
                "}");
  // An index entry keeps only the id, timestamp and label. The session id and modifications live
  // only in the point file.
  EXPECT_EQ(read_text(index_file()),
            "{\n"
            "  \"entries\": [\n"
            "    {\n"
            "      \"id\": \"" +
                id +
                "\",\n"
                "      \"timestamp\": 1700000000,\n"
                "      \"label\": \" Before tweaks \"\n"
                "    }\n"
                "  ]\n"
                "}");
}

TEST_F(RestoreStore, PointsListInCreationOrderWithOneSessionId) {
  const std::string first = create("first");
  // Advancing the fake clock by five seconds gives the second point the timestamp 1'700'000'005.
  fake_.clock.advance(std::chrono::seconds(5));
  const std::string second = create("second", {kGpu});
  auto points = list_restore_points(system_);
  ASSERT_TRUE(points);
  ASSERT_EQ(points->size(), 2u);
  EXPECT_EQ((*points)[0], (RestorePoint{first, 1'700'000'000, restore_session_id(random_), "first", {}}));
  EXPECT_EQ((*points)[1],
            (RestorePoint{second, 1'700'000'005, restore_session_id(random_), "second", {kGpu}}));
  EXPECT_EQ(restore_session_id(random_).size(), 36u);
  EXPECT_NE(first, second);
  // The session id is 36 characters long and is distinct from the point ids.
  EXPECT_NE(restore_session_id(random_), first);
}

TEST_F(RestoreStore, BlankLabelsAreRefusedBeforeAnythingIsTouched) {
  // Labels made only of whitespace are refused too, including whitespace outside ASCII.
  for (const char* label : {"", "   ", "\t\r\n", "\xE3\x80\x80" /* ideographic space */}) {
    auto id = create_restore_point_entry(system_, label, {kGpu});
    ASSERT_FALSE(id) << label;
    EXPECT_EQ(id.error(),
              (CommandError{ErrorCategory::ValidationError, "Restore point label cannot be empty"}));
  }
  // Refusal happens before the brimwell folder itself is made.
  EXPECT_FALSE(fs::exists(app_data_ / "brimwell"));
}

TEST_F(RestoreStore, APointBeyondItsLimitsIsRefusedNamingTheFieldBeforeAnythingIsTouched) {
  // Each of these lengths is one byte over its limit: 1025 against 1024, and 513 against 512.
  const std::string over(1025, 'a');
  const std::string value_over(513, 'v');
  // kGpu comes first, so the bad modification is the second one. The error names the field without
  // saying which modification it came from.
  const auto with = [](std::string target, std::string previous, std::string next) {
    return std::vector<Modification>{kGpu, {ModificationType::Service, target, previous, next}};
  };
  struct Case {
    std::string label;
    std::vector<Modification> modifications;
    std::string_view error;
  } cases[] = {
      {over, {kGpu}, "Restore point label must be at most 1024 bytes"},
      {repeat("\xE2\x82\xAC", 342), {}, "Restore point label must be at most 1024 bytes"},  // 342 characters
      {"ok", std::vector<Modification>(101, kGpu), "A restore point may hold at most 100 modifications"},
      {"ok", with(over, "", ""), "Modification target must be at most 1024 bytes"},
      {"ok", with("t", value_over, ""), "Modification previous_value must be at most 512 bytes"},
      {"ok", with("t", "", value_over), "Modification new_value must be at most 512 bytes"},
  };
  for (const Case& c : cases) {
    auto id = create_restore_point_entry(system_, c.label, c.modifications);
    ASSERT_FALSE(id) << c.error;
    EXPECT_EQ(id.error(), (CommandError{ErrorCategory::ValidationError, std::string(c.error)}));
  }
  EXPECT_FALSE(fs::exists(app_data_ / "brimwell"));

  // A full store of points at every limit stays small enough to list whole.
  const std::string text(kMaxModificationTargetBytes, 't');
  const std::string value(kMaxModificationValueBytes, 'v');
  std::vector<Modification> full(kMaxModifications, {ModificationType::Registry, text, value, value});
  // This creates a full store of points at every limit.
  for (std::size_t i = 0; i < kMaxRestorePoints; ++i) create(std::string(kMaxRestoreLabelBytes, 'l'), full);
  for (const RestorePointIndexEntry& entry : index().entries)
    EXPECT_LT(fs::file_size(point_file(entry.id)), 256u * 1024) << entry.id;
  auto points = list_restore_points(system_);
  ASSERT_TRUE(points) << display_command_error(points.error());
  ASSERT_EQ(points->size(), kMaxRestorePoints);
  EXPECT_EQ(points->front().modifications, full);
  // The shift gives 6 MiB. Twenty points of about 205 KB each, listed compactly, must stay under
  // it.
  EXPECT_LT(write_json_compact(restore_points_to_json(*points)).size(), std::size_t{6} << 20);
}

TEST_F(RestoreStore, TheTwentyFirstPointPrunesTheOldestWithItsFile) {
  std::vector<std::string> ids;
  // Twenty points fill the store, so the next create drops the oldest, ids[0], and deletes its
  // file.
  for (int i = 0; i < 20; ++i) ids.push_back(create("point " + std::to_string(i)));
  const std::string newest = create("newest");

  const RestorePointIndex after = index();
  ASSERT_EQ(after.entries.size(), kMaxRestorePoints);
  EXPECT_EQ(after.entries.front().id, ids[1]);
  EXPECT_EQ(after.entries.back().id, newest);
  EXPECT_FALSE(fs::exists(point_file(ids[0])));
  for (int i = 1; i < 20; ++i) EXPECT_TRUE(fs::exists(point_file(ids[i]))) << i;
  EXPECT_TRUE(fs::exists(point_file(newest)));
}

TEST_F(RestoreStore, AHandEditedIndexOfTwentyFiveEndsWithTwenty) {
  // Hand-written index of 25 entries, above the limit. One create trims it to 20. That drops old-0
  // through old-5 with their files and keeps old-6 through old-24 plus the new point.
  std::string text = R"({"entries": [)";
  for (int i = 0; i < 25; ++i) {
    const std::string id = "old-" + std::to_string(i);
    text += (i ? "," : "") + std::string(R"({"id": ")") + id + R"(", "timestamp": 1, "label": "x"})";
    write_text(
        point_file(id),
        R"({"id": ")" + id + R"(", "timestamp": 1, "session_id": "s", "label": "x", "modifications": []})");
  }
  write_text(index_file(), text + "]}");
  const std::string newest = create("newest");

  const RestorePointIndex after = index();
  ASSERT_EQ(after.entries.size(), 20u);
  EXPECT_EQ(after.entries.front().id, "old-6");
  EXPECT_EQ(after.entries.back().id, newest);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(fs::exists(point_file("old-" + std::to_string(i))), i >= 6) << i;
}

TEST_F(RestoreStore, AFailedWriteOfTheTwentyFirstPointLeavesTheOldTwentyIntact) {
  std::vector<std::string> ids;
  for (int i = 0; i < 20; ++i) ids.push_back(create("point " + std::to_string(i)));
  const RestorePointIndex before = index();
  const std::string index_text = read_text(index_file());

  // The next id is all 0xAB bytes; a folder in the way of its file makes the write fail.
  random_.set_fixed(0xAB);
  // The new point's file path is a directory, so writing the point fails before anything is
  // pruned.
  const fs::path blocked = point_file("abababab-abab-4bab-abab-abababababab");
  fs::create_directories(blocked / "in-the-way");

  auto id = create_restore_point_entry(system_, "newest", {kGpu});
  ASSERT_FALSE(id);
  EXPECT_EQ(id.error().message, "Failed to write restore point file");
  EXPECT_EQ(id.error().category, ErrorCategory::FileAccessError);
  EXPECT_TRUE(id.error().details.has_value());
  // The index bytes are unchanged and all twenty old files remain, so no pruning happened.
  EXPECT_EQ(read_text(index_file()), index_text);
  EXPECT_EQ(index(), before);
  for (const std::string& old : ids) EXPECT_TRUE(fs::exists(point_file(old))) << old;
  auto points = list_restore_points(system_);
  ASSERT_TRUE(points);
  EXPECT_EQ(points->size(), 20u);
}

TEST_F(RestoreStore, ListingSkipsMissingFilesAndFailsOnUnreadableOnes) {
  const std::string kept = create("kept");
  const std::string gone = create("gone");
  // A listed point whose file is missing is skipped without an error.
  fs::remove(point_file(gone));
  auto points = list_restore_points(system_);
  ASSERT_TRUE(points);
  ASSERT_EQ(points->size(), 1u);
  EXPECT_EQ(points->front().id, kept);

  const std::string broken = create("broken");
  struct Case {
    const char* text;
    const char* details;
  };
  // Each malformed file fails the whole listing. The details name the parser's complaint and a
  // position. An empty expected detail checks only for the position.
  const Case cases[] = {
      {R"({"id":"a","timestamp":1,"session_id":"s","label":"l","modifications":[)"
       R"({"mod_type":"Registry","target":"t","previous_value":null,"new_value":"n"}]})",
       "invalid type: null, expected a string"},
      {R"({"id":"a","timestamp":1,"label":"l","modifications":[]})", "missing field `session_id`"},
      {R"({"id":"a","timestamp":1.5,"session_id":"s","label":"l","modifications":[]})",
       "invalid type: floating point `1.5`"},
      {R"({"id":"a","timestamp":1,"session_id":"s","label":"l","label":"m","modifications":[]})",
       "duplicate field `label`"},
      {R"({"id":"a","timestamp":1,"session_id":"s","label":"l","modifications":[]} x)", "trailing"},
      {R"({"id":"a","timestamp":1,"session_id":"s","label":"l","modifications":[)"
       R"({"mod_type":"registry","target":"t","previous_value":"p","new_value":"n"}]})",
       "unknown variant `registry`, expected one of `Registry`, `Service`, `PowerPlan`, `NetworkSetting`, "
       "`VisualEffect`, `ScheduledTask`, `FileSystem`"},
      {"not json", ""},
  };
  for (const Case& c : cases) {
    write_text(point_file(broken), c.text);
    auto listed = list_restore_points(system_);
    ASSERT_FALSE(listed) << c.text;
    // The message names the id of the point that failed.
    EXPECT_EQ(listed.error().message, "Failed to parse restore point " + broken);
    EXPECT_EQ(listed.error().category, ErrorCategory::FileAccessError);
    EXPECT_NE(listed.error().details.value_or("").find(c.details), std::string::npos)
        << listed.error().details.value_or("");
    EXPECT_NE(listed.error().details.value_or("").find(" at line "), std::string::npos);
  }

  // Invalid UTF-8 fails at the read step, not at parsing, so the details carry no position.
  write_text(point_file(broken), "{\"id\": \"\xFF\"}");
  auto listed = list_restore_points(system_);
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error(),
            (CommandError{ErrorCategory::FileAccessError, "Failed to read restore point " + broken,
                          "stream did not contain valid UTF-8"}));
}

TEST_F(RestoreStore, RecordsWrittenAsArraysAndTypesWrittenAsObjectsAreRead) {
  const std::string id = create("placeholder");
  // A point may be encoded as an array of its fields in order. Its type may be an object keyed by
  // the variant name. An unknown field such as "extra" is ignored.
  write_text(point_file(id),
             R"([")" + id +
                 R"(", 7, "s", "as array", [[{"NetworkSetting": null}, "t", "p", "n"],)"
                 R"({"mod_type": "FileSystem", "target": "u", "previous_value": "", "new_value": "m",)"
                 R"( "extra": 1}]])");
  auto points = list_restore_points(system_);
  ASSERT_TRUE(points) << display_command_error(points.error());
  ASSERT_EQ(points->size(), 1u);
  EXPECT_EQ(points->front(), (RestorePoint{id,
                                           7,
                                           "s",
                                           "as array",
                                           {{ModificationType::NetworkSetting, "t", "p", "n"},
                                            {ModificationType::FileSystem, "u", "", "m"}}}));
}

TEST_F(RestoreStore, AnUnparsableIndexFailsEveryChangeAndIsKept) {
  // entries holding a number makes the index unparsable. Listing, creating and deleting all fail,
  // and the file is left unchanged.
  write_text(index_file(), "{\"entries\": 5}");
  for (auto result :
       {list_restore_points(system_).error(), create_restore_point_entry(system_, "x", {}).error(),
        delete_restore_point(system_, "x").error()}) {
    EXPECT_EQ(result.message, "Failed to parse restore point index");
    EXPECT_EQ(result.category, ErrorCategory::FileAccessError);
  }
  EXPECT_EQ(read_text(index_file()), "{\"entries\": 5}");
}

TEST_F(RestoreStore, DeletingRemovesEveryEntryOfTheIdThenReportsItGone) {
  const std::string first = create("first");
  const std::string second = create("second");
  // A hand-edited index that lists the first point twice.
  write_text(index_file(), R"({"entries": [{"id": ")" + first +
                               R"(", "timestamp": 1, "label": "a"},)"
                               R"({"id": ")" +
                               second +
                               R"(", "timestamp": 1, "label": "b"},)"
                               R"({"id": ")" +
                               first + R"(", "timestamp": 1, "label": "c"}]})");
  ASSERT_TRUE(delete_restore_point(system_, first));
  EXPECT_EQ(index().entries, (std::vector<RestorePointIndexEntry>{{second, 1, "b"}}));
  EXPECT_FALSE(fs::exists(point_file(first)));

  auto again = delete_restore_point(system_, first);
  ASSERT_FALSE(again);
  // Once the folder exists, a missing id is reported as "not found in index".
  EXPECT_EQ(again.error(),
            (CommandError{ErrorCategory::NotFound, "Restore point '" + first + "' not found in index"}));
  // An id differing only in its first character must not match second.
  auto upper = delete_restore_point(system_, "X" + second.substr(1));  // ids compare exactly
  EXPECT_FALSE(upper);
}

// Ids from outside that would leave the folder, or name the index itself, never reach a file.
TEST_F(RestoreStore, IdsThatNameNoPointFileTouchNothing) {
  const std::string real = create("real");
  const fs::path outside = app_data_ / "brimwell" / "outside.json";
  write_text(outside, R"({"id":"o","timestamp":1,"session_id":"s","label":"l","modifications":[)"
                      R"({"mod_type":"Registry","target":"t","previous_value":"p","new_value":"n"}]})");
  // Ids with path separators, a drive prefix, the index's own name in any letter case, a NUL byte
  // and other unusual bytes.
  const std::string hostile[] = {"../outside",
                                 "..\\outside",
                                 "sub/x",
                                 "c:outside",
                                 "index",
                                 "INDEX",
                                 "Index",
                                 std::string("a\0b", 3),
                                 "a\x01"
                                 "b",
                                 "a\x7F",
                                 "a\xC2\x85"};
  std::string text = R"({"entries": [{"id": ")" + real + R"(", "timestamp": 1, "label": "r"})";
  for (const std::string& id : hostile)
    text += R"(,{"id": )" + Json(id).dump() + R"(, "timestamp": 1, "label": "h"})";
  write_text(index_file(), text + "]}");

  // Listing skips the hostile index entries instead of failing and returns only the real point.
  auto points = list_restore_points(system_);
  ASSERT_TRUE(points) << display_command_error(points.error());
  ASSERT_EQ(points->size(), 1u);
  EXPECT_EQ(points->front().id, real);

  for (const std::string& id : hostile) {
    EXPECT_FALSE(restore_point_file(folder(), id)) << Json(id).dump();
    auto reverted = revert_restore_point(system_, id);
    ASSERT_FALSE(reverted);
    EXPECT_EQ(reverted.error(),
              (CommandError{ErrorCategory::NotFound, "Restore point '" + id + "' not found"}));
    // Delete succeeds by dropping the hostile entry from the index. It touches no file, as the
    // checks below on outside and the real point show.
    EXPECT_TRUE(delete_restore_point(system_, id)) << Json(id).dump();
  }
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(fs::exists(point_file(real)));
  EXPECT_EQ(index().entries.size(), 1u);
  EXPECT_TRUE(audit().empty());
  // Only the exact name index, in any case, is refused. A longer name such as "indexes" is still a
  // valid point file.
  EXPECT_TRUE(restore_point_file(folder(), "indexes"));
  EXPECT_TRUE(restore_point_file(folder(), real));
}

TEST_F(RestoreStore, WithoutAppDataEveryOperationSaysSo) {
  // Without APPDATA, all four operations fail with the same FileAccessError, revert included.
  fake_.environment.unset_variable("APPDATA");
  const CommandError missing{ErrorCategory::FileAccessError, "Could not determine APPDATA directory"};
  EXPECT_EQ(create_restore_point_entry(system_, "x", {}).error(), missing);
  EXPECT_EQ(list_restore_points(system_).error(), missing);
  EXPECT_EQ(delete_restore_point(system_, "x").error(), missing);
  EXPECT_EQ(revert_restore_point(system_, "x").error(), missing);
}

// Creates and reverts in parallel, with audit reads beside them: the index lock is always taken
// before the audit-log lock (the other order ends the process), and every operation comes out whole.
TEST_F(RestoreStore, ParallelCreatesAndRevertsKeepTheLockOrderAndLoseNothing) {
  // Four threads run ten rounds each, making 40 points. Each revert of two changes adds two audit
  // entries, 80 in all. Pruning leaves 20 points.
  const std::vector<Modification> two = {kGpu, {ModificationType::Service, "b", "0", "1"}};
  constexpr int kThreads = 4;
  constexpr int kRounds = 10;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        auto made = create_restore_point_entry(system_, "parallel", two);
        if (!made) {
          ++failures;
          continue;
        }
        auto reverted = revert_restore_point(system_, *made);
        if (!reverted || !reverted->success) ++failures;
        if (!get_audit_log(system_)) ++failures;
        if (!list_restore_points(system_)) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(audit().size(), static_cast<std::size_t>(kThreads * kRounds * 2));
  auto points = list_restore_points(system_);
  ASSERT_TRUE(points);
  EXPECT_EQ(points->size(), kMaxRestorePoints);
  std::size_t files = 0;
  for (const auto& item : fs::directory_iterator(folder())) files += item.path().extension() == ".json";
  // Twenty point files plus index.json, so every pruned point's file was removed.
  EXPECT_EQ(files, kMaxRestorePoints + 1);  // the listed points and the index
}

TEST(RestoreStoreDeathTest, ABrokenLockRefusesEveryOperation) {
  // The threadsafe style runs the death test in a fresh process, so the broken lock never reaches
  // the other tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        try {
          // The lock is acquired and an exception leaves while it is held. The test expects every
          // later operation to be refused with the lock error.
          auto guard = restore_point_index_lock().acquire();
          throw 1;
        } catch (int) {
        }
        FakeSystem fake;
        TempFolder app_data;
        fake.environment.set_app_data(app_data.path());
        System system = fake.system();
        const std::string refusal = "Failed to acquire restore point index lock";
        const bool all = create_restore_point_entry(system, "x", {}).error().message == refusal &&
                         list_restore_points(system).error().message == refusal &&
                         delete_restore_point(system, "x").error().message == refusal &&
                         revert_restore_point(system, "x").error().message == refusal;
        std::exit(all ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace brimwell
