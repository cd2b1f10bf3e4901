#pragma once
// Unicode rules from the character database: counting characters, full lower-casing of names a user
// types, and the simple upper-casing registry names compare by. ICU on Linux (support/icu/), the
// system's own tables on Windows (support/win32/), chosen once in CMake. Trimming is
// trim_unicode_whitespace (support/text.h).
#include <cstddef>
#include <string>
#include <string_view>

namespace brimwell {

// The number of code points in valid UTF-8 (each invalid sequence counts as one).
std::size_t count_code_points(std::string_view utf8);

// The full, language-neutral lower-case mapping ("ÉCLAIR" -> "éclair", "İ" -> "i̇", a final "Σ" ->
// "ς"): texts that lower-case equal are the same name.
std::string unicode_lower(std::string_view utf8);

// The character's simple (one-to-one) upper-case mapping; the character itself when it has none.
char32_t simple_upper_case(char32_t c);

}  // namespace brimwell
