#pragma once
// The console tools of a simulated Windows: "ping" and "tracert" run as the Linux ping and traceroute
// with the matching options ("-n N" -> "-c N", "-h N" -> "-m N", "--" before the target, so a target
// can never be read as an option) and their output is rewritten into the Windows form. Every other
// program goes to the Linux runner unchanged.
#include <memory>
#include <optional>

#include "platform/process.h"

namespace brimwell {

class SimulatedConsoleTools : public ProcessRunner {
 public:
  explicit SimulatedConsoleTools(ProcessRunner& linux_runner) : linux_(linux_runner) {}
  Expected<ProcessOutput, OsError> run(const ProcessRequest& request) override;

 private:
  ProcessRunner& linux_;
};

// The Linux request for a Windows ping or tracert request; nothing for any other program. An option
// the translation does not know is EINVAL: passed on, it could mean something else on Linux.
std::optional<Expected<ProcessRequest, OsError>> linux_console_request(const ProcessRequest& windows);

// The adapter LinuxPlatform takes.
std::unique_ptr<ProcessRunner> simulate_console_tools(ProcessRunner& linux_runner);

}  // namespace brimwell
