#pragma once
#include <string_view>

namespace brimwell {

// The addresses the shell's open operation accepts: "mailto:", "tel:", "http://" or "https://", then a
// word character and at least one more character.
bool is_openable_link(std::string_view address);

}  // namespace brimwell
