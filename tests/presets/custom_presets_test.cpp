/*
 * Exercises creating and deleting custom presets through the fixture's fake system and temporary
 * data folder. It covers name trimming and length rules, duplicate names, the preset count and
 * setting size limits, clean-up of dead writers' temporaries, and what delete_preset refuses. Each
 * create is checked twice: as returned, and as read back through find_preset, get_presets or the
 * raw file text. Deletion tests first make a preset active with apply_preset, because deleting the
 * active preset must revert its tweaks and print the simulated-apply lines that the fixture's
 * apply_line predicts.
 */
#include "presets/custom_presets.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "preset_fixture.h"
#include "presets/builtin_presets.h"
#include "presets/preset_apply.h"
#include "presets/preset_store.h"
#include "support/text.h"

namespace brimwell {
namespace {
namespace fs = std::filesystem;

using CustomPresets = PresetTest;

// Builds `times` copies of `unit`. With a multi-byte unit such as "ж" (two bytes in UTF-8), 50
// copies are 50 code points but 100 bytes, and the name-length cases depend on that difference.
std::string repeat(std::string_view unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

TEST_F(CustomPresets, ANewPresetGetsARandomIdAndIsStoredAsGiven) {
  const std::vector<PresetSetting> settings = {
      {"fps-game-mode", false}, {"no-such-tweak", true}, {"fps-game-mode", true}};
  // The surrounding space and tab are trimmed from the stored name, as the expected profile below
  // shows.
  auto created = create_custom_preset(system, "  Night mode \t", settings);
  ASSERT_TRUE(created) << display_command_error(created.error());
  // The id must be lower-case hex in the 8-4-4-4-12 form, with version digit 4 and variant 8, 9, a
  // or b: the layout of a random UUID.
  EXPECT_TRUE(std::regex_match(
      created->id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << created->id;
  EXPECT_EQ(*created, (PresetProfile{created->id, "Night mode", false, settings}));
  // Reading the preset back from disk gives the same profile, so the returned value is what was
  // written.
  EXPECT_EQ(find_preset(environment, created->id).value(), *created);

  auto empty = create_custom_preset(system, "Empty", {});
  ASSERT_TRUE(empty);
  // Two creates in one test must not reuse an id.
  EXPECT_NE(empty->id, created->id);
  // An empty settings list is written as `[]` in the pretty two-space JSON form, with the fields
  // in id, name, is_builtin, settings order.
  EXPECT_EQ(content(custom_file(empty->id)), "{\n  \"id\": \"" + empty->id +
                                                 "\",\n  \"name\": \"Empty\",\n  \"is_builtin\": false,\n"
                                                 "  \"settings\": []\n}");
  auto presets = get_presets(system);
  ASSERT_TRUE(presets);
  // The 8 built-ins plus the 2 custom presets created above give 10.
  EXPECT_EQ(presets->size(), 10u);
  // Nothing else was touched.
  EXPECT_FALSE(fs::exists(active_file()));
  EXPECT_FALSE(fs::exists(state_file()));
}

TEST_F(CustomPresets, NamesAreTrimmedAndCountedInCodePoints) {
  // Each name is either stored as `stored` after trimming or refused with `error`. Lengths count
  // code points, not bytes or visible letters: 50 emoji (200 bytes) pass, while 26 pairs of e plus
  // a combining accent look like 26 letters but are 52 code points and are refused.
  struct Case {
    std::string name;
    std::optional<std::string> stored;  // none: refused
    std::string_view error = "";
  } cases[] = {
      {"\u00a0\u3000\u2003Éclair\u2029\u0085", "Éclair"},
      {"\u200bZero width\u200b", "\u200bZero width\u200b"},  // not white space
      {repeat("a", 50), repeat("a", 50)},
      {" " + repeat("a", 50) + " ", repeat("a", 50)},
      {repeat("ж", 50), repeat("ж", 50)},
      {repeat("😀", 50), repeat("😀", 50)},
      {repeat("a", 51), std::nullopt, "Preset name must be at most 50 characters"},
      {repeat("ж", 51), std::nullopt, "Preset name must be at most 50 characters"},
      {repeat("e\u0301", 26), std::nullopt, "Preset name must be at most 50 characters"},  // 52 code points
      {"", std::nullopt, "Preset name must be at least 1 character"},
      {" \t \n\u3000", std::nullopt, "Preset name must be at least 1 character"},
  };
  for (const Case& c : cases) {
    // The folder is cleared for each case, so a name stored by an earlier case never counts as a
    // duplicate or toward the preset limit.
    fs::remove_all(data());
    auto created = create_custom_preset(system, c.name, {});
    if (c.stored) {
      ASSERT_TRUE(created) << c.name << ": " << display_command_error(created.error());
      EXPECT_EQ(created->name, *c.stored);
      EXPECT_EQ(find_preset(environment, created->id).value().name, *c.stored);
    } else {
      // A refused create gives a ValidationError with exactly the expected message. A name made
      // only of white space trims to empty and gets the at-least-one message.
      ASSERT_FALSE(created) << c.name;
      EXPECT_EQ(created.error(), (CommandError{ErrorCategory::ValidationError, std::string(c.error)}));
    }
  }
}

TEST_F(CustomPresets, NamesDifferingOnlyByFullUnicodeCaseAreDuplicates) {
  // Each case stores one preset named `stored` straight to disk, then creates `added`. Straße and
  // STRASSE lower-case to "straße" and "strasse", which differ, so they are not duplicates.
  struct Case {
    std::string_view stored, added;
    bool duplicate;
  } cases[] = {
      {"ÉCLAIR", "éclair", true},       {"  Night ", "NIGHT\t", true}, {"ΟΔΟΣ", "οδος", true},
      {"Straße", "STRASSE", false},  // "straße" and "strasse" lower-case apart
      {"Balanced", "balanced2", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + " / " + std::string(c.added));
    fs::remove_all(data());
    // The stored file's id has nothing to do with the name; only names are compared.
    put_custom({"stored", std::string(c.stored), false, {}});
    auto created = create_custom_preset(system, c.added, {});
    if (c.duplicate) {
      ASSERT_FALSE(created);
      // The error quotes the new name after trimming, so "NIGHT\t" appears as 'NIGHT'.
      const std::string trimmed(trim_unicode_whitespace(c.added));
      EXPECT_EQ(created.error(),
                (CommandError{ErrorCategory::ValidationError,
                              "A custom preset with the name '" + trimmed + "' already exists"}));
    } else {
      EXPECT_TRUE(created);
    }
  }
  // The built-in names are not compared.
  fs::remove_all(data());
  EXPECT_TRUE(create_custom_preset(system, "Balanced", {}));
}

TEST_F(CustomPresets, AtMostTwentyCountingEveryPresetFileInTheFolder) {
  // Four hand-written files, even ones flagged is_builtin, count toward the limit. The .txt file
  // in the same folder does not, so 4 + 16 created reach twenty.
  for (const char* id : {"by-hand-1", "by-hand-2", "by-hand-3", "by-hand-4"}) put_custom({id, id, true, {}});
  put(data() / "presets" / "custom" / "notes.txt", "not counted");
  for (int i = 5; i <= 20; ++i)
    ASSERT_TRUE(create_custom_preset(system, "Preset " + std::to_string(i), {})) << i;
  // "preset 5" differs from the stored "Preset 5" only by case, yet it gets the limit message, so
  // the count is checked before the duplicate name.
  for (const char* name : {"One more", "preset 5"}) {
    auto refused = create_custom_preset(system, name, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "Maximum of 20 custom presets reached. Delete an existing preset to create a new one.");
  }
}

// A killed writer's temporary lies under an id that never comes back: the next create removes it.
TEST_F(CustomPresets, ACreateRemovesDeadWritersTemporariesOfAnyId) {
  // A child that exits at once and is reaped by waitpid leaves a process id that no longer runs,
  // to embed in a temporary's name.
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const fs::path custom = data() / "presets" / "custom";
  // The writer's process id follows `.json.tmp` in the temporary's name. The one with the dead pid
  // must be removed; the one carrying this test's own pid must be kept.
  const std::string dead = ".0a1b2c3d-0000-4000-8000-000000000001.json.tmp" + std::to_string(gone) + "-3";
  const std::string live =
      ".0a1b2c3d-0000-4000-8000-000000000002.json.tmp" + std::to_string(::getpid()) + "-3";
  put(custom / dead, "{");
  put(custom / live, "{");
  ASSERT_TRUE(create_custom_preset(system, "Fresh", {}));
  EXPECT_FALSE(fs::exists(custom / dead));
  EXPECT_TRUE(fs::exists(custom / live));
}

TEST_F(CustomPresets, SettingsBeyondTheirLimitsAreRefusedBeforeAnythingIsTouched) {
  const PresetSetting plain{"disable_game_dvr", true};
  struct Case {
    std::vector<PresetSetting> settings;
    std::string_view error;
  } cases[] = {
      {std::vector<PresetSetting>(101, plain), "A preset may hold at most 100 settings"},
      {{plain, {std::string(1025, 'a'), false}}, "Preset setting tweak_id must be at most 1024 bytes"},
  };
  // Each over-limit list, 101 settings or a 1025-byte tweak id, is refused with its own
  // ValidationError.
  for (const Case& c : cases) {
    auto refused = create_custom_preset(system, "Too much", c.settings);
    ASSERT_FALSE(refused) << c.error;
    EXPECT_EQ(refused.error(), (CommandError{ErrorCategory::ValidationError, std::string(c.error)}));
  }
  // The presets folder does not exist afterward: the limits are checked before anything is created
  // on disk.
  EXPECT_FALSE(fs::exists(data() / "presets"));

  // Twenty presets at the limits list whole, each file a small fraction of the read limit (four put
  // by hand: the fake random source repeats its ids after sixteen).
  const std::vector<PresetSetting> full(kMaxPresetSettings, {std::string(kMaxPresetTweakIdBytes, 'a'), true});
  for (const char* id : {"by-hand-1", "by-hand-2", "by-hand-3", "by-hand-4"})
    put_custom({id, id, false, full});
  // Starting at 4 leaves room for the four hand-written files, so the loop creates
  // kMaxCustomPresets − 4 presets.
  for (std::size_t i = 4; i < kMaxCustomPresets; ++i) {
    auto created = create_custom_preset(system, "Full " + std::to_string(i), full);
    ASSERT_TRUE(created) << display_command_error(created.error());
    // Even with every setting holding a maximum-length id, each file must stay under 256 KiB.
    EXPECT_LT(fs::file_size(custom_file(created->id)), 256u * 1024);
  }
  auto listed = get_presets(system);
  ASSERT_TRUE(listed) << display_command_error(listed.error());
  // All twenty custom presets plus the 8 built-ins list without error.
  EXPECT_EQ(listed->size(), kMaxCustomPresets + 8);
}

TEST_F(CustomPresets, AnUnparsableCustomFileBlocksCreationButNotItsOwnDeletion) {
  put(custom_file("broken"), "{\"id\": ");
  // Creation parses the custom files already present, so one that fails to parse makes it fail,
  // naming that file's path.
  auto refused = create_custom_preset(system, "New", {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Failed to parse preset file: " + custom_file("broken").string());
  // Deletion still succeeds on the unparsable file, and creation works again once it is gone.
  EXPECT_TRUE(delete_preset(system, "broken"));
  EXPECT_FALSE(fs::exists(custom_file("broken")));
  EXPECT_TRUE(create_custom_preset(system, "New", {}));
}

TEST_F(CustomPresets, BuiltInsAndIdsWithoutAFileAreNeverDeleted) {
  ASSERT_TRUE(get_presets(system));
  // With a built-in's file removed, its id is still refused as built-in, so this refusal goes by
  // the id and not by the file.
  fs::remove(builtin_file("competitive"));
  for (std::string_view id : kBuiltinPresetIds) {
    EXPECT_EQ(delete_preset(system, id).error(),
              (CommandError{ErrorCategory::ValidationError, "Built-in presets cannot be deleted"}));
  }
  // A custom file under a built-in id is refused as well, and it stays on disk.
  put_custom({"balanced", "A custom file under a built-in id", false, {}});
  EXPECT_FALSE(delete_preset(system, "balanced"));
  EXPECT_TRUE(fs::exists(custom_file("balanced")));

  // Each of these ids is reported as not found, and the built-in files some of them point at
  // survive. They cover a case difference, paths leaving the folder, a drive prefix, an embedded
  // NUL, a control byte, and the empty id.
  for (const std::string& id : std::vector<std::string>{
           "Balanced", "no-such-id", "../builtin/balanced", "..\\builtin\\streaming", "c:balanced",
           std::string("streaming\0", 10), std::string("\x1b"), std::string("")}) {
    EXPECT_EQ(delete_preset(system, id).error(),
              (CommandError{ErrorCategory::ValidationError, "Custom preset '" + id + "' not found"}))
        << id;
  }
  EXPECT_TRUE(fs::exists(builtin_file("balanced")));
  EXPECT_TRUE(fs::exists(builtin_file("streaming")));
  // The lower-level file removal reports a missing file with its own "on disk" message.
  EXPECT_EQ(delete_custom_preset_file(environment, "no-such-id").error().message,
            "Custom preset 'no-such-id' not found on disk");
}

TEST_F(CustomPresets, DeletingTheActivePresetRevertsItFirst) {
  // fps-game-mode is stored on before the preset is applied, so its baseline is true. ram-cleanup
  // has no stored state, so its baseline is false.
  put_states({{"fps-game-mode", true}});
  auto created = create_custom_preset(system, "Mine", {{"fps-game-mode", false}, {"ram-cleanup", true}});
  ASSERT_TRUE(created);
  captured([&] { return apply_preset(system, created->id); });
  ASSERT_EQ(active().active_preset_id, created->id);

  auto [deleted, err] = captured([&] { return delete_preset(system, created->id); });
  ASSERT_TRUE(deleted) << display_command_error(deleted.error());
  // Deleting the active preset first restores each baseline on the system, then removes the file.
  EXPECT_EQ(err, apply_line("fps-game-mode", true) + apply_line("ram-cleanup", false));
  EXPECT_EQ(states(), (std::map<std::string, bool>{{"fps-game-mode", true}, {"ram-cleanup", false}}));
  EXPECT_EQ(active(), ActivePresetState{});
  EXPECT_FALSE(fs::exists(custom_file(created->id)));
  // Only the 8 built-ins remain.
  EXPECT_EQ(get_presets(system).value().size(), 8u);
}

TEST_F(CustomPresets, DeletingAnInactivePresetLeavesTheActiveOneAlone) {
  auto created = create_custom_preset(system, "Mine", {{"ram-cleanup", true}});
  ASSERT_TRUE(created);
  captured([&] { return apply_preset(system, "balanced"); });
  // The files are compared as text: deleting a preset that is not active must not rewrite either
  // store, and must print nothing.
  const std::string active_text = content(active_file());
  const std::string state_text = content(state_file());
  auto [deleted, err] = captured([&] { return delete_preset(system, created->id); });
  EXPECT_TRUE(deleted);
  EXPECT_EQ(err, "");
  EXPECT_EQ(content(active_file()), active_text);
  EXPECT_EQ(content(state_file()), state_text);
  EXPECT_FALSE(fs::exists(custom_file(created->id)));
}

}  // namespace
}  // namespace brimwell
