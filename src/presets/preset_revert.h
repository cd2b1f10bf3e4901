#pragma once
// Giving a preset's tweaks back the states they had before it was applied.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "optimizer/tweak_catalog.h"
#include "presets/active_preset.h"
#include "presets/preset_result.h"
#include "support/command_error.h"

namespace brimwell {

struct System;

using TweakCatalogMap = std::map<std::string, Tweak, std::less<>>;

// Sets each tweak of preset `id` back to its baseline in `state` (off where none is recorded): a
// simulated apply each, then the stored states. The caller holds preset_lock() and not
// tweak_state_lock(), which this takes itself. active_preset.json is left to the caller. A tweak the
// catalog lacks counts as failed, yet its baseline is stored; a save that fails is the failure, so the
// caller never drops the baselines of states that were not stored.
Result<PresetResult> revert_active_preset(System& system, std::string_view id,
                                          const ActivePresetState& state);

// Undoes, in simulation only, the tweaks of a failed application in the order they were applied.
// Changes no state.
void rollback_preset_tweaks(const std::vector<std::string>& applied,
                            const std::map<std::string, bool>& baselines, const TweakCatalogMap& catalog);

// Reverts the active preset, which must be `preset_id`, and leaves no preset active.
Result<PresetResult> revert_preset(System& system, std::string_view preset_id);

}  // namespace brimwell
