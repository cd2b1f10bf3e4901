#pragma once
// What one system action did: the internal result of a real tweak, a per-game tweak, the display-mode
// switch and the GPU profile. Never sent as such; apply_real_tweak turns it into a reply text.
#include <optional>
#include <string>
#include <utility>

namespace brimwell {

struct TweakOutcome {
  bool success = false;
  std::string previous_value;
  std::string new_value;
  // Why the action failed. The interface loop may also set it beside success (some interfaces failed).
  std::optional<std::string> error;

  static TweakOutcome done(std::string previous_value, std::string new_value) {
    return {true, std::move(previous_value), std::move(new_value), std::nullopt};
  }
  static TweakOutcome failed(std::string error) { return {false, {}, {}, std::move(error)}; }

  bool operator==(const TweakOutcome&) const = default;
};

}  // namespace brimwell
