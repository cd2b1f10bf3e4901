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
#include "optimizer/tweak_toggle.h"
#include "presets/custom_presets.h"
#include "presets/preset_apply.h"
#include "presets/preset_revert.h"
#include "presets/preset_store.h"

namespace brimwell::rows {

namespace {

constexpr std::array<std::string_view, 7> kModificationTypeNames = {
    "Registry", "Service", "PowerPlan", "NetworkSetting", "VisualEffect", "ScheduledTask", "FileSystem",
};
struct ModificationTypeArg {
  std::size_t index = 0;
};
void read_json(JsonIn& in, ModificationTypeArg& out) {
  out.index = in.variant(kModificationTypeNames);
}

struct ModificationArg {
  ModificationTypeArg mod_type;
  std::string target;
  std::string previous_value;
  std::string new_value;
};
void read_json(JsonIn& in, ModificationArg& out) {
  in.record("Modification",
            {json_field("mod_type", out.mod_type), json_field("target", out.target),
             json_field("previous_value", out.previous_value), json_field("new_value", out.new_value)});
}

}  // namespace

Reply activate_boost([[maybe_unused]] System& system, const Payload&) {
  // Body: Result<BoostActivationResult> activate_boost(System&)
  return not_built_yet("activate_boost");
}

Reply deactivate_boost([[maybe_unused]] System& system, const Payload&) {
  // Body: Result<BoostDeactivationResult> deactivate_boost(System&)
  return not_built_yet("deactivate_boost");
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

Reply get_presets(System& system, const Payload&) {
  return reply_result(brimwell::get_presets(system), preset_profiles_to_json);
}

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
  if (!args.read("name", name) || !args.read("settings", settings)) return args.rejection();
  return reply_result(brimwell::create_custom_preset(system, name, std::move(settings)),
                      preset_profile_to_json);
}

Reply delete_preset(System& system, const Payload& payload) {
  ArgReader args("delete_preset", payload);
  std::string preset_id;
  if (!args.read("presetId", preset_id)) return args.rejection();
  return reply_null(brimwell::delete_preset(system, preset_id));
}

Reply create_restore_point([[maybe_unused]] System& system, const Payload& payload) {
  ArgReader args("create_restore_point", payload);
  std::string label;
  std::vector<ModificationArg> modifications;
  if (!args.read("label", label) || !args.read("modifications", modifications)) return args.rejection();
  // Body: Result<std::string> create_restore_point(System&, label, modifications) -> the new id
  return not_built_yet("create_restore_point");
}

Reply get_restore_history([[maybe_unused]] System& system, const Payload&) {
  // Body: Result<std::vector<RestorePoint>> list_restore_points(System&)
  return not_built_yet("get_restore_history");
}

Reply delete_restore_point([[maybe_unused]] System& system, const Payload& payload) {
  ArgReader args("delete_restore_point", payload);
  std::string id;
  if (!args.read("id", id)) return args.rejection();
  // Body: Result<void> delete_restore_point(System&, id)
  return not_built_yet("delete_restore_point");
}

Reply revert_to_restore_point([[maybe_unused]] System& system, const Payload& payload) {
  ArgReader args("revert_to_restore_point", payload);
  std::string id;
  if (!args.read("id", id)) return args.rejection();
  // Body: Result<RestoreRevertResult> revert_restore_point(System&, id)
  return not_built_yet("revert_to_restore_point");
}

}  // namespace brimwell::rows
