/*
 * Runs ping through run_console_tool and turns its text output into latency and packet-loss
 * figures. Each output line is offered to the readers for reply, count and summary lines. A line
 * with the English markers is read by those markers, and any other line goes to the translated_*
 * helpers. Figures that are never found keep their starting values: 100% loss, zero times, and a
 * sent count equal to the requested count. The two run functions check their input, resolve and
 * check the target, run ping with -n, and put the resolved target on the result.
 */
#include "network/ping_diagnostics.h"

#include <fmt/format.h>

#include <cmath>
#include <vector>

#include "network/console_tool.h"
#include "network/json_record.h"
#include "network/translated_output.h"
#include "support/text.h"

namespace brimwell {

namespace {

constexpr ConsoleToolTexts kLatencyTexts{"Failed to execute ping command",
                                         "The ping command could not be started: ", "Ping command failed",
                                         "Target may be unreachable or ping is not available"};
constexpr ConsoleToolTexts kPacketLossTexts{
    "Failed to execute ping command for packet loss monitoring",
    "The ping command could not be started: ", "Packet loss monitor failed",
    "Target may be unreachable or ping is not available"};

// `sent` has no default because the caller starts it at the requested count, and that count stands
// when no count line is found. With 0 received and 100% loss, output without a count line reads as
// total loss.
struct Counts {
  std::uint32_t sent;
  std::uint32_t received = 0;
  float loss_percent = 100.0f;
};

// The text after `marker` up to the next `end`, trimmed; nothing when either is missing.
std::optional<std::string_view> between(std::string_view line, std::string_view marker,
                                        std::string_view end) {
  // Example: line "Sent = 20, Received = 19", marker "Sent =" and end "," give "20".
  const auto rest = after(line, marker);
  if (!rest) return std::nullopt;
  const std::size_t stop = rest->find(end);
  if (stop == std::string_view::npos) return std::nullopt;
  return trim_unicode_whitespace(rest->substr(0, stop));
}

template <class T, class Parse>
void read_into(T& field, std::optional<std::string_view> text, Parse&& parse) {
  // The field keeps its value when the text is missing or does not parse, so a malformed number
  // leaves the earlier figure.
  if (!text) return;
  if (const auto value = parse(*text)) field = *value;
}

// "Packets: Sent = 20, Received = 19, Lost = 1 (5% loss)," or, in another language, the same three
// numbers and percentage under other words (`next` is the line after, where some put the percentage).
void read_count_line(std::string_view line, std::string_view next, Counts& counts) {
  // The English path needs both "Sent =" and "Received =" on the line; a line lacking either goes
  // to translated_counts.
  if (line.find("Sent =") == std::string_view::npos || line.find("Received =") == std::string_view::npos) {
    if (const auto translated = translated_counts(line, next)) {
      counts.sent = translated->sent;
      counts.received = translated->received;
      // The percentage is replaced only when the translated form gives one; it is never computed
      // from the two counts.
      if (translated->loss_percent) counts.loss_percent = *translated->loss_percent;
    }
    return;
  }
  // Example: "Packets: Sent = 20, Received = 19, Lost = 1 (5% loss)," gives 20 and 19, and the
  // text between "(" and "%" gives 5.
  read_into(counts.sent, between(line, "Sent =", ","), read_u32_decimal);
  read_into(counts.received, between(line, "Received =", ","), read_u32_decimal);
  read_into(counts.loss_percent, between(line, "(", "%"), parse_f32);
}

// "Reply from 8.8.8.8: bytes=32 time=14ms TTL=117" or "... time<1ms ...".
void read_reply_line(std::string_view line, std::vector<float>& times) {
  // A line that does not start with "Reply from" goes to translated_reply_time, and a line without
  // a time adds nothing.
  if (!line.starts_with("Reply from")) {
    if (const auto time = translated_reply_time(line)) times.push_back(*time);
    return;
  }
  // Example: "time=14ms" gives the text "14" before "ms", read as 14.0.
  if (const auto rest = after(line, "time=")) {
    const std::size_t unit = rest->find("ms");
    if (unit == std::string_view::npos) return;
    if (const auto time = parse_f32(rest->substr(0, unit))) times.push_back(*time);
  } else if (line.find("time<1ms") != std::string_view::npos) {
    // "time<1ms" carries no number, so it counts as 0.5 ms.
    times.push_back(0.5f);
  }
}

// "Minimum = 13ms, Maximum = 16ms, Average = 14ms"
void read_summary_line(std::string_view line, LatencyTestResult& result) {
  const bool minimum = line.find("Minimum =") != std::string_view::npos;
  const bool maximum = line.find("Maximum =") != std::string_view::npos;
  // Example: "Minimum = 13ms, Maximum = 16ms, Average = 14ms" gives 13, 16 and 14, and the check
  // below then returns.
  if (minimum && maximum) {
    read_into(result.min_ms, between(line, "Minimum =", "ms"), parse_f32);
    read_into(result.max_ms, between(line, "Maximum =", "ms"), parse_f32);
    read_into(result.avg_ms, between(line, "Average =", "ms"), parse_f32);
  }
  // Another language keeps some of the English words ("Minimum = 13ms, Maximum = 16ms, Mittelwert =
  // 14ms") or none; the three times read in their order.
  if (minimum && maximum && line.find("Average =") != std::string_view::npos) return;
  // This runs for every line that lacks any of the three English markers. When translated_summary
  // finds three times they replace what the English reads set.
  if (const auto times = translated_summary(line)) {
    result.min_ms = (*times)[0];
    result.max_ms = (*times)[1];
    result.avg_ms = (*times)[2];
  }
}

float population_deviation(const std::vector<float>& values) {
  // Fewer than two reply times gives zero jitter. Example: 10 and 14 give mean 12, squares 4 + 4 =
  // 8, 8 / 2 = 4, and sqrt 2. The division is by n, not n - 1.
  if (values.size() < 2) return 0.0f;
  const float n = static_cast<float>(values.size());
  float sum = 0.0f;
  for (float v : values) sum += v;
  const float mean = sum / n;
  float squares = 0.0f;
  for (float v : values) squares += (v - mean) * (v - mean);
  return std::sqrt(squares / n);
}

std::string_view line_after(const std::vector<std::string_view>& lines, std::size_t i) {
  // The last line gets an empty next line.
  return i + 1 < lines.size() ? lines[i + 1] : std::string_view{};
}

// The run functions pass the requested packet count or the duration in seconds here as the -n echo
// count.
std::vector<std::string> ping_args(std::uint32_t count, const std::string& target) {
  return {"-n", std::to_string(count), target};
}

}  // namespace

LatencyTestResult parse_latency_output(std::string_view output, std::uint32_t requested) {
  LatencyTestResult result;
  Counts counts{requested};
  std::vector<float> times;
  const std::vector<std::string_view> lines = output_lines(output);
  // Every line goes to all three readers, so a later count or summary line overrides an earlier
  // one.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    read_reply_line(lines[i], times);
    read_count_line(lines[i], line_after(lines, i), counts);
    read_summary_line(lines[i], result);
  }
  result.packets_sent = counts.sent;
  result.packets_received = counts.received;
  result.packet_loss_percent = counts.loss_percent;
  // Jitter comes from the individual reply times, not from the summary's minimum and maximum.
  result.jitter_ms = population_deviation(times);
  return result;
}

PacketLossResult parse_packet_loss_output(std::string_view output, std::uint32_t duration_seconds) {
  Counts counts{duration_seconds};
  const std::vector<std::string_view> lines = output_lines(output);
  for (std::size_t i = 0; i < lines.size(); ++i) read_count_line(lines[i], line_after(lines, i), counts);
  // The values follow the struct's field order: an empty target, then duration, sent, received and
  // loss.
  return PacketLossResult{{}, duration_seconds, counts.sent, counts.received, counts.loss_percent};
}

Json latency_test_result_to_json(const LatencyTestResult& result) {
  return json_record({{"target", result.target},
                      {"packetsSent", result.packets_sent},
                      {"packetsReceived", result.packets_received},
                      {"packetLossPercent", json_f32(result.packet_loss_percent)},
                      {"minMs", json_f32(result.min_ms)},
                      {"maxMs", json_f32(result.max_ms)},
                      {"avgMs", json_f32(result.avg_ms)},
                      {"jitterMs", json_f32(result.jitter_ms)}});
}

Json packet_loss_result_to_json(const PacketLossResult& result) {
  return json_record({{"target", result.target},
                      {"durationSeconds", result.duration_seconds},
                      {"packetsSent", result.packets_sent},
                      {"packetsReceived", result.packets_received},
                      {"packetLossPercent", json_f32(result.packet_loss_percent)}});
}

Result<LatencyTestResult> run_latency_test(System& system, std::string_view target,
                                           std::uint32_t packet_count) {
  std::string resolved = resolve_target(target);
  // Fewer than 20 is rejected; there is no upper bound.
  if (packet_count < kMinPacketCount) {
    return unexpected(CommandError{
        ErrorCategory::ValidationError, "Packet count must be at least 20",
        fmt::format("Got {}, minimum is {} for a meaningful latency test", packet_count, kMinPacketCount)});
  }
  if (auto checked = check_target(resolved); !checked) return unexpected(std::move(checked.error()));
  auto output = run_console_tool(system, "ping", ping_args(packet_count, resolved), kLatencyTexts);
  if (!output) return unexpected(std::move(output.error()));
  // The requested count is the sent figure when the output has no count line.
  LatencyTestResult result = parse_latency_output(*output, packet_count);
  result.target = std::move(resolved);
  return result;
}

Result<PacketLossResult> run_packet_loss_monitor(System& system, std::string_view target,
                                                 std::uint32_t duration_seconds) {
  // Both bounds are inclusive, so 10 and 300 are accepted. The check runs before the target is
  // resolved.
  if (duration_seconds < kMinDurationSeconds || duration_seconds > kMaxDurationSeconds) {
    return unexpected(CommandError{ErrorCategory::ValidationError,
                                   "Duration must be between 10 and 300 seconds",
                                   fmt::format("Got {} seconds, valid range is {}-{}", duration_seconds,
                                               kMinDurationSeconds, kMaxDurationSeconds)});
  }
  std::string resolved = resolve_target(target);
  if (auto checked = check_target(resolved); !checked) return unexpected(std::move(checked.error()));
  auto output = run_console_tool(system, "ping", ping_args(duration_seconds, resolved), kPacketLossTexts);
  if (!output) return unexpected(std::move(output.error()));
  PacketLossResult result = parse_packet_loss_output(*output, duration_seconds);
  result.target = std::move(resolved);
  return result;
}

}  // namespace brimwell
