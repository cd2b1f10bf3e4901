#pragma once
// PowerShell on Windows: the process runner's PowerShell with its output asked for in UTF-8, since the
// console's own code page would turn every character outside it into "?" before we could read it.
#include "platform/process_powershell.h"

namespace brimwell {

class Win32PowerShell : public PowerShellHost {
 public:
  explicit Win32PowerShell(ProcessRunner& runner) : inner_(runner) {}
  Expected<ProcessOutput, OsError> run_script(const std::string& script) override;

  // The script as it is handed to PowerShell.
  static std::string with_utf8_output(const std::string& script);

 private:
  ProcessPowerShell inner_;
};

}  // namespace brimwell
