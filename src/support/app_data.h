#pragma once
// The program's data folder for its own stores: "<APPDATA>/brimwell", from the APPDATA environment
// variable read through the Environment port. Each store builds its own path below it and creates
// the folders it needs when it writes.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/command_error.h"
#include "support/store_path.h"

namespace brimwell {

class Environment;

inline constexpr std::string_view kAppDataMissing = "Could not determine APPDATA directory";

// Nothing when APPDATA is unset, empty, not valid UTF-8 or a relative path: such a value would put
// the stores in whatever folder the process happens to run in. Every user of the data folder (the
// stores, their locks, the simulated registry and PowerShell journal) goes through this one rule.
// Creates nothing.
std::optional<std::filesystem::path> brimwell_data_folder(Environment& environment);

// "<data folder>/<name>": where a store lives, or a FileAccessError saying kAppDataMissing.
Result<std::filesystem::path> store_path(Environment& environment, std::string_view name);
// The same for a folder the program makes in the data folder: what lies below it is reached
// through it, never through a link in its place.
Result<StorePath> store_folder(Environment& environment, std::string_view name);

// A path from UTF-8 text, the same on every platform (on Windows the narrow form is not UTF-8).
std::filesystem::path path_from_utf8(std::string_view text);
// The path as UTF-8 text, for messages (the narrow form is not UTF-8 on Windows).
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace brimwell
