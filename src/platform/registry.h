#pragma once
// The registry port. Texts are UTF-8 here; a backend converts to what its store speaks.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os_error.h"
#include "support/expected.h"

namespace brimwell {

enum class Hive { LocalMachine, CurrentUser };

// Value types by their registry numbers.
enum class RegType : std::uint32_t {
  None = 0,
  String = 1,
  ExpandString = 2,
  Binary = 3,
  Dword = 4,
  DwordBigEndian = 5,
  MultiString = 7,
  Qword = 11,
};

// One stored value: its type and raw data (a REG_SZ holds UTF-16LE code units and a final NUL).
struct RegValue {
  RegType type = RegType::None;
  std::vector<std::uint8_t> data;
  bool operator==(const RegValue&) const = default;
};

// Errors carry the system's code and message (on Windows: 2 for a key or value that does not exist,
// 5 for access denied). Key paths are relative to the hive, parts separated by backslashes; key and
// value names compare without regard to case.
class Registry {
 public:
  virtual ~Registry() = default;
  // The value, or an error when the key cannot be opened for reading or the value is absent.
  virtual Expected<RegValue, OsError> query_value(Hive hive, std::string_view key, std::string_view name) = 0;
  // Opens the key with all access rights, creating it and its missing parents.
  virtual Expected<void, OsError> create_key(Hive hive, std::string_view key) = 0;
  // Sets the value in an existing key, replacing any value of that name whatever its type.
  virtual Expected<void, OsError> set_value(Hive hive, std::string_view key, std::string_view name,
                                            const RegValue& value) = 0;
  // Deletes one value of an existing key.
  virtual Expected<void, OsError> delete_value(Hive hive, std::string_view key, std::string_view name) = 0;
  // The names of the key's direct subkeys; an error when the key cannot be opened for reading.
  virtual Expected<std::vector<std::string>, OsError> enum_subkeys(Hive hive, std::string_view key) = 0;
};

}  // namespace brimwell
