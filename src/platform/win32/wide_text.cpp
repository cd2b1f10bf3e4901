/*
 * Turns Windows error codes, given directly or taken from the thread's last error, into OsError
 * records with the system's message.
 */
#include "platform/win32/wide_text.h"

#include <windows.h>

namespace brimwell {

OsError os_error_from(unsigned long code) {
  return OsError{static_cast<int>(code), system_message(code)};
}

OsError last_os_error() {
  return os_error_from(::GetLastError());
}

}  // namespace brimwell
