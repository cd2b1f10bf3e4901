/*
 * Reads a whole text as an unsigned 32-bit decimal; "007" gives 7, while "-1" and "4294967296"
 * give nothing.
 */
#include "system/decimal_text.h"

namespace brimwell {

std::optional<std::uint32_t> read_u32_decimal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // The check after every digit keeps the 64-bit value at most 10 × 4294967295 + 9, far below
    // its limit.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace brimwell
