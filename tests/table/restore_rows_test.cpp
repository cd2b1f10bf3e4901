// The restore-point and boost rows end to end through the real dispatcher: arguments read, bodies
// run, results and failures in their wire forms.
#include <gtest/gtest.h>

#include "commands/table/command_table.h"
#include "fakes/fake_system.h"
#include "fakes/temp_folder.h"
#include "rows_fixture.h"

namespace brimwell {
namespace {

using testing::call;
using testing::json_args;

using RestoreRowsTest = testing::RowsTest;

// Covers the whole life of one restore point. The id and the session id are generated, so both are
// read from replies and spliced into the expected text. The history entry echoes the label and
// modification exactly as they were given.
TEST_F(RestoreRowsTest, APointIsCreatedListedRevertedAndDeleted) {
  const Reply created = invoke("create_restore_point", R"({"label": "mine", "modifications": [
      {"mod_type": "Registry", "target": "HKCU\\X", "previous_value": "0", "new_value": "1"}]})");
  ASSERT_TRUE(created.ok) << created.value.dump();
  ASSERT_TRUE(created.value.is_string());
  const std::string id = created.value;
  EXPECT_EQ(id.size(), 36u);

  const Reply history = invoke("get_restore_history", "{}");
  ASSERT_TRUE(history.ok) << history.value.dump();
  ASSERT_EQ(history.value.size(), 1u);
  const std::string session = history.value[0].at("session_id");
  EXPECT_EQ(history.value.dump(), R"([{"id":")" + id + R"(","timestamp":1700000000,"session_id":")" +
                                      session +
                                      R"(","label":"mine","modifications":[{"mod_type":"Registry",)"
                                      R"("target":"HKCU\\X","previous_value":"0","new_value":"1"}]}])");

  // Reverting lists the target of each stored modification under reverted_settings.
  const Reply reverted = invoke("revert_to_restore_point", R"({"id": ")" + id + R"("})");
  ASSERT_TRUE(reverted.ok) << reverted.value.dump();
  EXPECT_EQ(reverted.value.dump(),
            R"({"success":true,"reverted_settings":["HKCU\\X"],"failed_settings":[],"error":null})");

  const Reply deleted = invoke("delete_restore_point", R"({"id": ")" + id + R"("})");
  ASSERT_TRUE(deleted.ok) << deleted.value.dump();
  EXPECT_TRUE(deleted.value.is_null());
  // A second delete of the same id fails with a NotFound record whose message names that id.
  const Reply again = invoke("delete_restore_point", R"({"id": ")" + id + R"("})");
  ASSERT_FALSE(again.ok);
  EXPECT_EQ(again.value.dump(), R"({"category":"NotFound","details":null,"message":"Restore point ')" + id +
                                    R"(' not found in index"})");
}

// Each bad modification is refused during argument reading. rfind(prefix, 0) == 0 checks that the
// text starts with the refusal prefix, and the reason may appear anywhere after it. No brimwell
// folder exists under app_data afterwards, so a refused create stores nothing.
TEST_F(RestoreRowsTest, ABadModificationIsAnArgumentErrorAndStoresNothing) {
  struct Case {
    const char* modifications;
    const char* reason;
  };
  const Case cases[] = {
      {R"([{"mod_type": "Registry", "target": "t", "new_value": "n"}])", "missing field `previous_value`"},
      {R"([{"mod_type": "Memory", "target": "t", "previous_value": "p", "new_value": "n"}])",
       "unknown variant `Memory`"},
      {R"([{"mod_type": "Registry", "target": "t", "previous_value": null, "new_value": "n"}])",
       "invalid type: null"},
  };
  for (const Case& c : cases) {
    const Reply reply = invoke("create_restore_point",
                               std::string(R"({"label": "x", "modifications": )") + c.modifications + "}");
    ASSERT_FALSE(reply.ok);
    ASSERT_TRUE(reply.value.is_string()) << reply.value.dump();
    const std::string text = reply.value;
    EXPECT_EQ(text.rfind("invalid args `modifications` for command `create_restore_point`: ", 0), 0u) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
  }
  EXPECT_FALSE(std::filesystem::exists(app_data / "brimwell"));
}

// Order matters here. Deactivating before any activation fails with NotFound, and after activation
// the deactivation reverts the same 21 settings that were applied.
TEST_F(RestoreRowsTest, TheBoostRowsAnswerWithTheirResults) {
  const Reply refused = invoke("deactivate_boost", "{}");
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.value.at("category"), "NotFound");

  const Reply activated = invoke("activate_boost", "{}");
  ASSERT_TRUE(activated.ok) << activated.value.dump();
  EXPECT_EQ(activated.value.dump(),
            R"({"success":true,"appliedCount":21,"failedCount":0,"timeTakenMs":0,"warnings":[]})");
  const Reply deactivated = invoke("deactivate_boost", "{}");
  ASSERT_TRUE(deactivated.ok) << deactivated.value.dump();
  EXPECT_EQ(deactivated.value.dump(), R"({"success":true,"revertedCount":21,"failedCount":0})");
}

}  // namespace
}  // namespace brimwell
