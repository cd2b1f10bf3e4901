#pragma once
// Ids that become file names ("<id>.json" in a store folder) are checked before any path is built, so
// that an id from outside can never reach another folder or a device name.
#include <filesystem>
#include <optional>
#include <string_view>

#include "support/store_path.h"

namespace brimwell {

// False for an id with "\", "/", ":", NUL or any other control character (C0, DEL or the C1 block):
// such an id names no file.
bool is_file_id(std::string_view id);

// "<folder>/<id><extension>", or nothing when the id names no file.
std::optional<StorePath> file_for_id(const StorePath& folder, std::string_view id,
                                     std::string_view extension = ".json");

}  // namespace brimwell
