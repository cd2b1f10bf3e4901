#include "optimizer/tweak_state.h"

#include "platform/environment.h"
#include "support/app_data.h"
#include "support/store_file.h"

namespace brimwell {
namespace fs = std::filesystem;

namespace {

CommandError file_error(std::string message, std::string details) {
  return CommandError{ErrorCategory::FileAccessError, std::move(message), std::move(details)};
}

}  // namespace

void read_json(JsonIn& in, TweakStateStore& out) {
  in.record("TweakStateStore", {json_field("states", out.states)});
}

Result<fs::path> tweak_state_path(Environment& environment) {
  auto folder = brimwell_data_folder(environment);
  if (!folder) return unexpected(CommandError{ErrorCategory::FileAccessError, std::string(kAppDataMissing)});
  return *folder / "tweak_state.json";
}

Result<TweakStateStore> load_tweak_state(Environment& environment) {
  auto path = tweak_state_path(environment);
  if (!path) return unexpected(std::move(path.error()));
  if (!store_file_exists(*path)) return TweakStateStore{};

  auto text = read_store_text(*path);
  if (!text) return unexpected(file_error("Failed to read tweak state file", std::move(text.error())));
  auto store = read_json_text<TweakStateStore>(*text);
  if (!store) return unexpected(file_error("Failed to parse tweak state file", store.error().text()));
  return std::move(*store);
}

Result<void> save_tweak_state(Environment& environment, const TweakStateStore& store) {
  auto path = tweak_state_path(environment);
  if (!path) return unexpected(std::move(path.error()));
  if (auto made = create_store_folder(path->parent_path()); !made) {
    return unexpected(file_error("Failed to create tweak state directory", std::move(made.error())));
  }

  Json states = Json::object();
  for (const auto& [id, enabled] : store.states) states[id] = enabled;
  Json out = Json::object();
  out["states"] = std::move(states);

  if (auto written = write_store_file(*path, write_json_pretty(out)); !written) {
    return unexpected(file_error("Failed to write tweak state file", std::move(written.error())));
  }
  return {};
}

}  // namespace brimwell
