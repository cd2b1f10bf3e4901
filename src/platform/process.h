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
  // Windows: the program's children end with it; such a run is left to finish instead (a script that
  // changes the system, stopped half-way, would leave half a change behind).
  bool finish_after_exit = false;
  // Windows: the output is text in the console's code page, handed on as UTF-8.
  bool console_text = false;
};

struct ProcessOutput {
  int exit_code = 0;
  std::string stdout_bytes;  // raw bytes, not decoded
  std::string stderr_bytes;
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Runs until the program ends, with standard input closed and both streams captured; what the
  // streams still carry once it has ended is read for a short while only, so a helper it left
  // running with its handles cannot hold the run. An error when it cannot start.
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
