/*
 * Runs tracert limited to kMaxHops hops and turns each numbered output line into a RouteHop.
 * read_hop_line skips the header and footer lines and every line that does not start with a
 * number, and it flags timeout lines. Otherwise it reads up to three reply times and takes the
 * remaining text as the host. parse_route_output collects the hops, and the JSON writer emits null
 * for a missing address, latency or hostname.
 */
#include "network/route_analysis.h"

#include <algorithm>
#include <array>
#include <span>

#include "network/console_tool.h"
#include "network/json_record.h"
#include "network/translated_output.h"
#include "support/text.h"

namespace brimwell {

namespace {

constexpr ConsoleToolTexts kTracertTexts{
    "Failed to execute tracert command",
    "The tracert command could not be started: ", "Tracert command failed",
    "Target may be unreachable or tracert is not available"};
constexpr std::size_t kMaxReplyTimes = 3;
constexpr std::array<std::string_view, 3> kSkippedPrefixes = {"Tracing route", "over a maximum",
                                                              "Trace complete"};
constexpr std::array<std::string_view, 5> kTimeoutTokens = {"*", "ms", "out.", "timed", "Request"};

// Every token after the hop number must be one of the timeout tokens, and the line must contain
// the English phrase. Example: "3 * * * Request timed out." has only listed tokens.
bool is_timeout_line(std::string_view line, std::span<const std::string_view> rest) {
  for (std::string_view token : rest) {
    if (std::find(kTimeoutTokens.begin(), kTimeoutTokens.end(), token) == kTimeoutTokens.end()) return false;
  }
  return line.find("Request timed out") != std::string_view::npos;
}

std::string join(std::span<const std::string_view> tokens) {
  std::string out;
  for (std::string_view token : tokens) {
    if (!out.empty()) out += ' ';
    out += token;
  }
  return out;
}

// "edge3 [10.0.0.1]" names a host and its address; anything else is the address alone.
void read_host(std::string_view host, RouteHop& hop) {
  const std::size_t open = host.find('[');
  const std::size_t close = host.find(']');
  if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
    const std::string_view name = trim_unicode_whitespace(host.substr(0, open));
    if (!name.empty()) hop.hostname = std::string(name);
    hop.address = std::string(host.substr(open + 1, close - open - 1));
  } else {
    hop.address = std::string(trim_unicode_whitespace(host));
  }
}

std::optional<RouteHop> read_hop_line(std::string_view line, bool& timeout) {
  timeout = false;
  if (line.empty()) return std::nullopt;
  for (std::string_view prefix : kSkippedPrefixes) {
    if (line.starts_with(prefix)) return std::nullopt;
  }
  const std::vector<std::string_view> tokens = split_whitespace(line);
  if (tokens.empty()) return std::nullopt;
  const auto number = read_u32_decimal(tokens[0]);
  if (!number) return std::nullopt;
  RouteHop hop;
  hop.hop_number = *number;
  const std::span<const std::string_view> rest(tokens.begin() + 1, tokens.end());
  if (is_timeout_line(line, rest) || is_translated_timeout(rest)) {
    timeout = true;
    return hop;
  }

  std::vector<float> times;
  std::size_t i = 1;
  while (times.size() < kMaxReplyTimes && i < tokens.size()) {
    if (tokens[i] == "*") {
      ++i;
    } else if (tokens[i] == "<1") {
      times.push_back(0.5f);
      // At the last token i steps by one, so it never passes the end.
      i += i + 1 < tokens.size() ? 2 : 1;  // the unit after it is not read
    } else if (const auto time = parse_f32(tokens[i])) {
      times.push_back(*time);
      ++i;
      if (i < tokens.size() && tokens[i] == "ms") ++i;
    } else {
      break;
    }
  }
  // The host tokens are joined with single spaces, so the original spacing is not kept.
  if (i < tokens.size()) read_host(join(std::span(tokens).subspan(i)), hop);
  // The latency is the mean of the times read; the example above gives (0.5 + 1 + 2) / 3, about
  // 1.17. A hop with no times keeps no latency and is written as null.
  if (!times.empty()) {
    float sum = 0.0f;
    for (float t : times) sum += t;
    hop.latency_ms = sum / static_cast<float>(times.size());
  }
  return hop;
}

Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

}  // namespace

std::vector<RouteHop> parse_route_output(std::string_view output) {
  std::vector<RouteHop> hops;
  for (std::string_view line : output_lines(output)) {
    bool timeout = false;
    auto hop = read_hop_line(line, timeout);
    if (!hop) continue;
    hops.push_back(std::move(*hop));
    // Only a hop that is not a timeout can end the loop, and it does so once the list holds
    // kMaxHops entries, counting timeout hops.
    if (!timeout && hops.size() >= kMaxHops) break;
  }
  return hops;
}

Json route_analysis_result_to_json(const RouteAnalysisResult& result) {
  Json hops = Json::array();
  hops.get_ref<Json::array_t&>().reserve(result.hops.size());
  for (const RouteHop& hop : result.hops) {
    hops.push_back(json_record({{"hopNumber", hop.hop_number},
                                {"address", optional_text(hop.address)},
                                {"latencyMs", hop.latency_ms ? json_f32(*hop.latency_ms) : Json(nullptr)},
                                {"hostname", optional_text(hop.hostname)}}));
  }
  return json_record({{"target", result.target}, {"hops", std::move(hops)}});
}

Result<RouteAnalysisResult> run_route_analysis(System& system, std::string_view target) {
  std::string resolved = resolve_target(target);
  if (auto checked = check_target(resolved); !checked) return unexpected(std::move(checked.error()));
  // "-h" caps the number of hops tracert probes at kMaxHops.
  auto output =
      run_console_tool(system, "tracert", {"-h", std::to_string(kMaxHops), resolved}, kTracertTexts);
  if (!output) return unexpected(std::move(output.error()));
  return RouteAnalysisResult{std::move(resolved), parse_route_output(*output)};
}

}  // namespace brimwell
