#include "support/uuid.h"

#include <gtest/gtest.h>

#include "fakes/fake_clock.h"

namespace brimwell {
namespace {

TEST(Uuid, SetsTheVersionAndVariantBitsOverTheRandomBytes) {
  const struct {
    int fixed;  // -1: the bytes 0, 1, 2, ...
    std::string_view text;
  } cases[] = {
      {-1, "00010203-0405-4607-8809-0a0b0c0d0e0f"},
      {0xff, "ffffffff-ffff-4fff-bfff-ffffffffffff"},
      {0x00, "00000000-0000-4000-8000-000000000000"},
  };
  for (const auto& c : cases) {
    FakeRandom random;
    if (c.fixed >= 0) random.set_fixed(static_cast<std::uint8_t>(c.fixed));
    EXPECT_EQ(make_uuid_v4(random), c.text);
  }
}

}  // namespace
}  // namespace brimwell
