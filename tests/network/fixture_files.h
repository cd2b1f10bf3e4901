#pragma once
// Recorded console-tool outputs kept under tests/data/network, and how their figures are compared.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "network/ping_diagnostics.h"

namespace brimwell {

inline std::string recorded_output(std::string_view relative) {
  const std::string path = std::string(BRIMWELL_TEST_DATA) + "/network/" + std::string(relative);
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "missing fixture " << path;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The figures of a latency result, each float to within a few units in the last place (the jitter,
// computed from rounded reply times, to 1e-5).
inline void expect_figures(const LatencyTestResult& got, const LatencyTestResult& expected) {
  EXPECT_EQ(got.packets_sent, expected.packets_sent);
  EXPECT_EQ(got.packets_received, expected.packets_received);
  EXPECT_FLOAT_EQ(got.packet_loss_percent, expected.packet_loss_percent);
  EXPECT_FLOAT_EQ(got.min_ms, expected.min_ms);
  EXPECT_FLOAT_EQ(got.max_ms, expected.max_ms);
  EXPECT_FLOAT_EQ(got.avg_ms, expected.avg_ms);
  EXPECT_NEAR(got.jitter_ms, expected.jitter_ms, 1e-5);
}

}  // namespace brimwell
