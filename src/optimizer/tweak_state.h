#pragma once
// The tweak-state store: tweak_state.json in the program's data folder, a map from catalog tweak id
// to on/off. Ids the catalog lacks are kept and written back; readers ignore them. Callers that
// change the store hold tweak_state_lock() around load, change and save; neither function takes it.
#include <filesystem>
#include <map>
#include <string>

#include "support/command_error.h"
#include "support/json.h"

namespace brimwell {

class Clock;
class Environment;

struct TweakStateStore {
  std::map<std::string, bool> states;  // a tweak without an entry is off

  bool operator==(const TweakStateStore&) const = default;
};

void read_json(JsonIn& in, TweakStateStore& out);

// "<APPDATA>/brimwell/tweak_state.json"; creates nothing.
Result<std::filesystem::path> tweak_state_path(Environment& environment);

// A missing file is the empty store.
Result<TweakStateStore> load_tweak_state(Environment& environment);

// For a command that replaces the store after changing it: a file that cannot be parsed is set aside
// beside itself and reads as the empty store, so the next save cannot destroy what it held. A file
// that cannot be read, or set aside, fails: a save then would replace what nobody has seen.
Result<TweakStateStore> load_tweak_state_for_update(Environment& environment, Clock& clock);

// Writes the whole store through a temporary file and a rename, creating the folder when needed.
Result<void> save_tweak_state(Environment& environment, const TweakStateStore& store);

}  // namespace brimwell
