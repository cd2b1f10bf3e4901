/*
 * Checks that make_uuid_v4 lays sixteen bytes from a FakeRandom out as a version 4 UUID, forcing
 * the version nibble and variant bits over whatever the source gave.
 */
#include "support/uuid.h"

#include <gtest/gtest.h>

#include "fakes/fake_clock.h"

namespace brimwell {
namespace {

TEST(Uuid, VersionAndVariantBitsAreSetOverTheRandomBytes) {
  struct Case {
    int fixed;  // -1: the bytes 0, 1, 2, ...
    const char* expected;
  };
  const Case cases[] = {
      {-1, "00010203-0405-4607-8809-0a0b0c0d0e0f"},
      {0x00, "00000000-0000-4000-8000-000000000000"},
      {0xFF, "ffffffff-ffff-4fff-bfff-ffffffffffff"},
  };
  for (const Case& c : cases) {
    FakeRandom random;
    if (c.fixed >= 0) random.set_fixed(static_cast<std::uint8_t>(c.fixed));
    EXPECT_EQ(make_uuid_v4(random), c.expected);
  }
}

TEST(Uuid, EachCallTakesFreshBytes) {
  FakeRandom random;
  const std::string first = make_uuid_v4(random);
  const std::string second = make_uuid_v4(random);
  EXPECT_NE(first, second);
  // The fake's count runs on from 0x10, so byte 6 (0x16) becomes 0x46 and byte 8 (0x18) becomes
  // 0x98 once the bits are set.
  EXPECT_EQ(second, "10111213-1415-4617-9819-1a1b1c1d1e1f");
}

}  // namespace
}  // namespace brimwell
