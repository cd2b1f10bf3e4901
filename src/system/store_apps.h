#pragma once
// Removing preinstalled Store apps of the current user, known by short ids.
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"

namespace brimwell {

// The package name of a short id ("xbox" -> "Microsoft.XboxGamingOverlay"), or an empty view for an
// id the table does not know (ids are exact and case-sensitive).
std::string_view store_app_package(std::string_view app_id);

// Removes each known id's packages, in order, duplicates included; unknown ids are skipped. Never
// fails: "Removed: {}, Failed: {}" counts the removal scripts by their exit code.
std::string remove_bloat_apps(System& system, const std::vector<std::string>& app_ids);

}  // namespace brimwell
