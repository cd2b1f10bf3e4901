/*
 * Checks the preset store: the eight built-in profiles, their files written on first listing,
 * reading custom files, and how get_presets and find_preset report bad files, unsafe ids, blocked
 * folders and a missing APPDATA. Listings put the built-ins first, and tests compare the rest
 * after sorting by id. The last test breaks the preset lock in a forked child and checks that
 * every command is refused before any file is touched.
 */
#include "presets/preset_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "preset_fixture.h"
#include "presets/builtin_presets.h"
#include "presets/custom_presets.h"
#include "presets/preset_apply.h"
#include "presets/preset_revert.h"
#include "support/store_lock.h"

namespace brimwell {
namespace {
namespace fs = std::filesystem;

using PresetStore = PresetTest;

// Sorts a copy by id, so listings compare whatever order the folder was read in.
std::vector<PresetProfile> sorted_by_id(std::vector<PresetProfile> profiles) {
  std::sort(profiles.begin(), profiles.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  return profiles;
}

TEST(BuiltinPresets, TheEightPresetsNameOnlyCatalogTweaksAndTurnThemOn) {
  const auto presets = builtin_presets();
  ASSERT_EQ(presets.size(), kBuiltinPresetIds.size());
  const auto catalog = tweak_catalog_map();
  // Expected setting counts in kBuiltinPresetIds order. Index 4 is the rescue preset, which holds
  // the whole catalog: 21 tweaks.
  const std::size_t counts[] = {14, 13, 4, 3, 21, 6, 3, 6};
  for (std::size_t i = 0; i < presets.size(); ++i) {
    EXPECT_EQ(presets[i].id, kBuiltinPresetIds[i]);
    EXPECT_TRUE(presets[i].is_builtin);
    EXPECT_EQ(presets[i].settings.size(), counts[i]) << presets[i].id;
    for (const auto& setting : presets[i].settings) {
      EXPECT_TRUE(catalog.contains(setting.tweak_id)) << setting.tweak_id;
      EXPECT_TRUE(setting.enabled);
    }
  }
  // The rescue preset is the whole catalog in catalog order.
  std::vector<std::string> all;
  for (const auto& category : build_tweak_catalog())
    for (const auto& tweak : category.tweaks) all.push_back(tweak.id);
  std::vector<std::string> rescue;
  for (const auto& setting : presets[4].settings) rescue.push_back(setting.tweak_id);
  EXPECT_EQ(rescue, all);
  EXPECT_EQ(presets[4].name, "Low-End PC Rescue");
  EXPECT_EQ(presets[6].name, "Wi-Fi Stable Mode");
}

TEST_F(PresetStore, AFreshStoreWritesTheBuiltInFilesOnceAndListsThem) {
  auto presets = get_presets(system);
  ASSERT_TRUE(presets) << display_command_error(presets.error());
  // Compared after sorting, so the order within the listing is not asserted here.
  EXPECT_EQ(sorted_by_id(*presets), sorted_by_id(builtin_presets()));
  EXPECT_TRUE(fs::is_directory(data() / "presets" / "custom"));
  // Pretty JSON with two-space indent, fields in id, name, is_builtin, settings order, and
  // settings in preset order.
  EXPECT_EQ(content(builtin_file("streaming")),
            "{\n  \"id\": \"streaming\",\n  \"name\": \"Streaming\",\n  \"is_builtin\": true,\n"
            "  \"settings\": [\n"
            "    {\n      \"tweak_id\": \"fps-shader-cache\",\n      \"enabled\": true\n    },\n"
            "    {\n      \"tweak_id\": \"fps-process-priority\",\n      \"enabled\": true\n    },\n"
            "    {\n      \"tweak_id\": \"ram-cleanup\",\n      \"enabled\": true\n    }\n  ]\n}");
}

TEST_F(PresetStore, AnEditedBuiltInFileIsThePresetAndADeletedOneComesBack) {
  ASSERT_TRUE(get_presets(system));
  const PresetProfile edited{"balanced", "Mine now", false, {{"ram-cleanup", false}}};
  put(builtin_file("balanced"), write_json_pretty(preset_profile_to_json(edited)));
  const std::string text = content(builtin_file("balanced"));

  auto presets = get_presets(system);
  ASSERT_TRUE(presets);
  // An edited built-in file is returned exactly as written, even with is_builtin false, and it is
  // not rewritten.
  EXPECT_NE(std::find(presets->begin(), presets->end(), edited), presets->end());
  EXPECT_EQ(find_preset(environment, "balanced").value(), edited);
  EXPECT_EQ(content(builtin_file("balanced")), text);

  // find_preset recreates a deleted built-in file from the built-in profile; index 2 is balanced.
  fs::remove(builtin_file("balanced"));
  EXPECT_EQ(find_preset(environment, "balanced").value(), builtin_presets()[2]);
  EXPECT_TRUE(fs::exists(builtin_file("balanced")));
}

TEST_F(PresetStore, TheListTakesJsonFilesOnlyAndReadsEveryAcceptedForm) {
  const PresetProfile dotted{"x", "Dotted", true, {}};  // is_builtin edited: still a custom preset
  put(data() / "presets" / "custom" / "a.b.json", write_json_pretty(preset_profile_to_json(dotted)));
  // A profile may also be a JSON array of its fields in order, with each setting as a [tweak_id,
  // enabled] pair.
  put(data() / "presets" / "custom" / "array.json", R"(["y", "Array", false, [["fps-game-mode", false]]])");
  put(data() / "presets" / "custom" / "extra.json",
      R"({"description": "?", "id": "z", "name": "Extra", "is_builtin": false, "settings": []} )");
  // Only names ending in lower-case .json, with something before it, are read; the others are
  // skipped without failing.
  for (const char* ignored : {"notes.txt", "x.JSON", ".json", "json", "a.json.bak"})
    put(data() / "presets" / "custom" / ignored, "not a preset");

  auto presets = get_presets(system);
  ASSERT_TRUE(presets) << display_command_error(presets.error());
  // The 8 built-ins plus the 3 accepted custom files.
  ASSERT_EQ(presets->size(), 11u);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_TRUE(is_builtin_preset_id((*presets)[i].id));
  std::vector<PresetProfile> custom(presets->begin() + 8, presets->end());
  EXPECT_EQ(sorted_by_id(custom), (std::vector<PresetProfile>{
                                      dotted,
                                      {"y", "Array", false, {{"fps-game-mode", false}}},
                                      {"z", "Extra", false, {}},
                                  }));
}

TEST_F(PresetStore, OneBadFileFailsTheWholeList) {
  struct Case {
    std::string_view text;
    std::string_view details;  // the start of the reader's text
  } cases[] = {
      {"{\"id\": \"a\", \"name\": ", ""},
      {R"({"id": "a", "name": "A", "settings": []})", "missing field `is_builtin`"},
      {R"({"id": "a", "id": "b", "name": "A", "is_builtin": false, "settings": []})", "duplicate field `id`"},
      {R"({"id": "a", "name": "A", "is_builtin": false, "settings": [{"tweak_id": "x"}]})",
       "missing field `enabled`"},
      {R"({"id": "a", "name": "A", "is_builtin": false, "settings": []} x)", "trailing characters"},
  };
  const fs::path bad = custom_file("bad");
  for (const Case& c : cases) {
    put(bad, c.text);
    auto presets = get_presets(system);
    ASSERT_FALSE(presets) << c.text;
    EXPECT_EQ(presets.error().category, ErrorCategory::SystemError);
    EXPECT_EQ(presets.error().message, "Failed to parse preset file: " + bad.string());
    ASSERT_TRUE(presets.error().details);
    EXPECT_EQ(presets.error().details->rfind(c.details, 0), 0u) << *presets.error().details;
    // Every parse error reports a line and a column.
    EXPECT_NE(presets.error().details->find(" at line 1 column "), std::string::npos);
  }

  fs::remove(bad);
  fs::create_directories(bad);  // a folder with a preset's name is taken, and cannot be read
  auto presets = get_presets(system);
  ASSERT_FALSE(presets);
  // A read failure is a FileAccessError, distinct from the SystemError of a parse failure.
  EXPECT_EQ(presets.error().category, ErrorCategory::FileAccessError);
  EXPECT_EQ(presets.error().message, "Failed to read preset file: " + bad.string());
}

TEST_F(PresetStore, FindLooksInTheBuiltInFolderFirstThenTheCustomOne) {
  const PresetProfile mine{"mine", "Mine", false, {{"fps-game-mode", true}}};
  put_custom(mine);
  put_custom({"balanced", "Shadowed", false, {}});
  EXPECT_EQ(find_preset(environment, "mine").value(), mine);
  // A custom file under a built-in id is shadowed, because the built-in folder is searched first.
  EXPECT_EQ(find_preset(environment, "balanced").value(), builtin_presets()[2]);

  // The profile is given as the file holds it, whatever id it names inside.
  put(custom_file("renamed"), R"({"id": "other", "name": "R", "is_builtin": false, "settings": []})");
  EXPECT_EQ(find_preset(environment, "renamed").value().id, "other");

  put(custom_file("broken"), "{");
  put(builtin_file("competitive"), "[]");
  const struct {
    std::string_view id;
    CommandError error;
  } failures[] = {
      {"broken", {ErrorCategory::SystemError, "Failed to parse custom preset file"}},
      {"competitive", {ErrorCategory::SystemError, "Failed to parse builtin preset file"}},
      {"nothing", {ErrorCategory::ValidationError, "Preset 'nothing' not found"}},
      {"Balanced", {ErrorCategory::ValidationError, "Preset 'Balanced' not found"}},
  };
  // Ids must match file names exactly, so "Balanced" is not found.
  for (const auto& f : failures) {
    auto found = find_preset(environment, f.id);
    ASSERT_FALSE(found) << f.id;
    EXPECT_EQ(found.error().category, f.error.category) << f.id;
    EXPECT_EQ(found.error().message, f.error.message);
    // Only parse failures carry details; not-found errors do not.
    EXPECT_EQ(found.error().details.has_value(), f.error.category == ErrorCategory::SystemError);
  }
}

TEST_F(PresetStore, IdsThatCouldLeaveTheFolderNameNoPreset) {
  const std::string outside = write_json_pretty(preset_profile_to_json({"evil", "Evil", false, {}}));
  // Valid preset files lie outside the custom folder and in a subfolder of it, where some of the
  // ids below would lead.
  put(data() / "presets" / "evil.json", outside);
  put(data() / "evil.json", outside);
  put(data() / "presets" / "custom" / "sub" / "x.json", outside);
  // Each of these ids is reported as not found: relative paths, a backslash path, a drive prefix,
  // a subfolder path, an embedded NUL, and control bytes.
  for (const std::string& id : std::vector<std::string>{
           "../evil", "../../evil", "..\\evil", "sub/x", "C:evil", std::string("ev\0il", 5),
           std::string("evil\n"), std::string("\x7f"), std::string("\xc2\x85")}) {
    auto found = find_preset(environment, id);
    ASSERT_FALSE(found) << id;
    EXPECT_EQ(found.error(), (CommandError{ErrorCategory::ValidationError, "Preset '" + id + "' not found"}));
  }
}

TEST_F(PresetStore, FoldersThatCannotBeMadeAreReportedInOrder) {
  // A file in place of the presets folder blocks the builtin folder, which is reported first.
  put(data() / "presets", "a file where the folder should be");
  auto presets = get_presets(system);
  ASSERT_FALSE(presets);
  EXPECT_EQ(presets.error().message, "Failed to create builtin presets directory");
  EXPECT_EQ(presets.error().category, ErrorCategory::FileAccessError);

  fs::remove(data() / "presets");
  // With the builtin folder made, a file at custom blocks the second step, and the builtin folder
  // is shown to exist already.
  put(data() / "presets" / "custom", "a file");
  presets = get_presets(system);
  ASSERT_FALSE(presets);
  EXPECT_EQ(presets.error().message, "Failed to create custom presets directory");
  EXPECT_TRUE(fs::is_directory(data() / "presets" / "builtin"));
}

TEST_F(PresetStore, WithoutAppDataEveryCommandFailsAndWritesNothing) {
  environment.unset_variable("APPDATA");
  const CommandError missing{ErrorCategory::FileAccessError, "Could not determine APPDATA directory"};
  EXPECT_EQ(get_presets(system).error(), missing);
  EXPECT_EQ(find_preset(environment, "balanced").error(), missing);
  EXPECT_EQ(apply_preset(system, "balanced").error(), missing);
  EXPECT_EQ(revert_preset(system, "balanced").error(), missing);
  EXPECT_EQ(create_custom_preset(system, "Name", {}).error(), missing);
  EXPECT_EQ(delete_preset(system, "some-id").error(), missing);
  // Nothing was created in the folder that APPDATA pointed to before it was unset.
  EXPECT_TRUE(fs::is_empty(app_data.path()));
}

// Runs in a child: breaks the preset lock, then calls every preset command.
void break_lock_then_call_everything(PresetTest& test, System& system, const fs::path& folder) {
  try {
    // The guard is destroyed while the exception unwinds, which leaves the preset lock broken in
    // this process.
    auto guard = preset_lock().acquire();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  const CommandError refusal{ErrorCategory::SystemError, "Failed to acquire preset mutex lock"};
  int refused = 0;
  // Each command adds 1 only when it is refused with exactly this error.
  refused += get_presets(system).error() == refusal;
  refused += apply_preset(system, "balanced").error() == refusal;
  refused += revert_preset(system, "balanced").error() == refusal;
  refused += create_custom_preset(system, "Name", {}).error() == refusal;
  refused += delete_preset(system, "id").error() == refusal;
  // `folder` is the whole APPDATA folder, so any file or folder a command made would show here.
  const bool untouched = fs::is_empty(folder);
  (void)test;
  // The result goes to stderr, where EXPECT_EXIT matches it.
  std::fprintf(stderr, "refused=%d untouched=%d\n", refused, untouched);
  // Exits with 0 only if all five commands were refused and nothing was written.
  std::exit(refused == 5 && untouched ? 0 : 1);
}

TEST_F(PresetStore, ABrokenPresetLockRefusesEveryCommandBeforeAnyFile) {
  // The fast style forks the child without re-running the test binary. The broken lock therefore
  // exists only in the child, and later tests keep a working lock.
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(break_lock_then_call_everything(*this, system, app_data.path()), ::testing::ExitedWithCode(0),
              "refused=5 untouched=1");
}

}  // namespace
}  // namespace brimwell
