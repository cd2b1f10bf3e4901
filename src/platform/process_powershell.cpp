#include "platform/process_powershell.h"

namespace brimwell {

ProcessRequest ProcessPowerShell::request_for(const std::string& script) {
  return ProcessRequest{"powershell", {"-NoProfile", "-NonInteractive", "-Command", script}, true};
}

Expected<ProcessOutput, OsError> ProcessPowerShell::run_script(const std::string& script) {
  return runner_.run(request_for(script));
}

}  // namespace brimwell
