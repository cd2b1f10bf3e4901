#include "support/absolute_path.h"

#include <string>

namespace brimwell {
namespace {

bool is_separator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

bool is_letter(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

}  // namespace

bool is_absolute_path(const std::filesystem::path& path) {
  const std::wstring& text = path.native();
  // "C:foo" is relative to drive C's current folder, so a separator must follow the colon.
  if (text.size() >= 3 && is_letter(text[0]) && text[1] == L':' && is_separator(text[2])) return true;
  if (text.size() < 2 || !is_separator(text[0]) || !is_separator(text[1])) return false;
  // \\?\ and \\.\ name the object as given.
  if (text.size() >= 4 && (text[2] == L'?' || text[2] == L'.') && is_separator(text[3])) return true;
  // \\server\share: both parts present.
  const std::size_t server_end = text.find_first_of(L"\\/", 2);
  if (server_end == std::wstring::npos || server_end == 2) return false;
  const std::size_t share_end = text.find_first_of(L"\\/", server_end + 1);
  return (share_end == std::wstring::npos ? text.size() : share_end) > server_end + 1;
}

}  // namespace brimwell
