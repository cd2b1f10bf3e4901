/*
 * Wraps a RegistryTree with a mutex, a list of failure rules and a call log. Each port method
 * takes the lock and asks injected for a matching rule. When one matches, the method logs a failed
 * call and returns the rule's error without touching the tree. Otherwise it forwards to the tree
 * and logs whether the tree succeeded. The preset and read-back helpers go straight to the tree
 * and skip both rules and log. Rules keep their key and name already normalised, so matching
 * compares normalised strings.
 */
#include "fakes/fake_registry.h"

#include "support/text.h"

namespace brimwell {
namespace {

// The comparison form of a key path: parts joined by one backslash, each in Windows' case key.
std::string path_key(std::string_view path) {
  std::string out;
  std::size_t start = 0;
  // The loop runs while start equals the size, so the last part is emitted even without a trailing
  // backslash. Tracing "\A\\B\" gives the case keys of A and B joined by one backslash.
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    // end == start marks an empty part, which comes from a leading, trailing or doubled backslash.
    if (end > start) {
      if (!out.empty()) out += '\\';
      out += windows_case_key(path.substr(start, end - start));
    }
    start = end + 1;
  }
  return out;
}

}  // namespace

// Returns the first matching rule's error. An unset rule field matches anything, and set fields
// are compared after normalising the call's arguments, so a key rule for "Software\Foo" also
// matches "SOFTWARE\foo\". Callers hold the lock.
std::optional<OsError> FakeRegistry::injected(RegOp op, Hive hive, std::string_view key,
                                              std::string_view name) const {
  for (const Rule& rule : rules_) {
    if (rule.op != op) continue;
    if (rule.hive && *rule.hive != hive) continue;
    if (rule.key && *rule.key != path_key(key)) continue;
    if (rule.name && *rule.name != windows_case_key(name)) continue;
    return rule.error;
  }
  return std::nullopt;
}

void FakeRegistry::log(RegOp op, Hive hive, std::string_view key, std::string_view name,
                       const RegValue* value, bool succeeded) {
  // The key and name are stored as given, not normalised, so tests see the exact text the code
  // passed.
  RegCall call{op, hive, std::string(key), std::string(name), std::nullopt, succeeded};
  // Only set_value passes a value pointer, so only SetValue entries carry a value.
  if (value != nullptr) call.value = *value;
  calls_.push_back(std::move(call));
}

Expected<RegValue, OsError> FakeRegistry::query_value(Hive hive, std::string_view key,
                                                      std::string_view name) {
  std::lock_guard lock(mutex_);
  // A matched rule means the call is logged as failed and never reaches tree_, so nothing changes.
  if (auto error = injected(RegOp::Query, hive, key, name)) {
    log(RegOp::Query, hive, key, name, nullptr, false);
    return unexpected(*error);
  }
  auto result = tree_.query_value(hive, key, name);
  // Tree errors, such as an absent value, are logged as failed and returned unchanged.
  log(RegOp::Query, hive, key, name, nullptr, result.has_value());
  return result;
}

Expected<void, OsError> FakeRegistry::create_key(Hive hive, std::string_view key) {
  std::lock_guard lock(mutex_);
  if (auto error = injected(RegOp::CreateKey, hive, key, {})) {
    log(RegOp::CreateKey, hive, key, {}, nullptr, false);
    return unexpected(*error);
  }
  auto result = tree_.create_key(hive, key);
  log(RegOp::CreateKey, hive, key, {}, nullptr, result.has_value());
  return result;
}

Expected<void, OsError> FakeRegistry::set_value(Hive hive, std::string_view key, std::string_view name,
                                                const RegValue& value) {
  std::lock_guard lock(mutex_);
  if (auto error = injected(RegOp::SetValue, hive, key, name)) {
    // A refused write still logs the value it tried to store; writes() leaves it out because of
    // its succeeded check.
    log(RegOp::SetValue, hive, key, name, &value, false);
    return unexpected(*error);
  }
  auto result = tree_.set_value(hive, key, name, value);
  log(RegOp::SetValue, hive, key, name, &value, result.has_value());
  return result;
}

Expected<void, OsError> FakeRegistry::delete_value(Hive hive, std::string_view key, std::string_view name) {
  std::lock_guard lock(mutex_);
  if (auto error = injected(RegOp::DeleteValue, hive, key, name)) {
    log(RegOp::DeleteValue, hive, key, name, nullptr, false);
    return unexpected(*error);
  }
  auto result = tree_.delete_value(hive, key, name);
  log(RegOp::DeleteValue, hive, key, name, nullptr, result.has_value());
  return result;
}

Expected<std::vector<std::string>, OsError> FakeRegistry::enum_subkeys(Hive hive, std::string_view key) {
  std::lock_guard lock(mutex_);
  if (auto error = injected(RegOp::EnumSubkeys, hive, key, {})) {
    log(RegOp::EnumSubkeys, hive, key, {}, nullptr, false);
    return unexpected(*error);
  }
  auto result = tree_.enum_subkeys(hive, key);
  log(RegOp::EnumSubkeys, hive, key, {}, nullptr, result.has_value());
  return result;
}

void FakeRegistry::add_key(Hive hive, std::string_view key) {
  // The result is discarded because presets never fail or log.
  std::lock_guard lock(mutex_);
  (void)tree_.create_key(hive, key);
}

void FakeRegistry::put(Hive hive, std::string_view key, std::string_view name, RegValue value) {
  std::lock_guard lock(mutex_);
  (void)tree_.create_key(hive, key);
  (void)tree_.set_value(hive, key, name, value);
}

void FakeRegistry::put_dword(Hive hive, std::string_view key, std::string_view name, std::uint32_t value) {
  put(hive, key, name, make_dword_value(value));
}

void FakeRegistry::put_string(Hive hive, std::string_view key, std::string_view name, std::string_view text) {
  put(hive, key, name, make_string_value(text));
}

bool FakeRegistry::has_key(Hive hive, std::string_view key) const {
  std::lock_guard lock(mutex_);
  return tree_.find_key(hive, key) != nullptr;
}

std::optional<RegValue> FakeRegistry::get(Hive hive, std::string_view key, std::string_view name) const {
  std::lock_guard lock(mutex_);
  auto value = tree_.query_value(hive, key, name);
  if (!value) return std::nullopt;
  // The value is moved out of the Expected rather than copied.
  return std::move(value).value();
}

std::optional<std::uint32_t> FakeRegistry::get_dword(Hive hive, std::string_view key,
                                                     std::string_view name) const {
  const auto value = get(hive, key, name);
  // An absent value gives nothing without calling dword_of, which decides which types convert.
  return value ? dword_of(*value) : std::nullopt;
}

std::optional<std::string> FakeRegistry::get_string(Hive hive, std::string_view key,
                                                    std::string_view name) const {
  const auto value = get(hive, key, name);
  return value ? string_of(*value) : std::nullopt;
}

void FakeRegistry::fail(RegOp op, OsError error) {
  std::lock_guard lock(mutex_);
  // A rule with only the operation set matches every call of that operation in any hive, key or
  // name.
  rules_.push_back({op, std::nullopt, std::nullopt, std::nullopt, std::move(error)});
}

void FakeRegistry::fail(RegOp op, Hive hive, std::string_view key, OsError error) {
  std::lock_guard lock(mutex_);
  // The key is normalised once here, and injected compares it against path_key of each call's key.
  rules_.push_back({op, hive, path_key(key), std::nullopt, std::move(error)});
}

void FakeRegistry::fail(RegOp op, Hive hive, std::string_view key, std::string_view name, OsError error) {
  std::lock_guard lock(mutex_);
  // CreateKey and EnumSubkeys pass an empty name to injected, so a name rule matches them only
  // when its name equals the case key of an empty name.
  rules_.push_back({op, hive, path_key(key), windows_case_key(name), std::move(error)});
}

void FakeRegistry::clear_failures() {
  std::lock_guard lock(mutex_);
  // A rule is removed only here; until then it fails every later call it matches.
  rules_.clear();
}

std::vector<RegCall> FakeRegistry::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<RegCall> FakeRegistry::calls(RegOp op) const {
  std::lock_guard lock(mutex_);
  std::vector<RegCall> out;
  // The filtered list keeps the order of the calls.
  for (const RegCall& call : calls_) {
    if (call.op == op) out.push_back(call);
  }
  return out;
}

std::vector<RegCall> FakeRegistry::writes() const {
  std::lock_guard lock(mutex_);
  std::vector<RegCall> out;
  for (const RegCall& call : calls_) {
    // Calls that failed, whether injected or from the tree, stay visible in calls() but are not
    // included here.
    if (call.op == RegOp::SetValue && call.succeeded) out.push_back(call);
  }
  return out;
}

void FakeRegistry::clear_calls() {
  std::lock_guard lock(mutex_);
  // Only the log is cleared; tree contents and failure rules remain.
  calls_.clear();
}

}  // namespace brimwell
