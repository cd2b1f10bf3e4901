// The catalogue: which action each generic tweak id runs, and the command body built on it.
#include "system/real_tweaks.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <string>

#include "system/powershell.h"
#include "system/real_tweak_rows.h"
#include "system/registry_access.h"
#include "system/startup_entry.h"

namespace brimwell {

using namespace real_tweak;

namespace {

// Ids are 2 to 15 bytes long; anything else is unknown without looking further.
constexpr std::size_t kShortestId = 2;
constexpr std::size_t kLongestId = 15;

TweakOutcome unknown_tweak(std::string_view tweak_id) {
  return TweakOutcome::failed(fmt::format("Unknown tweak: {}", tweak_id));
}

// Single-value rows: the registry shape with the row's key, values and stand-in number.
TweakOutcome set_game_capture(System& system, bool enable) {
  return registry_switch(system, kGameDvr, "AppCaptureEnabled", {0, 1}, 1, enable);
}
TweakOutcome set_transparency(System& system, bool enable) {
  return registry_switch(system, kPersonalize, "EnableTransparency", {0, 1}, 1, enable);
}
TweakOutcome set_game_dvr(System& system, bool enable) {
  return registry_switch(system, kGameDvr, "AllowGameDVR", {0, 1}, 1, enable);
}
TweakOutcome set_mouse_queue_size(System& system, bool enable) {
  return registry_switch(system, kMouclass, "MouseDataQueueSize", {20, 100}, 100, enable);
}
TweakOutcome set_mouse_speed(System& system, bool enable) {
  return registry_switch(system, kMouse, "MouseSpeed", {0, 1}, 1, enable);
}
TweakOutcome set_paging_executive(System& system, bool enable) {
  return registry_switch(system, kMemoryManagement, "DisablePagingExecutive", {1, 0}, 0, enable);
}
TweakOutcome set_large_system_cache(System& system, bool enable) {
  return registry_switch(system, kMemoryManagement, "LargeSystemCache", {1, 0}, 0, enable);
}

// f5: the share of cores the processor power management keeps unparked on AC power.
TweakOutcome set_core_parking(System& system, bool enable) {
  return script_switch(system,
                       enable ? "powercfg -setacvalueindex scheme_current sub_processor CPMINCORES 100; "
                                "powercfg -setactive scheme_current"
                              : "powercfg -setacvalueindex scheme_current sub_processor CPMINCORES 50; "
                                "powercfg -setactive scheme_current",
                       "50", enable ? "100" : "50");
}

// f6: the multimedia scheduler's profile for games. All three writes are attempted; the first refusal is
// reported instead of a success that did not happen.
TweakOutcome set_games_task_priority(System& system, bool enable) {
  const std::uint32_t previous = read_dword_or(system, kGamesTask, "GPU Priority", 8);
  const std::uint32_t gpu_priority = enable ? 8 : 2;
  FirstFailure failure;
  failure.note(write_dword(system, kGamesTask, "GPU Priority", gpu_priority));
  failure.note(write_dword(system, kGamesTask, "Priority", enable ? 6 : 2));
  failure.note(write_registry_string(system.registry, kGamesTask.hive, kGamesTask.path, "Scheduling Category",
                                     enable ? "High" : "Medium"));
  if (failure.any()) return TweakOutcome::failed(*failure.first());
  return TweakOutcome::done(std::to_string(previous), std::to_string(gpu_priority));
}

// n4: large send offload on every adapter (the switch turns it off).
TweakOutcome set_large_send_offload(System& system, bool enable) {
  return script_switch(system,
                       enable ? "Get-NetAdapterLso | Set-NetAdapterLso -V1Enabled $false -V2Enabled $false "
                                "-ErrorAction SilentlyContinue"
                              : "Get-NetAdapterLso | Set-NetAdapterLso -V1Enabled $true -V2Enabled $true "
                                "-ErrorAction SilentlyContinue",
                       "enabled", enable ? "disabled" : "enabled");
}

// n5: how long the DNS client caches answers and failed look-ups. Both writes are attempted; the first
// refusal is reported.
TweakOutcome set_dns_cache_limits(System& system, bool enable) {
  const std::uint32_t previous = read_dword_or(system, kDnscache, "MaxCacheEntryTtlLimit", 86400);
  const std::uint32_t ttl = enable ? 300 : 86400;
  FirstFailure failure;
  failure.note(write_dword(system, kDnscache, "MaxCacheEntryTtlLimit", ttl));
  failure.note(write_dword(system, kDnscache, "MaxNegativeCacheTtl", enable ? 5 : 900));
  if (failure.any()) return TweakOutcome::failed(*failure.first());
  return TweakOutcome::done(std::to_string(previous), std::to_string(ttl));
}

// What the checkpoint script below writes on standard error when Windows made no new point (exit 3),
// and when the points could not be listed after a checkpoint that went well (exit 4).
constexpr std::string_view kNoNewRestorePoint = "brimwell: no new restore point";
constexpr std::string_view kRestorePointQueryFailed = "brimwell: restore point query failed";

// Windows skips a new point when one was made in the last 24 hours and Checkpoint-Computer still ends
// well, so the newest sequence number is compared before and after. A list that cannot be read after
// the checkpoint proves nothing either way and says so, rather than blaming the 24-hour rule.
constexpr std::string_view kCheckpointScript =
    R"ps($before = (Get-ComputerRestorePoint -ErrorAction SilentlyContinue | Measure-Object -Property SequenceNumber -Maximum).Maximum
Checkpoint-Computer -Description "Brimwell Restore Point" -RestorePointType MODIFY_SETTINGS -ErrorAction Stop
try { $after = (Get-ComputerRestorePoint -ErrorAction Stop | Measure-Object -Property SequenceNumber -Maximum).Maximum } catch { $after = $null }
if ($null -eq $after) { [Console]::Error.Write('brimwell: restore point query failed'); exit 4 }
if ($null -ne $before -and $after -le $before) { [Console]::Error.Write('brimwell: no new restore point'); exit 3 })ps";

// create_restore: a Windows System Restore point (not one of the program's own restore points).
TweakOutcome create_system_restore_point(System& system, bool /*enable*/) {
  auto ran = run_powershell(system, kCheckpointScript);
  if (ran) return TweakOutcome::done("", "created");
  const CommandError& error = ran.error();
  if (error.details && std::string_view(*error.details).ends_with(kNoNewRestorePoint)) {
    return TweakOutcome::failed(
        "No new System Restore point was created: Windows makes at most one every 24 hours");
  }
  if (error.details && std::string_view(*error.details).ends_with(kRestorePointQueryFailed)) {
    return TweakOutcome::failed(
        "The System Restore point was requested, but the list of restore points could not be read to confirm "
        "it");
  }
  return TweakOutcome::failed(error.message);
}

// system_restore: opens the System Restore window; the flag is ignored.
TweakOutcome open_system_restore(System& system, bool /*enable*/) {
  return script_switch(system, "rstrui.exe", "", "opened");
}

struct Entry {
  std::string_view id;
  TweakOutcome (*action)(System&, bool);
};

// Generic rows. Ids are distinct, so the order only decides how soon a row is found.
constexpr std::array kCatalogue{
    Entry{"g1", set_game_capture},
    Entry{"g2", set_fullscreen_optimizations},
    Entry{"g3", set_power_plan},
    Entry{"g4", set_hardware_gpu_scheduling},
    Entry{"g5", set_transparency},
    Entry{"g6", set_visual_effects},
    Entry{"g7", set_black_wallpaper},
    Entry{"g8", set_dark_mode},
    Entry{"f1", set_game_dvr},
    Entry{"f2", set_win32_priority_separation},
    Entry{"f3", set_prefetch},
    Entry{"f4", set_timer_resolution},
    Entry{"f5", set_core_parking},
    Entry{"f6", set_games_task_priority},
    Entry{"n1", set_tcp_no_delay},
    Entry{"n2", set_network_throttling},
    Entry{"n3", set_tcp_autotuning},
    Entry{"n4", set_large_send_offload},
    Entry{"n5", set_dns_cache_limits},
    Entry{"i1", set_mouse_queue_size},
    Entry{"i2", set_mouse_acceleration},
    Entry{"i3", set_timer_resolution},
    Entry{"i4", set_mouse_speed},
    Entry{"m1", set_paging_executive},
    Entry{"m2", set_large_system_cache},
    Entry{"m3", set_last_access_updates},
    Entry{"m4", [](System& s, bool) { return trim_working_sets(s); }},
    Entry{"rss", [](System& s, bool on) { return set_netsh_global(s, NetshGlobal::Rss, on); }},
    Entry{"ecn", [](System& s, bool on) { return set_netsh_global(s, NetshGlobal::Ecn, on); }},
    Entry{"timestamps", [](System& s, bool on) { return set_netsh_global(s, NetshGlobal::Timestamps, on); }},
    Entry{"startup", set_startup_entry},
    Entry{"create_restore", create_system_restore_point},
    Entry{"system_restore", open_system_restore},
};

}  // namespace

TweakOutcome apply_tweak_by_id(System& system, std::string_view tweak_id, bool enable) {
  if (tweak_id.size() < kShortestId || tweak_id.size() > kLongestId) return unknown_tweak(tweak_id);
  for (const Entry& entry : kCatalogue) {
    if (same_id(entry.id, tweak_id)) return entry.action(system, enable);
  }
  if (auto outcome = apply_game_tweak_by_id(system, tweak_id, enable)) return std::move(*outcome);
  return unknown_tweak(tweak_id);
}

Expected<std::string, std::string> apply_real_tweak(System& system, std::string_view tweak_id, bool enable) {
  TweakOutcome outcome = apply_tweak_by_id(system, tweak_id, enable);
  // A success that also carries an error (some interfaces failed) still counts as applied.
  if (outcome.success) return fmt::format("Applied: {} -> {}", outcome.previous_value, outcome.new_value);
  return unexpected(std::move(outcome.error).value_or("Unknown error"));
}

}  // namespace brimwell
