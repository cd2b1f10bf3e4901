/*
 * Builds the run's invoke key from random bytes and compares a received key against it. The 16
 * bytes become four 32-bit words, and each word becomes five characters of the 85-character
 * alphabet.
 */
#include "host/invoke_key.h"

namespace brimwell {

namespace {
constexpr std::string_view kZ85 =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
}

std::string z85_word(std::uint32_t word) {
  std::string out(5, '0');
  for (int i = 4; i >= 0; --i) {
    // Digits fill from the last position, least significant first. Example: word 85 gives 0, then
    // 1, then zeros, so the result is "00010".
    out[static_cast<std::size_t>(i)] = kZ85[word % 85];
    // Five base-85 digits cover every 32-bit value, because 85^5 is larger than 2^32.
    word /= 85;
  }
  return out;
}

std::string invoke_key_from_bytes(const std::array<std::uint8_t, 16>& bytes) {
  std::string key;
  key.reserve(20);
  for (std::size_t w = 0; w < 4; ++w) {
    // Byte 0 of each group becomes the top 8 bits.
    const std::uint32_t word = (std::uint32_t{bytes[w * 4]} << 24) | (std::uint32_t{bytes[w * 4 + 1]} << 16) |
                               (std::uint32_t{bytes[w * 4 + 2]} << 8) | std::uint32_t{bytes[w * 4 + 3]};
    key += z85_word(word);
  }
  return key;
}

bool keys_equal(std::string_view expected, std::string_view received) {
  if (expected.size() != received.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < expected.size(); ++i)
    diff |= static_cast<unsigned char>(expected[i]) ^ static_cast<unsigned char>(received[i]);
  return diff == 0;
}

}  // namespace brimwell
