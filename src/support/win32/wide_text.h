#pragma once
// UTF-8 (the program's texts) to and from UTF-16 (what the Windows API speaks), and the system's
// message for an error code.
#include <string>
#include <string_view>

namespace brimwell {

// Invalid UTF-8 becomes U+FFFD; an embedded NUL is kept (callers that need a C string refuse it).
std::wstring widen(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view text);

// The system's message for a Win32 error code (FormatMessageW, without the final line break).
std::string system_message(unsigned long code);
// "message (os error N)".
std::string system_error_text(unsigned long code);

}  // namespace brimwell
