/*
 * Reads and writes preset records as JSON. Reading passes each record's field list to
 * JsonIn::record; writing builds the same keys one by one in the same order.
 */
#include "presets/preset_profile.h"

namespace brimwell {

void read_json(JsonIn& in, PresetSetting& out) {
  in.record("PresetSetting", {json_field("tweak_id", out.tweak_id), json_field("enabled", out.enabled)});
}

void read_json(JsonIn& in, PresetProfile& out) {
  in.record("PresetProfile",
            {json_field("id", out.id), json_field("name", out.name), json_field("is_builtin", out.is_builtin),
             json_field("settings", out.settings)});
}

Json preset_profile_to_json(const PresetProfile& profile) {
  Json settings = Json::array();
  // Each setting becomes its own array entry, so order and repeats survive a write and a later
  // read.
  for (const PresetSetting& setting : profile.settings) {
    Json entry = Json::object();
    entry["tweak_id"] = setting.tweak_id;
    entry["enabled"] = setting.enabled;
    settings.push_back(std::move(entry));
  }
  Json out = Json::object();
  out["id"] = profile.id;
  out["name"] = profile.name;
  out["is_builtin"] = profile.is_builtin;
  out["settings"] = std::move(settings);
  return out;
}

Json preset_profiles_to_json(const std::vector<PresetProfile>& profiles) {
  Json out = Json::array();
  // One object per profile, in the vector's order.
  for (const PresetProfile& profile : profiles) out.push_back(preset_profile_to_json(profile));
  return out;
}

}  // namespace brimwell
