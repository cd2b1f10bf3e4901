/*
 * Answers environment questions for a Linux run from process variables, the password database and
 * /proc. Small helpers do the folder lookups: non_empty_variable treats an empty variable as
 * unset, home_folder prefers HOME over the password entry, and xdg_folder accepts only an absolute
 * XDG value before falling back under home. variable() checks the real variable first and only
 * then the mapped application-data folders, so APPDATA and LOCALAPPDATA answer a folder whenever
 * one can be found.
 */
#include "platform/posix/posix_environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace brimwell {
namespace {

std::optional<std::string> non_empty_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

std::optional<std::filesystem::path> home_folder() {
  if (auto home = non_empty_variable("HOME")) return std::filesystem::path(*home);
  // The password entry's strings must fit in these 16384 bytes; a larger entry makes the call
  // fail, and then no folder is returned.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // Success needs both a zero return and a non-null found: zero with found null means there is no
  // entry for this uid.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && *found->pw_dir != '\0') {
    return std::filesystem::path(found->pw_dir);
  }
  return std::nullopt;
}

// An XDG base folder: the variable when it holds an absolute path (relative ones are to be ignored),
// else the fallback under the home folder.
std::optional<std::filesystem::path> xdg_folder(const char* variable, const char* fallback) {
  if (auto value = non_empty_variable(variable)) {
    std::filesystem::path p(*value);
    if (p.is_absolute()) return p;
  }
  if (auto home = home_folder()) return *home / fallback;
  return std::nullopt;
}

// Unlike xdg_folder, the value is taken as given, relative or not.
std::optional<std::filesystem::path> folder_variable(const char* name) {
  if (auto value = non_empty_variable(name)) return std::filesystem::path(*value);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> PosixEnvironment::variable(std::string_view name) {
  const std::string key(name);
  // A set, non-empty variable wins, so APPDATA=/x answers "/x" without any XDG lookup.
  if (const char* value = std::getenv(key.c_str()); value != nullptr && *value != '\0')
    return std::string(value);
  std::optional<std::filesystem::path> folder;
  if (key == "APPDATA") folder = roaming_app_data();
  if (key == "LOCALAPPDATA") folder = local_app_data();
  if (folder) return folder->string();
  // Reached only when no folder applies: an empty variable is reported as "" rather than as unset,
  // so FOO= gives "".
  if (const char* value = std::getenv(key.c_str())) return std::string(value);  // set but empty
  return std::nullopt;
}

std::optional<std::filesystem::path> PosixEnvironment::roaming_app_data() {
  if (auto set = folder_variable("APPDATA")) return set;
  return xdg_folder("XDG_CONFIG_HOME", ".config");
}

std::optional<std::filesystem::path> PosixEnvironment::local_app_data() {
  if (auto set = folder_variable("LOCALAPPDATA")) return set;
  return xdg_folder("XDG_DATA_HOME", ".local/share");
}

std::optional<std::filesystem::path> PosixEnvironment::temp_folder() {
  if (auto value = non_empty_variable("TMPDIR")) {
    std::filesystem::path p(*value);
    if (p.is_absolute()) return p;
  }
  return std::filesystem::path("/tmp");
}

std::optional<std::filesystem::path> PosixEnvironment::executable_path() {
  std::error_code ec;
  // Resolves the link the kernel keeps to the running binary; on failure or an empty result no
  // path is given.
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || path.empty()) return std::nullopt;
  return path;
}

}  // namespace brimwell
