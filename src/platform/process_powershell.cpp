/*
 * Builds the fixed PowerShell command line for one script and hands it to the injected runner.
 */
#include "platform/process_powershell.h"

namespace brimwell {

ProcessRequest ProcessPowerShell::request_for(const std::string& script) {
  // The third field is hidden_window; finish_after_exit is set by name below.
  ProcessRequest request{"powershell", {"-NoProfile", "-NonInteractive", "-Command", script}, true};
  request.finish_after_exit = true;
  return request;
}

Expected<ProcessOutput, OsError> ProcessPowerShell::run_script(const std::string& script) {
  return runner_.run(request_for(script));
}

}  // namespace brimwell
