#pragma once
// The optimizer's built-in catalog: 21 tweaks in five categories. It is a constant, rebuilt on every
// use, and carries no state: whether a tweak is on lives in the tweak-state store, laid over a fresh
// catalog by get_tweak_categories. Its ids ("fps-gpu-scheduling") are unrelated to the short ids of
// the real-tweak catalogue ("g1").
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/command_error.h"
#include "support/json.h"

namespace brimwell {

enum class TweakCategoryId { Fps, Network, Ram, Disk, InputLatency };

inline constexpr TweakCategoryId kTweakCategoryIds[] = {
    TweakCategoryId::Fps,  TweakCategoryId::Network,      TweakCategoryId::Ram,
    TweakCategoryId::Disk, TweakCategoryId::InputLatency,
};

// "Fps", "Network", "Ram", "Disk", "InputLatency": the name sent and matched.
std::string_view tweak_category_name(TweakCategoryId id);
// "FPS", "Network", "RAM", "Disk", "Input Latency".
std::string_view tweak_category_display_name(TweakCategoryId id);

struct Tweak {
  std::string id;
  std::string name;
  std::string description;
  TweakCategoryId category = TweakCategoryId::Fps;
  bool enabled = false;
  bool available = true;
  std::optional<std::string> unavailable_reason;
  std::string target_setting;
  std::string current_value;
  std::string optimized_value;
  std::string expected_benefit;

  bool operator==(const Tweak&) const = default;
};

struct TweakCategory {
  TweakCategoryId id = TweakCategoryId::Fps;
  std::string name;
  std::vector<Tweak> tweaks;

  bool operator==(const TweakCategory&) const = default;
};

// The five categories in order, each with its tweaks in catalog order; built anew on every call.
std::vector<TweakCategory> build_tweak_catalog();

// Every tweak of a fresh catalog by its exact id.
std::map<std::string, Tweak, std::less<>> tweak_catalog_map();

// Stands in for applying the tweak: changes nothing, writes
// "[optimizer] Simulated tweak apply: <id> -> <target> = <value>" to standard error.
Result<void> simulate_tweak_apply(const Tweak& tweak, bool enabled);

// The serialized forms: {"id", "name", "tweaks"} and the eleven tweak keys in declaration order.
Json tweak_to_json(const Tweak& tweak);
Json tweak_categories_to_json(const std::vector<TweakCategory>& categories);

}  // namespace brimwell
