#include "support/unicode.h"

#include <gtest/gtest.h>

namespace brimwell {
namespace {

TEST(UnicodeText, CountsCodePointsNotBytesOrUnits) {
  const struct {
    std::string_view text;
    std::size_t count;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"жжж", 3},
      {"😀😀", 2},       // four bytes, two UTF-16 units each
      {"e\u0301", 2},  // a combining mark is a code point of its own
      {"a\xff"
       "b",
       3},  // an invalid byte counts as one
  };
  for (const auto& c : cases) EXPECT_EQ(count_code_points(c.text), c.count) << c.text;
}

TEST(UnicodeText, LowerCasesWithTheFullMappings) {
  const struct {
    std::string_view text, lower;
  } cases[] = {
      {"ÉCLAIR", "éclair"},
      {"Straße", "straße"},
      {"STRASSE", "strasse"},
      {"İstanbul", "i\u0307stanbul"},  // one letter becomes two code points
      {"ΟΔΟΣ", "οδος"},                // final sigma
      {"ЖУК", "жук"},
      {"ǅ", "ǆ"},
      {"already lower 123", "already lower 123"},
  };
  for (const auto& c : cases) EXPECT_EQ(unicode_lower(c.text), c.lower) << c.text;
}

}  // namespace
}  // namespace brimwell
