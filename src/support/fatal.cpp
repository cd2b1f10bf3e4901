#include "support/fatal.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace brimwell {

void fatal(std::string_view cause, std::source_location where) {
  char name[32] = "?";
  pthread_getname_np(pthread_self(), name, sizeof name);
  std::fprintf(stderr, "[fatal] thread '%s' at %s:%u (%s): %.*s\n", name, where.file_name(),
               static_cast<unsigned>(where.line()), where.function_name(), static_cast<int>(cause.size()),
               cause.data());
  std::fflush(stderr);
  std::abort();
}

void install_fatal_terminate_handler() {
  std::set_terminate([] {
    std::string cause = "terminate called";
    if (auto current = std::current_exception()) {
      try {
        std::rethrow_exception(current);
      } catch (const std::exception& e) {
        cause = std::string("uncaught exception: ") + e.what();
      } catch (...) {
        cause = "uncaught exception of unknown type";
      }
    }
    fatal(cause);
  });
}

}  // namespace brimwell
