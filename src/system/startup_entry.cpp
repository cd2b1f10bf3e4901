#include "system/startup_entry.h"

#include <fmt/format.h>

#include "system/powershell.h"
#include "system/real_tweak_rows.h"
#include "system/registry_access.h"

namespace brimwell {

std::string startup_task_script(std::string_view executable) {
  // The task's own defaults would stop the program after 72 hours, not start it on battery, stop it
  // when the power cable is pulled and run it below normal priority.
  return fmt::format(
      "$ErrorActionPreference = 'Stop'\n"
      "$user = [System.Security.Principal.WindowsIdentity]::GetCurrent().Name\n"
      "$action = New-ScheduledTaskAction -Execute {}\n"
      "$trigger = New-ScheduledTaskTrigger -AtLogOn -User $user\n"
      "$principal = New-ScheduledTaskPrincipal -UserId $user -LogonType Interactive -RunLevel Highest\n"
      "$settings = New-ScheduledTaskSettingsSet -AllowStartIfOnBatteries -DontStopIfGoingOnBatteries "
      "-ExecutionTimeLimit ([TimeSpan]::Zero) -Priority 4\n"
      "Register-ScheduledTask -TaskName {} -Action $action -Trigger $trigger -Principal $principal "
      "-Settings $settings -Force | Out-Null",
      ps_quote(executable), ps_quote(kStartupTaskName));
}

std::string_view startup_task_removal_script() {
  return "Unregister-ScheduledTask -TaskName 'Brimwell' -Confirm:$false -ErrorAction SilentlyContinue";
}

TweakOutcome set_startup_entry(System& system, bool enable) {
  if (!enable) {
    (void)run_powershell(system, startup_task_removal_script());
    delete_registry_value(system.registry, real_tweak::kRun.hive, real_tweak::kRun.path, "Brimwell");
    return TweakOutcome::done("enabled", "disabled");
  }
  const auto executable = system.environment.executable_path();
  // A task with no program would start nothing at sign-in and still read as enabled.
  if (!executable || executable->empty()) {
    return TweakOutcome::failed("Cannot determine the program's path for the startup entry");
  }
  const std::u8string utf8 = executable->u8string();
  auto ran = run_powershell(system, startup_task_script(std::string(utf8.begin(), utf8.end())));
  if (!ran) return TweakOutcome::failed(std::move(ran).error().message);
  return TweakOutcome::done("disabled", "enabled");
}

}  // namespace brimwell
