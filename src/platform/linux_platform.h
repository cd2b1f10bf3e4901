#pragma once
// The platform of a Linux run: the real process runner, environment, HTTP client, clock and random
// source, and the simulated Windows (a registry kept in a file, PowerShell scripts recorded instead
// of run), both in the folder "brimwell" under the roaming application-data folder.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "platform/posix/curl_http.h"
#include "platform/posix/posix_environment.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/posix_process_runner.h"
#include "platform/posix/posix_random.h"
#include "platform/posix/system_clock.h"
#include "platform/simulated/simulated_powershell.h"
#include "platform/simulated/simulated_registry.h"
#include "platform/system.h"

namespace brimwell {

class LinuxPlatform {
 public:
  // Given the real process runner, builds the runner the command bodies get: the place to turn the
  // output of the Linux console tools (ping, traceroute) into the Windows console form.
  using ProcessAdapter = std::function<std::unique_ptr<ProcessRunner>(ProcessRunner& linux_runner)>;

  explicit LinuxPlatform(ProcessAdapter adapt_processes = {});
  LinuxPlatform(const LinuxPlatform&) = delete;
  LinuxPlatform& operator=(const LinuxPlatform&) = delete;

  // The ports, valid while this object lives.
  System system();

  // The stores' data folder (brimwell_data_folder), or nothing when none is known.
  const std::optional<std::filesystem::path>& simulation_folder() const { return folder_; }

 private:
  PosixEnvironment environment_;
  SystemClock clock_;
  ThreadSleeper sleeper_;
  PosixRandom random_;
  CurlHttp http_;
  PosixProcessRunner linux_processes_;
  std::unique_ptr<ProcessRunner> adapted_processes_;
  std::optional<std::filesystem::path> folder_;
  SimulatedRegistry registry_;
  SimulatedPowerShell powershell_;
  PosixFileSystem files_;  // its temporary folders are in "simulated-windows" beside the registry
};

}  // namespace brimwell
