/*
 * Turns a request path into one embedded asset ready to serve. The path is percent-decoded, then
 * matched against asset keys in a fixed fallback order. The matched entry is decompressed by
 * asset_body and labelled with a content type picked from the key's ending.
 */
#include "host/assets.h"

#include <array>

namespace brimwell {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

const AssetEntry* find(std::span<const AssetEntry> assets, std::string_view key) {
  for (const auto& entry : assets)
    if (entry.path == key) return &entry;
  return nullptr;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both hex digits must exist: "a%41" decodes to "aA", while a trailing "%4" is copied as it
    // stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string_view content_type_for(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kTypes = {{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".css", "text/css"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".svg", "image/svg+xml"},
      {".json", "application/json"},
      {".woff2", "font/woff2"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
  }};
  // The first match in table order wins, and the match is case-sensitive, so "/LOGO.PNG" falls
  // back to the generic type.
  for (const auto& [ext, type] : kTypes)
    if (ends_with(key, ext)) return type;
  return "application/octet-stream";
}

const AssetEntry* resolve_asset(std::span<const AssetEntry> assets, std::string_view request_path) {
  if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
  std::string path = percent_decode(request_path);
  if (path.empty()) path = "index.html";
  // For "/docs/" the keys tried are "/docs", "/docs.html", "/docs/index.html", then "/index.html".
  // Any unknown path therefore serves the root document, and nullptr comes only when that key is
  // missing too.
  for (const std::string& key : {path, path + ".html", path + "/index.html", std::string("/index.html")})
    if (const AssetEntry* entry = find(assets, key)) return entry;
  return nullptr;
}

std::optional<ServedAsset> serve_asset(std::span<const AssetEntry> assets, std::string_view request_path) {
  const AssetEntry* entry = resolve_asset(assets, request_path);
  if (!entry) return std::nullopt;
  std::optional<std::string> body = asset_body(*entry);
  if (!body) return std::nullopt;
  // key and content_type are views into the entry and the static table, not copies.
  return ServedAsset{entry->path, std::move(*body), content_type_for(entry->path)};
}

}  // namespace brimwell
