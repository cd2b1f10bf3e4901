/*
 * An in-memory registry tree: each hive is a root Key, and paths are walked one
 * backslash-separated part at a time through maps keyed by the case-folded name, while each node
 * keeps its name as first written. Reads and writes share one path walk (find_key), and create_key
 * is the only call that adds keys. Every entry point refuses a key or value name holding a NUL
 * with error 87 before touching the tree. A missing key or value is error 2, as on Windows.
 */
#include "platform/registry_tree.h"

#include "support/text.h"

namespace brimwell {
namespace {

// Empty parts are dropped, so "A\\\\B\\" gives {"A", "B"} and an empty path gives no parts, which
// names the hive's root. The `<=` lets the last part, after the final backslash, be taken.
std::vector<std::string_view> split_path(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool has_nul(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

}  // namespace

OsError registry_error_not_found() {
  return {2, "The system cannot find the file specified."};
}
OsError registry_error_access_denied() {
  return {5, "Access is denied."};
}
OsError registry_error_bad_name() {
  return {87, "The parameter is incorrect."};
}

std::string_view hive_name(Hive hive) {
  return hive == Hive::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

RegistryTree::RegistryTree() {
  local_machine_.name = hive_name(Hive::LocalMachine);
  current_user_.name = hive_name(Hive::CurrentUser);
}

// Stops at the first missing part, so one absent parent makes the whole path absent; an empty path
// returns the root itself.
const RegistryTree::Key* RegistryTree::find_key(Hive hive, std::string_view key) const {
  const Key* node = &root(hive);
  for (const std::string_view part : split_path(key)) {
    const auto it = node->subkeys.find(windows_case_key(part));
    if (it == node->subkeys.end()) return nullptr;
    node = &it->second;
  }
  return node;
}

// Reuses the const walk for the writers.
RegistryTree::Key* RegistryTree::find_mutable(Hive hive, std::string_view key) {
  return const_cast<Key*>(find_key(hive, key));
}

Expected<RegValue, OsError> RegistryTree::query_value(Hive hive, std::string_view key,
                                                      std::string_view name) const {
  if (has_nul(key) || has_nul(name)) return unexpected(registry_error_bad_name());
  const Key* node = find_key(hive, key);
  if (node == nullptr) return unexpected(registry_error_not_found());
  const auto it = node->values.find(windows_case_key(name));
  if (it == node->values.end()) return unexpected(registry_error_not_found());
  return it->second.value;
}

// try_emplace leaves an existing key and its contents untouched, so creating a key twice succeeds
// and changes nothing. A new key keeps the case of this call; a later call that differs only in
// case reaches the same key without renaming it. An empty path succeeds on the root.
Expected<void, OsError> RegistryTree::create_key(Hive hive, std::string_view key) {
  if (has_nul(key)) return unexpected(registry_error_bad_name());
  Key* node = &root(hive);
  for (const std::string_view part : split_path(key)) {
    auto [it, inserted] = node->subkeys.try_emplace(windows_case_key(part));
    if (inserted) it->second.name = std::string(part);
    node = &it->second;
  }
  return {};
}

// The key must already exist (no parents are made here). A value found under another case keeps
// its first-written name, but its type and data are replaced.
Expected<void, OsError> RegistryTree::set_value(Hive hive, std::string_view key, std::string_view name,
                                                const RegValue& value) {
  if (has_nul(key) || has_nul(name)) return unexpected(registry_error_bad_name());
  Key* node = find_mutable(hive, key);
  if (node == nullptr) return unexpected(registry_error_not_found());
  auto [it, inserted] = node->values.try_emplace(windows_case_key(name));
  if (inserted) it->second.name = std::string(name);
  it->second.value = value;
  return {};
}

Expected<void, OsError> RegistryTree::delete_value(Hive hive, std::string_view key, std::string_view name) {
  if (has_nul(key) || has_nul(name)) return unexpected(registry_error_bad_name());
  Key* node = find_mutable(hive, key);
  if (node == nullptr) return unexpected(registry_error_not_found());
  // erase counts the removed entries, so 0 means no value of that name, in any case.
  if (node->values.erase(windows_case_key(name)) == 0) return unexpected(registry_error_not_found());
  return {};
}

// Names come in the order of the folded map keys and each carries its first-written case.
Expected<std::vector<std::string>, OsError> RegistryTree::enum_subkeys(Hive hive,
                                                                       std::string_view key) const {
  if (has_nul(key)) return unexpected(registry_error_bad_name());
  const Key* node = find_key(hive, key);
  if (node == nullptr) return unexpected(registry_error_not_found());
  std::vector<std::string> names;
  names.reserve(node->subkeys.size());
  for (const auto& [folded, sub] : node->subkeys) names.push_back(sub.name);
  return names;
}

}  // namespace brimwell
