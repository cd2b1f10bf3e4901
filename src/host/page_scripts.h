#pragma once
// The scripts the host injects into the page.
#include <string>
#include <string_view>

namespace brimwell {

// The command channel's page side, carrying the run's key, active only on `origin`.
std::string channel_script(std::string_view key, std::string_view origin);
// The shell plug-in's link handler: qualifying links open in the system's handler.
std::string_view shell_links_script();

}  // namespace brimwell
