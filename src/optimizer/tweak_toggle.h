#pragma once
// The catalog commands: toggle_tweak turns one catalog tweak on or off (a simulated apply, an audit
// entry, the stored state); get_tweak_categories shows the catalog with the stored states.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/command_error.h"
#include "optimizer/tweak_catalog.h"
#include "support/json.h"

namespace brimwell {

struct System;

struct ToggleTweakResult {
  bool success = false;
  std::string tweak_id;
  bool new_state = false;  // the asked state, whatever the outcome
  std::optional<std::string> error;

  bool operator==(const ToggleTweakResult&) const = default;
};

// {"success", "tweakId", "newState", "error"}.
Json toggle_tweak_result_to_json(const ToggleTweakResult& result);

// `category_id` matches a category's name ("InputLatency") or display name ("Input Latency"),
// exactly. Every failure is a result with success false, except a broken tweak-state lock, which
// fails the command.
Result<ToggleTweakResult> toggle_tweak(System& system, std::string_view category_id,
                                       std::string_view tweak_id, bool enabled);

// Never fails: a store that cannot be read shows every tweak off.
std::vector<TweakCategory> get_tweak_categories(System& system);

}  // namespace brimwell
