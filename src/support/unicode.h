#pragma once
// Unicode rules for names a user types: counting characters and full lower-casing, from the Unicode
// character database (ICU on Linux, in support/icu/). Trimming is trim_unicode_whitespace (support/text.h).
#include <cstddef>
#include <string>
#include <string_view>

namespace brimwell {

// The number of code points in valid UTF-8 (each invalid sequence counts as one).
std::size_t count_code_points(std::string_view utf8);

// The full, language-neutral lower-case mapping ("ÉCLAIR" -> "éclair", "İ" -> "i̇", a final "Σ" ->
// "ς"): texts that lower-case equal are the same name.
std::string unicode_lower(std::string_view utf8);

}  // namespace brimwell
