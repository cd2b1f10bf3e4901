#include "platform/posix/errno_text.h"

#include <string.h>

namespace brimwell {
namespace {

// strerror_r has two forms; overloads pick the one the C library declares.
[[maybe_unused]] const char* pick(int result, const char* buffer) {
  return result == 0 ? buffer : "Unknown error";
}
[[maybe_unused]] const char* pick(const char* result, const char*) {
  return result;
}

}  // namespace

std::string errno_message(int code) {
  char buffer[256] = {};
  return pick(strerror_r(code, buffer, sizeof buffer), buffer);
}

}  // namespace brimwell
