#pragma once
// The registry of a Linux run: kept in one JSON file (simulated-registry.json in the application-data
// folder), with Windows' case rules, every value's type and data kept. Each change is written through
// a temporary file renamed over the old one, under an exclusive lock on a lock file beside it, and the
// file is read again whenever another instance (in this process or another) has replaced it, so all
// instances see each other's writes. A file that cannot be understood is never overwritten: every
// call then fails with ERROR_REGISTRY_CORRUPT (1015).
//
// File shape (members present only when not empty; "data" in the natural JSON form of the type when
// that gives back the same bytes, else "hex" with the raw bytes):
//   {"HKEY_CURRENT_USER": {"subkeys": {"Software": {"values": {"X": {"type": "REG_DWORD", "data": 1}}}}}}
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/registry.h"
#include "platform/registry_tree.h"

namespace brimwell {

class SimulatedRegistry : public Registry {
 public:
  // Without a file (no application-data folder) every call fails with ERROR_PATH_NOT_FOUND (3).
  explicit SimulatedRegistry(std::optional<std::filesystem::path> file);

  Expected<RegValue, OsError> query_value(Hive hive, std::string_view key, std::string_view name) override;
  Expected<void, OsError> create_key(Hive hive, std::string_view key) override;
  Expected<void, OsError> set_value(Hive hive, std::string_view key, std::string_view name,
                                    const RegValue& value) override;
  Expected<void, OsError> delete_value(Hive hive, std::string_view key, std::string_view name) override;
  Expected<std::vector<std::string>, OsError> enum_subkeys(Hive hive, std::string_view key) override;

 private:
  struct Stamp {
    bool exists = false;
    unsigned long long device = 0, inode = 0;
    long long size = 0, mtime_ns = 0, ctime_ns = 0;
    bool operator==(const Stamp&) const = default;
  };
  Expected<Stamp, OsError> stamp_now() const;
  // Brings tree_ up to date with the file. Called with mutex_ held.
  Expected<void, OsError> refresh();
  // Runs a change on a copy of the tree and, when it succeeded and changed something, writes it out.
  template <class Change>
  Expected<void, OsError> change(Change&& apply);
  Expected<void, OsError> save(const RegistryTree& tree);

  std::optional<std::filesystem::path> file_;
  std::mutex mutex_;
  RegistryTree tree_;
  std::optional<Stamp> loaded_;  // the file tree_ was read from; nothing before the first read
  bool corrupt_ = false;         // that file could not be understood
};

// What every Windows has and an empty simulated registry lacks: the TCP/IP interfaces key with one
// interface under it, which the tweaks that write to each interface need (n1 and the games' network
// rows). Written when the interfaces key is missing, so a fresh data folder gets it and a file whose
// interfaces the user has edited keeps them.
inline constexpr std::string_view kSimulatedInterfacesKey =
    R"(SYSTEM\CurrentControlSet\Services\Tcpip\Parameters\Interfaces)";
inline constexpr std::string_view kSimulatedInterfaceName = "{3f7c5a2e-9d41-4b6e-8c13-5e2a7d904b61}";
void add_missing_registry_defaults(Registry& registry);

// The file's text for a tree, and a tree from a file's text (an error text when it cannot be read).
std::string registry_tree_to_json(const RegistryTree& tree);
Expected<RegistryTree, std::string> registry_tree_from_json(std::string_view text);

}  // namespace brimwell
