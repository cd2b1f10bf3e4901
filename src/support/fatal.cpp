/*
 * Reports a fatal error as one line on standard error, naming the thread and the source location,
 * and then aborts. set_thread_label keeps a per-thread name in a thread-local buffer, and fatal
 * prefers that name over the system thread name. The terminate handler sends uncaught exceptions
 * through the same path.
 */
#include "support/fatal.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <string>

#include "support/text.h"

namespace brimwell {

namespace {
thread_local char thread_label[32] = "";
}  // namespace

void set_thread_label(std::string_view label) {
  // At most 31 bytes are copied, so the terminator written at n always fits in the buffer.
  const std::size_t n =
      utf8_prefix(label, sizeof thread_label - 1).copy(thread_label, sizeof thread_label - 1);
  thread_label[n] = '\0';
}

void fatal(std::string_view cause, std::source_location where) {
  char name[32] = "?";
  // An empty label means none was set on this thread. Both buffers are 32 bytes, so the whole
  // label copies.
  if (thread_label[0] != '\0') {
    std::copy(std::begin(thread_label), std::end(thread_label), name);
  } else {
    pthread_getname_np(pthread_self(), name, sizeof name);
  }
  // %.*s is used because cause need not be null-terminated.
  std::fprintf(stderr, "[fatal] thread '%s' at %s:%u (%s): %.*s\n", name, where.file_name(),
               static_cast<unsigned>(where.line()), where.function_name(), static_cast<int>(cause.size()),
               cause.data());
  // The flush pushes the line out before abort, which ends the process without stdio clean-up.
  std::fflush(stderr);
  std::abort();
}

void install_fatal_terminate_handler() {
  std::set_terminate([] {
    std::string cause = "terminate called";
    // A terminate with no active exception, such as a direct std::terminate call, keeps the
    // generic cause.
    if (auto current = std::current_exception()) {
      try {
        std::rethrow_exception(current);
      } catch (const std::exception& e) {
        cause = std::string("uncaught exception: ") + e.what();
      } catch (...) {
        cause = "uncaught exception of unknown type";
      }
    }
    // The location reported is this handler, not the throw site.
    fatal(cause);
  });
}

}  // namespace brimwell
