#pragma once
// The environment of a Linux run. The Windows application-data folders map to the XDG base
// folders: APPDATA (roaming) to $XDG_CONFIG_HOME or ~/.config, LOCALAPPDATA to $XDG_DATA_HOME or
// ~/.local/share. The variables APPDATA and LOCALAPPDATA, when unset or empty, answer those same
// folders, so that every part of the program finds the same application-data folder.
#include "platform/environment.h"

namespace brimwell {

class PosixEnvironment : public Environment {
 public:
  std::optional<std::string> variable(std::string_view name) override;
  std::optional<std::filesystem::path> roaming_app_data() override;
  std::optional<std::filesystem::path> local_app_data() override;
  // $TMPDIR when it is an absolute path, else /tmp.
  std::optional<std::filesystem::path> temp_folder() override;
  // From /proc/self/exe.
  std::optional<std::filesystem::path> executable_path() override;
};

}  // namespace brimwell
