#pragma once
// An environment whose data folders are one folder of the benchmark's, so the stores it saves and
// loads stay out of the user's.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/environment.h"

namespace brimwell {

class BenchEnvironment : public Environment {
 public:
  explicit BenchEnvironment(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::optional<std::string> variable(std::string_view name) override {
    if (name == "APPDATA") return folder_.string();
    return std::nullopt;
  }
  std::optional<std::filesystem::path> roaming_app_data() override { return folder_; }
  std::optional<std::filesystem::path> local_app_data() override { return folder_; }
  std::optional<std::filesystem::path> temp_folder() override { return folder_; }
  std::optional<std::filesystem::path> executable_path() override { return std::nullopt; }

 private:
  std::filesystem::path folder_;
};

}  // namespace brimwell
