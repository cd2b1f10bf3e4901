// Rows of the tweak catalog, boost, preset, restore-point and audit-log commands: they fail with the
// CommandError record.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "audit/audit_log.h"
#include "commands/args.h"
#include "commands/replies.h"
#include "commands/table/rows.h"
#include "optimizer/boost.h"
#include "optimizer/tweak_toggle.h"
#include "restore/restore_revert.h"
#include "restore/restore_store.h"
#include "presets/custom_presets.h"
#include "presets/preset_apply.h"
#include "presets/preset_revert.h"
#include "presets/preset_store.h"

namespace brimwell::rows {

Reply activate_boost(System& system, const Payload&) {
  return reply_result(brimwell::activate_boost(system), boost_activation_result_to_json);
}

Reply deactivate_boost(System& system, const Payload&) {
  return reply_result(brimwell::deactivate_boost(system), boost_deactivation_result_to_json);
}

// Always answers success: the catalog value is encoded directly, with no Result to check.
Reply get_tweak_categories(System& system, const Payload&) {
  return Reply::success(tweak_categories_to_json(brimwell::get_tweak_categories(system)));
}

// The payload is not read beyond these three keys, so extra keys are ignored.
Reply toggle_tweak(System& system, const Payload& payload) {
  ArgReader args("toggle_tweak", payload);
  std::string category_id;
  std::string tweak_id;
  bool enabled = false;
  // The || chain stops at the first failed read, so the rejection names only that key; for
  // example, a missing tweakId means enabled is never read.
  if (!args.read("categoryId", category_id) || !args.read("tweakId", tweak_id) ||
      !args.read("enabled", enabled))
    return args.rejection();
  // A body failure becomes the CommandError JSON through reply_result; a success is encoded by
  // toggle_tweak_result_to_json.
  return reply_result(brimwell::toggle_tweak(system, category_id, tweak_id, enabled),
                      toggle_tweak_result_to_json);
}

Reply get_audit_log(System& system, const Payload&) {
  return reply_result(brimwell::get_audit_log(system), audit_entries_to_json);
}

Reply get_presets(System& system, const Payload&) {
  return reply_result(brimwell::get_presets(system), preset_profiles_to_json);
}

// presetId is required, so an absent or null value is refused before the preset body runs.
Reply apply_preset(System& system, const Payload& payload) {
  ArgReader args("apply_preset", payload);
  std::string preset_id;
  if (!args.read("presetId", preset_id)) return args.rejection();
  return reply_result(brimwell::apply_preset(system, preset_id), preset_result_to_json);
}

Reply revert_preset(System& system, const Payload& payload) {
  ArgReader args("revert_preset", payload);
  std::string preset_id;
  if (!args.read("presetId", preset_id)) return args.rejection();
  return reply_result(brimwell::revert_preset(system, preset_id), preset_result_to_json);
}

Reply create_custom_preset(System& system, const Payload& payload) {
  ArgReader args("create_custom_preset", payload);
  std::string name;
  std::vector<PresetSetting> settings;
  // settings must read as an array of PresetSetting values; one bad element refuses the whole
  // command under the key "settings".
  if (!args.read("name", name) || !args.read("settings", settings)) return args.rejection();
  // settings is not used again here, so it is moved into the body.
  return reply_result(brimwell::create_custom_preset(system, name, std::move(settings)),
                      preset_profile_to_json);
}

Reply delete_preset(System& system, const Payload& payload) {
  ArgReader args("delete_preset", payload);
  std::string preset_id;
  if (!args.read("presetId", preset_id)) return args.rejection();
  // Result<void> goes through reply_null: success answers JSON null, and failure answers the
  // CommandError record.
  return reply_null(brimwell::delete_preset(system, preset_id));
}

Reply create_restore_point(System& system, const Payload& payload) {
  ArgReader args("create_restore_point", payload);
  std::string label;
  std::vector<Modification> modifications;
  // label is read before modifications, so when both are bad the rejection names label.
  if (!args.read("label", label) || !args.read("modifications", modifications)) return args.rejection();
  // The new restore point's id string is sent as a plain JSON string.
  return reply_result(create_restore_point_entry(system, label, std::move(modifications)),
                      [](const std::string& id) { return Json(id); });
}

// Takes no arguments; the whole history list is encoded by restore_points_to_json.
Reply get_restore_history(System& system, const Payload&) {
  return reply_result(list_restore_points(system), restore_points_to_json);
}

Reply delete_restore_point(System& system, const Payload& payload) {
  ArgReader args("delete_restore_point", payload);
  std::string id;
  // The key is "id", not "restorePointId"; the page must send it under that name.
  if (!args.read("id", id)) return args.rejection();
  return reply_null(brimwell::delete_restore_point(system, id));
}

Reply revert_to_restore_point(System& system, const Payload& payload) {
  ArgReader args("revert_to_restore_point", payload);
  std::string id;
  if (!args.read("id", id)) return args.rejection();
  // Runs on a pool worker; the outcome record comes from restore_revert_result_to_json.
  return reply_result(revert_restore_point(system, id), restore_revert_result_to_json);
}

}  // namespace brimwell::rows
