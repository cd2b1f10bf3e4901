#include "optimizer/tweak_toggle.h"

#include "audit/audit_log.h"
#include "optimizer/tweak_state.h"
#include "platform/system.h"
#include "support/store_lock.h"

namespace brimwell {

namespace {

// "Failed to read tweak state file: Permission denied (os error 13)": the cause is what the user
// needs to mend the file.
std::string display_load_failure(const CommandError& error) {
  return error.details ? error.message + ": " + *error.details : error.message;
}

}  // namespace

Json toggle_tweak_result_to_json(const ToggleTweakResult& result) {
  Json out = Json::object();
  out["success"] = result.success;
  out["tweakId"] = result.tweak_id;
  out["newState"] = result.new_state;
  out["error"] = result.error ? Json(*result.error) : Json(nullptr);
  return out;
}

Result<ToggleTweakResult> toggle_tweak(System& system, std::string_view category_id,
                                       std::string_view tweak_id, bool enabled) {
  auto failed = [&](std::string error) {
    return ToggleTweakResult{false, std::string(tweak_id), enabled, std::move(error)};
  };

  const std::vector<TweakCategory> catalog = build_tweak_catalog();
  const TweakCategory* category = nullptr;
  for (const TweakCategory& c : catalog) {
    if (tweak_category_name(c.id) == category_id || c.name == category_id) {
      category = &c;
      break;
    }
  }
  if (category == nullptr) return failed("Category '" + std::string(category_id) + "' not found");

  const Tweak* tweak = nullptr;
  for (const Tweak& t : category->tweaks) {
    if (t.id == tweak_id) {
      tweak = &t;
      break;
    }
  }
  if (tweak == nullptr) {
    return failed("Tweak '" + std::string(tweak_id) + "' not found in category '" + std::string(category_id) +
                  "'");
  }
  if (!tweak->available) {
    return failed(tweak->unavailable_reason.value_or("Tweak is unavailable on this system"));
  }

  if (auto applied = simulate_tweak_apply(*tweak, enabled); !applied) {
    return failed("Failed to apply tweak: " + applied.error().message);
  }

  // A store that cannot be read fails the toggle before anything is recorded.
  if (auto unreadable = tweak_state_read_failure(system.environment)) {
    return failed(display_load_failure(*unreadable));
  }

  const std::string& before = enabled ? tweak->current_value : tweak->optimized_value;
  const std::string& after = enabled ? tweak->optimized_value : tweak->current_value;
  const char* type = enabled ? "TweakEnable" : "TweakDisable";
  auto logged =
      log_modification(system.environment, system.clock, type, tweak->target_setting, before, after);
  if (!logged) return failed("Failed to log modification: " + logged.error().message);

  // The audit append above takes its own lock; this one is taken only after it, never around it.
  StoreLock& lock = tweak_state_lock();
  auto guard = lock.acquire(system.environment);
  if (!guard) return unexpected(lock.refused());

  // Unparsable text is set aside and the command goes on with an empty store; a file that cannot be
  // read at all stays as it is and the toggle fails (its audit entry stays).
  auto loaded = load_tweak_state_to_change(system.environment, system.clock);
  if (!loaded) return failed(display_load_failure(loaded.error()));
  TweakStateStore store = std::move(*loaded);
  store.states.insert_or_assign(std::string(tweak_id), enabled);
  if (auto saved = save_tweak_state(system.environment, store); !saved) {
    return failed("Failed to persist tweak state: " + saved.error().message);
  }
  return ToggleTweakResult{true, std::string(tweak_id), enabled, std::nullopt};
}

std::vector<TweakCategory> get_tweak_categories(System& system) {
  std::vector<TweakCategory> catalog = build_tweak_catalog();
  // Read without the lock: saves replace the file whole, so this sees the old or the new store.
  auto loaded = load_tweak_state(system.environment);
  if (!loaded) return catalog;
  for (TweakCategory& category : catalog) {
    for (Tweak& tweak : category.tweaks) {
      if (auto it = loaded->states.find(tweak.id); it != loaded->states.end()) tweak.enabled = it->second;
    }
  }
  return catalog;
}

}  // namespace brimwell
