#include "support/text.h"

#include <gtest/gtest.h>

namespace brimwell {
namespace {

TEST(DecodeUtf8Lossy, ReplacesEachMaximalInvalidPartWithOneReplacementCharacter) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const std::string R = "\uFFFD";
  const std::vector<Case> cases = {
      {"plain ascii", "plain ascii"},
      {"\u00e9\u20ac\U0001F600", "\u00e9\u20ac\U0001F600"},
      {"\xff", R},
      {"a\x80"
       "b",
       "a" + R + "b"},
      {"\xc3", R},      // cut off at the end
      {"\xe2\x82", R},  // one replacement for the whole cut-off sequence
      {"\xe2\x82"
       "a",
       R + "a"},
      {"\xf0\x9f\x98", R},
      {"\xc0\xaf", R + R},                  // overlong: neither byte can start a sequence
      {"\xe0\x80\xaf", R + R + R},          // overlong three-byte form
      {"\xed\xa0\x80", R + R + R},          // a surrogate
      {"\xf4\x90\x80\x80", R + R + R + R},  // above U+10FFFF
      {"\xf5", R},
      {"\xe2\x28\xa1", R + "(" + R},  // the breaking byte starts again
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_utf8_lossy(c.bytes), c.text) << testing::PrintToString(c.bytes);
  }
}

TEST(Utf8Prefix, CutsBeforeACharacterThatDoesNotFitWhole) {
  struct Case {
    std::string text;
    std::size_t max;
    std::string prefix;
  };
  const std::vector<Case> cases = {
      {"abc", 3, "abc"},
      {"abc", 5, "abc"},
      {"abcd", 3, "abc"},
      {"abc", 0, ""},
      {"ab\u00e9", 3, "ab"},        // the two-byte character starts at the last place
      {"ab\u00e9", 4, "ab\u00e9"},  // ends exactly at the limit
      {"a\u00e9z", 2, "a"},
      {"a\u20ac", 2, "a"},  // three bytes, cut after the first
      {"a\u20ac", 3, "a"},  // cut after the second
      {"a\u20acz", 4, "a\u20ac"},
      {"a\U0001F600", 4, "a"},  // four bytes, cut after the third
      {"\U0001F600\U0001F600", 7, "\U0001F600"},
      {"\U0001F600\U0001F600", 8, "\U0001F600\U0001F600"},
      {"\u00e9", 1, ""},                               // nothing fits
      {"x\x80\x80\x80\x80\x80y", 4, "x\x80\x80\x80"},  // stray continuation bytes are cut anywhere
      {"ab\xff\xffz", 3, "ab\xff"},
      {"ab\xc3z", 3, "ab\xc3"},  // a lead byte that starts no sequence is a stray byte too
      {"ab\xc3\xa9", 3, "ab"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8_prefix(c.text, c.max), c.prefix) << testing::PrintToString(c.text) << " " << c.max;
  }
}

TEST(TrimUnicodeWhitespace, RemovesWhiteSpaceCharactersAtBothEndsOnly) {
  struct Case {
    std::string text;
    std::string trimmed;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000\u0085x\u3000", "x"},
      {" a b \n", "a b"},
      {"\u200bx\u200b", "\u200bx\u200b"},  // zero-width space is not White_Space
      {"\ufeffx", "\ufeffx"},
      {"x\u00e9 ", "x\u00e9"},
      {"\U0001F600 ", "\U0001F600"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trim_unicode_whitespace(c.text), c.trimmed) << testing::PrintToString(c.text);
  }
}

TEST(Utf16, RoundTripsAndRefusesUnpairedSurrogates) {
  for (const std::string text : {"", "abc", "\u00e9\u20ac", "\U0001F600x\U0010FFFF"}) {
    const auto back = utf16_to_utf8(utf8_to_utf16(text));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, text);
  }
  EXPECT_EQ(utf8_to_utf16("\U0001F600"), (std::u16string{0xD83D, 0xDE00}));
  EXPECT_EQ(utf8_to_utf16("a\xff"), (std::u16string{u'a', 0xFFFD}));
  EXPECT_EQ(utf16_to_utf8(std::u16string{0xD83D}), std::nullopt);
  EXPECT_EQ(utf16_to_utf8(std::u16string{0xDE00, u'a'}), std::nullopt);
  EXPECT_EQ(utf16_to_utf8(std::u16string{0xD83D, u'a'}), std::nullopt);
}

TEST(WindowsCaseKey, EqualForNamesThatDifferOnlyInCase) {
  EXPECT_EQ(windows_case_key("Software\\Microsoft"), windows_case_key("SOFTWARE\\microsoft"));
  EXPECT_EQ(windows_case_key("\u00e4rger"), windows_case_key("\u00c4RGER"));
  EXPECT_EQ(windows_case_key("\u03c3"), windows_case_key("\u03a3"));
  EXPECT_NE(windows_case_key("a"), windows_case_key("b"));
  EXPECT_NE(windows_case_key("Game"), windows_case_key("Games"));
}

}  // namespace
}  // namespace brimwell
