// The Windows build stores the page's files as they are: no Brotli decoder is built for it.
#include "host/assets.h"

namespace brimwell {

std::optional<std::string> asset_body(const AssetEntry& entry) {
  if (entry.size != entry.plain_size) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(entry.data), entry.size);
}

}  // namespace brimwell
