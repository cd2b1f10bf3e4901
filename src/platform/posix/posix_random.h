#pragma once
#include "platform/random.h"

namespace brimwell {

// The kernel's random source (getrandom). Its failure cannot be worked around: the process ends.
class PosixRandom : public Random {
 public:
  void fill(std::span<std::uint8_t> out) override;
};

}  // namespace brimwell
