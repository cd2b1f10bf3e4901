/*
 * Reverts a preset by simulating each of its tweaks back to the baseline recorded when it was
 * applied, then storing those baselines. revert_preset is the entry point: it holds the preset
 * lock, checks that the preset is the active one, and clears the active record afterwards.
 * apply_preset also calls revert_active_preset for the preset that was active before.
 * rollback_preset_tweaks undoes a failed apply in simulation only. A failed simulated apply is
 * printed to stderr and counted rather than returned.
 */
#include "presets/preset_revert.h"

#include <cstdio>

#include "optimizer/tweak_state.h"
#include "platform/system.h"
#include "presets/preset_store.h"
#include "support/store_lock.h"

namespace brimwell {

namespace {

// A tweak with no recorded baseline is taken as off.
bool baseline_of(const std::map<std::string, bool>& baselines, const std::string& tweak_id) {
  const auto it = baselines.find(tweak_id);
  return it != baselines.end() && it->second;
}

// One write per line, so the lines of parallel commands never interleave.
void print_line(const std::string& line) {
  const std::string text = line + '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace

Result<PresetResult> revert_active_preset(System& system, std::string_view id,
                                          const ActivePresetState& state) {
  auto preset = find_preset(system.environment, id);
  if (!preset) return unexpected(std::move(preset.error()));
  // The catalog snapshot is taken before the tweak-state lock is held.
  const TweakCatalogMap catalog = tweak_catalog_map();

  StoreLock& lock = tweak_state_lock();
  auto guard = lock.acquire(system.environment);
  if (!guard) return unexpected(lock.refused());

  // Loaded before any tweak is touched: a store that cannot be read stops the revert with nothing done.
  auto store = load_tweak_state_to_change(system.environment, system.clock);
  if (!store) return unexpected(std::move(store.error()));

  std::uint32_t reverted = 0;
  std::uint32_t failed = 0;
  for (const PresetSetting& setting : preset->settings) {
    // The baseline comes from the active record, not the stored states, so it is the state the
    // tweak held before the preset was applied.
    const bool baseline = baseline_of(state.baseline_states, setting.tweak_id);
    const auto tweak = catalog.find(setting.tweak_id);
    if (tweak == catalog.end()) {
      ++failed;
    } else if (auto applied = simulate_tweak_apply(tweak->second, baseline); !applied) {
      print_line("[preset] Failed to revert tweak '" + setting.tweak_id + "': " + applied.error().message);
      ++failed;
    } else {
      ++reverted;
    }
  }

  for (const PresetSetting& setting : preset->settings) {
    // Every setting's baseline is stored, including those whose simulation failed, whatever the
    // loop above counted.
    store->states.insert_or_assign(setting.tweak_id, baseline_of(state.baseline_states, setting.tweak_id));
  }
  if (auto saved = save_tweak_state(system.environment, *store); !saved)
    return unexpected(std::move(saved.error()));

  // Per-tweak failures still give a value: 2 failures give success false and "2 tweak(s) failed to
  // revert". Only a failed save becomes an error.
  PresetResult result{failed == 0, reverted, failed, std::nullopt};
  if (failed != 0) result.error = std::to_string(failed) + " tweak(s) failed to revert";
  return result;
}

void rollback_preset_tweaks(const std::vector<std::string>& applied,
                            const std::map<std::string, bool>& baselines, const TweakCatalogMap& catalog) {
  for (const std::string& tweak_id : applied) {
    const auto tweak = catalog.find(tweak_id);
    // Ids missing from the catalog are skipped without a message; a repeated id is simulated once
    // per entry.
    if (tweak == catalog.end()) continue;
    if (auto undone = simulate_tweak_apply(tweak->second, baseline_of(baselines, tweak_id)); !undone) {
      print_line("[preset] Rollback failed for tweak '" + tweak_id + "': " + undone.error().message);
    }
  }
}

Result<PresetResult> revert_preset(System& system, std::string_view preset_id) {
  StoreLock& lock = preset_lock();
  auto guard = lock.acquire(system.environment);
  if (!guard) return unexpected(lock.refused());

  auto state = load_active_preset_state(system.environment);
  if (!state) return unexpected(std::move(state.error()));
  // The optional is compared with the string_view, and no active preset compares unequal, so it is
  // refused too.
  if (state->active_preset_id != preset_id) {
    return unexpected(
        CommandError{ErrorCategory::ValidationError,
                     "Preset '" + std::string(preset_id) + "' is not the currently active preset"});
  }
  auto result = revert_active_preset(system, preset_id, *state);
  // An error leaves the active record in place, so the preset stays active with its baselines.
  if (!result) return result;
  // The record is cleared even when some tweaks failed to revert, because all their baselines were
  // already stored.
  if (auto cleared = save_active_preset_state(system.environment, ActivePresetState{}); !cleared) {
    return unexpected(std::move(cleared.error()));
  }
  return result;
}

}  // namespace brimwell
