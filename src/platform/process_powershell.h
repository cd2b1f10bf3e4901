#pragma once
// PowerShell run as a real process: "powershell -NoProfile -NonInteractive -Command <script>" with no
// window, through a process runner.
#include "platform/process.h"

namespace brimwell {

class ProcessPowerShell : public PowerShellHost {
 public:
  explicit ProcessPowerShell(ProcessRunner& runner) : runner_(runner) {}
  Expected<ProcessOutput, OsError> run_script(const std::string& script) override;

  // The request for one script.
  static ProcessRequest request_for(const std::string& script);

 private:
  ProcessRunner& runner_;
};

}  // namespace brimwell
