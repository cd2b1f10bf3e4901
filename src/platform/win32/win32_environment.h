#pragma once
// The environment of a Windows run: variables from the process block, folders from the known-folder
// API (never rebuilt from variables, which the user may have changed).
#include <string>

#include "platform/environment.h"

namespace brimwell {

// A variable of the process block as the system holds it: nothing when unset, empty when set empty.
std::optional<std::wstring> environment_value(const std::wstring& name);

class Win32Environment : public Environment {
 public:
  // Nothing when unset or when the value is not valid Unicode (an unpaired surrogate).
  std::optional<std::string> variable(std::string_view name) override;
  std::optional<std::filesystem::path> roaming_app_data() override;
  std::optional<std::filesystem::path> local_app_data() override;
  std::optional<std::filesystem::path> temp_folder() override;
  std::optional<std::filesystem::path> executable_path() override;
};

}  // namespace brimwell
