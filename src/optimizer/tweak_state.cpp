#include "optimizer/tweak_state.h"

#include "platform/clock.h"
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

namespace {

enum class Unparsable { Fail, SetAside };

Result<TweakStateStore> load(Environment& environment, Clock* clock, Unparsable unparsable) {
  auto path = tweak_state_path(environment);
  if (!path) return unexpected(std::move(path.error()));
  if (!store_file_exists(*path)) return TweakStateStore{};

  auto text = read_store_text(*path);
  if (!text) return unexpected(file_error("Failed to read tweak state file", std::move(text.error())));
  auto store = read_json_text<TweakStateStore>(*text);
  if (store) return std::move(*store);
  if (unparsable == Unparsable::SetAside) {
    if (auto aside = set_aside_unparsable_store(*path, clock->unix_seconds())) return TweakStateStore{};
  }
  return unexpected(file_error("Failed to parse tweak state file", store.error().text()));
}

}  // namespace

Result<TweakStateStore> load_tweak_state(Environment& environment) {
  return load(environment, nullptr, Unparsable::Fail);
}

Result<TweakStateStore> load_tweak_state_for_update(Environment& environment, Clock& clock) {
  return load(environment, &clock, Unparsable::SetAside);
}

Result<void> save_tweak_state(Environment& environment, const TweakStateStore& store) {
  auto path = tweak_state_path(environment);
  if (!path) return unexpected(std::move(path.error()));
  if (auto made = create_store_folder(path->parent_path()); !made) {
    return unexpected(file_error("Failed to create tweak state directory", std::move(made.error())));
  }

  // Members appended straight to the object's vector: operator[] would search the object on every
  // add, quadratic in the size of the store.
  Json states = Json::object();
  auto& members = static_cast<Json::object_t::Container&>(states.get_ref<Json::object_t&>());
  members.reserve(store.states.size());
  for (const auto& [id, enabled] : store.states) members.emplace_back(id, enabled);
  Json out = Json::object();
  out["states"] = std::move(states);

  if (auto written = write_store_file(*path, write_json_pretty(out)); !written) {
    return unexpected(file_error("Failed to write tweak state file", std::move(written.error())));
  }
  return {};
}

}  // namespace brimwell
