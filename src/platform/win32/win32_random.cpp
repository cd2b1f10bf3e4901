#include "platform/win32/win32_random.h"

#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <limits>

#include "support/fatal.h"

namespace brimwell {

void Win32Random::fill(std::span<std::uint8_t> out) {
  while (!out.empty()) {
    const auto chunk =
        static_cast<ULONG>(std::min<std::size_t>(out.size(), std::numeric_limits<ULONG>::max()));
    const NTSTATUS status = ::BCryptGenRandom(nullptr, out.data(), chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    // The invoke key and the ids depend on it: without it the program must not go on.
    if (status < 0) fatal("BCryptGenRandom failed");
    out = out.subspan(chunk);
  }
}

}  // namespace brimwell
