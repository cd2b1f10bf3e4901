#pragma once
// The boost: every available catalog tweak turned on in one command, behind a restore point of the
// program's own, and turned off again by reverting the newest restore point. Neither command changes
// the system: the tweaks are applied by the simulated apply.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "restore/restore_point.h"
#include "support/command_error.h"
#include "support/json.h"

namespace brimwell {

struct System;

inline constexpr std::chrono::seconds kBoostTimeLimit{60};
inline constexpr std::string_view kBoostRestorePointLabel = "Pre-boost activation";

struct BoostActivationResult {
  bool success = false;  // at least one tweak was applied
  std::uint32_t applied_count = 0;
  std::uint32_t failed_count = 0;
  std::uint64_t time_taken_ms = 0;
  std::vector<std::string> warnings;  // in the order they arose

  bool operator==(const BoostActivationResult&) const = default;
};

struct BoostDeactivationResult {
  bool success = false;  // the revert's own success
  std::uint32_t reverted_count = 0;
  std::uint32_t failed_count = 0;

  bool operator==(const BoostDeactivationResult&) const = default;
};

// {"success", "appliedCount", "failedCount", "timeTakenMs", "warnings"}.
Json boost_activation_result_to_json(const BoostActivationResult& result);
// {"success", "revertedCount", "failedCount"}.
Json boost_deactivation_result_to_json(const BoostDeactivationResult& result);

// The kind a tweak's change is recorded as, from its target setting.
ModificationType boost_modification_type(std::string_view target_setting);

// Records the restore point first, then applies the tweaks in catalog order until the time limit
// (checked before each tweak) runs out, audits each applied one and marks them on in the store.
Result<BoostActivationResult> activate_boost(System& system);

// Reverts the newest restore point (whatever made it), audits each reverted target and marks every
// stored tweak off.
Result<BoostDeactivationResult> deactivate_boost(System& system);

}  // namespace brimwell
