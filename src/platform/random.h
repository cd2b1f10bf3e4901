#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace brimwell {

// The operating system's cryptographic random source.
class Random {
 public:
  virtual ~Random() = default;
  virtual void fill(std::span<std::uint8_t> out) = 0;
};

}  // namespace brimwell
