/*
 * Persists a registry tree as JSON and serves the Registry interface from it. Reads go through
 * refresh, which compares a stat stamp of the file with the one tree_ was loaded from and reparses
 * only when they differ. Writes go through change, which takes mutex_, then an exclusive lock
 * file, refreshes, applies the edit to a copy and replaces the file only if something changed. The
 * codec writes each value in its natural JSON form when that rebuilds the same bytes and as hex
 * otherwise. The parser rejects anything unknown, duplicated or nested too deep, so a bad file is
 * reported as a whole rather than partly loaded.
 */
#include "platform/simulated/simulated_registry.h"

#include <errno.h>
#include <sys/stat.h>

#include <cstdio>

#include "platform/posix/errno_text.h"
#include "platform/reg_value.h"
#include "support/json.h"
#include "support/store_file.h"
#include "support/text.h"

namespace brimwell {
namespace {

// Windows-style records for the ERROR_PATH_NOT_FOUND and ERROR_REGISTRY_CORRUPT cases.
OsError path_not_found() {
  return {3, "The system cannot find the path specified."};
}
OsError registry_corrupt() {
  return {1015, "The structure of one of the files containing registry data is corrupt."};
}

// ---- Values in the file.

std::string to_hex(const std::vector<std::uint8_t>& data) {
  // Lower-case pairs, high nibble first: {0x0A, 0xFF} becomes "0aff".
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(data.size() * 2);
  for (const std::uint8_t b : data) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> from_hex(std::string_view text) {
  // Either letter case is accepted. An odd length or any non-hex digit rejects the whole text, so
  // "0aFF" gives {10, 255} but "0g" or "abc" give nothing.
  if (text.size() % 2 != 0) return std::nullopt;
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = digit(text[i]), lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return out;
}

std::optional<std::vector<std::string>> multi_strings_of(const RegValue& value) {
  if (value.data.size() % 2 != 0) return std::nullopt;
  std::vector<std::string> texts;
  std::u16string current;
  // Reads little-endian UTF-16 units. Each NUL ends one text, and a NUL right after another (an
  // empty text) ends the list; units after the last NUL are dropped. The caller re-encodes the
  // result and compares bytes, so data this loses falls back to hex.
  for (std::size_t i = 0; i + 1 < value.data.size(); i += 2) {
    const char16_t u = static_cast<char16_t>(value.data[i] | (value.data[i + 1] << 8));
    if (u != 0) {
      current += u;
      continue;
    }
    if (current.empty()) break;
    auto text = utf16_to_utf8(current);
    if (!text) return std::nullopt;
    texts.push_back(std::move(*text));
    current.clear();
  }
  return texts;
}

// The natural form of the data, when it gives back exactly the same bytes.
std::optional<Json> natural_data(const RegValue& value) {
  switch (value.type) {
    case RegType::Dword:
    case RegType::DwordBigEndian:
      if (auto n = dword_of(value)) return Json(*n);
      return std::nullopt;
    case RegType::Qword:
      if (value.data.size() == 8) {
        std::uint64_t n = 0;
        // Little-endian: data[0] is the lowest byte, so 01 00 00 00 00 00 00 00 reads as 1.
        for (int i = 7; i >= 0; --i) n = (n << 8) | value.data[static_cast<std::size_t>(i)];
        return Json(n);
      }
      return std::nullopt;
    case RegType::String:
    case RegType::ExpandString:
      // Kept as text only if re-encoding it rebuilds identical bytes, so data that does not decode
      // and re-encode exactly is written as hex instead.
      if (auto text = string_of(value); text && make_string_value(*text, value.type) == value)
        return Json(*text);
      return std::nullopt;
    case RegType::MultiString:
      if (auto texts = multi_strings_of(value); texts && make_multi_string_value(*texts) == value) {
        return Json(*texts);
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

Json value_to_json(const RegValue& value) {
  Json out = Json::object();
  // Named types by name, any other by number.
  if (std::string name = reg_type_name(value.type); name.starts_with("REG_")) {
    out["type"] = std::move(name);
  } else {
    out["type"] = static_cast<std::uint32_t>(value.type);
  }
  // Exactly one of data or hex is written, which is what value_from_json demands.
  if (auto data = natural_data(value)) {
    out["data"] = std::move(*data);
  } else {
    out["hex"] = to_hex(value.data);
  }
  return out;
}

Expected<RegValue, std::string> value_from_json(const Json& j) {
  if (!j.is_object()) return unexpected(std::string("a value is not an object"));
  RegValue value;
  const auto type = j.find("type");
  if (type == j.end()) return unexpected(std::string("a value has no type"));
  if (type->is_string()) {
    const auto parsed = reg_type_from_name(type->get<std::string>());
    if (!parsed) return unexpected("unknown value type " + type->get<std::string>());
    value.type = *parsed;
  } else if (type->is_number_unsigned()) {
    // Any 32-bit number is accepted as a type, the same form value_to_json writes for unnamed
    // types.
    value.type = static_cast<RegType>(type->get<std::uint32_t>());
  } else {
    return unexpected(std::string("a value type is neither a name nor a number"));
  }
  // Unknown members are rejected instead of ignored, so a misspelt member makes the file corrupt
  // rather than silently dropping data.
  for (const auto& [member, _] : j.items()) {
    if (member != "type" && member != "data" && member != "hex")
      return unexpected("unknown member " + member);
  }
  const auto data = j.find("data");
  const auto hex = j.find("hex");
  // True when both are present or both are absent.
  if ((data == j.end()) == (hex == j.end()))
    return unexpected(std::string("a value needs one of data or hex"));
  // Raw bytes are accepted for every type, including those that also have a natural form.
  if (hex != j.end()) {
    if (!hex->is_string()) return unexpected(std::string("hex is not a text"));
    auto bytes = from_hex(hex->get<std::string>());
    if (!bytes) return unexpected(std::string("hex is not pairs of hex digits"));
    value.data = std::move(*bytes);
    return value;
  }
  switch (value.type) {
    case RegType::Dword:
    case RegType::DwordBigEndian:
      // Checked as a 64-bit number first, so that 4294967296 is rejected before the 32-bit read.
      if (!data->is_number_unsigned() || data->get<std::uint64_t>() > 0xFFFFFFFFull) {
        return unexpected(std::string("a DWORD is not a number from 0 to 4294967295"));
      }
      return value.type == RegType::Dword ? make_dword_value(data->get<std::uint32_t>())
                                          : make_dword_big_endian_value(data->get<std::uint32_t>());
    case RegType::Qword:
      if (!data->is_number_unsigned()) return unexpected(std::string("a QWORD is not an unsigned number"));
      return make_qword_value(data->get<std::uint64_t>());
    case RegType::String:
    case RegType::ExpandString:
      if (!data->is_string()) return unexpected(std::string("a text value is not a text"));
      return make_string_value(data->get<std::string>(), value.type);
    case RegType::MultiString: {
      if (!data->is_array()) return unexpected(std::string("a REG_MULTI_SZ is not a list"));
      std::vector<std::string> texts;
      for (const Json& item : *data) {
        if (!item.is_string()) return unexpected(std::string("a REG_MULTI_SZ holds a non-text"));
        texts.push_back(item.get<std::string>());
      }
      return make_multi_string_value(texts);
    }
    default:
      // Other types have no natural form here, so their data must come as hex.
      return unexpected(std::string("this value type is kept only as hex"));
  }
}

// ---- Keys in the file.

Json key_to_json(const RegistryTree::Key& key) {
  Json out = Json::object();
  if (!key.subkeys.empty()) {
    // Folded names are distinct, so members are appended without a search (linear in the keys).
    Json& subkeys = out["subkeys"] = Json::object();
    reserve_json_members(subkeys, key.subkeys.size());
    // Uses the stored original spelling, not the folded map key, as the member name.
    for (const auto& [folded, sub] : key.subkeys) append_json_member(subkeys, sub.name, key_to_json(sub));
  }
  if (!key.values.empty()) {
    Json& values = out["values"] = Json::object();
    reserve_json_members(values, key.values.size());
    for (const auto& [folded, v] : key.values) append_json_member(values, v.name, value_to_json(v.value));
  }
  return out;
}

Expected<void, std::string> key_from_json(const Json& j, RegistryTree::Key& key, int depth) {
  // Depth counts key levels; the limit matches the parser's nesting limit in
  // registry_tree_from_json.
  if (depth > 512) return unexpected(std::string("keys nested too deeply"));
  if (!j.is_object()) return unexpected("key " + key.name + " is not an object");
  for (const auto& [member, content] : j.items()) {
    if (member == "subkeys") {
      if (!content.is_object()) return unexpected("subkeys of " + key.name + " is not an object");
      for (const auto& [name, sub] : content.items()) {
        // A subkey name must be non-empty and hold no backslash or NUL, since a backslash
        // separates the parts of a key path.
        if (name.empty() || name.find('\\') != std::string::npos || name.find('\0') != std::string::npos) {
          return unexpected("bad key name under " + key.name);
        }
        // Names are keyed by their Windows case fold, so "Software" and "SOFTWARE" under one key
        // count as a duplicate; the original spelling is kept in name.
        auto [it, inserted] = key.subkeys.try_emplace(windows_case_key(name));
        if (!inserted) return unexpected("key " + name + " appears twice");
        it->second.name = name;
        if (auto read = key_from_json(sub, it->second, depth + 1); !read) return read;
      }
    } else if (member == "values") {
      if (!content.is_object()) return unexpected("values of " + key.name + " is not an object");
      for (const auto& [name, v] : content.items()) {
        // Value names may be empty; only a NUL is refused.
        if (name.find('\0') != std::string::npos) return unexpected("bad value name under " + key.name);
        // The value is parsed before it is inserted, so a bad value fails with its name in the
        // message.
        auto value = value_from_json(v);
        if (!value) return unexpected(name + ": " + value.error());
        auto [it, inserted] = key.values.try_emplace(windows_case_key(name));
        if (!inserted) return unexpected("value " + name + " appears twice");
        it->second = {name, std::move(*value)};
      }
    } else {
      return unexpected("unknown member " + member + " in key " + key.name);
    }
  }
  return {};
}

// ---- Files.

// The file machinery of the stores: no links followed, regular files only, unique temporaries.
OsError fault_error(const StoreFault& fault) {
  return errno_error(fault.code);
}

std::filesystem::path with_suffix(const std::filesystem::path& file, const char* suffix) {
  std::filesystem::path p = file;
  p += suffix;
  return p;
}

}  // namespace

std::string registry_tree_to_json(const RegistryTree& tree) {
  Json out = Json::object();
  // Hives are written in a fixed order and left out when empty, so an empty tree gives "{}".
  for (const Hive hive : {Hive::CurrentUser, Hive::LocalMachine}) {
    const RegistryTree::Key& root = tree.root(hive);
    if (!root.subkeys.empty() || !root.values.empty())
      append_json_member(out, std::string(hive_name(hive)), key_to_json(root));
  }
  // A name that is not UTF-8 is written with U+FFFD in its place (the form its comparison key already
  // has) instead of making the writer throw.
  return out.dump(2, ' ', false, Json::error_handler_t::replace);
}

Expected<RegistryTree, std::string> registry_tree_from_json(std::string_view text) {
  // Registry keys nest up to 512 deep, two JSON levels each.
  auto parsed = parse_json_text(text, 2 * 512 + 8);
  if (!parsed) return unexpected(parsed.error().text());
  const Json j = std::move(*parsed);
  if (!j.is_object()) return unexpected(std::string("the file does not hold an object"));
  RegistryTree tree;
  bool seen[2] = {false, false};
  for (const auto& [name, content] : j.items()) {
    // Hive names are matched through their folded form, so any letter case is accepted; seen
    // catches the same hive spelled twice in different cases.
    const std::string folded = windows_case_key(name);
    Hive hive;
    if (folded == hive_name(Hive::LocalMachine)) {
      hive = Hive::LocalMachine;
    } else if (folded == hive_name(Hive::CurrentUser)) {
      hive = Hive::CurrentUser;
    } else {
      return unexpected("unknown hive " + name);
    }
    bool& once = seen[hive == Hive::LocalMachine ? 0 : 1];
    if (once) return unexpected("hive " + name + " appears twice");
    once = true;
    // Each hive's content fills the tree's existing root key.
    if (auto read = key_from_json(content, tree.root(hive), 0); !read) return unexpected(read.error());
  }
  return tree;
}

void add_missing_registry_defaults(Registry& registry) {
  // Success, or any error code other than 2, returns without writing.
  const auto interfaces = registry.enum_subkeys(Hive::LocalMachine, kSimulatedInterfacesKey);
  // Only a missing key is filled in; a file that cannot be used stays as it is (and says so itself).
  if (interfaces || interfaces.error().code != 2) return;
  std::string key(kSimulatedInterfacesKey);
  key.append(1, '\\').append(kSimulatedInterfaceName);
  (void)registry.create_key(Hive::LocalMachine, key);
}

SimulatedRegistry::SimulatedRegistry(std::optional<std::filesystem::path> file) : file_(std::move(file)) {}

Expected<SimulatedRegistry::Stamp, OsError> SimulatedRegistry::stamp_now() const {
  Stamp stamp;
  struct stat st {};
  // lstat describes a link itself, so a link under the file's name changes the stamp rather than
  // being followed. A missing file yields exists false, not an error.
  if (::lstat(file_->c_str(), &st) == 0) {
    stamp.exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    // Nanosecond times catch rewrites within one second; size, inode and ctime catch replacements
    // that keep the same mtime.
    stamp.mtime_ns = st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec;
    stamp.ctime_ns = st.st_ctim.tv_sec * 1'000'000'000LL + st.st_ctim.tv_nsec;
  } else if (errno != ENOENT) {
    return unexpected(errno_error(errno));
  }
  return stamp;
}

Expected<void, OsError> SimulatedRegistry::refresh() {
  if (!file_) return unexpected(path_not_found());
  const auto now = stamp_now();
  if (!now) return unexpected(now.error());
  const Stamp stamp = *now;
  // Unchanged file: reuse the tree, and repeat the corrupt verdict without parsing or printing
  // again.
  if (loaded_ && *loaded_ == stamp) {
    if (corrupt_) return unexpected(registry_corrupt());
    return {};
  }
  // A missing file is an empty registry, not an error.
  if (!stamp.exists) {
    tree_ = RegistryTree();
    loaded_ = stamp;
    corrupt_ = false;
    return {};
  }
  auto text = read_regular_file(*file_);
  // A read failure leaves loaded_ as it was, so the next call tries again.
  if (!text) return unexpected(fault_error(text.error()));
  auto tree = registry_tree_from_json(*text);
  // Stamped even when parsing fails, so the diagnostic is printed once per version of the file and
  // the file is reparsed only after it changes.
  loaded_ = stamp;
  if (!tree) {
    corrupt_ = true;
    std::fprintf(stderr, "[simulated] %s cannot be read (%s); it is left as it is\n", file_->c_str(),
                 tree.error().c_str());
    return unexpected(registry_corrupt());
  }
  corrupt_ = false;
  tree_ = std::move(*tree);
  return {};
}

Expected<void, OsError> SimulatedRegistry::save(const RegistryTree& tree) {
  // replace_regular_file does the write through a renamed temporary; file_ is set here because
  // change has already checked it.
  if (auto saved = replace_regular_file(*file_, registry_tree_to_json(tree), 0600); !saved) {
    return unexpected(fault_error(saved.error()));
  }
  return {};
}

template <class Change>
Expected<void, OsError> SimulatedRegistry::change(Change&& apply) {
  // mutex_ orders callers in this process, and the lock file orders instances, including those in
  // other processes. The refresh must come after both, so the copy being edited is the newest file
  // and a corrupt file stops the change before anything is written.
  std::lock_guard guard(mutex_);
  if (!file_) return unexpected(path_not_found());
  std::error_code ec;
  std::filesystem::create_directories(file_->parent_path(), ec);
  if (ec) return unexpected(OsError{ec.value(), ec.message()});
  auto lock = FileLock::take(with_suffix(*file_, ".lock"));
  if (!lock) return unexpected(fault_error(lock.error()));
  if (auto fresh = refresh(); !fresh) return fresh;

  // Edits a copy, so a failing change leaves tree_ as it was.
  RegistryTree next = tree_;
  Expected<bool, OsError> changed = apply(next);
  if (!changed) return unexpected(changed.error());
  // No change means no write: the file and its stamp stay as they are.
  if (!*changed) return {};
  if (auto saved = save(next); !saved) return saved;
  tree_ = std::move(next);
  corrupt_ = false;
  // Under the lock nobody else has replaced the file since: stamp the file just written.
  if (auto stamp = stamp_now()) {
    loaded_ = *stamp;
  } else {
    // Without a stamp, the next refresh rereads the file.
    loaded_.reset();
  }
  return {};
}

Expected<RegValue, OsError> SimulatedRegistry::query_value(Hive hive, std::string_view key,
                                                           std::string_view name) {
  std::lock_guard guard(mutex_);
  if (auto fresh = refresh(); !fresh) return unexpected(fresh.error());
  return tree_.query_value(hive, key, name);
}

Expected<std::vector<std::string>, OsError> SimulatedRegistry::enum_subkeys(Hive hive, std::string_view key) {
  std::lock_guard guard(mutex_);
  if (auto fresh = refresh(); !fresh) return unexpected(fresh.error());
  return tree_.enum_subkeys(hive, key);
}

Expected<void, OsError> SimulatedRegistry::create_key(Hive hive, std::string_view key) {
  return change([&](RegistryTree& tree) -> Expected<bool, OsError> {
    const bool existed = tree.find_key(hive, key) != nullptr;
    if (auto created = tree.create_key(hive, key); !created) return unexpected(created.error());
    // Only a newly created key causes a write.
    return !existed;
  });
}

Expected<void, OsError> SimulatedRegistry::set_value(Hive hive, std::string_view key, std::string_view name,
                                                     const RegValue& value) {
  return change([&](RegistryTree& tree) -> Expected<bool, OsError> {
    const auto before = tree.query_value(hive, key, name);
    if (auto set = tree.set_value(hive, key, name, value); !set) return unexpected(set.error());
    // Writes when the value was absent or is not equal to the new one.
    return !before || !(*before == value);
  });
}

Expected<void, OsError> SimulatedRegistry::delete_value(Hive hive, std::string_view key,
                                                        std::string_view name) {
  return change([&](RegistryTree& tree) -> Expected<bool, OsError> {
    if (auto deleted = tree.delete_value(hive, key, name); !deleted) return unexpected(deleted.error());
    // Any successful delete is written out.
    return true;
  });
}

}  // namespace brimwell
