#pragma once
// The hops of one tracert run (at most 30), read from its English output.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/command_error.h"
#include "support/json.h"

namespace brimwell {

struct System;

inline constexpr std::size_t kMaxHops = 30;

struct RouteHop {
  std::uint32_t hop_number = 0;
  std::optional<std::string> address;
  std::optional<float> latency_ms;  // mean of up to three reply times
  std::optional<std::string> hostname;
  bool operator==(const RouteHop&) const = default;
};

struct RouteAnalysisResult {
  std::string target;
  std::vector<RouteHop> hops;
  bool operator==(const RouteAnalysisResult&) const = default;
};

// Lines that are no hop are skipped; the parse never fails.
std::vector<RouteHop> parse_route_output(std::string_view output);

// {"target", "hops": [{"hopNumber", "address", "latencyMs", "hostname"}...]}
Json route_analysis_result_to_json(const RouteAnalysisResult& result);

// tracert -h 30 <target>.
Result<RouteAnalysisResult> run_route_analysis(System& system, std::string_view target);

}  // namespace brimwell
