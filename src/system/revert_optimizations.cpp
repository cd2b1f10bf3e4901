#include "system/revert_optimizations.h"

#include <array>
#include <string_view>
#include <system_error>

#include "support/store_file.h"
#include "support/store_lock.h"
#include "system/powershell.h"
#include "system/real_tweaks.h"

namespace brimwell {
namespace {

// Switched off in this order. The desktop look (g7, g8), the working-set trim, the netsh globals, the
// start-up entry and the restore rows are left alone; the per-game ids that share a generic action are
// reverted with it, since they set the same system-wide values.
constexpr std::array<std::string_view, 24> kRevertedIds{
    "g1", "g2", "g3", "g4", "g5", "g6", "f1", "f2", "f3", "f4", "f5", "f6",
    "n1", "n2", "n3", "n4", "n5", "i1", "i2", "i3", "i4", "m1", "m2", "m3",
};

// Packages still present for some user are registered again for the current one.
constexpr std::string_view kReregisterStoreApps =
    R"(Get-AppxPackage -AllUsers | ForEach-Object { Add-AppxPackage -DisableDevelopmentMode -Register "$($_.InstallLocation)\AppXManifest.xml" -ErrorAction SilentlyContinue })";

}  // namespace

Expected<void, std::string> revert_all_optimizations(
    System& system, const std::optional<std::filesystem::path>& tweak_state_file) {
  for (std::string_view id : kRevertedIds) (void)apply_tweak_by_id(system, id, false);
  (void)run_powershell(system, kReregisterStoreApps);

  if (!tweak_state_file) return unexpected(std::string("Unable to determine application data directory"));
  auto guard = tweak_state_lock().acquire(system.environment);
  if (!guard) return unexpected(std::string(tweak_state_lock().refusal()));
  if (!store_file_exists(*tweak_state_file)) return {};
  // A link in the file's place is removed itself, never what it points at; a folder stays.
  if (auto removed = remove_store_file(*tweak_state_file); !removed) {
    return unexpected("Failed to clear tweak state: " + removed.error());
  }
  return {};
}

}  // namespace brimwell
