/*
 * Finds a text for an error code. A code in WinHTTP's range first tries winhttp.dll's message
 * table, then a fixed table of common codes. Any other code, and an in-range code found in
 * neither, gets the system's message.
 */
#include "platform/win32/winhttp_messages.h"

#include <windows.h>

#include <string_view>

#include "support/win32/wide_text.h"

namespace brimwell {
namespace {

constexpr unsigned long kFirstWinHttpCode = 12001;
constexpr unsigned long kLastWinHttpCode = 12199;

struct KnownText {
  unsigned long code;
  std::string_view text;
};

// The codes a failed request usually ends with.
constexpr KnownText kKnownTexts[] = {
    {12002, "The operation timed out"},
    {12005, "The URL is invalid"},
    {12006, "The URL does not use a recognized protocol"},
    {12007, "The server name or address could not be resolved"},
    {12017, "The operation was canceled"},
    {12029, "A connection with the server could not be established"},
    {12030, "The connection with the server was terminated abnormally"},
    {12152, "The server returned an invalid or unrecognized response"},
    {12156, "The HTTP redirect request failed"},
    {12157, "An error occurred in the secure channel support"},
    {12175, "A security error occurred"},
};

}  // namespace

std::string winhttp_fallback_message(unsigned long code) {
  // A linear scan over the fixed table; the first match wins.
  for (const KnownText& known : kKnownTexts)
    if (known.code == code) return std::string(known.text);
  return {};
}

std::string winhttp_message(unsigned long code) {
  // Both bounds are inclusive.
  if (code >= kFirstWinHttpCode && code <= kLastWinHttpCode) {
    // Loaded with the program: it is linked, not loaded on demand.
    if (std::string text = message_table_text(code, ::GetModuleHandleW(L"winhttp.dll")); !text.empty())
      return text;
    if (std::string text = winhttp_fallback_message(code); !text.empty()) return text;
  }
  // Also reached for an in-range code that has neither a module text nor one of ours.
  return system_message(code);
}

}  // namespace brimwell
