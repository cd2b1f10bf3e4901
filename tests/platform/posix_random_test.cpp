#include "platform/posix/posix_random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace brimwell {
namespace {

TEST(PosixRandom, FillsTheWholeBufferWithFreshBytes) {
  PosixRandom random;
  std::vector<std::uint8_t> a(1 << 20, 0), b(1 << 20, 0);
  random.fill(a);
  random.fill(b);
  EXPECT_NE(a, b);
  // Every byte value turns up in a megabyte of random bytes, the last ones included.
  std::array<bool, 256> seen{};
  for (const auto byte : a) seen[byte] = true;
  EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](bool s) { return s; }));
  EXPECT_NE(std::count(a.end() - 64, a.end(), 0), 64);
  random.fill(std::span<std::uint8_t>());  // nothing asked, nothing done
}

}  // namespace
}  // namespace brimwell
