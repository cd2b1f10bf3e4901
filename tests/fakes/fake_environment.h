#pragma once
// An environment for tests: variables and folders set by the test, nothing from the real process.
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/environment.h"

namespace brimwell {

class FakeEnvironment : public Environment {
 public:
  std::optional<std::string> variable(std::string_view name) override {
    std::lock_guard lock(mutex_);
    if (name == counted_ && reads_++ == fail_at_) return std::nullopt;
    const auto it = variables_.find(std::string(name));
    if (it == variables_.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::filesystem::path> roaming_app_data() override { return get(roaming_); }
  std::optional<std::filesystem::path> local_app_data() override { return get(local_); }
  std::optional<std::filesystem::path> temp_folder() override { return get(temp_); }
  std::optional<std::filesystem::path> executable_path() override { return get(executable_); }

  void set_variable(const std::string& name, std::string value) {
    std::lock_guard lock(mutex_);
    variables_[name] = std::move(value);
  }
  void unset_variable(const std::string& name) {
    std::lock_guard lock(mutex_);
    variables_.erase(name);
  }
  void set_roaming_app_data(std::optional<std::filesystem::path> p) { set(roaming_, std::move(p)); }
  void set_local_app_data(std::optional<std::filesystem::path> p) { set(local_, std::move(p)); }
  void set_temp_folder(std::optional<std::filesystem::path> p) { set(temp_, std::move(p)); }
  void set_executable_path(std::optional<std::filesystem::path> p) { set(executable_, std::move(p)); }

  // Counts the reads of the variable `name` from now on; the read numbered `fail_at` (0, 1, ...) finds
  // it unset. A test makes exactly one step of a command lose its data folder this way.
  void count_reads(std::string name, int fail_at = -1) {
    std::lock_guard lock(mutex_);
    counted_ = std::move(name);
    reads_ = 0;
    fail_at_ = fail_at;
  }
  int reads() {
    std::lock_guard lock(mutex_);
    return reads_;
  }

  // APPDATA and the roaming folder at once, as on a Windows machine.
  void set_app_data(const std::filesystem::path& folder) {
    set_variable("APPDATA", folder.string());
    set_roaming_app_data(folder);
  }

 private:
  using Slot = std::optional<std::filesystem::path>;
  Slot get(const Slot& slot) {
    std::lock_guard lock(mutex_);
    return slot;
  }
  void set(Slot& slot, Slot value) {
    std::lock_guard lock(mutex_);
    slot = std::move(value);
  }

  std::mutex mutex_;
  std::map<std::string, std::string> variables_;
  Slot roaming_, local_, temp_, executable_;
  std::string counted_;
  int reads_ = 0;
  int fail_at_ = -1;
};

}  // namespace brimwell
