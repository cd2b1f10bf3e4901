// The preset rows end to end through the real dispatcher: arguments, result forms and the error record.
#include <gtest/gtest.h>

#include "commands/table/command_table.h"
#include "fakes/fake_system.h"
#include "fakes/temp_folder.h"
#include "rows_fixture.h"

namespace brimwell {
namespace {

using testing::call;
using testing::json_args;

using PresetRowsTest = testing::RowsTest;

// Stderr is captured so whatever the preset commands print stays out of the test output; the
// captured text is fetched and discarded at the end. The name " Mine " comes back trimmed, and the
// unknown "note" field is dropped. The id is generated, so it is read from the reply and spliced
// into the expected text. The new preset is listed last, at index 8 of 9, and both apply and
// revert count its one setting.
TEST_F(PresetRowsTest, CreateListApplyRevertAndDelete) {
  ::testing::internal::CaptureStderr();
  const Reply created = invoke("create_custom_preset",
                               R"({"name": " Mine ", "settings": [{"tweak_id": "ram-cleanup", "enabled": true,
                                   "note": "ignored"}]})");
  ASSERT_TRUE(created.ok) << created.value.dump();
  const std::string id = created.value.at("id");
  EXPECT_EQ(
      write_json_compact(created.value),
      R"({"id":")" + id +
          R"(","name":"Mine","is_builtin":false,"settings":[{"tweak_id":"ram-cleanup","enabled":true}]})");

  const Reply listed = invoke("get_presets", "{}");
  ASSERT_TRUE(listed.ok);
  ASSERT_EQ(listed.value.size(), 9u);
  EXPECT_EQ(listed.value[8].at("id"), id);

  const std::string args = R"({"presetId": ")" + id + R"("})";
  const Reply applied = invoke("apply_preset", args);
  ASSERT_TRUE(applied.ok) << applied.value.dump();
  EXPECT_EQ(write_json_compact(applied.value),
            R"({"success":true,"appliedCount":1,"failedCount":0,"error":null})");
  const Reply reverted = invoke("revert_preset", args);
  ASSERT_TRUE(reverted.ok);
  EXPECT_EQ(reverted.value.at("appliedCount"), 1);

  const Reply deleted = invoke("delete_preset", args);
  ASSERT_TRUE(deleted.ok) << deleted.value.dump();
  EXPECT_TRUE(deleted.value.is_null());
  ::testing::internal::GetCapturedStderr();
}

// Deleting the built-in "balanced" preset fails in the body with the error record, whose details
// are null. Argument errors, by contrast, come back as bare strings. At the end, no custom preset
// folder exists under app_data, so none of these calls wrote anything there.
TEST_F(PresetRowsTest, FailuresAreTheErrorRecordAndBadArgumentsAreRefusedFirst) {
  const Reply refused = invoke("delete_preset", R"({"presetId": "balanced"})");
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(
      write_json_compact(refused.value),
      R"({"category":"ValidationError","details":null,"message":"Built-in presets cannot be deleted"})");

  const struct {
    const char* command;
    const char* args;
    const char* rejection;
  } cases[] = {
      {"create_custom_preset", R"({"name": "A", "settings": [{"tweak_id": "x"}]})",
       "invalid args `settings` for command `create_custom_preset`: missing field `enabled`"},
      {"create_custom_preset", R"({"settings": []})",
       "invalid args `name` for command `create_custom_preset`: command create_custom_preset missing "
       "required key name"},
      {"apply_preset", R"({"presetId": 5})",
       "invalid args `presetId` for command `apply_preset`: invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) {
    const Reply reply = invoke(c.command, c.args);
    ASSERT_FALSE(reply.ok) << c.args;
    EXPECT_EQ(reply.value, Json(c.rejection));
  }
  EXPECT_FALSE(std::filesystem::exists(app_data / "brimwell" / "presets" / "custom"));
}

}  // namespace
}  // namespace brimwell
