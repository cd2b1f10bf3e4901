// The per-game ids are matched after the generic ones. Until their catalogue exists no id is one of
// them, so every id the generic catalogue does not know is unknown.
#include "system/real_tweaks.h"

namespace brimwell {

std::optional<TweakOutcome> apply_game_tweak_by_id(System& /*system*/, std::string_view /*tweak_id*/,
                                                   bool /*enable*/) {
  return std::nullopt;
}

}  // namespace brimwell
