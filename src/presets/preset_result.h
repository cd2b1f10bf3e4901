#pragma once
// What applying or reverting a preset reports: how many tweaks were handled and why it stopped.
#include <cstdint>
#include <optional>
#include <string>

#include "support/json.h"

namespace brimwell {

struct PresetResult {
  bool success = false;
  std::uint32_t applied_count = 0;  // applied, or reverted
  std::uint32_t failed_count = 0;
  std::optional<std::string> error;

  bool operator==(const PresetResult&) const = default;
};

// {"success", "appliedCount", "failedCount", "error"}.
Json preset_result_to_json(const PresetResult& result);

}  // namespace brimwell
