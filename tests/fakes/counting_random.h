#pragma once
// A random source whose fills never repeat: the first eight bytes of each fill hold the number of the
// fill (little-endian, counted from 1), the rest 0x5A; or every byte fixed when one is set. Made for
// ids that must stay distinct over many calls (FakeRandom's pattern repeats every 256 bytes).
#include <cstdint>
#include <mutex>
#include <span>

#include "platform/random.h"

namespace brimwell {

class CountingRandom : public Random {
 public:
  void fill(std::span<std::uint8_t> out) override {
    std::lock_guard lock(mutex_);
    ++fills_;
    for (std::size_t k = 0; k < out.size(); ++k) {
      if (fixed_ >= 0) {
        out[k] = static_cast<std::uint8_t>(fixed_);
      } else {
        out[k] = k < 8 ? static_cast<std::uint8_t>(fills_ >> (8 * k)) : 0x5A;
      }
    }
  }
  void set_fixed(std::uint8_t byte) {
    std::lock_guard lock(mutex_);
    fixed_ = byte;
  }

 private:
  std::mutex mutex_;
  std::uint64_t fills_ = 0;
  int fixed_ = -1;
};

}  // namespace brimwell
