#pragma once
// PowerShell of a Linux run: scripts are recorded, not run. Each script is appended to a journal
// (simulated-powershell.log beside the simulated registry) as one entry:
//   === 2024-05-01T12:00:00Z (123 bytes)
//   <the script's 123 bytes>
// followed by a line break; the answer is exit code 0 with no output, and one diagnostic line tagged
// "[simulated] " goes to standard error. A journal that cannot be written is a start failure. The
// read-only machine queries (platform/machine_queries.h) are answered from the simulated machine
// description instead, when one is given.
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/clock.h"
#include "platform/process.h"
#include "platform/simulated/simulated_machine.h"

namespace brimwell {

class SimulatedPowerShell : public PowerShellHost {
 public:
  using DiagnosticSink = std::function<void(std::string_view line)>;

  // Without a journal (no application-data folder) every script fails to start. The sink receives
  // each diagnostic line without its line break; by default it goes to standard error.
  SimulatedPowerShell(std::optional<std::filesystem::path> journal, Clock& clock, DiagnosticSink sink = {},
                      std::optional<std::filesystem::path> machine = std::nullopt);

  Expected<ProcessOutput, OsError> run_script(const std::string& script) override;

 private:
  std::optional<std::filesystem::path> journal_;
  Clock& clock_;
  DiagnosticSink sink_;
  std::optional<SimulatedMachine> machine_;
  std::mutex mutex_;
};

}  // namespace brimwell
