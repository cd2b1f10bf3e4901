/*
 * Wraps ICU for UTF-8 text: counting code points, lowering case by the root locale's rules, and
 * mapping one code point to its simple uppercase form.
 */
#include "support/unicode.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace brimwell {

std::size_t count_code_points(std::string_view utf8) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const auto length = static_cast<std::int32_t>(utf8.size());
  std::size_t count = 0;
  for (std::int32_t i = 0; i < length; ++count) {
    UChar32 c = 0;
    // U8_NEXT moves i past one code point, or past at least one byte of an ill-formed sequence, so
    // each bad sequence also counts once.
    U8_NEXT(bytes, i, length, c);
  }
  return count;
}

std::string unicode_lower(std::string_view utf8) {
  icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
  text.toLower(icu::Locale::getRoot());
  std::string out;
  text.toUTF8String(out);
  return out;
}

char32_t simple_upper_case(char32_t c) {
  return static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
}

}  // namespace brimwell
