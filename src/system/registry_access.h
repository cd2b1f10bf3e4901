#pragma once
// The registry helpers of the system actions. Hive texts are "HKLM" and "HKCU", compared exactly.
#include <cstdint>
#include <optional>
#include <string_view>

#include "support/command_error.h"
#include "platform/registry.h"

namespace brimwell {

// A REG_DWORD (4 bytes, little-endian) or REG_DWORD_BIG_ENDIAN (4 bytes); anything else gives nothing.
std::optional<std::uint32_t> read_registry_dword(Registry& registry, std::string_view hive,
                                                 std::string_view key, std::string_view name);
Result<void> write_registry_dword(Registry& registry, std::string_view hive, std::string_view key,
                                  std::string_view name, std::uint32_t value);
Result<void> write_registry_string(Registry& registry, std::string_view hive, std::string_view key,
                                   std::string_view name, std::string_view data);
// Never fails: a key that does not open or an absent value is ignored.
void delete_registry_value(Registry& registry, std::string_view hive, std::string_view key,
                           std::string_view name);

}  // namespace brimwell
