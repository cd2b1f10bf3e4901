#pragma once
// UTF-8 (the program's texts) to and from UTF-16 (what the Windows API speaks), and the system's
// message for an error code.
#include <optional>
#include <string>
#include <string_view>

namespace brimwell {

// Invalid UTF-8 becomes U+FFFD; an embedded NUL is kept (callers that need a C string refuse it).
std::wstring widen(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view text);
// Nothing when the text holds an unpaired surrogate: for values whose replaced form would name
// something else (a folder, a variable's value).
std::optional<std::string> narrow_strict(std::wstring_view text);

// The text for `code` in a module's message table (nullptr: the system's), without the final line
// break; empty when the table has none.
std::string message_table_text(unsigned long code, void* module = nullptr);
// The system's message for a Win32 error code (FormatMessageW, without the final line break).
std::string system_message(unsigned long code);
// "message (os error N)".
std::string system_error_text(unsigned long code);

}  // namespace brimwell
