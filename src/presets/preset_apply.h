#pragma once
// Applying a preset: every tweak it names gets the preset's state (a simulated apply each, then the
// stored states), after the state each had before is kept as its baseline in active_preset.json. The
// preset active before is reverted first. A failure part way undoes the tweaks handled so far in the
// same simulated way and stores nothing; so does running over the time budget.
#include <chrono>
#include <string_view>

#include "presets/preset_result.h"
#include "support/command_error.h"

namespace brimwell {

struct System;

// Counted on the monotonic clock from the moment the preset lock is held, in whole seconds.
inline constexpr std::chrono::seconds kPresetApplyBudget{3};

// A failure while the tweaks are handled (time out, a tweak the catalog lacks) is a result with
// success false; a store that cannot be read or saved is a CommandError, and a failed save leaves the
// stores as they were before the call.
Result<PresetResult> apply_preset(System& system, std::string_view preset_id);

}  // namespace brimwell
