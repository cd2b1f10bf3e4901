/*
 * Converts and inspects UTF-8 text through one strict decoder, decode_one, which accepts only
 * shortest-form sequences of scalar values, so overlong forms, surrogates and values above
 * U+10FFFF count as invalid. Prefix cutting and trimming only return slices of their input. Lossy
 * decoding, the UTF-16 conversion and the registry case key put U+FFFD where a sequence is
 * invalid. append_utf8 is the one encoder.
 */
#include "support/text.h"

#include "support/unicode.h"

#include <cstdint>

namespace brimwell {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Picks 1 to 4 bytes by the value's size and expects at most U+10FFFF; U+00E9 gives 0xC0|(0xE9>>6)
// = C3, then 0x80|(0xE9&0x3F) = A9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes one character at `pos`. On a valid sequence gives the character and its length; on an
// invalid one gives U+FFFD and the length of the maximal invalid subpart (at least 1), so that the
// byte that broke the sequence is looked at again as the start of the next one.
struct Decoded {
  char32_t c;
  std::size_t length;
  bool valid;
};

// Expects pos < s.size(). For E2 41 the second byte is outside 80..BF, so the result is U+FFFD
// with length 1 and 41 is then read as 'A'; a sequence cut off by the end of s gets the bytes seen
// so far as its length.
Decoded decode_one(std::string_view s, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t b0 = byte(pos);
  if (b0 < 0x80) return {b0, 1, true};

  std::size_t need = 0;
  std::uint8_t lo = 0x80, hi = 0xBF;  // the range of the second byte; later ones are always 80..BF
  char32_t c = 0;
  // C0 and C1 could only start overlong two-byte forms and F5 to FF start nothing, so all of them
  // fall to the one-byte invalid case.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    c = b0 & 0x0F;
    // E0 with a second byte below A0 would spell a value a two-byte sequence can hold.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    c = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return {kReplacement, 1, false};
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (pos + k >= s.size()) return {kReplacement, k, false};
    const std::uint8_t b = byte(pos + k);
    const std::uint8_t min = k == 1 ? lo : 0x80;
    const std::uint8_t max = k == 1 ? hi : 0xBF;
    if (b < min || b > max) return {kReplacement, k, false};
    c = (c << 6) | (b & 0x3F);
  }
  return {c, need + 1, true};
}

}  // namespace

// For "aé" (61 C3 A9) and a limit of 2, start stays at 1, the sequence there is 2 bytes long and 1
// + 2 > 2, so only "a" is kept; an invalid byte at start has length 1, so the cut falls at the
// limit.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  if (max_bytes == 0) return {};
  // The last sequence that starts before the limit begins at most three continuation bytes back, since
  // none is longer than four; it is left out when it runs past the limit.
  std::size_t start = max_bytes - 1;
  while (start > 0 && max_bytes - start < 4 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80)
    --start;
  return text.substr(0, start + decode_one(text, start).length > max_bytes ? start : max_bytes);
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const Decoded d = decode_one(bytes, pos);
    if (d.valid) {
      out.append(bytes.substr(pos, d.length));
    } else {
      append_utf8(out, kReplacement);
    }
    pos += d.length;
  }
  return out;
}

bool is_unicode_whitespace(char32_t c) {
  switch (c) {
    case 0x0009:
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0020:
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim_unicode_whitespace(std::string_view utf8) {
  // Leading: decode forwards.
  std::size_t begin = 0;
  while (begin < utf8.size()) {
    const Decoded d = decode_one(utf8, begin);
    if (!d.valid || !is_unicode_whitespace(d.c)) break;
    begin += d.length;
  }
  // Trailing: step back to the start of the last character (at most 3 continuation bytes).
  std::size_t end = utf8.size();
  // For a text ending 61 C2 A0, start steps back from 2 to 1, C2 A0 decodes as U+00A0 ending
  // exactly at end, and end becomes 1; a last sequence that is invalid or ends early stops the
  // trimming.
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && (static_cast<std::uint8_t>(utf8[start]) & 0xC0) == 0x80)
      --start;
    const Decoded d = decode_one(utf8, start);
    if (!d.valid || start + d.length != end || !is_unicode_whitespace(d.c)) break;
    end = start;
  }
  return utf8.substr(begin, end - begin);
}

// Above U+FFFF a surrogate pair is formed: U+1F600 leaves 0xF600, giving D800 + 0x3D = D83D and
// DC00 + 0x200 = DE00.
std::u16string utf8_to_utf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const Decoded d = decode_one(utf8, pos);
    pos += d.length;
    if (d.c < 0x10000) {
      out += static_cast<char16_t>(d.c);
    } else {
      const char32_t v = d.c - 0x10000;
      out += static_cast<char16_t>(0xD800 + (v >> 10));
      out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    }
  }
  return out;
}

// D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600, and i then skips the low half.
std::optional<std::string> utf16_to_utf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char16_t u = utf16[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= utf16.size() || utf16[i + 1] < 0xDC00 || utf16[i + 1] > 0xDFFF) return std::nullopt;
      const char32_t c = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      append_utf8(out, c);
      ++i;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return std::nullopt;
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

// ASCII letters are upper-cased directly; every other character, an invalid sequence's U+FFFD
// included, goes through simple_upper_case and is encoded again.
std::string windows_case_key(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const Decoded d = decode_one(utf8, pos);
    pos += d.length;
    if (d.c < 0x80) {
      out += (d.c >= 'a' && d.c <= 'z') ? static_cast<char>(d.c - 'a' + 'A') : static_cast<char>(d.c);
    } else {
      append_utf8(out, simple_upper_case(d.c));
    }
  }
  return out;
}

// The check after each digit keeps value within 64 bits however long the text is, so "4294967296"
// fails at its last digit; leading zeros are accepted, "007" giving 7.
std::optional<std::uint32_t> read_u32_decimal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

bool equals_ascii_ignoring_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace brimwell
