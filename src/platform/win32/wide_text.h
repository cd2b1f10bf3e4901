#pragma once
// UTF-8 (the program's texts) to and from UTF-16 (what the Windows API speaks), and the system's
// message for an error code.
#include <string>
#include <string_view>

#include "platform/os_error.h"

namespace brimwell {

// Invalid UTF-8 becomes U+FFFD; an embedded NUL is kept (callers that need a C string refuse it).
std::wstring widen(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view text);

// The system's message for a Win32 error code (FormatMessageW, trailing line break and period kept
// as the system writes them, minus the line break).
std::string system_message(unsigned long code);
OsError os_error_from(unsigned long code);
// The calling thread's last error.
OsError last_os_error();

}  // namespace brimwell
