#pragma once
#include <string_view>

namespace brimwell {

// The addresses the shell's open operation accepts: "mailto:", "tel:", "http://" or "https://", then a
// word character and at least one more character.
bool is_openable_link(std::string_view address);

// Whether a navigation or new window the page asked for, which never leaves the app's own view, opens
// in the system's browser instead: an openable https address the user asked for with a gesture.
bool opens_in_browser(std::string_view address, bool user_gesture);

}  // namespace brimwell
