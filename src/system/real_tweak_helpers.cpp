// The named actions of the catalogue, shared with the per-game ids.
#include <fmt/format.h>

#include <string>

#include "system/real_tweak_rows.h"
#include "system/real_tweaks.h"
#include "system/registry_access.h"

namespace brimwell {

using namespace real_tweak;

TweakOutcome set_fullscreen_optimizations(System& system, bool enable) {
  // The reported "previous" is a fixed reading of the graphics driver settings; the helper neither
  // writes nor restores it.
  const std::uint32_t reading = read_dword_or(system, kGraphicsDrivers, "DpiMapIddToMonitorSpecific", 1);
  const std::uint32_t behavior = enable ? 2 : 0;
  // Only the last write decides: the first two are best effort.
  (void)write_dword(system, kGameConfigStore, "GameDVR_FSEBehavior", behavior);
  (void)write_dword(system, kGameConfigStore, "GameDVR_FSEBehaviorMode", behavior);
  if (auto error =
          write_dword(system, kGameConfigStore, "GameDVR_DXGIHonorFSEWindowsCompatible", enable ? 1 : 0)) {
    return TweakOutcome::failed(std::move(*error));
  }
  return TweakOutcome::done(std::to_string(reading), enable ? "0" : "1");
}

TweakOutcome set_power_plan(System& system, bool enable) {
  // The Ultimate Performance scheme is hidden on many machines: copy it into the list when no listed
  // line holds it, then activate it. Off returns to Balanced.
  static constexpr std::string_view kUltimate =
      "$existing = powercfg /list | Select-String 'e9a42b02-d5df-448d-aa00-03f14749eb61'\n"
      "if (-not $existing) { powercfg /duplicatescheme e9a42b02-d5df-448d-aa00-03f14749eb61 | Out-Null }\n"
      "powercfg /setactive e9a42b02-d5df-448d-aa00-03f14749eb61";
  static constexpr std::string_view kBalanced = "powercfg /setactive 381b4222-f694-41f0-9685-ff5bb260df2e";
  return script_switch(system, enable ? kUltimate : kBalanced, "balanced", enable ? "ultimate" : "balanced");
}

TweakOutcome set_hardware_gpu_scheduling(System& system, bool enable) {
  return registry_switch(system, kGraphicsDrivers, "HwSchMode", {2, 1}, 1, enable);
}

TweakOutcome set_win32_priority_separation(System& system, bool enable) {
  return registry_switch(system, kPriorityControl, "Win32PrioritySeparation", {38, 2}, 2, enable);
}

TweakOutcome set_prefetch(System& system, bool enable) {
  const std::uint32_t previous = read_dword_or(system, kPrefetchParameters, "EnablePrefetcher", 3);
  const std::uint32_t value = enable ? 0 : 3;
  FirstFailure failure;
  failure.note(write_dword(system, kPrefetchParameters, "EnablePrefetcher", value));
  failure.note(write_dword(system, kPrefetchParameters, "EnableSuperfetch", value));
  if (failure.any()) return TweakOutcome::failed("Failed to set prefetch values");
  return TweakOutcome::done(std::to_string(previous), std::to_string(value));
}

TweakOutcome set_timer_resolution(System& system, bool enable) {
  return registry_switch(system, kKernel, "GlobalTimerResolution", {5000, 156250}, 156250, enable);
}

TweakOutcome set_tcp_no_delay(System& system, bool enable) {
  const std::uint32_t value = enable ? 1 : 0;
  auto names = system.registry.enum_subkeys(Hive::LocalMachine, kInterfaces.path);
  if (!names) return {false, "0", "", "Cannot open network interfaces key"};

  unsigned done = 0;
  unsigned failed = 0;
  std::string path;
  for (const std::string& name : *names) {
    if (name.empty()) continue;  // no key can have it: not an interface
    path.assign(kInterfaces.path).append(1, '\\').append(name);
    const Key key{kInterfaces.hive, path};
    const bool refused = write_dword(system, key, "TcpNoDelay", value).has_value();
    if (refused) {
      ++failed;
      continue;
    }
    (void)write_dword(system, key, "TcpAckFrequency", value);  // companion value, best effort
    ++done;
  }

  TweakOutcome outcome{done > 0, "0", std::to_string(value), std::nullopt};
  if (failed > 0) outcome.error = fmt::format("{} interfaces failed", failed);
  return outcome;
}

TweakOutcome set_network_throttling(System& system, bool enable) {
  return registry_switch(system, kSystemProfile, "NetworkThrottlingIndex", {0xFFFFFFFFu, 10}, 10, enable);
}

TweakOutcome set_tcp_autotuning(System& system, bool enable) {
  return script_switch(system,
                       enable ? "netsh int tcp set global autotuninglevel=disabled"
                              : "netsh int tcp set global autotuninglevel=normal",
                       "normal", enable ? "disabled" : "normal");
}

TweakOutcome set_mouse_acceleration(System& system, bool enable) {
  FirstFailure failure;
  if (enable) {
    const std::uint32_t previous = read_dword_or(system, kMouse, "MouseSpeed", 1);
    failure.note(write_dword(system, kMouse, "MouseSpeed", 0));
    failure.note(write_dword(system, kMouse, "MouseThreshold1", 0));
    failure.note(write_dword(system, kMouse, "MouseThreshold2", 0));
    if (failure.any()) return TweakOutcome::failed("Failed to set mouse parameters");
    return TweakOutcome::done(std::to_string(previous), "0");
  }
  // The Windows defaults. A refused write is reported rather than passed off as done.
  failure.note(write_dword(system, kMouse, "MouseSpeed", 1));
  failure.note(write_dword(system, kMouse, "MouseThreshold1", 6));
  failure.note(write_dword(system, kMouse, "MouseThreshold2", 10));
  if (failure.any()) return TweakOutcome::failed(*failure.first());
  return TweakOutcome::done("0", "1");
}

TweakOutcome set_last_access_updates(System& system, bool enable) {
  return script_switch(
      system, enable ? "fsutil behavior set disablelastaccess 1" : "fsutil behavior set disablelastaccess 0",
      "0", enable ? "1" : "0");
}

TweakOutcome trim_working_sets(System& system) {
  // svchost hosts the system services: trimming those costs more than it frees.
  static constexpr std::string_view kScript =
      "Get-Process | Where-Object { $_.WorkingSet64 -gt 100MB -and $_.ProcessName -ne 'svchost' } | "
      "ForEach-Object {\n"
      "try { $_.MinWorkingSet = 1MB } catch {}\n"
      "}";
  return script_switch(system, kScript, "", "flushed");
}

TweakOutcome set_netsh_global(System& system, NetshGlobal setting, bool enable) {
  std::string_view name = "rss";
  // The page labels the timestamps switch "Disable TCP Timestamps", so its on state sends "disabled".
  bool on_means_enabled = true;
  switch (setting) {
    case NetshGlobal::Rss:
      name = "rss";
      break;
    case NetshGlobal::Ecn:
      name = "ecncapability";
      break;
    case NetshGlobal::Timestamps:
      name = "timestamps";
      on_means_enabled = false;
      break;
  }
  const auto word = [&](bool state) -> std::string_view {
    return state == on_means_enabled ? "enabled" : "disabled";
  };
  const std::string command = fmt::format("netsh int tcp set global {}={}", name, word(enable));
  return script_switch(system, command, std::string(word(false)), std::string(word(enable)));
}

}  // namespace brimwell
