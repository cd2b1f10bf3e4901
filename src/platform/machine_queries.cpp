/*
 * Maps a PowerShell script back to the machine query it asks, by exact comparison over a six-entry
 * table, so a simulated backend can answer it.
 */
#include "platform/machine_queries.h"

#include <array>
#include <utility>

namespace brimwell {

std::optional<MachineQuery> machine_query_for(std::string_view script) {
  static constexpr std::array<std::pair<std::string_view, MachineQuery>, 6> kQueries = {{
      {kActiveAdapterNameQuery, MachineQuery::ActiveAdapterName},
      {kVideoControllerNameQuery, MachineQuery::VideoControllerName},
      {kDisplayModeQuery, MachineQuery::DisplayMode},
      {kNvidiaSoftwareQuery, MachineQuery::NvidiaSoftware},
      {kAmdSoftwareQuery, MachineQuery::AmdSoftware},
      {kForegroundFullscreenQuery, MachineQuery::ForegroundFullscreen},
  }};
  for (const auto& [text, query] : kQueries) {
    // Any difference in whitespace or case gives nothing.
    if (script == text) return query;
  }
  return std::nullopt;
}

}  // namespace brimwell
