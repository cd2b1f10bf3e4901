#pragma once
// The eight presets that ship with the program. Their files are written only where missing; from then
// on the file is the preset, edits included.
#include <array>
#include <string_view>
#include <vector>

#include "presets/preset_profile.h"

namespace brimwell {

// In the order the files are written. A preset with one of these ids is never deleted, whatever its
// file says.
inline constexpr std::array<std::string_view, 8> kBuiltinPresetIds = {
    "competitive",       "extreme-fps",       "balanced",         "streaming",
    "low-end-pc-rescue", "ultra-low-latency", "wifi-stable-mode", "ethernet-competitive-mode",
};

// Exact, case-sensitive.
bool is_builtin_preset_id(std::string_view id);

// The constant profiles, in the order of kBuiltinPresetIds; every setting turns its tweak on.
std::vector<PresetProfile> builtin_presets();

}  // namespace brimwell
