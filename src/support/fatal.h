#pragma once
// Fatal errors: an invariant that does not hold or an operation that had to succeed. One line on
// standard error naming the thread, the place and the cause, then the process ends at once: nothing is
// unwound and no store is finished.
#include <source_location>
#include <string_view>

namespace brimwell {

[[noreturn]] void fatal(std::string_view cause, std::source_location where = std::source_location::current());

// The name the fatal line gives the calling thread. Unlike the system's thread name it never renames
// the process: naming the main thread that way would make ps, top and pidof show that name instead.
void set_thread_label(std::string_view label);

// Makes an exception that escapes any thread fatal in the same form.
void install_fatal_terminate_handler();

}  // namespace brimwell
