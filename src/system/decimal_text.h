#pragma once
// Reading the numbers inside version texts and display-mode texts.
#include <cstdint>
#include <optional>
#include <string_view>

namespace brimwell {

// The text read whole as an unsigned 32-bit decimal number, an optional leading "+" allowed; nothing
// for an empty text, a lone sign, any other character or a number above 4294967295.
std::optional<std::uint32_t> read_u32_decimal(std::string_view text);

}  // namespace brimwell
