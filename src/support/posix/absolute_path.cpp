/*
 * Tells whether a path is absolute, by std::filesystem's own test.
 */
#include "support/absolute_path.h"

namespace brimwell {

bool is_absolute_path(const std::filesystem::path& path) {
  return path.is_absolute();
}

}  // namespace brimwell
