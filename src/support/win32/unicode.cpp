#include "support/unicode.h"

#include <windows.h>

#include "support/text.h"

namespace brimwell {
namespace {

// The invariant locale: no language's special rules (the Turkish dotless i, say).
std::wstring map_case(std::wstring_view text, DWORD flags) {
  if (text.empty()) return {};
  const int n = ::LCMapStringEx(LOCALE_NAME_INVARIANT, flags, text.data(), static_cast<int>(text.size()),
                                nullptr, 0, nullptr, nullptr, 0);
  if (n <= 0) return std::wstring(text);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::LCMapStringEx(LOCALE_NAME_INVARIANT, flags, text.data(), static_cast<int>(text.size()), out.data(), n,
                  nullptr, nullptr, 0);
  return out;
}

std::wstring to_wide(std::string_view utf8) {
  const std::u16string units = utf8_to_utf16(utf8);
  return std::wstring(units.begin(), units.end());
}

}  // namespace

std::size_t count_code_points(std::string_view utf8) {
  // After replacement every invalid sequence is one U+FFFD, so counting lead bytes counts both.
  std::size_t count = 0;
  for (const char c : decode_utf8_lossy(utf8)) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// The system's mapping is the simple one: it agrees with the full mapping except for the few
// characters that lower-case to two ("İ") or by context (a final "Σ").
std::string unicode_lower(std::string_view utf8) {
  const std::wstring lower = map_case(to_wide(utf8), LCMAP_LOWERCASE);
  return utf16_to_utf8(std::u16string(lower.begin(), lower.end())).value_or(std::string(utf8));
}

char32_t simple_upper_case(char32_t c) {
  std::wstring in;
  if (c >= 0x10000) {
    in += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
    in += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
  } else {
    in += static_cast<wchar_t>(c);
  }
  const std::wstring out = map_case(in, LCMAP_UPPERCASE);
  if (out.size() == 1 && in.size() == 1) return out[0];
  if (out.size() == 2 && in.size() == 2 && out[0] >= 0xD800 && out[0] < 0xDC00) {
    return 0x10000 + ((static_cast<char32_t>(out[0]) - 0xD800) << 10) +
           (static_cast<char32_t>(out[1]) - 0xDC00);
  }
  return c;
}

}  // namespace brimwell
