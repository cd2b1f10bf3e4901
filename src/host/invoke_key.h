#pragma once
// The per-run invoke key: the secret every page message must carry.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace brimwell {

// Five Z85 digits of one 32-bit word, most significant first.
std::string z85_word(std::uint32_t word);
// 16 random bytes read as four big-endian words, each as five Z85 digits: 20 characters.
std::string invoke_key_from_bytes(const std::array<std::uint8_t, 16>& bytes);
// Compares in time that depends only on the lengths, so a wrong key leaks nothing about the right one.
bool keys_equal(std::string_view expected, std::string_view received);

}  // namespace brimwell
