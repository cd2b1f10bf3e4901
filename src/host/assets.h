#pragma once
// Serving the embedded page: path lookup and decompression.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/asset_set.h"

namespace brimwell {

// Everything the page needs comes from its own origin (the font is bundled; the stylesheet inlines it
// as data). No frames, objects, inline or foreign scripts: a planted frame or markup gets nowhere.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; font-src 'self' data:; "
    "connect-src 'self'; frame-src 'none'; child-src 'none'; worker-src 'none'; object-src 'none'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

struct ServedAsset {
  std::string_view key;  // the asset key the path resolved to
  std::string body;      // decompressed bytes
  std::string_view content_type;
};

// "%41" -> "A"; a malformed escape stays as it is.
std::string percent_decode(std::string_view text);
std::string_view content_type_for(std::string_view key);
// The asset key a request path resolves to: one trailing "/" removed, percent-decoded, an empty path
// read as "index.html", then the path, path + ".html", path + "/index.html", and "/index.html".
const AssetEntry* resolve_asset(std::span<const AssetEntry> assets, std::string_view request_path);
// The plain bytes of one entry, in the build's stored form (Brotli streams on Linux); nothing when the
// stored bytes are damaged.
std::optional<std::string> asset_body(const AssetEntry& entry);
// Resolves and decompresses; nothing when no key matched or the stored bytes are damaged.
std::optional<ServedAsset> serve_asset(std::span<const AssetEntry> assets, std::string_view request_path);

}  // namespace brimwell
