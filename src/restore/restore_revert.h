#pragma once
// Reverting one of the program's own restore points: its recorded changes, last first, are written
// to the audit log as undone ("Revert:<type>", new value back to previous value). Nothing on the
// system, in the point's file or in the index changes, so a point can be reverted again.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/command_error.h"
#include "support/json.h"

namespace brimwell {

struct System;

struct RestoreRevertResult {
  bool success = false;  // failed_settings is empty
  std::vector<std::string> reverted_settings;
  // The target that stopped the walk, then every target the walk had not come to yet.
  std::vector<std::string> failed_settings;
  std::optional<std::string> error;

  bool operator==(const RestoreRevertResult&) const = default;
};

// {"success", "reverted_settings", "failed_settings", "error"}.
Json restore_revert_result_to_json(const RestoreRevertResult& result);

// The point's file is found by its id whether the index lists it or not. A change without a target
// or without a recorded previous value stops the walk; that is a result with success false, not a
// failure of the call. A failed audit append does not: the target still counts as reverted, and one
// warning line on standard error says how many appends failed.
Result<RestoreRevertResult> revert_restore_point(System& system, std::string_view id);

}  // namespace brimwell
