#include "platform/win32/win32_powershell.h"

namespace brimwell {

std::string Win32PowerShell::with_utf8_output(const std::string& script) {
  // Without a byte-order mark: the output is read as plain UTF-8.
  return "[Console]::OutputEncoding = New-Object System.Text.UTF8Encoding $false; " + script;
}

Expected<ProcessOutput, OsError> Win32PowerShell::run_script(const std::string& script) {
  return inner_.run_script(with_utf8_output(script));
}

}  // namespace brimwell
