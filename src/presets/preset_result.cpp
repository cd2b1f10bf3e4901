/*
 * Turns a PresetResult into its command-result object, writing an absent error as JSON null.
 */
#include "presets/preset_result.h"

namespace brimwell {

Json preset_result_to_json(const PresetResult& result) {
  Json out = Json::object();
  out["success"] = result.success;
  out["appliedCount"] = result.applied_count;
  out["failedCount"] = result.failed_count;
  out["error"] = result.error ? Json(*result.error) : Json(nullptr);
  return out;
}

}  // namespace brimwell
