#include "platform/posix/posix_random.h"

#include <errno.h>
#include <sys/random.h>

#include <string>

#include "platform/posix/errno_text.h"
#include "support/fatal.h"

namespace brimwell {

void PosixRandom::fill(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      // Nothing may go on without random bytes: they make the invoke key and the ids.
      fatal("the system random source failed: " + errno_message(errno));
    }
  }
}

}  // namespace brimwell
