/*
 * Reverts a restore point by reading its file under the restore-point index lock and walking its
 * recorded changes from last to first. Each change is appended to the audit log as a
 * "Revert:<type>" entry, with the recorded new value passed before the previous value. The walk
 * stops at the first change that cannot be reverted. A failed audit append only adds to a count
 * that becomes one warning line at the end. The result is turned into JSON by
 * restore_revert_result_to_json.
 */
#include "restore/restore_revert.h"

#include <cstdio>

#include "audit/audit_log.h"
#include "platform/system.h"
#include "restore/restore_store.h"
#include "support/store_file.h"
#include "support/store_lock.h"

namespace brimwell {
namespace {

// Why a recorded change cannot be reverted, or nothing when it can.
std::optional<std::string> unrevertable(const Modification& modification) {
  // The target is checked first, so a change with both fields empty is reported for its target.
  if (modification.target.empty()) return "Modification target is empty, cannot revert";
  if (modification.previous_value.empty()) {
    return "No previous value recorded for '" + modification.target + "', cannot revert";
  }
  return std::nullopt;
}

// failed counts the appends that failed and attempted counts the reverted targets; only the first
// error's message is shown, e.g. "2 of 5 audit entries of restore point <id> could not be written:
// <message>".
void warn_unlogged(std::string_view id, std::size_t failed, std::size_t attempted,
                   const CommandError& first) {
  std::string line = "[restore] Warning: " + std::to_string(failed) + " of " + std::to_string(attempted) +
                     " audit entries of restore point " + std::string(id) +
                     " could not be written: " + first.message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

Json restore_revert_result_to_json(const RestoreRevertResult& result) {
  Json out = Json::object();
  out["success"] = result.success;
  out["reverted_settings"] = result.reverted_settings;
  out["failed_settings"] = result.failed_settings;
  // An absent error becomes JSON null rather than a missing key.
  out["error"] = result.error ? Json(*result.error) : Json(nullptr);
  return out;
}

Result<RestoreRevertResult> revert_restore_point(System& system, std::string_view id) {
  // The guard holds the index lock until the function returns; a refusal returns the lock's own
  // error.
  auto guard = restore_point_index_lock().acquire(system.environment);
  if (!guard) {
    return unexpected(restore_point_index_lock().refused());
  }

  auto folder = restore_points_dir(system.environment);
  if (!folder) return unexpected(std::move(folder.error()));
  const auto path = restore_point_file(*folder, id);
  // An id that names no file (such as "index" or one with a separator) and a missing file both
  // give the same NotFound; the index is never read.
  if (!path || !store_file_exists(*path)) {
    return unexpected(
        CommandError{ErrorCategory::NotFound, "Restore point '" + std::string(id) + "' not found"});
  }
  auto text = read_store_text(*path);
  if (!text) {
    return unexpected(CommandError{ErrorCategory::FileAccessError, "Failed to read restore point file",
                                   std::move(text.error())});
  }
  auto point = read_json_text<RestorePoint>(*text);
  if (!point) {
    return unexpected(CommandError{ErrorCategory::FileAccessError, "Restore point file is corrupted",
                                   point.error().text()});
  }

  RestoreRevertResult result;
  const std::vector<Modification>& modifications = point->modifications;
  std::size_t unlogged = 0;
  std::optional<CommandError> first_unlogged;
  // Reverse iterators give the last recorded change first.
  for (auto it = modifications.rbegin(); it != modifications.rend(); ++it) {
    if (auto why = unrevertable(*it)) {
      result.error = "Failed to revert '" + it->target + "': " + *why;
      // The stopping change and every earlier one still unvisited are listed, in walk order: for
      // changes A, B, C where B has no previous value, C is reverted and failed_settings is [B,
      // A].
      for (; it != modifications.rend(); ++it) result.failed_settings.push_back(it->target);
      break;
    }
    // The audit-log lock is taken inside, after this one: the fixed order.
    auto logged = log_modification(system.environment, system.clock,
                                   "Revert:" + std::string(modification_type_name(it->mod_type)), it->target,
                                   it->new_value, it->previous_value);
    // The post-increment is zero only on the first failure, so only that error is kept while
    // unlogged counts them all.
    if (!logged && unlogged++ == 0) first_unlogged = std::move(logged.error());
    result.reverted_settings.push_back(it->target);
  }
  // attempted is every reverted target, logged or not; the warning is written only when at least
  // one append failed.
  if (first_unlogged) warn_unlogged(id, unlogged, result.reverted_settings.size(), *first_unlogged);
  // An empty list of changes gives success with nothing reverted.
  result.success = result.failed_settings.empty();
  return result;
}

}  // namespace brimwell
