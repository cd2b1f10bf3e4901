#pragma once
// A preset: a named list of catalog tweak ids, each with the state the preset gives it. Its stored
// form (presets/builtin/<id>.json, presets/custom/<id>.json) and its result form are the same object
// with the keys "id", "name", "is_builtin", "settings" (each {"tweak_id", "enabled"}).
#include <string>
#include <vector>

#include "support/json.h"

namespace brimwell {

struct PresetSetting {
  std::string tweak_id;  // not checked against the catalog until the preset is applied
  bool enabled = false;

  bool operator==(const PresetSetting&) const = default;
};

struct PresetProfile {
  std::string id;  // a built-in id, or a custom preset's version-4 UUID; also its file name
  std::string name;
  bool is_builtin = false;              // kept as the file says; deletion goes by the built-in ids instead
  std::vector<PresetSetting> settings;  // in order; repeats allowed

  bool operator==(const PresetProfile&) const = default;
};

void read_json(JsonIn& in, PresetSetting& out);
void read_json(JsonIn& in, PresetProfile& out);

Json preset_profile_to_json(const PresetProfile& profile);
Json preset_profiles_to_json(const std::vector<PresetProfile>& profiles);

}  // namespace brimwell
