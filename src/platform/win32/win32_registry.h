#pragma once
// The registry port on the Windows registry API. Key paths and names go to the registry as UTF-16;
// failures carry the system's error code and message.
#include "platform/registry.h"

namespace brimwell {

class Win32Registry : public Registry {
 public:
  Expected<RegValue, OsError> query_value(Hive hive, std::string_view key, std::string_view name) override;
  Expected<void, OsError> create_key(Hive hive, std::string_view key) override;
  Expected<void, OsError> set_value(Hive hive, std::string_view key, std::string_view name,
                                    const RegValue& value) override;
  Expected<void, OsError> delete_value(Hive hive, std::string_view key, std::string_view name) override;
  Expected<std::vector<std::string>, OsError> enum_subkeys(Hive hive, std::string_view key) override;
};

}  // namespace brimwell
