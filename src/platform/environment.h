#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brimwell {

class Environment {
 public:
  virtual ~Environment() = default;
  // An environment variable, or nothing when unset.
  virtual std::optional<std::string> variable(std::string_view name) = 0;
  // The roaming application-data known folder (%APPDATA%).
  virtual std::optional<std::filesystem::path> roaming_app_data() = 0;
  // The local application-data known folder (%LOCALAPPDATA%).
  virtual std::optional<std::filesystem::path> local_app_data() = 0;
  virtual std::optional<std::filesystem::path> temp_folder() = 0;
  // The running executable's full path.
  virtual std::optional<std::filesystem::path> executable_path() = 0;
};

}  // namespace brimwell
