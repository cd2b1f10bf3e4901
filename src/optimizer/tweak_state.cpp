/*
 * Loads and saves the tweak-state store, kept in tweak_state.json under the data folder. load_from
 * is the shared reader: it sorts a failure into Read or Parse, so load_tweak_state_to_change can
 * set unparsable text aside and go on with an empty store, while a read failure comes back
 * unchanged. tweak_state_read_failure repeats only the read step, without the lock, so a command
 * can stop before it records anything. save_tweak_state writes the whole map back through
 * json_object_of.
 */
#include "optimizer/tweak_state.h"

#include "platform/clock.h"
#include "platform/environment.h"
#include "support/app_data.h"
#include "support/store_file.h"

namespace brimwell {
namespace fs = std::filesystem;

void read_json(JsonIn& in, TweakStateStore& out) {
  in.record("TweakStateStore", {json_field("states", out.states)});
}

Result<fs::path> tweak_state_path(Environment& environment) {
  return store_path(environment, "tweak_state.json");
}

namespace {

enum class LoadFailure { None, Read, Parse };

// `failure` is set on every path, None included, so a caller can branch on it even when the load
// succeeds; a missing file gives the empty store with None.
Result<TweakStateStore> load_from(const fs::path& path, LoadFailure& failure) {
  failure = LoadFailure::None;
  if (!store_file_exists(path)) return TweakStateStore{};
  auto text = read_store_text(path);
  if (!text) {
    // Text that is not UTF-8 was read whole: it is unparsable content, not a failing file.
    failure = text.error() == kInvalidUtf8 ? LoadFailure::Parse : LoadFailure::Read;
    return unexpected(file_error("Failed to read tweak state file", std::move(text.error())));
  }
  auto store = read_json_text<TweakStateStore>(*text);
  if (!store) {
    failure = LoadFailure::Parse;
    return unexpected(file_error("Failed to parse tweak state file", store.error().text()));
  }
  return std::move(*store);
}

}  // namespace

Result<TweakStateStore> load_tweak_state(Environment& environment) {
  auto path = tweak_state_path(environment);
  if (!path) return unexpected(std::move(path.error()));
  LoadFailure failure;
  return load_from(*path, failure);
}

std::optional<CommandError> tweak_state_read_failure(Environment& environment) {
  auto path = tweak_state_path(environment);
  if (!path) return std::nullopt;  // the command's own steps report a missing data folder
  if (!store_file_exists(*path)) return std::nullopt;
  // Only whether the text can be read: parsing it is left to the load under the lock.
  auto text = read_store_text(*path);
  // Invalid UTF-8 counts as readable here, as load_from files it under Parse, so the later load
  // sets that text aside instead of failing.
  if (text || text.error() == kInvalidUtf8) return std::nullopt;
  return file_error("Failed to read tweak state file", std::move(text.error()));
}

Result<TweakStateStore> load_tweak_state_to_change(Environment& environment, Clock& clock) {
  auto path = tweak_state_path(environment);
  if (!path) return unexpected(std::move(path.error()));
  LoadFailure failure;
  auto loaded = load_from(*path, failure);
  // A success or a Read failure is returned untouched; only unparsable text is moved aside,
  // stamped with the clock's seconds, and replaced by an empty store.
  if (failure != LoadFailure::Parse) return loaded;
  if (auto aside = set_aside_unparsable_store(*path, clock.unix_seconds()); !aside) {
    return unexpected(
        file_error("Failed to set aside unreadable tweak state file", std::move(aside.error())));
  }
  return TweakStateStore{};
}

Result<void> save_tweak_state(Environment& environment, const TweakStateStore& store) {
  auto path = tweak_state_path(environment);
  if (!path) return unexpected(std::move(path.error()));
  if (auto made = create_store_folder(path->parent_path()); !made) {
    return unexpected(file_error("Failed to create tweak state directory", std::move(made.error())));
  }

  Json out = Json::object();
  out["states"] = json_object_of(store.states);

  if (auto written = write_store_file(*path, write_json_pretty(out)); !written) {
    return unexpected(file_error("Failed to write tweak state file", std::move(written.error())));
  }
  return {};
}

}  // namespace brimwell
