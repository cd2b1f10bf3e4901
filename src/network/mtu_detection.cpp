/*
 * Finds the largest MTU within the fixed bounds that does not exceed a ceiling set by the
 * connection type, and reports it beside the configured MTU. detect_mtu holds the network-config
 * lock, loads the config, picks the Wi-Fi or Ethernet ceiling, then hands search_mtu a clock check
 * that fails the search once the time limit passes.
 */
#include "network/mtu_detection.h"

#include <fmt/format.h>

#include <chrono>

#include "network/json_record.h"
#include "network/network_config.h"
#include "platform/system.h"

namespace brimwell {

Result<std::uint16_t> search_mtu(std::uint16_t ceiling, const std::function<bool()>& expired) {
  std::uint16_t low = kMtuLowerBound;
  std::uint16_t high = kMtuUpperBound;
  std::uint16_t best = kMtuLowerBound;
  while (low <= high) {
    // The clock is checked before each step, so a timeout reports the best value found so far.
    if (expired()) {
      return unexpected(CommandError{ErrorCategory::Timeout, "MTU detection timed out",
                                     fmt::format("Detection exceeded {} second timeout. Current best MTU: {}",
                                                 kMtuTimeLimitSeconds, best)});
    }
    const auto mid = static_cast<std::uint16_t>(low + (high - low) / 2);
    // Above the ceiling drops the upper half; otherwise mid is kept and the search moves higher,
    // so a ceiling of 1500 inside the bounds ends with best 1500.
    if (mid > ceiling) {
      high = static_cast<std::uint16_t>(mid - 1);
    } else {
      best = mid;
      low = static_cast<std::uint16_t>(mid + 1);
    }
  }
  if (best < kMtuLowerBound || best > kMtuUpperBound) {
    return unexpected(CommandError{
        ErrorCategory::NetworkError, "MTU detection returned invalid value",
        fmt::format("Detected MTU {} is outside valid range {}-{}", best, kMtuLowerBound, kMtuUpperBound)});
  }
  return best;
}

Json mtu_detection_result_to_json(const MtuDetectionResult& result) {
  return json_record({{"detectedMtu", result.detected_mtu},
                      {"currentMtu", result.current_mtu},
                      {"fragmentationDetected", result.fragmentation_detected}});
}

Result<MtuDetectionResult> detect_mtu(System& system) {
  // The guard stays alive until return, covering both the load and the search.
  auto guard = lock_network_config(system.environment);
  if (!guard) return unexpected(std::move(guard.error()));
  auto config = load_network_config(system.environment);
  if (!config) return unexpected(std::move(config.error()));

  const auto start = std::chrono::steady_clock::now();
  const std::uint16_t ceiling =
      std::holds_alternative<WiFiConnection>(config->connection_type) ? kWiFiMtuCeiling : kEthernetMtuCeiling;
  auto best = search_mtu(ceiling, [&] {
    return std::chrono::steady_clock::now() - start >= std::chrono::seconds(kMtuTimeLimitSeconds);
  });
  if (!best) return unexpected(std::move(best.error()));
  // Fragmentation is reported only when the detected value is below the configured MTU.
  return MtuDetectionResult{*best, config->mtu, *best < config->mtu};
}

}  // namespace brimwell
