/*
 * Converts between UTF-8 and UTF-16 through the system's code page calls, each run twice: once to
 * size the result and once to fill it. The error-text functions build on one another:
 * system_error_text wraps system_message, which wraps message_table_text, which narrows the
 * system's UTF-16 message.
 */
#include "support/win32/wide_text.h"

#include <windows.h>

namespace brimwell {

std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  // A zero here (the call failing) leaves the output empty.
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

namespace {

// UTF-16 to UTF-8 with the conversion's flags; nothing when the system refuses the text.
std::optional<std::string> narrow_with(std::wstring_view text, DWORD flags) {
  if (text.empty()) return std::string();
  const int n = ::WideCharToMultiByte(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
  // With WC_ERR_INVALID_CHARS an unpaired surrogate makes the sizing call fail, which ends here.
  if (n <= 0) return std::nullopt;
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                        nullptr);
  return out;
}

}  // namespace

std::string narrow(std::wstring_view text) {
  // A text the system refuses comes back empty rather than absent.
  return narrow_with(text, 0).value_or(std::string());
}

std::optional<std::string> narrow_strict(std::wstring_view text) {
  return narrow_with(text, WC_ERR_INVALID_CHARS);
}

std::string message_table_text(unsigned long code, void* module) {
  const DWORD source = module != nullptr ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM;
  wchar_t* buffer = nullptr;
  // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the call write a pointer into `buffer`, hence the cast of
  // its address, and makes LocalFree below necessary; language 0 lets the system choose.
  const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | source | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   module, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n > 0 && buffer != nullptr ? std::wstring(buffer, n) : std::wstring();
  if (buffer != nullptr) ::LocalFree(buffer);
  // Strips every trailing line break and blank, not only the last one.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
    text.pop_back();
  return narrow(text);
}

std::string system_message(unsigned long code) {
  std::string text = message_table_text(code);
  // An empty message, code 1234 say, gives "Unknown error 1234".
  if (text.empty()) return "Unknown error " + std::to_string(code);
  return text;
}

std::string system_error_text(unsigned long code) {
  return system_message(code) + " (os error " + std::to_string(code) + ")";
}

}  // namespace brimwell
