#pragma once
// The "detected" MTU: a bisection over 576-1500 against the ceiling of the stored connection type
// (1500 for Ethernet, 1400 for WiFi). No packet is sent and nothing is written.
#include <cstdint>
#include <functional>

#include "support/command_error.h"
#include "support/json.h"

namespace brimwell {

struct System;

inline constexpr std::uint16_t kMtuLowerBound = 576;
inline constexpr std::uint16_t kMtuUpperBound = 1500;
inline constexpr std::uint16_t kEthernetMtuCeiling = 1500;
inline constexpr std::uint16_t kWiFiMtuCeiling = 1400;
inline constexpr int kMtuTimeLimitSeconds = 30;

struct MtuDetectionResult {
  std::uint16_t detected_mtu = 0;
  std::uint16_t current_mtu = 0;
  bool fragmentation_detected = false;  // detected below the stored value
  bool operator==(const MtuDetectionResult&) const = default;
};

// The largest value of the search range not above `ceiling`; `expired` is asked before each pass and
// ends the search with the Timeout error once it answers true.
Result<std::uint16_t> search_mtu(std::uint16_t ceiling, const std::function<bool()>& expired);

// {"detectedMtu", "currentMtu", "fragmentationDetected"}
Json mtu_detection_result_to_json(const MtuDetectionResult& result);

// Holds network_config_lock() for the load and the whole search.
Result<MtuDetectionResult> detect_mtu(System& system);

}  // namespace brimwell
