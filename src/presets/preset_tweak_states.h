#pragma once
// The tweak-state store as the preset operations change it. The caller holds tweak_state_lock().
#include "optimizer/tweak_state.h"
#include "support/command_error.h"

namespace brimwell {

struct System;

// The stored states, or the empty store when the file cannot be parsed: that file is first set aside
// beside itself, so the save that replaces it loses nothing the user had. A file that cannot be read
// at all (an I/O or permission error) fails instead and is left as it is.
Result<TweakStateStore> load_tweak_state_to_replace(System& system);

}  // namespace brimwell
