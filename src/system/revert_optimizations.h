#pragma once
// revert_all_optimizations: the generic tweaks switched back off at once, the installed Store apps
// registered again, and the tweak catalog's stored states forgotten.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/system.h"
#include "support/expected.h"

namespace brimwell {

// `tweak_state_file` is the tweak-state store's file as its owner names it (nothing when the data
// folder is unknown), so the file deleted is always the one the catalog reads. The delete holds the
// tweak-state lock, so it cannot fall between a toggle's load and save. Failures of the tweaks and of
// the re-registration are not reported; only a missing data folder or a refused delete are.
Expected<void, std::string> revert_all_optimizations(
    System& system, const std::optional<std::filesystem::path>& tweak_state_file);

}  // namespace brimwell
