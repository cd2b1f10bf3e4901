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

namespace brimwell::rows {

namespace {

// The argument records as the command reads them, until their stores bring their own types.
struct PresetSettingArg {
  std::string tweak_id;
  bool enabled = false;
};
void read_json(JsonIn& in, PresetSettingArg& out) {
  in.record("PresetSetting", {json_field("tweak_id", out.tweak_id), json_field("enabled", out.enabled)});
}

}  // namespace

Reply activate_boost(System& system, const Payload&) {
  return reply_result(brimwell::activate_boost(system), boost_activation_result_to_json);
}

Reply deactivate_boost(System& system, const Payload&) {
  return reply_result(brimwell::deactivate_boost(system), boost_deactivation_result_to_json);
}

Reply get_tweak_categories(System& system, const Payload&) {
  return Reply::success(tweak_categories_to_json(brimwell::get_tweak_categories(system)));
}

Reply toggle_tweak(System& system, const Payload& payload) {
  ArgReader args("toggle_tweak", payload);
  std::string category_id;
  std::string tweak_id;
  bool enabled = false;
  if (!args.read("categoryId", category_id) || !args.read("tweakId", tweak_id) ||
      !args.read("enabled", enabled))
    return args.rejection();
  return reply_result(brimwell::toggle_tweak(system, category_id, tweak_id, enabled),
                      toggle_tweak_result_to_json);
}

Reply get_audit_log(System& system, const Payload&) {
  return reply_result(brimwell::get_audit_log(system), audit_entries_to_json);
}

Reply get_presets([[maybe_unused]] System& system, const Payload&) {
  // Body: Result<std::vector<PresetProfile>> get_presets(System&)
  return not_built_yet("get_presets");
}

Reply apply_preset([[maybe_unused]] System& system, const Payload& payload) {
  ArgReader args("apply_preset", payload);
  std::string preset_id;
  if (!args.read("presetId", preset_id)) return args.rejection();
  // Body: Result<PresetResult> apply_preset(System&, preset_id)
  return not_built_yet("apply_preset");
}

Reply revert_preset([[maybe_unused]] System& system, const Payload& payload) {
  ArgReader args("revert_preset", payload);
  std::string preset_id;
  if (!args.read("presetId", preset_id)) return args.rejection();
  // Body: Result<PresetResult> revert_preset(System&, preset_id)
  return not_built_yet("revert_preset");
}

Reply create_custom_preset([[maybe_unused]] System& system, const Payload& payload) {
  ArgReader args("create_custom_preset", payload);
  std::string name;
  std::vector<PresetSettingArg> settings;
  if (!args.read("name", name) || !args.read("settings", settings)) return args.rejection();
  // Body: Result<PresetProfile> create_custom_preset(System&, name, settings)
  return not_built_yet("create_custom_preset");
}

Reply delete_preset([[maybe_unused]] System& system, const Payload& payload) {
  ArgReader args("delete_preset", payload);
  std::string preset_id;
  if (!args.read("presetId", preset_id)) return args.rejection();
  // Body: Result<void> delete_preset(System&, preset_id)
  return not_built_yet("delete_preset");
}

Reply create_restore_point(System& system, const Payload& payload) {
  ArgReader args("create_restore_point", payload);
  std::string label;
  std::vector<Modification> modifications;
  if (!args.read("label", label) || !args.read("modifications", modifications)) return args.rejection();
  return reply_result(create_restore_point_entry(system, label, std::move(modifications)),
                      [](const std::string& id) { return Json(id); });
}

Reply get_restore_history(System& system, const Payload&) {
  return reply_result(list_restore_points(system), restore_points_to_json);
}

Reply delete_restore_point(System& system, const Payload& payload) {
  ArgReader args("delete_restore_point", payload);
  std::string id;
  if (!args.read("id", id)) return args.rejection();
  return reply_null(brimwell::delete_restore_point(system, id));
}

Reply revert_to_restore_point(System& system, const Payload& payload) {
  ArgReader args("revert_to_restore_point", payload);
  std::string id;
  if (!args.read("id", id)) return args.rejection();
  return reply_result(revert_restore_point(system, id), restore_revert_result_to_json);
}

}  // namespace brimwell::rows
