#pragma once
// active_preset.json: which preset is applied, and the state each of its tweaks had just before, so
// that reverting it gives those states back. No file means no preset is active.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "support/command_error.h"
#include "support/json.h"

namespace brimwell {

class Environment;

struct ActivePresetState {
  std::optional<std::string> active_preset_id;  // none: no preset is active
  std::map<std::string, bool> baseline_states;  // exactly the active preset's tweak ids

  bool operator==(const ActivePresetState&) const = default;
};

void read_json(JsonIn& in, ActivePresetState& out);

// "<APPDATA>/brimwell/active_preset.json"; creates nothing.
Result<std::filesystem::path> active_preset_path(Environment& environment);

// A missing file is the empty state. A file that cannot be parsed fails every caller until it is
// mended or removed: its baselines are the only record of the states before the preset.
Result<ActivePresetState> load_active_preset_state(Environment& environment);

// Writes the whole state through a temporary file and a rename, creating the folder when needed.
Result<void> save_active_preset_state(Environment& environment, const ActivePresetState& state);

}  // namespace brimwell
