#pragma once
// The page files compiled into the executable: path key -> Brotli-compressed bytes.
#include <cstddef>
#include <span>
#include <string_view>

namespace brimwell {

struct AssetEntry {
  std::string_view path;  // "/index.html", "/assets/index-….js", ...
  const unsigned char* data;
  std::size_t size;        // stored (compressed) bytes
  std::size_t plain_size;  // bytes once decompressed
};

// Generated at build time from the front end's output folder.
std::span<const AssetEntry> embedded_assets();

}  // namespace brimwell
