/*
 * Maps one code point to its upper case with the system's invariant-locale mapping, encoding it as
 * UTF-16 first and decoding the answer back. A code point whose upper case is a different number
 * of UTF-16 units, or that the call fails on, is returned unchanged.
 */
#include "support/unicode_case.h"

#include <windows.h>

namespace brimwell {

char32_t simple_upper_case(char32_t c) {
  wchar_t in[2];
  int length = 1;
  // Above the Basic Multilingual Plane the code point becomes a surrogate pair; for U+10400, 0x400
  // >> 10 is 1 and 0x400 & 0x3FF is 0, giving 0xD801 0xDC00.
  if (c >= 0x10000) {
    in[0] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
    in[1] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    length = 2;
  } else {
    in[0] = static_cast<wchar_t>(c);
  }
  wchar_t out[2] = {};
  // The invariant locale: no language's special rules (the Turkish dotless i, say).
  const int n =
      ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, in, length, out, 2, nullptr, nullptr, 0);
  if (n == 1 && length == 1) return out[0];
  // A pair comes back only as a high surrogate followed by the low one; the reverse of the
  // encoding above.
  if (n == 2 && length == 2 && out[0] >= 0xD800 && out[0] < 0xDC00) {
    return 0x10000 + ((static_cast<char32_t>(out[0]) - 0xD800) << 10) +
           (static_cast<char32_t>(out[1]) - 0xDC00);
  }
  return c;
}

}  // namespace brimwell
