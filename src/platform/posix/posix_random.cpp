#include "platform/posix/posix_random.h"

#include <errno.h>
#include <sys/random.h>

#include <cstdio>
#include <cstdlib>

#include "platform/posix/errno_text.h"

namespace brimwell {

void PosixRandom::fill(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      std::fprintf(stderr, "[platform] the system random source failed: %s\n", errno_message(errno).c_str());
      std::_Exit(1);
    }
  }
}

}  // namespace brimwell
