#pragma once
// Fatal errors: an invariant that does not hold or an operation that had to succeed. One line on
// standard error naming the thread, the place and the cause, then the process ends at once: nothing is
// unwound and no store is finished.
#include <source_location>
#include <string_view>

namespace brimwell {

[[noreturn]] void fatal(std::string_view cause, std::source_location where = std::source_location::current());

// Makes an exception that escapes any thread fatal in the same form.
void install_fatal_terminate_handler();

}  // namespace brimwell
