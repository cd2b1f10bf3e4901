/*
 * Turns the hive texts "HKLM" and "HKCU" into Registry hives and wraps the Registry's query,
 * create, set and delete calls for the system actions. Reads give nothing on any failure. Writes
 * create the key before setting the value and report each failure as a CommandError. Deletes
 * ignore failure.
 */
#include "system/registry_access.h"

#include "platform/reg_value.h"

namespace brimwell {
namespace {

// The match is exact and case-sensitive, so "hklm" gives nothing. Each caller turns that into its
// own outcome: nothing read, a ValidationError, or a silent return.
std::optional<Hive> parse_hive(std::string_view hive) {
  if (hive == "HKLM") return Hive::LocalMachine;
  if (hive == "HKCU") return Hive::CurrentUser;
  return std::nullopt;
}

// Both steps report PermissionDenied whatever the OS error was. Only the DWORD writes add "(run as
// admin)" to their texts.
struct WriteTexts {
  std::string_view open_failed;
  std::string_view write_failed;
};

Result<void> write_value(Registry& registry, std::string_view hive_text, std::string_view key,
                         std::string_view name, const RegValue& value, const WriteTexts& texts) {
  const auto hive = parse_hive(hive_text);
  if (!hive) return unexpected(CommandError(ErrorCategory::ValidationError, "Invalid registry hive"));
  // Creating the key first lets a write go to a key path that does not exist yet. Set_value runs
  // only once that step has succeeded.
  if (auto created = registry.create_key(*hive, key); !created) {
    return unexpected(CommandError(ErrorCategory::PermissionDenied, std::string(texts.open_failed),
                                   os_error_text(created.error())));
  }
  if (auto set = registry.set_value(*hive, key, name, value); !set) {
    return unexpected(CommandError(ErrorCategory::PermissionDenied, std::string(texts.write_failed),
                                   os_error_text(set.error())));
  }
  return {};
}

}  // namespace

std::optional<std::uint32_t> read_registry_dword(Registry& registry, std::string_view hive,
                                                 std::string_view key, std::string_view name) {
  const auto parsed = parse_hive(hive);
  if (!parsed) return std::nullopt;
  const auto value = registry.query_value(*parsed, key, name);
  if (!value) return std::nullopt;
  // A value that is present but not a DWORD gives nothing here, not an error, just as a missing
  // value does.
  return dword_of(*value);
}

Result<void> write_registry_dword(Registry& registry, std::string_view hive, std::string_view key,
                                  std::string_view name, std::uint32_t value) {
  return write_value(
      registry, hive, key, name, make_dword_value(value),
      {"Failed to open/create registry key (run as admin)", "Failed to write registry value (run as admin)"});
}

Result<void> write_registry_string(Registry& registry, std::string_view hive, std::string_view key,
                                   std::string_view name, std::string_view data) {
  return write_value(registry, hive, key, name, make_string_value(data),
                     {"Failed to open/create registry key", "Failed to write registry value"});
}

void delete_registry_value(Registry& registry, std::string_view hive, std::string_view key,
                           std::string_view name) {
  const auto parsed = parse_hive(hive);
  // Both an unknown hive and a failed delete return silently.
  if (!parsed) return;
  (void)registry.delete_value(*parsed, key, name);
}

}  // namespace brimwell
