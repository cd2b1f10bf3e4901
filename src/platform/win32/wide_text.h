#pragma once
// The win32 backends' texts: UTF-16 conversion (support/win32/wide_text.h) and OsError records made
// from the system's error codes.
#include "platform/os_error.h"
#include "support/win32/wide_text.h"

namespace brimwell {

OsError os_error_from(unsigned long code);
// The calling thread's last error.
OsError last_os_error();

}  // namespace brimwell
