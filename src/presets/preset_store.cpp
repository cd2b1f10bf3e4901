/*
 * Locates, writes and reads the preset files under the data folder's presets folder. Both
 * find_preset and get_presets first write any missing built-in file, so every built-in preset
 * exists on disk before a lookup or listing. find_preset looks in builtin before custom, so a
 * custom file carrying a built-in id is shadowed. Each read parses a whole file, and an error
 * pairs a message naming the folder with the underlying file or parse detail.
 */
#include "presets/preset_store.h"

#include <system_error>

#include "platform/system.h"
#include "presets/builtin_presets.h"
#include "support/app_data.h"
#include "support/file_id.h"
#include "support/store_file.h"
#include "support/store_lock.h"

namespace brimwell {
namespace fs = std::filesystem;

namespace {

// Damaged file content counts as a SystemError, while an unknown or unusable id is a
// ValidationError.
CommandError parse_error(std::string message, std::string details) {
  return CommandError{ErrorCategory::SystemError, std::move(message), std::move(details)};
}

// The extension is the text after the last dot, and a name whose only dot leads (".json") has none.
bool has_json_extension(std::string_view name) {
  // "a.json" has its dot at 1 and passes. ".json" has its dot at 0 and fails. "a.JSON" fails
  // because the comparison is case-sensitive, and "a.json.bak" fails because "bak" follows the
  // last dot.
  const std::size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "json";
}

// Reads one preset file with the failure texts of the folder it is looked up in.
Result<PresetProfile> read_preset(const StorePath& path, std::string read_failure,
                                  std::string parse_failure) {
  auto text = read_store_text(path);
  // A read failure is wrapped by file_error, which keeps the underlying cause as well as the
  // message.
  if (!text) return unexpected(file_error(std::move(read_failure), std::move(text.error())));
  auto profile = read_json_text<PresetProfile>(*text);
  if (!profile) return unexpected(parse_error(std::move(parse_failure), profile.error().text()));
  return std::move(*profile);
}

}  // namespace

Result<StorePath> presets_dir(Environment& environment) {
  return store_folder(environment, "presets");
}

Result<void> ensure_preset_dirs(Environment& environment) {
  auto dir = presets_dir(environment);
  if (!dir) return unexpected(std::move(dir.error()));
  // The builtin folder is created first; if that fails, custom is never attempted.
  if (auto made = create_store_folder(*dir / kBuiltinPresetsFolder); !made) {
    return unexpected(file_error("Failed to create builtin presets directory", std::move(made.error())));
  }
  if (auto made = create_store_folder(*dir / kCustomPresetsFolder); !made) {
    return unexpected(file_error("Failed to create custom presets directory", std::move(made.error())));
  }
  return {};
}

Result<void> write_preset_file(Environment& environment, const PresetProfile& profile, bool builtin) {
  // The folders are ensured on every write, so a folder removed between calls is recreated.
  if (auto made = ensure_preset_dirs(environment); !made) return made;
  auto dir = presets_dir(environment);
  if (!dir) return unexpected(std::move(dir.error()));
  // file_for_id gives no path for an id that cannot be a file name, and that is reported as a
  // ValidationError before anything is written.
  auto path = file_for_id(*dir / (builtin ? kBuiltinPresetsFolder : kCustomPresetsFolder), profile.id);
  if (!path) {
    return unexpected(CommandError{ErrorCategory::ValidationError,
                                   "Preset id '" + profile.id + "' cannot name a preset file"});
  }
  // The whole file is replaced with the pretty-printed JSON of the profile.
  if (auto written = write_store_file(*path, write_json_pretty(preset_profile_to_json(profile))); !written) {
    return unexpected(file_error("Failed to write preset file", std::move(written.error())));
  }
  return {};
}

Result<void> write_builtin_presets(Environment& environment) {
  if (auto made = ensure_preset_dirs(environment); !made) return made;
  auto dir = presets_dir(environment);
  if (!dir) return unexpected(std::move(dir.error()));
  const StorePath folder = *dir / kBuiltinPresetsFolder;
  for (const PresetProfile& profile : builtin_presets()) {
    // Only missing files are written, so an edited or damaged built-in file is kept and shows up
    // later as a read or parse error.
    if (store_file_exists(*file_for_id(folder, profile.id))) continue;
    if (auto written = write_preset_file(environment, profile, true); !written) return written;
  }
  return {};
}

Result<std::vector<PresetProfile>> load_presets_from_dir(const StorePath& folder) {
  std::vector<PresetProfile> profiles;
  // A folder that does not exist yields an empty list rather than an error.
  if (!store_file_exists(folder)) return profiles;

  auto names = list_store_folder(folder);
  if (!names) return unexpected(file_error("Failed to read presets directory", std::move(names.error())));
  for (const std::string& name : *names) {
    if (!has_json_extension(name)) continue;
    const StorePath path = folder / path_from_utf8(name);
    // The full path goes into both failure messages, so the user can find the bad file.
    const std::string shown = path_to_utf8(path.full());
    auto profile =
        read_preset(path, "Failed to read preset file: " + shown, "Failed to parse preset file: " + shown);
    // One unreadable or unparsable file fails the whole listing, with no partial result.
    if (!profile) return unexpected(std::move(profile.error()));
    profiles.push_back(std::move(*profile));
  }
  return profiles;
}

Result<PresetProfile> find_preset(Environment& environment, std::string_view id) {
  if (auto written = write_builtin_presets(environment); !written)
    return unexpected(std::move(written.error()));
  auto dir = presets_dir(environment);
  if (!dir) return unexpected(std::move(dir.error()));

  // An id with no usable path skips both folders and falls through to "not found".
  if (auto path = file_for_id(*dir / kBuiltinPresetsFolder, id); path && store_file_exists(*path)) {
    return read_preset(*path, "Failed to read builtin preset file", "Failed to parse builtin preset file");
  }
  if (auto path = file_for_id(*dir / kCustomPresetsFolder, id); path && store_file_exists(*path)) {
    return read_preset(*path, "Failed to read custom preset file", "Failed to parse custom preset file");
  }
  return unexpected(
      CommandError{ErrorCategory::ValidationError, "Preset '" + std::string(id) + "' not found"});
}

Result<std::vector<PresetProfile>> get_presets(System& system) {
  StoreLock& lock = preset_lock();
  auto guard = lock.acquire(system.environment);
  if (!guard) return unexpected(lock.refused());

  // The built-ins are written while the lock is held, so a parallel listing cannot see them half
  // written.
  if (auto written = write_builtin_presets(system.environment); !written) {
    return unexpected(std::move(written.error()));
  }
  auto dir = presets_dir(system.environment);
  if (!dir) return unexpected(std::move(dir.error()));
  auto presets = load_presets_from_dir(*dir / kBuiltinPresetsFolder);
  if (!presets) return presets;
  auto custom = load_presets_from_dir(*dir / kCustomPresetsFolder);
  if (!custom) return custom;
  // Custom presets are moved onto the end, after every built-in one.
  presets->insert(presets->end(), std::make_move_iterator(custom->begin()),
                  std::make_move_iterator(custom->end()));
  return presets;
}

}  // namespace brimwell
