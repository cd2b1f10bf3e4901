/*
 * Runs a PowerShell script through the platform's runner and returns its output as text, and turns
 * outside values into quoted literals for such scripts. run_powershell refuses NULs before
 * anything starts, and ps_quote finds three-byte typographic quotes so it can double them whole.
 */
#include "system/powershell.h"

#include <array>

#include "support/text.h"

namespace brimwell {
namespace {

std::string decoded_and_trimmed(std::string_view bytes) {
  // Lossy decoding means output bytes that are not valid UTF-8 still give text instead of an
  // error.
  const std::string text = decode_utf8_lossy(bytes);
  return std::string(trim_unicode_whitespace(text));
}

// The UTF-8 forms of U+2018, U+2019, U+201A and U+201B: E2 80 98..9B.
bool is_typographic_single_quote(std::string_view s, std::size_t pos) {
  // pos + 2 < size keeps all three bytes in range; the casts matter because char may be signed,
  // where byte 0x98 would read negative and never pass >= 0x98.
  return pos + 2 < s.size() && s[pos] == '\xE2' && s[pos + 1] == '\x80' &&
         static_cast<unsigned char>(s[pos + 2]) >= 0x98 && static_cast<unsigned char>(s[pos + 2]) <= 0x9B;
}

}  // namespace

Result<std::string> run_powershell(System& system, std::string_view script) {
  // A NUL cannot travel inside a command-line argument: the process would see a cut-off script.
  if (script.find('\0') != std::string_view::npos) {
    return unexpected(CommandError(ErrorCategory::SystemError, "Failed to run PowerShell",
                                   "the script contains a NUL character"));
  }
  auto ran = system.powershell.run_script(std::string(script));
  if (!ran) {
    return unexpected(
        CommandError(ErrorCategory::SystemError, "Failed to run PowerShell", os_error_text(ran.error())));
  }
  if (ran->exit_code != 0) {
    return unexpected(CommandError(ErrorCategory::SystemError, "PowerShell command failed",
                                   decoded_and_trimmed(ran->stderr_bytes)));
  }
  return decoded_and_trimmed(ran->stdout_bytes);
}

std::string ps_quote(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out += '\'';
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\'') {
      out += "''";
    } else if (is_typographic_single_quote(value, i)) {
      const std::string_view quote = value.substr(i, 3);
      out += quote;
      out += quote;
      // Appending the whole slice twice writes E2 80 99 E2 80 99 for U+2019; i += 2 plus the
      // loop's ++i steps past all three bytes.
      i += 2;
    } else {
      out += value[i];
    }
  }
  out += '\'';
  return out;
}

}  // namespace brimwell
