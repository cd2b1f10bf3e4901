/*
 * Reads and writes the active preset state as JSON in the program's store. Loading treats a
 * missing file as the empty state and reports read and parse failures as separate errors. Saving
 * builds the JSON object field by field.
 */
#include "presets/active_preset.h"

#include "support/app_data.h"
#include "support/store_file.h"

namespace brimwell {
namespace fs = std::filesystem;

// The field names here must match those save_active_preset_state writes, or a saved file will not
// load back.
void read_json(JsonIn& in, ActivePresetState& out) {
  in.record("ActivePresetState", {json_field("active_preset_id", out.active_preset_id),
                                  json_field("baseline_states", out.baseline_states)});
}

Result<fs::path> active_preset_path(Environment& environment) {
  return store_path(environment, "active_preset.json");
}

Result<ActivePresetState> load_active_preset_state(Environment& environment) {
  auto path = active_preset_path(environment);
  if (!path) return unexpected(std::move(path.error()));
  // The empty state has no id and no baselines.
  if (!store_file_exists(*path)) return ActivePresetState{};

  auto text = read_store_text(*path);
  if (!text)
    return unexpected(file_error("Failed to read active preset state file", std::move(text.error())));
  auto state = read_json_text<ActivePresetState>(*text);
  if (!state) {
    return unexpected(CommandError{ErrorCategory::SystemError, "Failed to parse active preset state file",
                                   state.error().text()});
  }
  return std::move(*state);
}

Result<void> save_active_preset_state(Environment& environment, const ActivePresetState& state) {
  auto path = active_preset_path(environment);
  if (!path) return unexpected(std::move(path.error()));
  // The parent folder is made first, so that the write does not fail on a fresh install.
  if (auto made = create_store_folder(path->parent_path()); !made) {
    return unexpected(
        file_error("Failed to create directory for active preset state", std::move(made.error())));
  }

  Json out = Json::object();
  // A state with no id is written as JSON null, not left out.
  out["active_preset_id"] = state.active_preset_id ? Json(*state.active_preset_id) : Json(nullptr);
  out["baseline_states"] = json_object_of(state.baseline_states);
  if (auto written = write_store_file(*path, write_json_pretty(out)); !written) {
    return unexpected(file_error("Failed to write active preset state file", std::move(written.error())));
  }
  return {};
}

}  // namespace brimwell
