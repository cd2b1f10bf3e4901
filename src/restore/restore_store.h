#pragma once
// The program's own restore points: "<APPDATA>/brimwell/restore_points", one file "<id>.json" per
// point and index.json listing them oldest first; at most kMaxRestorePoints stay listed. They are
// records only: nothing here touches the system. Every operation on the folder holds
// restore_point_index_lock() for the whole of its file work.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "restore/restore_point.h"
#include "support/command_error.h"
#include "support/store_path.h"

namespace brimwell {

class Environment;
class Random;
struct System;

inline constexpr std::size_t kMaxRestorePoints = 20;
// What one point may hold, far below what a store file may: every listing reads all of the points
// whole, so a full store of 20 stays a few megabytes at most. Texts count UTF-8 bytes.
inline constexpr std::size_t kMaxRestoreLabelBytes = 1024;
inline constexpr std::size_t kMaxModifications = 100;
inline constexpr std::size_t kMaxModificationTargetBytes = 1024;
inline constexpr std::size_t kMaxModificationValueBytes = 512;

// "<APPDATA>/brimwell/restore_points"; creates nothing.
Result<StorePath> restore_points_dir(Environment& environment);

// "<folder>/<id>.json", or nothing when the id names no file of a point: a path separator, a colon,
// a control character, or "index" in any case (that stem is the index itself).
std::optional<StorePath> restore_point_file(const StorePath& folder, std::string_view id);

// The caller holds restore_point_index_lock(). A missing index.json is the empty index.
Result<RestorePointIndex> load_restore_index(const StorePath& folder);
// The caller holds the lock. Writes index.json whole; does not create the folder.
Result<void> save_restore_index(const StorePath& folder, const std::vector<RestorePointIndexEntry>& entries);

// One id per process run, made at its first use; every point made in the run carries it.
const std::string& restore_session_id(Random& random);

// Stores a new point and gives its id. A label or a list beyond the limits above is refused with a
// ValidationError naming the field and its limit before anything is touched. The new point and the index are
// written before the files of the oldest points are deleted to keep the limit, so a failed write loses
// nothing.
Result<std::string> create_restore_point_entry(System& system, std::string_view label,
                                               std::vector<Modification> modifications);

// The listed points in index order, oldest first; a listed point without its file is skipped.
Result<std::vector<RestorePoint>> list_restore_points(System& system);

// Removes every index entry with the id, then the point's file.
Result<void> delete_restore_point(System& system, std::string_view id);

}  // namespace brimwell
