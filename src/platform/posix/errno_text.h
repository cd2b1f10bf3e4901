#pragma once
#include <string>

#include "platform/os_error.h"

namespace brimwell {

// The C library's message for an errno value (thread-safe).
std::string errno_message(int code);
// An OsError of an errno value.
inline OsError errno_error(int code) {
  return {code, errno_message(code)};
}

}  // namespace brimwell
