#pragma once
// Latency and packet-loss figures from one run of ping, read from its English output. Output in any
// other form gives the default figures, not an error.
#include <cstdint>
#include <string>
#include <string_view>

#include "support/command_error.h"
#include "support/json.h"

namespace brimwell {

struct System;

inline constexpr std::uint32_t kMinPacketCount = 20;
inline constexpr std::uint32_t kMinDurationSeconds = 10;
inline constexpr std::uint32_t kMaxDurationSeconds = 300;

struct LatencyTestResult {
  std::string target;
  std::uint32_t packets_sent = 0;
  std::uint32_t packets_received = 0;
  float packet_loss_percent = 100.0f;
  float min_ms = 0.0f;
  float max_ms = 0.0f;
  float avg_ms = 0.0f;
  float jitter_ms = 0.0f;  // population standard deviation of the reply times
  bool operator==(const LatencyTestResult&) const = default;
};

struct PacketLossResult {
  std::string target;
  std::uint32_t duration_seconds = 0;
  std::uint32_t packets_sent = 0;
  std::uint32_t packets_received = 0;
  float packet_loss_percent = 100.0f;
  bool operator==(const PacketLossResult&) const = default;
};

// The figures of ping's output; `packets_sent` starts at `requested`. The target is left empty.
LatencyTestResult parse_latency_output(std::string_view output, std::uint32_t requested);
// Only the count line is read; `packets_sent` starts at `duration_seconds`.
PacketLossResult parse_packet_loss_output(std::string_view output, std::uint32_t duration_seconds);

// {"target", "packetsSent", "packetsReceived", "packetLossPercent", "minMs", "maxMs", "avgMs", "jitterMs"}
Json latency_test_result_to_json(const LatencyTestResult& result);
// {"target", "durationSeconds", "packetsSent", "packetsReceived", "packetLossPercent"}
Json packet_loss_result_to_json(const PacketLossResult& result);

// ping -n <count> <target>: at least 20 echo requests, no upper bound.
Result<LatencyTestResult> run_latency_test(System& system, std::string_view target,
                                           std::uint32_t packet_count);
// ping -n <seconds> <target>, one echo a second, for 10 to 300 seconds.
Result<PacketLossResult> run_packet_loss_monitor(System& system, std::string_view target,
                                                 std::uint32_t duration_seconds);

}  // namespace brimwell
