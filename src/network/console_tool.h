#pragma once
// What the ping and route commands share: the target rule, starting the console tool and reading
// the lines and numbers of its English output.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/command_error.h"

namespace brimwell {

struct System;

// The texts one command reports its tool's failures with (all NetworkError).
struct ConsoleToolTexts {
  std::string_view start_failure;  // the tool could not be started
  std::string_view start_prefix;   // before the operating system's text in the details
  std::string_view failure;        // non-zero exit code and nothing on standard output
  std::string_view fallback;       // the details when standard error is empty too
};

inline constexpr std::string_view kDefaultTarget = "8.8.8.8";

// A blank target is "8.8.8.8"; any other is used exactly as sent, blanks included.
std::string resolve_target(std::string_view target);

// The tools read a leading "-" or "/" as an option: such a target could turn the run into something
// else, so it is refused before anything starts.
Result<void> check_target(std::string_view target);

// Runs the tool to its end (no time limit, a console window of its own on Windows) and gives its
// standard output decoded as UTF-8. A non-zero exit code is a failure only when nothing was printed.
Result<std::string> run_console_tool(System& system, std::string program, std::vector<std::string> args,
                                     const ConsoleToolTexts& texts);

// The lines of the text (line feeds, a carriage return before one dropped), each trimmed of white
// space at both ends.
std::vector<std::string_view> output_lines(std::string_view text);

// The pieces of the text between runs of Unicode white space.
std::vector<std::string_view> split_whitespace(std::string_view text);

// A 32-bit float in decimal notation (sign, fraction, exponent; inf, infinity, nan in any case), the
// whole text and nothing else.
std::optional<float> parse_f32(std::string_view text);

// The text after the first `marker`, or nothing when it does not occur.
std::optional<std::string_view> after(std::string_view text, std::string_view marker);

}  // namespace brimwell
