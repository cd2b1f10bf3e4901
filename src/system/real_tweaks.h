#pragma once
// The real-tweak catalogue: each short tweak id switches one machine setting on or off and reports the
// setting's previous and new value.
#include <optional>
#include <string>
#include <string_view>

#include "platform/system.h"
#include "support/expected.h"
#include "system/tweak_outcome.h"

namespace brimwell {

// The body of the apply_real_tweak command: "Applied: {previous} -> {new}", or the failure as plain text
// ("Unknown error" when the action failed without saying why).
Expected<std::string, std::string> apply_real_tweak(System& system, std::string_view tweak_id, bool enable);

// Matches the id exactly (case-sensitive, untrimmed) without allocating and runs its action. An id that
// matches nothing fails with "Unknown tweak: {id}" and empty value texts.
TweakOutcome apply_tweak_by_id(System& system, std::string_view tweak_id, bool enable);

// Ids the generic catalogue does not know are offered here before they count as unknown; nothing means
// "not a per-game id".
std::optional<TweakOutcome> apply_game_tweak_by_id(System& system, std::string_view tweak_id, bool enable);

// The actions shared with the per-game ids. `enable` is the wanted state of the page's switch: for a
// switch labelled "Disable ...", true turns the feature off.
TweakOutcome set_fullscreen_optimizations(System& system, bool enable);
TweakOutcome set_power_plan(System& system, bool enable);
TweakOutcome set_hardware_gpu_scheduling(System& system, bool enable);
TweakOutcome set_win32_priority_separation(System& system, bool enable);
TweakOutcome set_prefetch(System& system, bool enable);
TweakOutcome set_timer_resolution(System& system, bool enable);
TweakOutcome set_tcp_no_delay(System& system, bool enable);
TweakOutcome set_network_throttling(System& system, bool enable);
TweakOutcome set_tcp_autotuning(System& system, bool enable);
TweakOutcome set_mouse_acceleration(System& system, bool enable);
TweakOutcome set_last_access_updates(System& system, bool enable);
TweakOutcome trim_working_sets(System& system);

// Sets the priority class of every running process of that name: High on, Normal off. Nothing
// changes when none runs.
TweakOutcome set_process_priority(System& system, std::string_view process_name, bool enable);
// Empties the user's and the Windows temporary folder as far as they can be emptied; the flag plays no
// part (switching the row off cleans again).
TweakOutcome clean_temp_folders(System& system);

// The netsh global TCP settings the catalogue switches. A closed set, so no outside text can reach the
// command line.
enum class NetshGlobal { Rss, Ecn, Timestamps };
TweakOutcome set_netsh_global(System& system, NetshGlobal setting, bool enable);

}  // namespace brimwell
