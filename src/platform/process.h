#pragma once
// Starting console programs: an argument vector, never a shell.
#include <string>
#include <vector>

#include "platform/os_error.h"
#include "support/expected.h"

namespace brimwell {

struct ProcessRequest {
  std::string program;            // found on the search path
  std::vector<std::string> args;  // each arrives as one argument
  bool hidden_window = false;     // Windows: CREATE_NO_WINDOW
};

struct ProcessOutput {
  int exit_code = 0;
  std::string stdout_bytes;  // raw bytes, not decoded
  std::string stderr_bytes;
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Runs to the end with standard input closed, both streams captured; an error when it cannot start.
  virtual Expected<ProcessOutput, OsError> run(const ProcessRequest& request) = 0;
};

// Runs one PowerShell script ("-NoProfile -NonInteractive -Command <script>", no window; see
// ProcessPowerShell). A port of its own so that a Linux run can record scripts instead of running them.
class PowerShellHost {
 public:
  virtual ~PowerShellHost() = default;
  virtual Expected<ProcessOutput, OsError> run_script(const std::string& script) = 0;
};

}  // namespace brimwell
