#include "host/download_name.h"

#include <cstddef>

namespace brimwell {

namespace {

// File systems hold names of 255 bytes; room is left for " (999)".
constexpr std::size_t kMaxNameBytes = 240;
// An extension longer than this is not kept whole when the name must be cut.
constexpr std::size_t kMaxExtensionBytes = 16;
constexpr int kMaxNumber = 1000;

// Where the extension begins (its dot), or the end of the name when it has none. A leading dot is
// part of the stem.
std::size_t extension_start(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? name.size() : dot;
}

// The longest prefix of `text` of at most `bytes` bytes that does not split a UTF-8 sequence.
std::string_view utf8_prefix(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  if (const std::size_t slash = suggested.find_last_of("/\\"); slash != std::string_view::npos)
    suggested.remove_prefix(slash + 1);
  std::string name;
  name.reserve(suggested.size());
  for (const char c : suggested) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) continue;
    if (name.empty() && (c == '.' || c == ' ')) continue;
    name.push_back(c);
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.size() > kMaxNameBytes) {
    const std::string_view whole(name);
    std::size_t dot = extension_start(whole);
    if (whole.size() - dot > kMaxExtensionBytes) dot = whole.size();
    const std::string_view extension = whole.substr(dot);
    name = std::string(utf8_prefix(whole.substr(0, dot), kMaxNameBytes - extension.size())) +
           std::string(extension);
  }
  return name.empty() ? "download" : name;
}

std::string free_download_name(const std::string& name,
                               const std::function<bool(const std::string&)>& taken) {
  if (!taken(name)) return name;
  const std::size_t dot = extension_start(name);
  const std::string stem = name.substr(0, dot);
  const std::string extension = name.substr(dot);
  for (int number = 1; number < kMaxNumber; ++number) {
    std::string candidate = stem + " (" + std::to_string(number) + ")" + extension;
    if (!taken(candidate)) return candidate;
  }
  return {};
}

bool is_own_download(std::string_view address, std::string_view own_address) {
  return address.starts_with("blob:") && address.substr(5).starts_with(own_address);
}

}  // namespace brimwell
