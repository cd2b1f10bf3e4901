/*
 * Turns every available catalog tweak on in one command, and off again by reverting a restore
 * point. Activation builds the catalog and records one modification per tweak in a new restore
 * point. It then runs the simulated apply on each tweak, audits each success, and finally marks
 * the applied ids on in the tweak state store under that store's lock. Deactivation reverts the
 * last listed restore point, audits the reverted targets and marks every stored state off under
 * the same lock.
 */
#include "optimizer/boost.h"

#include <array>
#include <utility>

#include "audit/audit_log.h"
#include "optimizer/tweak_catalog.h"
#include "optimizer/tweak_state.h"
#include "platform/system.h"
#include "restore/restore_revert.h"
#include "restore/restore_store.h"
#include "support/store_lock.h"

namespace brimwell {
namespace {

// The first rule whose text the target contains decides; anything else is a registry value.
constexpr std::array<std::pair<std::string_view, ModificationType>, 8> kKindRules = {{
    {"FileSystem", ModificationType::FileSystem},
    {"StorageDevice", ModificationType::FileSystem},
    {"SystemMemory", ModificationType::VisualEffect},
    {"ProcessMemory", ModificationType::VisualEffect},
    {"Services\\Tcpip", ModificationType::NetworkSetting},
    {"Services\\Ndis", ModificationType::NetworkSetting},
    {"NetworkThrottling", ModificationType::NetworkSetting},
    {"Psched", ModificationType::NetworkSetting},
}};

CommandError tweak_state_lock_refused() {
  return tweak_state_lock().refused();
}

// A negative duration gives 0 instead of wrapping in the unsigned cast.
std::uint64_t elapsed_ms(std::chrono::steady_clock::duration elapsed) {
  if (elapsed < std::chrono::steady_clock::duration::zero()) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

}  // namespace

Json boost_activation_result_to_json(const BoostActivationResult& result) {
  Json out = Json::object();
  out["success"] = result.success;
  out["appliedCount"] = result.applied_count;
  out["failedCount"] = result.failed_count;
  out["timeTakenMs"] = result.time_taken_ms;
  out["warnings"] = result.warnings;
  return out;
}

Json boost_deactivation_result_to_json(const BoostDeactivationResult& result) {
  Json out = Json::object();
  out["success"] = result.success;
  out["revertedCount"] = result.reverted_count;
  out["failedCount"] = result.failed_count;
  return out;
}

// A substring test in rule order. "...\\Control\\FileSystem\\NtfsDisableLastAccessUpdate" hits
// "FileSystem", "...\\Services\\Tcpip\\Parameters\\Tcp1323Opts" hits "Services\\Tcpip", and
// "...\\Services\\mouclass\\..." matches no rule, so it is Registry.
ModificationType boost_modification_type(std::string_view target_setting) {
  for (const auto& [text, type] : kKindRules) {
    if (target_setting.find(text) != std::string_view::npos) return type;
  }
  return ModificationType::Registry;
}

Result<BoostActivationResult> activate_boost(System& system) {
  // The time limit is measured from here, so building the catalog and writing the restore point
  // count against it.
  const auto start = system.clock.monotonic();

  std::vector<Tweak> tweaks;
  for (TweakCategory& category : build_tweak_catalog()) {
    for (Tweak& tweak : category.tweaks) {
      if (tweak.available) tweaks.push_back(std::move(tweak));
    }
  }
  std::vector<Modification> modifications;
  modifications.reserve(tweaks.size());
  for (const Tweak& tweak : tweaks) {
    modifications.push_back(Modification{boost_modification_type(tweak.target_setting), tweak.target_setting,
                                         tweak.current_value, tweak.optimized_value});
  }
  // The restore point holds every tweak's current and optimized values and is written before any
  // apply; if writing it fails, nothing is applied.
  if (auto point = create_restore_point_entry(system, kBoostRestorePointLabel, std::move(modifications));
      !point) {
    return unexpected(CommandError{ErrorCategory::SystemError,
                                   "Failed to create restore point before boost activation",
                                   std::move(point.error().message)});
  }

  BoostActivationResult result;
  // Holds pointers to ids inside tweaks. That vector is not resized after this point, so the
  // pointers stay valid until the store is updated.
  std::vector<const std::string*> applied;
  applied.reserve(tweaks.size());
  for (const Tweak& tweak : tweaks) {
    // The limit is checked before each tweak, so a tweak that starts under the limit still runs;
    // the remaining tweaks are neither applied nor counted as failed.
    if (system.clock.monotonic() - start > kBoostTimeLimit) {
      result.warnings.push_back("Timeout: activation exceeded 60 seconds. Applied " +
                                std::to_string(result.applied_count) + " of " +
                                std::to_string(tweaks.size()) + " tweaks before stopping.");
      break;
    }
    if (auto done = simulate_tweak_apply(tweak, true); !done) {
      result.warnings.push_back("Failed to apply '" + tweak.name + "': " + done.error().message);
      ++result.failed_count;
      continue;
    }
    ++result.applied_count;
    applied.push_back(&tweak.id);
    // The entry is a record of what was done; a failed append does not undo the tweak.
    (void)log_modification(system.environment, system.clock, "BoostActivation", tweak.target_setting,
                           tweak.current_value, tweak.optimized_value);
  }

  if (!applied.empty()) {
    // The store is touched only when something was applied. A refused lock is returned as the
    // command's error in place of the result.
    auto guard = tweak_state_lock().acquire(system.environment);
    if (!guard) return unexpected(tweak_state_lock_refused());
    // A store that cannot be read is left as it is, and reported like a failed save.
    auto persisted = [&]() -> Result<void> {
      // Load and save run inside one immediately invoked lambda, so either failure ends as the
      // same warning while the guard stays held across both.
      auto store = load_tweak_state_to_change(system.environment, system.clock);
      if (!store) return unexpected(std::move(store.error()));
      for (const std::string* id : applied) store->states.insert_or_assign(*id, true);
      return save_tweak_state(system.environment, *store);
    }();
    if (!persisted) result.warnings.push_back("Failed to persist tweak states: " + persisted.error().message);
  }

  result.time_taken_ms = elapsed_ms(system.clock.monotonic() - start);
  // Success needs at least one apply; failures alone, or a timeout before the first tweak, give
  // false.
  result.success = result.applied_count > 0;
  return result;
}

Result<BoostDeactivationResult> deactivate_boost(System& system) {
  // The last listed point is taken as the newest, whatever label it carries.
  auto points = list_restore_points(system);
  if (!points) return unexpected(std::move(points.error()));
  if (points->empty()) {
    return unexpected(
        CommandError{ErrorCategory::NotFound,
                     "No restore point found. Cannot deactivate boost without a restore point to "
                     "revert to."});
  }
  // The point may be deleted before the revert takes the lock again; the revert then reports it.
  auto reverted = revert_restore_point(system, points->back().id);
  if (!reverted) return unexpected(std::move(reverted.error()));

  for (const std::string& target : reverted->reverted_settings) {
    (void)log_modification(system.environment, system.clock, "BoostDeactivation", target, "optimized",
                           "reverted");
  }

  {
    auto guard = tweak_state_lock().acquire(system.environment);
    if (!guard) return unexpected(tweak_state_lock_refused());
    auto store = load_tweak_state_to_change(system.environment, system.clock);
    if (!store) return unexpected(std::move(store.error()));
    // Every id in the store is set off, not just those the revert touched. The guard is released
    // at the end of the block, before the result is built.
    for (auto& [id, enabled] : store->states) enabled = false;
    if (auto saved = save_tweak_state(system.environment, *store); !saved) {
      return unexpected(std::move(saved.error()));
    }
  }

  // The counts are the sizes of the revert's own lists, narrowed to 32 bits.
  return BoostDeactivationResult{reverted->success,
                                 static_cast<std::uint32_t>(reverted->reverted_settings.size()),
                                 static_cast<std::uint32_t>(reverted->failed_settings.size())};
}

}  // namespace brimwell
