#pragma once
// The Unicode character database behind the text helpers: ICU on Linux, the system's own tables
// (which is what Windows itself compares registry names with) on Windows. Chosen once in CMake.

namespace brimwell {

// The character's simple (one-to-one) upper-case mapping; the character itself when it has none.
char32_t simple_upper_case(char32_t c);

}  // namespace brimwell
