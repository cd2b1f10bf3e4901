/*
 * Checks invoke-key text. z85_word turns one 32-bit word into five Z85 characters.
 * invoke_key_from_bytes joins the words made from 16 bytes, most significant byte first.
 * keys_equal needs both the same length and every character equal.
 */
#include "host/invoke_key.h"

#include <gtest/gtest.h>

namespace brimwell {
namespace {

TEST(InvokeKey, Z85WordsMatchTheReferenceVector) {
  // The published Z85 vector: 86 4F D2 6F B5 59 F7 5B encodes as "HelloWorld".
  EXPECT_EQ(z85_word(0x864FD26F), "Hello");
  EXPECT_EQ(z85_word(0xB559F75B), "World");
  EXPECT_EQ(z85_word(0), "00000");
  EXPECT_EQ(z85_word(0xFFFFFFFF), "%nSc0");
}

TEST(InvokeKey, SixteenBytesGiveTwentyCharactersInWordOrder) {
  const std::array<std::uint8_t, 16> bytes = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B,
                                              0x86, 0x4F, 0xD2, 0x6F, 0x00, 0x00, 0x00, 0x00};
  // Four words of four bytes give 4 × 5 = 20 characters; the repeated word repeats its text, and
  // the zero word becomes "00000".
  EXPECT_EQ(invoke_key_from_bytes(bytes), "HelloWorldHello00000");
}

TEST(InvokeKey, ComparisonNeedsEveryCharacter) {
  EXPECT_TRUE(keys_equal("HelloWorldHello00000", "HelloWorldHello00000"));
  EXPECT_FALSE(keys_equal("HelloWorldHello00000", "HelloWorldHello00001"));
  // A matching prefix is not enough; a key one character short is unequal.
  EXPECT_FALSE(keys_equal("HelloWorldHello00000", "HelloWorldHello0000"));
  EXPECT_FALSE(keys_equal("HelloWorldHello00000", ""));
}

}  // namespace
}  // namespace brimwell
