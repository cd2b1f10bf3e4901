/*
 * Creates and deletes custom presets, each while holding the preset store lock. Creation checks
 * the name and settings, then reads the stored custom presets to enforce the count limit and a
 * case-insensitive unique name, and writes a profile under a random v4 UUID. Deletion turns away
 * built-in ids. When the preset is active, it reverts it and clears the active state before the
 * file goes. delete_custom_preset_file removes only the file, with no lock and no revert.
 */
#include "presets/custom_presets.h"

#include <system_error>

#include "platform/system.h"
#include "presets/active_preset.h"
#include "presets/builtin_presets.h"
#include "presets/preset_revert.h"
#include "presets/preset_store.h"
#include "support/file_id.h"
#include "support/store_file.h"
#include "support/store_lock.h"
#include "support/text.h"
#include "support/unicode.h"
#include "support/uuid.h"

namespace brimwell {

namespace {

// Every rejected input is reported in the validation category.
CommandError invalid(std::string message) {
  return CommandError{ErrorCategory::ValidationError, std::move(message)};
}

// presets/custom/<id>.json, or nothing when the id cannot name a file there.
Result<std::optional<StorePath>> custom_preset_file(Environment& environment, std::string_view id) {
  // The result is an empty optional when file_for_id finds the id unusable as a file name, and
  // callers report that as not found.
  auto dir = presets_dir(environment);
  if (!dir) return unexpected(std::move(dir.error()));
  return file_for_id(*dir / kCustomPresetsFolder, id);
}

}  // namespace

Result<PresetProfile> create_custom_preset(System& system, std::string_view name,
                                           std::vector<PresetSetting> settings) {
  StoreLock& lock = preset_lock();
  // The guard is held until return, so the checks, the load and the write happen without the lock
  // being released in between. When it cannot be taken, the lock's refused() error is returned.
  auto guard = lock.acquire(system.environment);
  if (!guard) return unexpected(lock.refused());

  // The name is trimmed before every check and is stored trimmed: "  Pro  " is saved as "Pro", and
  // a name of only whitespace fails.
  const std::string_view trimmed = trim_unicode_whitespace(name);
  if (trimmed.empty()) return unexpected(invalid("Preset name must be at least 1 character"));
  // Length is counted in code points, not bytes.
  if (count_code_points(trimmed) > kMaxPresetNameLength) {
    return unexpected(
        invalid("Preset name must be at most " + std::to_string(kMaxPresetNameLength) + " characters"));
  }
  if (settings.size() > kMaxPresetSettings) {
    return unexpected(
        invalid("A preset may hold at most " + std::to_string(kMaxPresetSettings) + " settings"));
  }
  for (const PresetSetting& setting : settings) {
    // Tweak ids are limited in bytes, unlike the name.
    if (setting.tweak_id.size() > kMaxPresetTweakIdBytes) {
      return unexpected(invalid("Preset setting tweak_id must be at most " +
                                std::to_string(kMaxPresetTweakIdBytes) + " bytes"));
    }
  }

  if (auto made = ensure_preset_dirs(system.environment); !made) return unexpected(std::move(made.error()));
  auto dir = presets_dir(system.environment);
  if (!dir) return unexpected(std::move(dir.error()));
  // Leftover temporaries are cleared before the folder is read.
  remove_dead_temporaries(*dir / kCustomPresetsFolder);
  auto stored = load_presets_from_dir(*dir / kCustomPresetsFolder);
  if (!stored) return unexpected(std::move(stored.error()));
  // The test is >=, so once the count reaches the limit no further preset is made.
  if (stored->size() >= kMaxCustomPresets) {
    return unexpected(invalid("Maximum of " + std::to_string(kMaxCustomPresets) +
                              " custom presets reached. Delete an existing preset to create a new one."));
  }
  // Both sides are trimmed and lowercased, so "Pro" collides with a stored " pro".
  const std::string key = unicode_lower(trimmed);
  for (const PresetProfile& other : *stored) {
    if (unicode_lower(trim_unicode_whitespace(other.name)) == key) {
      return unexpected(
          invalid("A custom preset with the name '" + std::string(trimmed) + "' already exists"));
    }
  }

  // The id is a fresh random UUID, never taken from the name, and false marks the profile as not
  // built-in.
  PresetProfile profile{make_uuid_v4(system.random), std::string(trimmed), false, std::move(settings)};
  if (auto written = write_preset_file(system.environment, profile, false); !written) {
    return unexpected(std::move(written.error()));
  }
  return profile;
}

Result<void> delete_preset(System& system, std::string_view preset_id) {
  StoreLock& lock = preset_lock();
  auto guard = lock.acquire(system.environment);
  if (!guard) return unexpected(lock.refused());

  // Checked before any file lookup, so a built-in id never reaches file removal.
  if (is_builtin_preset_id(preset_id)) return unexpected(invalid("Built-in presets cannot be deleted"));
  auto file = custom_preset_file(system.environment, preset_id);
  if (!file) return unexpected(std::move(file.error()));
  if (!*file || !store_file_exists(**file)) {
    return unexpected(invalid("Custom preset '" + std::string(preset_id) + "' not found"));
  }

  auto state = load_active_preset_state(system.environment);
  if (!state) return unexpected(std::move(state.error()));
  // Reverting uses the stored baselines. If the revert or the save fails, both the file and the
  // active state stay in place, so the delete can be tried again.
  if (state->active_preset_id == preset_id) {
    auto reverted = revert_active_preset(system, preset_id, *state);
    if (!reverted) return unexpected(std::move(reverted.error()));
    if (auto cleared = save_active_preset_state(system.environment, ActivePresetState{}); !cleared) {
      return cleared;
    }
  }
  // The file's existence is checked again inside this call.
  return delete_custom_preset_file(system.environment, preset_id);
}

// Takes no lock and reverts nothing. A missing or unusable id is a validation error.
Result<void> delete_custom_preset_file(Environment& environment, std::string_view id) {
  auto file = custom_preset_file(environment, id);
  if (!file) return unexpected(std::move(file.error()));
  if (!*file || !store_file_exists(**file)) {
    return unexpected(invalid("Custom preset '" + std::string(id) + "' not found on disk"));
  }
  // A removal failure is reported as a file access error, with the system's error attached.
  if (auto removed = remove_store_file(**file); !removed) {
    return unexpected(CommandError{ErrorCategory::FileAccessError, "Failed to delete preset file",
                                   std::move(removed.error())});
  }
  return {};
}

}  // namespace brimwell
