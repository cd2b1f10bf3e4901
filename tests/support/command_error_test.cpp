/*
 * Pins the names of the eight error categories and the JSON and text forms of a command error
 * built from a category, a message and optional details.
 */
#include "support/command_error.h"

#include <gtest/gtest.h>

#include "support/json.h"

namespace brimwell {
namespace {

TEST(CommandErrorTest, CategoriesInOrderWithTheirNames) {
  const char* names[] = {"Authentication", "PermissionDenied", "NotFound",     "Timeout",
                         "SystemError",    "ValidationError",  "NetworkError", "FileAccessError"};
  // Casting 0 to 7 to the enum ties each name to its position, so reordering the categories fails
  // here.
  for (int i = 0; i < 8; ++i) {
    const auto category = static_cast<ErrorCategory>(i);
    EXPECT_EQ(display_error_category(category), names[i]);
    // The JSON category field uses the same name as the display form.
    EXPECT_EQ(command_error_to_json(CommandError(category, "m"))["category"], names[i]);
  }
}

TEST(CommandErrorTest, JsonAndTextForms) {
  struct Case {
    CommandError error;
    const char* json;
    const char* text;
  };
  // Absent details are written as null, and the text then has no parentheses. Empty details stay
  // distinct: "" in JSON and "()" in text. Keys come out in the order category, details, message.
  const Case cases[] = {
      {{ErrorCategory::NotFound, "Preset 'x' not found"},
       R"({"category":"NotFound","details":null,"message":"Preset 'x' not found"})",
       "[NotFound] Preset 'x' not found"},
      {{ErrorCategory::SystemError, "PowerShell command failed"},
       R"({"category":"SystemError","details":null,"message":"PowerShell command failed"})",
       "[SystemError] PowerShell command failed"},
      {{ErrorCategory::FileAccessError, "Failed to parse tweak state file",
        "missing field `states` at line 1 column 2"},
       R"({"category":"FileAccessError","details":"missing field `states` at line 1 column 2","message":"Failed to parse tweak state file"})",
       "[FileAccessError] Failed to parse tweak state file (missing field `states` at line 1 column 2)"},
      {{ErrorCategory::ValidationError, "m", ""},
       R"({"category":"ValidationError","details":"","message":"m"})",
       "[ValidationError] m ()"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(write_json_compact(command_error_to_json(c.error)), c.json);
    EXPECT_EQ(display_command_error(c.error), c.text);
  }
}

}  // namespace
}  // namespace brimwell
