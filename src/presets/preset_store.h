#pragma once
// The preset files: presets/builtin/<id>.json and presets/custom/<id>.json in the program's data
// folder. Nothing is cached; every operation reads the files anew. The operations below expect their
// caller to hold preset_lock(); only get_presets takes it itself.
#include <filesystem>
#include <string_view>
#include <vector>

#include "presets/preset_profile.h"
#include "support/command_error.h"
#include "support/store_path.h"

namespace brimwell {

class Environment;
struct System;

// The two folders under presets_dir().
inline constexpr std::string_view kBuiltinPresetsFolder = "builtin";
inline constexpr std::string_view kCustomPresetsFolder = "custom";

// "<APPDATA>/brimwell/presets"; creates nothing.
Result<StorePath> presets_dir(Environment& environment);

// Creates presets/builtin, then presets/custom, with any missing parents.
Result<void> ensure_preset_dirs(Environment& environment);

// Writes "<id>.json" whole into builtin or custom. The id must name a file (is_file_id).
Result<void> write_preset_file(Environment& environment, const PresetProfile& profile, bool builtin);

// Writes each built-in preset whose file is missing; an existing file is left as it is, whatever it
// holds. Stops at the first write that fails.
Result<void> write_builtin_presets(Environment& environment);

// The presets of every "*.json" entry of the folder, in listing order; a missing folder gives none.
// The first file that cannot be read or parsed fails the whole load.
Result<std::vector<PresetProfile>> load_presets_from_dir(const StorePath& folder);

// The preset stored for the id, built-in folder first, after writing any missing built-in file. An id
// that cannot name a file is a preset that does not exist.
Result<PresetProfile> find_preset(Environment& environment, std::string_view id);

// Every preset: the built-in folder's, then the custom folder's.
Result<std::vector<PresetProfile>> get_presets(System& system);

}  // namespace brimwell
