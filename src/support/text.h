#pragma once
// Unicode text helpers: lossy UTF-8 decoding of program output, whitespace trimming, UTF-16 for the
// registry and the case-insensitive name comparison Windows uses for registry names.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brimwell {

// The text read whole as an unsigned 32-bit decimal number, an optional leading "+" allowed; nothing
// for an empty text, a lone sign, any other character or a number above 4294967295.
std::optional<std::uint32_t> read_u32_decimal(std::string_view text);

// Whether `text` equals `lower` (lower-case ASCII) with ASCII letters compared without case; other
// bytes must match exactly.
bool equals_ascii_ignoring_case(std::string_view text, std::string_view lower);

// The bytes as UTF-8, each invalid sequence (the maximal invalid subpart) replaced by U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// The longest start of `text` of at most `max_bytes` bytes that does not end inside a UTF-8
// sequence: a character that does not fit whole is left out whole. Bytes that are no valid sequence
// are cut wherever the limit falls.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// True for the characters with the Unicode White_Space property.
bool is_unicode_whitespace(char32_t c);

// Removes leading and trailing White_Space characters (line breaks included) from valid UTF-8.
std::string_view trim_unicode_whitespace(std::string_view utf8);

// UTF-8 to UTF-16; invalid input sequences become U+FFFD.
std::u16string utf8_to_utf16(std::string_view utf8);

// UTF-16 to UTF-8; nothing when it holds an unpaired surrogate.
std::optional<std::string> utf16_to_utf8(std::u16string_view utf16);

// A comparison key for registry key and value names: equal keys for names that Windows treats as the
// same (each character's simple upper-case mapping).
std::string windows_case_key(std::string_view utf8);

}  // namespace brimwell
