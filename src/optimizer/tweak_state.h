#pragma once
// The tweak-state store: tweak_state.json in the program's data folder, a map from catalog tweak id
// to on/off. Ids the catalog lacks are kept and written back; readers ignore them. Callers that
// change the store hold tweak_state_lock() around load, change and save; neither function takes it.
#include <filesystem>
#include <map>
#include <optional>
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

// The load of a command that changes the store (toggle, boost, presets), under the lock: a store
// whose text cannot be parsed is set aside beside the file ("tweak_state.json.unreadable-<time>",
// one stderr line naming it) and counts as empty, so the save that follows destroys nothing. A file
// that cannot be read (a permission, a link, a FIFO, a size above the limit) fails: replacing it
// would lose every state it holds.
Result<TweakStateStore> load_tweak_state_to_change(Environment& environment, Clock& clock);
// The failure load_tweak_state_to_change would give now, checked without the lock, so a command can
// refuse before it records anything; nothing when the store can be read (parsable or not) or
// there is no data folder (the command's own steps report that).
std::optional<CommandError> tweak_state_read_failure(Environment& environment);

// Writes the whole store through a temporary file and a rename, creating the folder when needed.
Result<void> save_tweak_state(Environment& environment, const TweakStateStore& store);

}  // namespace brimwell
