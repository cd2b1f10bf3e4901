/*
 * Finds the program's data folder from the APPDATA variable and builds the paths of the stores
 * below it. It also converts between UTF-8 text and paths. store_path and store_folder both depend
 * on brimwell_data_folder and fail with kAppDataMissing when it gives nothing.
 */
#include "support/app_data.h"

#include <string>

#include "platform/environment.h"
#include "support/absolute_path.h"
#include "support/store_file.h"

namespace brimwell {

std::optional<std::filesystem::path> brimwell_data_folder(Environment& environment) {
  std::optional<std::string> value = environment.variable("APPDATA");
  // UTF-8 validity is checked before conversion because path_from_utf8 takes the bytes as UTF-8 as
  // they stand.
  if (!value || value->empty() || !is_valid_utf8(*value)) return std::nullopt;
  std::filesystem::path folder = path_from_utf8(*value);
  // is_absolute_path applies the program's own rule, so a Windows share path counts as absolute.
  if (!is_absolute_path(folder)) return std::nullopt;
  return folder / "brimwell";
}

Result<std::filesystem::path> store_path(Environment& environment, std::string_view name) {
  auto folder = brimwell_data_folder(environment);
  if (!folder) return unexpected(file_error(std::string(kAppDataMissing)));
  return *folder / path_from_utf8(name);
}

Result<StorePath> store_folder(Environment& environment, std::string_view name) {
  auto folder = brimwell_data_folder(environment);
  if (!folder) return unexpected(file_error(std::string(kAppDataMissing)));
  return StorePath(std::move(*folder), path_from_utf8(name));
}

std::filesystem::path path_from_utf8(std::string_view text) {
  // Copying the bytes into a u8string makes the path read them as UTF-8 on every platform, not in
  // the narrow encoding.
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string path_to_utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace brimwell
