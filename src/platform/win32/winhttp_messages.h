#pragma once
// Texts for WinHTTP's error codes (12001 to 12199). They live in winhttp.dll's own message table, not
// the system's, so FormatMessage without the module says only "Unknown error". Where the module has
// no table (Wine's has none) the common codes get texts of our own.
#include <string>

namespace brimwell {

// The module's message, else ours, else the system's answer for the code.
std::string winhttp_message(unsigned long code);
// Ours alone; empty for a code we have no text for.
std::string winhttp_fallback_message(unsigned long code);

}  // namespace brimwell
