/*
 * Decides whether an id may name a file, and builds "<folder>/<id><extension>" for ids that may.
 */
#include "support/file_id.h"

#include <string>

#include "support/app_data.h"

namespace brimwell {

bool is_file_id(std::string_view id) {
  for (std::size_t i = 0; i < id.size(); ++i) {
    const auto c = static_cast<unsigned char>(id[i]);
    // Path separators, the colon, C0 controls and DEL are refused.
    if (c == '\\' || c == '/' || c == ':' || c < 0x20 || c == 0x7F) return false;
    // U+0080 to U+009F, the second block of control characters, in UTF-8.
    if (c == 0xC2 && i + 1 < id.size() && static_cast<unsigned char>(id[i + 1]) <= 0x9F) return false;
  }
  return true;
}

std::optional<StorePath> file_for_id(const StorePath& folder, std::string_view id,
                                     std::string_view extension) {
  // Returns nothing, so callers can treat a refused id like a missing file.
  if (!is_file_id(id)) return std::nullopt;
  std::string name(id);
  name += extension;
  return folder / path_from_utf8(name);
}

}  // namespace brimwell
