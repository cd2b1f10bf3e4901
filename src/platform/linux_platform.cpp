/*
 * Builds the Linux platform and hands out its ports as one System. Members are initialised in
 * declaration order, so folder_ is known before the registry, PowerShell recorder and file system,
 * each of which gets a path inside it, or nothing when no data folder is known.
 */
#include "platform/linux_platform.h"

#include "support/app_data.h"

namespace brimwell {
namespace {

std::optional<std::filesystem::path> in_folder(const std::optional<std::filesystem::path>& folder,
                                               const char* name) {
  if (!folder) return std::nullopt;
  return *folder / name;
}

}  // namespace

LinuxPlatform::LinuxPlatform(ProcessAdapter adapt_processes)
    : adapted_processes_(adapt_processes ? adapt_processes(linux_processes_) : nullptr),
      folder_(brimwell_data_folder(environment_)),
      registry_(in_folder(folder_, "simulated-registry.json")),
      powershell_(in_folder(folder_, "simulated-powershell.log"), clock_, {},
                  in_folder(folder_, "simulated-machine.json")),
      files_(in_folder(folder_, "simulated-windows/Temp"),
             in_folder(folder_, "simulated-windows/Windows/Temp"), folder_) {
  add_missing_registry_defaults(registry_);
}

System LinuxPlatform::system() {
  // The adapter's runner when one was built, else the real one.
  ProcessRunner& processes = adapted_processes_ ? *adapted_processes_ : linux_processes_;
  return System{registry_, processes, powershell_, environment_, http_, clock_, sleeper_, random_, files_};
}

}  // namespace brimwell
