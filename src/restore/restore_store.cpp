#include "restore/restore_store.h"

#include <set>

#include "platform/system.h"
#include "support/app_data.h"
#include "support/file_id.h"
#include "support/store_file.h"
#include "support/store_lock.h"
#include "support/text.h"
#include "support/uuid.h"

namespace brimwell {

namespace {

constexpr std::string_view kIndexStem = "index";

CommandError lock_refused() {
  return restore_point_index_lock().refused();
}

bool names_index(std::string_view id) {
  return equals_ascii_ignoring_case(id, kIndexStem);
}

StorePath index_path(const StorePath& folder) {
  return folder / "index.json";
}

// Best effort: a file that cannot be removed is only an unlisted point left behind.
void remove_point_file(const StorePath& folder, std::string_view id) {
  if (auto path = restore_point_file(folder, id)) (void)remove_store_file(*path);
}

// The first field of the point beyond its limit, named with the limit.
std::optional<CommandError> oversized_field(std::string_view label,
                                            const std::vector<Modification>& modifications) {
  const auto too_long = [](std::string_view field, std::size_t limit) {
    return CommandError{ErrorCategory::ValidationError,
                        std::string(field) + " must be at most " + std::to_string(limit) + " bytes"};
  };
  if (label.size() > kMaxRestoreLabelBytes) return too_long("Restore point label", kMaxRestoreLabelBytes);
  if (modifications.size() > kMaxModifications) {
    return CommandError{
        ErrorCategory::ValidationError,
        "A restore point may hold at most " + std::to_string(kMaxModifications) + " modifications"};
  }
  for (const Modification& modification : modifications) {
    if (modification.target.size() > kMaxModificationTargetBytes)
      return too_long("Modification target", kMaxModificationTargetBytes);
    if (modification.previous_value.size() > kMaxModificationValueBytes)
      return too_long("Modification previous_value", kMaxModificationValueBytes);
    if (modification.new_value.size() > kMaxModificationValueBytes)
      return too_long("Modification new_value", kMaxModificationValueBytes);
  }
  return std::nullopt;
}

// A point whose file was written but whose index write never came (a kill in between, a failed
// write whose clean-up failed too) is no one's: no id was answered and nothing lists it. Only files
// older than the index go, so a point of a create that has yet to write its index is never one.
void remove_unlisted_points(const StorePath& folder, const RestorePointIndex& index) {
  constexpr std::string_view kSuffix = ".json";
  const auto index_written = store_file_modified(index_path(folder));
  if (!index_written) return;
  auto names = list_store_folder(folder);
  if (!names) return;
  std::set<std::string_view> listed;
  for (const RestorePointIndexEntry& entry : index.entries) listed.insert(entry.id);
  for (const std::string& name : *names) {
    if (!name.ends_with(kSuffix) || name.starts_with('.')) continue;
    const std::string_view id = std::string_view(name).substr(0, name.size() - kSuffix.size());
    if (listed.contains(id)) continue;
    const auto path = restore_point_file(folder, id);
    if (!path) continue;
    if (auto written = store_file_modified(*path); written && *written < *index_written)
      (void)remove_store_file(*path);
  }
}

}  // namespace

Result<StorePath> restore_points_dir(Environment& environment) {
  return store_folder(environment, "restore_points");
}

std::optional<StorePath> restore_point_file(const StorePath& folder, std::string_view id) {
  if (names_index(id)) return std::nullopt;
  return file_for_id(folder, id);
}

Result<RestorePointIndex> load_restore_index(const StorePath& folder) {
  const StorePath path = index_path(folder);
  if (!store_file_exists(path)) return RestorePointIndex{};
  auto text = read_store_text(path);
  if (!text) return unexpected(file_error("Failed to read restore point index", std::move(text.error())));
  auto index = read_json_text<RestorePointIndex>(*text);
  if (!index) return unexpected(file_error("Failed to parse restore point index", index.error().text()));
  return std::move(*index);
}

Result<void> save_restore_index(const StorePath& folder, const std::vector<RestorePointIndexEntry>& entries) {
  // The index is small (bounded by the point limit), so a copy into the record costs nothing.
  const std::string text = write_json_pretty(restore_index_to_json(RestorePointIndex{entries}));
  if (auto written = write_store_file(index_path(folder), text); !written) {
    return unexpected(file_error("Failed to write restore point index", std::move(written.error())));
  }
  return {};
}

const std::string& restore_session_id(Random& random) {
  static const std::string id = make_uuid_v4(random);
  return id;
}

Result<std::string> create_restore_point_entry(System& system, std::string_view label,
                                               std::vector<Modification> modifications) {
  if (trim_unicode_whitespace(label).empty()) {
    return unexpected(CommandError{ErrorCategory::ValidationError, "Restore point label cannot be empty"});
  }
  if (auto refused = oversized_field(label, modifications)) return unexpected(std::move(*refused));
  RestorePoint point{make_uuid_v4(system.random), system.clock.unix_seconds(),
                     restore_session_id(system.random), std::string(label), std::move(modifications)};

  auto guard = restore_point_index_lock().acquire(system.environment);
  if (!guard) return unexpected(lock_refused());

  auto folder = restore_points_dir(system.environment);
  if (!folder) return unexpected(std::move(folder.error()));
  // Made only where nothing stands: a file in its place makes the write below fail with its own text.
  if (!store_file_exists(*folder)) {
    if (auto made = create_store_folder(*folder); !made) {
      return unexpected(file_error("Failed to create restore points directory", std::move(made.error())));
    }
  }
  auto index = load_restore_index(*folder);
  if (!index) return unexpected(std::move(index.error()));
  remove_dead_temporaries(*folder);
  remove_unlisted_points(*folder, *index);

  std::vector<RestorePointIndexEntry>& entries = index->entries;
  const std::size_t pruned =
      entries.size() >= kMaxRestorePoints ? entries.size() - (kMaxRestorePoints - 1) : 0;

  const auto path = restore_point_file(*folder, point.id);
  if (auto written = write_store_file(*path, write_json_pretty(restore_point_to_json(point))); !written) {
    return unexpected(file_error("Failed to write restore point file", std::move(written.error())));
  }

  std::vector<RestorePointIndexEntry> kept(std::make_move_iterator(entries.begin() + pruned),
                                           std::make_move_iterator(entries.end()));
  kept.push_back(RestorePointIndexEntry{point.id, point.timestamp, point.label});
  if (auto saved = save_restore_index(*folder, kept); !saved) {
    // The caller learns no id, so a point the index does not list would only be clutter.
    (void)remove_store_file(*path);
    return unexpected(std::move(saved.error()));
  }

  // Only now that the new index is in place do the pruned points go; an id that a kept entry still
  // lists (a hand-edited index) keeps its file.
  std::set<std::string_view> kept_ids;
  for (const RestorePointIndexEntry& entry : kept) kept_ids.insert(entry.id);
  for (std::size_t i = 0; i < pruned; ++i) {
    if (!kept_ids.contains(entries[i].id)) remove_point_file(*folder, entries[i].id);
  }
  return std::move(point.id);
}

Result<std::vector<RestorePoint>> list_restore_points(System& system) {
  auto guard = restore_point_index_lock().acquire(system.environment);
  if (!guard) return unexpected(lock_refused());

  auto folder = restore_points_dir(system.environment);
  if (!folder) return unexpected(std::move(folder.error()));
  if (!store_file_exists(*folder)) return std::vector<RestorePoint>{};
  auto index = load_restore_index(*folder);
  if (!index) return unexpected(std::move(index.error()));

  std::vector<RestorePoint> points;
  points.reserve(index->entries.size());
  for (const RestorePointIndexEntry& entry : index->entries) {
    const auto path = restore_point_file(*folder, entry.id);
    if (!path || !store_file_exists(*path)) continue;
    auto text = read_store_text(*path);
    if (!text)
      return unexpected(file_error("Failed to read restore point " + entry.id, std::move(text.error())));
    auto point = read_json_text<RestorePoint>(*text);
    if (!point)
      return unexpected(file_error("Failed to parse restore point " + entry.id, point.error().text()));
    points.push_back(std::move(*point));
  }
  return points;
}

Result<void> delete_restore_point(System& system, std::string_view id) {
  auto guard = restore_point_index_lock().acquire(system.environment);
  if (!guard) return unexpected(lock_refused());

  auto folder = restore_points_dir(system.environment);
  if (!folder) return unexpected(std::move(folder.error()));
  if (!store_file_exists(*folder)) {
    return unexpected(
        CommandError{ErrorCategory::NotFound, "Restore point '" + std::string(id) + "' not found"});
  }
  auto index = load_restore_index(*folder);
  if (!index) return unexpected(std::move(index.error()));

  std::vector<RestorePointIndexEntry> entries = index->entries;
  std::erase_if(entries, [&](const RestorePointIndexEntry& entry) { return entry.id == id; });
  if (entries.size() == index->entries.size()) {
    return unexpected(
        CommandError{ErrorCategory::NotFound, "Restore point '" + std::string(id) + "' not found in index"});
  }

  // The index first, the file after (as create does): a failed index write leaves the point listed
  // with its file, so it can still be reverted or deleted again.
  if (auto saved = save_restore_index(*folder, entries); !saved) return saved;
  if (const auto path = restore_point_file(*folder, id); path && store_file_exists(*path)) {
    if (auto removed = remove_store_file(*path); !removed) {
      // The point stays: listed again, so the index and the folder agree. Unlisted, it could never be
      // deleted, so a failed write-back is tried once more, and the reply says when that failed too.
      std::string details = std::move(removed.error());
      if (!save_restore_index(*folder, index->entries) && !save_restore_index(*folder, index->entries))
        details += "; the index could not be restored";
      return unexpected(file_error("Failed to delete restore point file", std::move(details)));
    }
  }
  return {};
}

}  // namespace brimwell
