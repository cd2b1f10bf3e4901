#pragma once
// The one way the back end runs PowerShell.
#include <string>
#include <string_view>

#include "support/command_error.h"
#include "platform/system.h"

namespace brimwell {

// Runs the script hidden and waits without a time limit. Exit 0 gives the trimmed standard output;
// a start failure gives "Failed to run PowerShell", a non-zero exit "PowerShell command failed" with
// the trimmed standard error as details (both SystemError). A script holding a NUL character is
// never started: it fails as a start failure.
Result<std::string> run_powershell(System& system, std::string_view script);

// Writes an outside value into a script as a single-quoted literal, enclosing quotes included:
// ps_quote("O'Neil") is 'O''Neil'. Every character PowerShell ends such a literal on (the ASCII quote
// and the typographic single quotes U+2018, U+2019, U+201A, U+201B) is doubled. A NUL is kept, so
// the script that holds it is refused by run_powershell.
std::string ps_quote(std::string_view value);

}  // namespace brimwell
