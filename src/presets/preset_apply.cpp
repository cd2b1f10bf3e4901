/*
 * Applies a preset while holding the preset lock. It finds the preset, reverts a different active
 * preset, and records each named tweak's prior stored state as its baseline. It then simulates
 * each setting in order, and only after all of them succeed does it save the new tweak states and
 * then the active-preset record. The tweak-state lock is taken only after the revert, because
 * revert_active_preset takes that lock itself. A failure inside the loop rolls the simulated
 * tweaks back and saves nothing; a failed save rolls back too.
 */
#include "presets/preset_apply.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "optimizer/tweak_state.h"
#include "platform/system.h"
#include "presets/active_preset.h"
#include "presets/preset_revert.h"
#include "presets/preset_store.h"
#include "support/store_lock.h"

namespace brimwell {

namespace {

// The text says 3 seconds by itself; it agrees with kPresetApplyBudget only while that constant
// stays at 3.
constexpr std::string_view kTimedOut = "Preset application timed out (exceeded 3 seconds)";

// The clock starts when a Budget is constructed, so time spent waiting for the preset lock is not
// counted.
class Budget {
 public:
  explicit Budget(Clock& clock) : clock_(clock), start_(clock.monotonic()) {}

  // Whole seconds only; a reading before the start counts as no time at all.
  bool exhausted() const {
    const auto now = clock_.monotonic();
    if (now <= start_) return false;
    // duration_cast truncates, so 2.9 s reads as 2 s and the budget ends only at a full 3 s.
    return std::chrono::duration_cast<std::chrono::seconds>(now - start_) >= kPresetApplyBudget;
  }

 private:
  Clock& clock_;
  std::chrono::steady_clock::time_point start_;
};

std::uint32_t count_of(std::size_t n) {
  // Clamps the count so it fits the uint32 fields of PresetResult; any size above the uint32
  // maximum reports as that maximum.
  return static_cast<std::uint32_t>(std::min<std::size_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

Result<PresetResult> apply_preset(System& system, std::string_view preset_id) {
  StoreLock& lock = preset_lock();
  auto guard = lock.acquire(system.environment);
  if (!guard) return unexpected(lock.refused());
  const Budget budget(system.clock);

  auto preset = find_preset(system.environment, preset_id);
  if (!preset) return unexpected(std::move(preset.error()));
  const std::vector<PresetSetting>& settings = preset->settings;
  auto active = load_active_preset_state(system.environment);
  if (!active) return unexpected(std::move(active.error()));
  // Only a different active preset is reverted; applying the preset that is already active runs no
  // revert.
  if (active->active_preset_id && *active->active_preset_id != preset_id) {
    auto reverted = revert_active_preset(system, *active->active_preset_id, *active);
    if (!reverted) return unexpected(std::move(reverted.error()));
  }

  // Every failure reports zero applied and all settings as failed, even after some were simulated:
  // 5 settings stopping at the third give {false, 0, 5, error}.
  auto failed = [&](std::string error) {
    return PresetResult{false, 0, count_of(settings.size()), std::move(error)};
  };
  // A revert that used up the budget fails here, before the catalog is built or the tweak-state
  // lock is taken.
  if (budget.exhausted()) return failed(std::string(kTimedOut));
  const TweakCatalogMap catalog = tweak_catalog_map();

  StoreLock& state_lock = tweak_state_lock();
  auto state_guard = state_lock.acquire(system.environment);
  if (!state_guard) return unexpected(state_lock.refused());
  auto loaded = load_tweak_state_to_change(system.environment, system.clock);
  if (!loaded) return unexpected(std::move(loaded.error()));
  const TweakStateStore before = std::move(*loaded);

  // The baselines are read after the revert above. try_emplace keeps the first entry for a
  // repeated id, and a tweak missing from the store counts as off.
  std::map<std::string, bool> baselines;
  for (const PresetSetting& setting : settings) {
    const auto it = before.states.find(setting.tweak_id);
    baselines.try_emplace(setting.tweak_id, it != before.states.end() && it->second);
  }

  // Holds only the ids simulated so far, in order, so the rollback undoes exactly those.
  std::vector<std::string> applied;
  applied.reserve(settings.size());
  std::optional<std::string> failure;
  for (const PresetSetting& setting : settings) {
    if (budget.exhausted()) {
      failure = std::string(kTimedOut);
      break;
    }
    const auto tweak = catalog.find(setting.tweak_id);
    if (tweak == catalog.end()) {
      failure = "Tweak '" + setting.tweak_id + "' not found in catalog";
      break;
    }
    if (auto done = simulate_tweak_apply(tweak->second, setting.enabled); !done) {
      failure = "Failed to apply tweak '" + setting.tweak_id + "': " + done.error().message;
      break;
    }
    applied.push_back(setting.tweak_id);
  }
  // Nothing has been saved yet, so undoing the simulated tweaks is enough.
  if (failure) {
    rollback_preset_tweaks(applied, baselines, catalog);
    return failed(std::move(*failure));
  }

  TweakStateStore after = before;
  // When an id repeats, the later setting wins, matching the order in which the settings were
  // simulated.
  for (const PresetSetting& setting : settings)
    after.states.insert_or_assign(setting.tweak_id, setting.enabled);
  if (auto saved = save_tweak_state(system.environment, after); !saved) {
    rollback_preset_tweaks(applied, baselines, catalog);
    return unexpected(std::move(saved.error()));
  }
  // The baselines are moved into the record here, which is why the rollback below reads them from
  // now_active.
  const ActivePresetState now_active{std::string(preset_id), std::move(baselines)};
  if (auto saved = save_active_preset_state(system.environment, now_active); !saved) {
    // The stored states must not outlive the only record of what they replaced.
    if (auto restored = save_tweak_state(system.environment, before); !restored) {
      // This is only a warning; the error returned is the failure to save the active record.
      std::fprintf(stderr, "[preset] Warning: Failed to restore tweak states after a failed apply: %s\n",
                   restored.error().message.c_str());
    }
    rollback_preset_tweaks(applied, now_active.baseline_states, catalog);
    return unexpected(std::move(saved.error()));
  }
  // The count includes repeated settings, one for each entry.
  return PresetResult{true, count_of(settings.size()), 0, std::nullopt};
}

}  // namespace brimwell
