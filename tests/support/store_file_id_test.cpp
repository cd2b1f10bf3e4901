#include <gtest/gtest.h>

#include "support/file_id.h"

namespace brimwell {
namespace {
namespace fs = std::filesystem;

TEST(FileId, OnlyIdsThatStayOneNameInTheFolderNameAFile) {
  struct Case {
    std::string_view id;
    bool names_a_file;
  } cases[] = {
      {"balanced", true},
      {"3f2b8c1e-6d4a-4f9b-9c1d-2e7a5b8c9d0e", true},
      {"a.b", true},
      {"caf\xC3\xA9 preset", true},
      {"..", true},  // "...json" is still a name inside the folder
      {"../escape", false},
      {"..\\escape", false},
      {"/etc/passwd", false},
      {"C:", false},
      {"name:stream", false},
      {std::string_view("nul\0byte", 8), false},
      {"tab\tname", false},
      {"line\nbreak", false},
      {"del\x7F", false},
      {"c1\xC2\x85", false},         // U+0085, a C1 control character
      {"latin\xC2\xA0space", true},  // U+00A0 is not a control character
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_file_id(c.id), c.names_a_file) << testing::PrintToString(std::string(c.id));
    EXPECT_EQ(file_for_id(StorePath("/store", "presets"), c.id).has_value(), c.names_a_file);
  }
}

TEST(FileId, BuildsTheFileNameInsideTheFolder) {
  // The file lies below the folder it is named in: reached through it, never through a link.
  EXPECT_EQ(file_for_id(StorePath("/store", "presets/custom"), "balanced"),
            StorePath("/store", "presets/custom/balanced.json"));
  EXPECT_EQ(file_for_id(StorePath("/store", "points"), "a.b", ".txt")->full(),
            fs::path("/store/points/a.b.txt"));
  EXPECT_EQ(file_for_id(StorePath("/store", "points"), "../x"), std::nullopt);
}

}  // namespace
}  // namespace brimwell
