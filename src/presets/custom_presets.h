#pragma once
// The user's own presets: at most 20, each under a fresh random id in presets/custom/<id>.json.
#include <cstddef>
#include <string_view>
#include <vector>

#include "presets/preset_profile.h"
#include "support/command_error.h"

namespace brimwell {

class Environment;
struct System;

inline constexpr std::size_t kMaxCustomPresets = 20;
inline constexpr std::size_t kMaxPresetNameLength = 50;  // code points, after trimming
// What one preset may hold, far below what a store file may: every listing reads all presets whole.
inline constexpr std::size_t kMaxPresetSettings = 100;
inline constexpr std::size_t kMaxPresetTweakIdBytes = 1024;  // UTF-8 bytes

// The name is trimmed of Unicode white space; it must keep 1 to 50 code points and differ, under full
// Unicode lower-casing, from every stored custom preset's name. The settings are stored as given,
// at most kMaxPresetSettings of them with tweak ids of at most kMaxPresetTweakIdBytes, checked before
// anything is touched.
Result<PresetProfile> create_custom_preset(System& system, std::string_view name,
                                           std::vector<PresetSetting> settings);

// Refuses the built-in ids; reverts the preset first when it is the active one.
Result<void> delete_preset(System& system, std::string_view preset_id);

// Removes presets/custom/<id>.json. The caller holds preset_lock().
Result<void> delete_custom_preset_file(Environment& environment, std::string_view id);

}  // namespace brimwell
