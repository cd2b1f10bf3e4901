#pragma once
// Emptying a temporary folder without a script: the program runs as administrator over folders its
// user can write, so nothing may lead the removal outside the folder.
#include <cstddef>
#include <filesystem>
#include <optional>

#include "platform/file_system.h"

namespace brimwell {

struct CleaningReport {
  bool opened = false;      // the folder passed the checks and could be opened
  std::size_t removed = 0;  // entries removed, folders included
  std::size_t kept = 0;     // entries that could not be removed (files in use, ...)
  bool operator==(const CleaningReport&) const = default;
};

// Removes everything inside `folder` that can be removed; what cannot stays, and the rest goes on.
// Nothing is done unless the path is given, absolute, not a root (a drive, a share or "/") and names a
// folder that is not itself a link. Links inside are removed themselves and never descended into.
CleaningReport clean_temp_folder(FileSystem& files, const std::optional<std::filesystem::path>& folder);

}  // namespace brimwell
