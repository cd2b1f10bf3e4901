// The per-game ids: a game prefix, an underscore and an aspect. Most aspects run a generic action
// whatever the game (the values they set are system-wide); the game only names the process or the
// executable a few aspects touch.
#include <fmt/format.h>

#include <array>
#include <string>

#include "system/powershell.h"
#include "system/real_tweak_rows.h"
#include "system/real_tweaks.h"
#include "system/registry_access.h"

namespace brimwell {

using namespace real_tweak;

namespace {

// run_game_entry has one case per enumerator; a new enumerator without a case there falls out of
// the switch to the "Unknown tweak aspect" failure.
enum class Aspect {
  Resolution,          // handled by the display-mode command: nothing here
  Priority,            // set_process_priority of the game's process
  Fullscreen,          // g2
  Timer,               // f4
  GpuScheduling,       // g4
  PrioritySeparation,  // f2
  TcpNoDelay,          // n1
  MouseAcceleration,   // i2
  TempCleaning,        // clean_temp_folders
  GpuPreference,       // the DirectX per-application GPU choice for the game's executable
  LargePages,
  LeagueClient,
  Vanguard,
  RobloxFrameRate,
};

// One catalogue row. Each id must be unique, since the first equal row wins, and at most 15 bytes
// long, the longest apply_tweak_by_id lets through; "apex_fullscreen" is exactly 15.
struct GameEntry {
  std::string_view id;
  Aspect aspect;
  // Priority rows give the process name without ".exe", as Get-Process -Name expects;
  // GpuPreference rows give the file name with ".exe", which becomes the registry value name.
  // Other aspects ignore it.
  std::string_view subject = {};  // the process or executable name, for the aspects that take one
};

// Scanned front to back by apply_game_tweak_by_id. Several ids share one aspect: rl_timer and
// rl_input both run set_timer_resolution.
constexpr std::array kGameCatalogue{
    GameEntry{"fn_res", Aspect::Resolution},
    GameEntry{"fn_priority", Aspect::Priority, "FortniteClient-Win64-Shipping"},
    GameEntry{"fn_fullscreen", Aspect::Fullscreen},
    GameEntry{"fn_timer", Aspect::Timer},
    GameEntry{"fn_gpu", Aspect::GpuScheduling},
    GameEntry{"fn_cache", Aspect::TempCleaning},
    GameEntry{"fn_threaded", Aspect::GpuPreference, "FortniteClient-Win64-Shipping.exe"},

    GameEntry{"val_res", Aspect::Resolution},
    GameEntry{"val_priority", Aspect::Priority, "VALORANT-Win64-Shipping"},
    GameEntry{"val_fullscreen", Aspect::Fullscreen},
    GameEntry{"val_timer", Aspect::Timer},
    GameEntry{"val_vanguard", Aspect::Vanguard},
    GameEntry{"val_mouse", Aspect::MouseAcceleration},
    GameEntry{"val_network", Aspect::TcpNoDelay},

    GameEntry{"cs2_res", Aspect::Resolution},
    GameEntry{"cs2_priority", Aspect::Priority, "cs2"},
    GameEntry{"cs2_fullscreen", Aspect::Fullscreen},
    GameEntry{"cs2_timer", Aspect::Timer},
    GameEntry{"cs2_threads", Aspect::GpuPreference, "cs2.exe"},
    GameEntry{"cs2_shader", Aspect::TempCleaning},
    GameEntry{"cs2_network", Aspect::TcpNoDelay},
    GameEntry{"cs2_mouse", Aspect::MouseAcceleration},

    GameEntry{"apex_res", Aspect::Resolution},
    GameEntry{"apex_priority", Aspect::Priority, "r5apex"},
    GameEntry{"apex_fullscreen", Aspect::Fullscreen},
    GameEntry{"apex_timer", Aspect::Timer},
    GameEntry{"apex_gpu", Aspect::PrioritySeparation},
    GameEntry{"apex_memory", Aspect::LargePages},
    GameEntry{"apex_streaming", Aspect::GpuScheduling},

    GameEntry{"rbx_res", Aspect::Resolution},
    GameEntry{"rbx_priority", Aspect::Priority, "RobloxPlayerBeta"},
    GameEntry{"rbx_fullscreen", Aspect::Fullscreen},
    GameEntry{"rbx_timer", Aspect::Timer},
    GameEntry{"rbx_gpu", Aspect::GpuScheduling},
    GameEntry{"rbx_network", Aspect::TcpNoDelay},
    GameEntry{"rbx_fps", Aspect::RobloxFrameRate},

    GameEntry{"mc_res", Aspect::Resolution},
    GameEntry{"mc_priority", Aspect::Priority, "javaw"},
    GameEntry{"mc_fullscreen", Aspect::Fullscreen},
    GameEntry{"mc_timer", Aspect::Timer},
    GameEntry{"mc_java", Aspect::GpuPreference, "javaw.exe"},
    GameEntry{"mc_memory", Aspect::LargePages},
    GameEntry{"mc_gpu", Aspect::GpuScheduling},

    GameEntry{"r6_res", Aspect::Resolution},
    GameEntry{"r6_priority", Aspect::Priority, "RainbowSix"},
    GameEntry{"r6_fullscreen", Aspect::Fullscreen},
    GameEntry{"r6_timer", Aspect::Timer},
    GameEntry{"r6_gpu", Aspect::PrioritySeparation},
    GameEntry{"r6_network", Aspect::TcpNoDelay},
    GameEntry{"r6_shader", Aspect::TempCleaning},

    GameEntry{"cod_res", Aspect::Resolution},
    GameEntry{"cod_priority", Aspect::Priority, "cod"},
    GameEntry{"cod_fullscreen", Aspect::Fullscreen},
    GameEntry{"cod_timer", Aspect::Timer},
    GameEntry{"cod_gpu", Aspect::PrioritySeparation},
    GameEntry{"cod_shader", Aspect::TempCleaning},
    GameEntry{"cod_vram", Aspect::GpuScheduling},
    GameEntry{"cod_network", Aspect::TcpNoDelay},

    GameEntry{"lol_res", Aspect::Resolution},
    GameEntry{"lol_priority", Aspect::Priority, "League of Legends"},
    GameEntry{"lol_fullscreen", Aspect::Fullscreen},
    GameEntry{"lol_timer", Aspect::Timer},
    GameEntry{"lol_network", Aspect::TcpNoDelay},
    GameEntry{"lol_client", Aspect::LeagueClient},
    GameEntry{"lol_gpu", Aspect::GpuScheduling},

    GameEntry{"ow_res", Aspect::Resolution},
    GameEntry{"ow_priority", Aspect::Priority, "Overwatch"},
    GameEntry{"ow_fullscreen", Aspect::Fullscreen},
    GameEntry{"ow_timer", Aspect::Timer},
    GameEntry{"ow_gpu", Aspect::GpuScheduling},
    GameEntry{"ow_network", Aspect::TcpNoDelay},
    GameEntry{"ow_render", Aspect::PrioritySeparation},

    GameEntry{"rl_res", Aspect::Resolution},
    GameEntry{"rl_priority", Aspect::Priority, "RocketLeague"},
    GameEntry{"rl_fullscreen", Aspect::Fullscreen},
    GameEntry{"rl_timer", Aspect::Timer},
    GameEntry{"rl_gpu", Aspect::PrioritySeparation},
    GameEntry{"rl_network", Aspect::TcpNoDelay},
    GameEntry{"rl_input", Aspect::Timer},
};

// A per-user key holding one string value for each executable, named by its file name.
constexpr Key kUserGpuPreferences{"HKCU", R"(SOFTWARE\Microsoft\DirectX\UserGpuPreferences)"};

// The Windows per-application setting for the high-performance GPU.
TweakOutcome set_gpu_preference(System& system, std::string_view executable, bool enable) {
  // Off removes the executable's value instead of writing another, leaving no per-application
  // entry.
  if (!enable) {
    // The deletion's result is not examined, so off reports done whether or not a value existed or
    // was removed.
    delete_registry_value(system.registry, kUserGpuPreferences.hive, kUserGpuPreferences.path, executable);
    return TweakOutcome::done("high_performance", "default");
  }
  auto written = write_registry_string(system.registry, kUserGpuPreferences.hive, kUserGpuPreferences.path,
                                       executable, "GpuPreference=2;");
  if (!written) return TweakOutcome::failed(std::move(written).error().message);
  // The previous value is always reported as "default"; the old data is never read.
  return TweakOutcome::done("default", "high_performance");
}

TweakOutcome set_large_pages(System& system, bool enable) {
  const std::uint32_t value = enable ? 1 : 0;
  // Writes 1 for on, 0 for off; the reported previous is always "default", and the new value is
  // that number in decimal, e.g. "1" when enabled.
  if (auto error = write_dword(system, kMemoryManagement, "LargePageMinimum", value)) {
    return TweakOutcome::failed(std::move(*error));
  }
  return TweakOutcome::done("default", std::to_string(value));
}

// The League client runs beside the game; below normal leaves the game more of the processor.
TweakOutcome set_league_client_priority(System& system, bool enable) {
  // With SilentlyContinue, Get-Process yields nothing when the client is not running, so the if is
  // skipped and the script exits 0: the row reports success although nothing changed.
  return script_switch(system,
                       enable
                           ? R"($proc = Get-Process -Name "LeagueClientUx" -ErrorAction SilentlyContinue; )"
                             R"(if ($proc) { $proc.PriorityClass = "BelowNormal" })"
                           : R"($proc = Get-Process -Name "LeagueClientUx" -ErrorAction SilentlyContinue; )"
                             R"(if ($proc) { $proc.PriorityClass = "Normal" })",
                       "normal", enable ? "below_normal" : "normal");
}

// Vanguard's service process kept to logical processors 4 to 7 (0xF0); off gives it 0 to 7 again.
TweakOutcome set_vanguard_affinity(System& system, bool enable) {
  // As with the League client, a missing vgc process makes the script a no-op that still reports
  // done.
  return script_switch(system,
                       enable ? R"($proc = Get-Process -Name "vgc" -ErrorAction SilentlyContinue; )"
                                R"(if ($proc) { $proc.ProcessorAffinity = 0xF0 })"
                              : R"($proc = Get-Process -Name "vgc" -ErrorAction SilentlyContinue; )"
                                R"(if ($proc) { $proc.ProcessorAffinity = 0xFF })",
                       "default", enable ? "pinned" : "default");
}

TweakOutcome run_game_entry(System& system, const GameEntry& entry, bool enable) {
  switch (entry.aspect) {
    case Aspect::Resolution:
      // Touches nothing and always succeeds, with an empty previous value.
      return TweakOutcome::done("", "handled_by_resolution_cmd");
    case Aspect::Priority:
      // set_process_priority passes the subject through ps_quote, so a name with spaces such as
      // "League of Legends" stays one argument.
      return set_process_priority(system, entry.subject, enable);
    case Aspect::Fullscreen:
      return set_fullscreen_optimizations(system, enable);
    case Aspect::Timer:
      return set_timer_resolution(system, enable);
    case Aspect::GpuScheduling:
      return set_hardware_gpu_scheduling(system, enable);
    case Aspect::PrioritySeparation:
      return set_win32_priority_separation(system, enable);
    case Aspect::TcpNoDelay:
      return set_tcp_no_delay(system, enable);
    case Aspect::MouseAcceleration:
      return set_mouse_acceleration(system, enable);
    case Aspect::TempCleaning:
      // Cleaning has no off state: the flag is dropped and the same cleaning runs either way.
      return clean_temp_folders(system);
    case Aspect::GpuPreference:
      return set_gpu_preference(system, entry.subject, enable);
    case Aspect::LargePages:
      return set_large_pages(system, enable);
    case Aspect::LeagueClient:
      return set_league_client_priority(system, enable);
    case Aspect::Vanguard:
      return set_vanguard_affinity(system, enable);
    case Aspect::RobloxFrameRate:
      return set_roblox_frame_rate(system, enable);
  }
  // Reached only for a value outside the enumerators, since every listed one returns above.
  return TweakOutcome::failed("Unknown tweak aspect");
}

}  // namespace

TweakOutcome set_process_priority(System& system, std::string_view process_name, bool enable) {
  // For "cs2" and enable true this gives: Get-Process -Name 'cs2' -ErrorAction SilentlyContinue |
  // ForEach-Object { $_.PriorityClass = 'High' }. The doubled braces are fmt's escape for literal
  // braces.
  const std::string script = fmt::format(
      "Get-Process -Name {} -ErrorAction SilentlyContinue | ForEach-Object {{ $_.PriorityClass = '{}' }}",
      ps_quote(process_name), enable ? "High" : "Normal");
  // Every process with that name is changed, and none found still succeeds. The previous value is
  // always "Normal", not the process's earlier class.
  return script_switch(system, script, "Normal", enable ? "High" : "Normal");
}

// nullopt, unlike a failed outcome, means no row has this id, so the caller can go on to report
// the id as unknown.
std::optional<TweakOutcome> apply_game_tweak_by_id(System& system, std::string_view tweak_id, bool enable) {
  for (const GameEntry& entry : kGameCatalogue) {
    // same_id compares lengths first, so a 6-byte id such as "fn_res" skips rows of other lengths
    // without loading their bytes.
    if (same_id(entry.id, tweak_id)) return run_game_entry(system, entry, enable);
  }
  return std::nullopt;
}

}  // namespace brimwell
