#include "presets/preset_tweak_states.h"

#include "platform/system.h"
#include "support/store_file.h"

namespace brimwell {

Result<TweakStateStore> load_tweak_state_to_replace(System& system) {
  auto loaded = load_tweak_state(system.environment);
  if (loaded) return loaded;
  const CommandError& error = loaded.error();
  // Text that is not UTF-8 is damaged content, like a parse fault, not a failed read.
  const bool unparsable =
      error.message == "Failed to parse tweak state file" ||
      (error.message == "Failed to read tweak state file" && error.details == kInvalidUtf8);
  if (!unparsable) return loaded;

  auto path = tweak_state_path(system.environment);
  if (!path || !set_aside_unparsable_store(*path, system.clock.unix_seconds())) return loaded;
  return TweakStateStore{};
}

}  // namespace brimwell
