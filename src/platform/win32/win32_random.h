#pragma once
#include "platform/random.h"

namespace brimwell {

// BCryptGenRandom with the system's preferred generator.
class Win32Random : public Random {
 public:
  void fill(std::span<std::uint8_t> out) override;
};

}  // namespace brimwell
