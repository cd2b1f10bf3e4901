#pragma once
// An in-memory registry for tests: Windows' case rules, preset values of any type, failures injected
// per operation (optionally per key and value name) and a log of every call.
#include <cstdint>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/reg_value.h"
#include "platform/registry.h"
#include "platform/registry_tree.h"

namespace brimwell {

// Readable values in test failure messages: "REG_DWORD [04 03 02 01]".
inline void PrintTo(const RegValue& value, std::ostream* os) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  *os << reg_type_name(value.type) << " [";
  for (std::size_t i = 0; i < value.data.size(); ++i) {
    *os << (i ? " " : "") << kDigits[value.data[i] >> 4] << kDigits[value.data[i] & 0xF];
  }
  *os << "]";
}

enum class RegOp { Query, CreateKey, SetValue, DeleteValue, EnumSubkeys };

struct RegCall {
  RegOp op = RegOp::Query;
  Hive hive = Hive::CurrentUser;
  std::string key;
  std::string name;               // empty for CreateKey and EnumSubkeys
  std::optional<RegValue> value;  // SetValue only
  bool succeeded = false;
};

class FakeRegistry : public Registry {
 public:
  // Errors an absent key or value gives (2) and the default injected failure (5, access denied).
  static OsError not_found() { return registry_error_not_found(); }
  static OsError access_denied() { return registry_error_access_denied(); }

  // --- The Registry port.
  Expected<RegValue, OsError> query_value(Hive hive, std::string_view key, std::string_view name) override;
  Expected<void, OsError> create_key(Hive hive, std::string_view key) override;
  Expected<void, OsError> set_value(Hive hive, std::string_view key, std::string_view name,
                                    const RegValue& value) override;
  Expected<void, OsError> delete_value(Hive hive, std::string_view key, std::string_view name) override;
  Expected<std::vector<std::string>, OsError> enum_subkeys(Hive hive, std::string_view key) override;

  // --- Presetting the contents (not logged, never failing). Keys are created with their parents.
  void add_key(Hive hive, std::string_view key);
  void put(Hive hive, std::string_view key, std::string_view name, RegValue value);
  void put_dword(Hive hive, std::string_view key, std::string_view name, std::uint32_t value);
  void put_string(Hive hive, std::string_view key, std::string_view name, std::string_view text);

  // --- Reading the contents back (not logged).
  bool has_key(Hive hive, std::string_view key) const;
  std::optional<RegValue> get(Hive hive, std::string_view key, std::string_view name) const;
  // A 4-byte REG_DWORD or REG_DWORD_BIG_ENDIAN.
  std::optional<std::uint32_t> get_dword(Hive hive, std::string_view key, std::string_view name) const;
  // A REG_SZ or REG_EXPAND_SZ.
  std::optional<std::string> get_string(Hive hive, std::string_view key, std::string_view name) const;

  // --- Failure injection. A call fails when any rule matches it: the operation, and when given, the
  // hive and key (whole path, case-insensitive) and the value name. Failed calls change nothing.
  void fail(RegOp op, OsError error = access_denied());
  void fail(RegOp op, Hive hive, std::string_view key, OsError error = access_denied());
  void fail(RegOp op, Hive hive, std::string_view key, std::string_view name,
            OsError error = access_denied());
  void clear_failures();

  // --- The call log, in call order.
  std::vector<RegCall> calls() const;
  std::vector<RegCall> calls(RegOp op) const;
  // The SetValue calls that succeeded.
  std::vector<RegCall> writes() const;
  void clear_calls();

 private:
  struct Rule {
    RegOp op;
    std::optional<Hive> hive;
    std::optional<std::string> key;   // windows_case_key of the normalised path
    std::optional<std::string> name;  // windows_case_key
    OsError error;
  };
  std::optional<OsError> injected(RegOp op, Hive hive, std::string_view key, std::string_view name) const;
  void log(RegOp op, Hive hive, std::string_view key, std::string_view name, const RegValue* value,
           bool succeeded);

  mutable std::mutex mutex_;
  RegistryTree tree_;
  std::vector<Rule> rules_;
  std::vector<RegCall> calls_;
};

}  // namespace brimwell
