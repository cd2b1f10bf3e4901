// The catalog rows end to end through the real dispatcher: a toggle is stored, shown by the
// categories command and recorded in the audit log.
#include <gtest/gtest.h>

#include "commands/table/command_table.h"
#include "fakes/fake_system.h"
#include "fakes/temp_folder.h"
#include "rows_fixture.h"

namespace brimwell {
namespace {

using testing::call;
using testing::json_args;

// Adds one lookup over the categories reply on top of the shared rows fixture.
class CatalogRowsTest : public testing::RowsTest {
 protected:
  // Walks each category's "tweaks" array for the entry whose "id" equals id. It returns a pointer
  // into the reply, valid only while that reply lives, or null when no category holds the id. at()
  // throws if a category lacks "tweaks" or a tweak lacks "id".
  static const Json* find_tweak(const Json& categories, std::string_view id) {
    for (const Json& category : categories)
      for (const Json& tweak : category.at("tweaks"))
        if (tweak.at("id") == id) return &tweak;
    return nullptr;
  }
};

TEST_F(CatalogRowsTest, AToggleIsStoredShownAndAudited) {
  const Reply toggled =
      invoke("toggle_tweak", R"({"categoryId": "Fps", "tweakId": "fps-game-mode", "enabled": true})");
  ASSERT_TRUE(toggled.ok) << toggled.value.dump();
  EXPECT_EQ(toggled.value.at("success"), true);
  EXPECT_EQ(toggled.value.at("tweakId"), "fps-game-mode");
  EXPECT_EQ(toggled.value.at("newState"), true);

  // The listing must show the stored toggle on the toggled tweak only; another tweak in the same
  // category is still reported as off.
  const Reply categories = invoke("get_tweak_categories", "{}");
  ASSERT_TRUE(categories.ok);
  const Json* shown = find_tweak(categories.value, "fps-game-mode");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->at("enabled"), true);
  const Json* other = find_tweak(categories.value, "fps-gpu-scheduling");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->at("enabled"), false);

  const Reply log = invoke("get_audit_log", "{}");
  ASSERT_TRUE(log.ok) << log.value.dump();
  // Exactly one entry exists after the toggle and the categories read, so the read itself added
  // none.
  ASSERT_EQ(log.value.size(), 1u);
  EXPECT_EQ(log.value[0].at("modification_type"), "TweakEnable");
}

// An unknown tweak id is not refused at dispatch: the reply is ok and carries success false with
// an error string inside its value.
TEST_F(CatalogRowsTest, AnUnknownTweakIsAResultNotARejection) {
  const Reply toggled =
      invoke("toggle_tweak", R"({"categoryId": "Fps", "tweakId": "nope", "enabled": true})");
  ASSERT_TRUE(toggled.ok) << toggled.value.dump();
  EXPECT_EQ(toggled.value.at("success"), false);
  EXPECT_TRUE(toggled.value.at("error").is_string());
}

TEST_F(CatalogRowsTest, RevertingAllOptimizationsForgetsTheStoredStates) {
  const Reply toggled =
      invoke("toggle_tweak", R"({"categoryId": "Fps", "tweakId": "fps-game-mode", "enabled": true})");
  ASSERT_TRUE(toggled.ok) << toggled.value.dump();

  // Reverting answers null and turns the shown state back off. It also leaves no tweak_state.json
  // under app_data.
  const Reply reverted = invoke("revert_all_optimizations", "{}");
  ASSERT_TRUE(reverted.ok) << reverted.value.dump();
  EXPECT_TRUE(reverted.value.is_null());
  const Reply categories = invoke("get_tweak_categories", "{}");
  const Json* shown = find_tweak(categories.value, "fps-game-mode");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->at("enabled"), false);
  EXPECT_FALSE(std::filesystem::exists(app_data / "brimwell" / "tweak_state.json"));
}

// With both routes to the data folder removed, the reply is a plain-text rejection rather than a
// record, and the PowerShell fake shows that scripts still ran.
TEST_F(CatalogRowsTest, RevertingAllOptimizationsWithoutADataFolderRejectsWithPlainText) {
  fake.environment.unset_variable("APPDATA");
  fake.environment.set_roaming_app_data(std::nullopt);
  const Reply reverted = invoke("revert_all_optimizations", "{}");
  EXPECT_FALSE(reverted.ok);
  EXPECT_EQ(reverted.value, Json("Unable to determine application data directory"));
  EXPECT_FALSE(fake.powershell.scripts().empty());  // the tweaks were still switched off
}

}  // namespace
}  // namespace brimwell
