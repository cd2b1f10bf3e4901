#pragma once
// An in-memory registry with Windows' rules: key and value names compared without regard to case but
// kept with the case first written, keys created with their missing parents, values of any type.
// Not locked: its owners guard it.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os_error.h"
#include "platform/registry.h"
#include "support/expected.h"

namespace brimwell {

// The Windows errors the stand-in registries answer with.
OsError registry_error_not_found();      // 2: the key or value does not exist
OsError registry_error_access_denied();  // 5
OsError registry_error_bad_name();       // 87: a name holds a NUL character

class RegistryTree {
 public:
  struct Value {
    std::string name;
    RegValue value;
  };
  struct Key {
    std::string name;
    std::map<std::string, Key> subkeys;   // by windows_case_key of the name
    std::map<std::string, Value> values;  // by windows_case_key of the name
  };

  RegistryTree();

  Expected<RegValue, OsError> query_value(Hive hive, std::string_view key, std::string_view name) const;
  Expected<void, OsError> create_key(Hive hive, std::string_view key);
  Expected<void, OsError> set_value(Hive hive, std::string_view key, std::string_view name,
                                    const RegValue& value);
  Expected<void, OsError> delete_value(Hive hive, std::string_view key, std::string_view name);
  Expected<std::vector<std::string>, OsError> enum_subkeys(Hive hive, std::string_view key) const;

  // The key at the path (backslash-separated, empty parts skipped), or null.
  const Key* find_key(Hive hive, std::string_view key) const;
  Key& root(Hive hive) { return hive == Hive::LocalMachine ? local_machine_ : current_user_; }
  const Key& root(Hive hive) const { return hive == Hive::LocalMachine ? local_machine_ : current_user_; }

 private:
  Key* find_mutable(Hive hive, std::string_view key);

  Key local_machine_;
  Key current_user_;
};

// "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER".
std::string_view hive_name(Hive hive);

}  // namespace brimwell
