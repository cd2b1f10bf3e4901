/*
 * Checks MTU detection against the stored network config. detect_mtu reads the config through the
 * fixture's system, takes the ceiling for the stored connection type as the detected MTU, and
 * reports fragmentation when the stored MTU is above that ceiling. search_mtu runs passes of a
 * bounded search, asking a callback before each pass whether time is up. The test then treats the
 * best value found so far as the answer to report.
 */
#include "network/mtu_detection.h"

#include <gtest/gtest.h>

#include "network_store_fixture.h"

namespace brimwell {
namespace {

using MtuDetection = NetworkStoreTest;

// Builds a file with the five required keys; the connection text must start with a comma, and an
// empty one leaves the connection type at its default.
std::string config_with(std::string_view mtu, std::string_view connection) {
  return std::string(R"({"dns_servers": [], "nagle_disabled": false, "tcp_window_scaling": true,)") +
         R"( "receive_side_scaling": true, "mtu": )" + std::string(mtu) + std::string(connection) + "}";
}

constexpr std::string_view kWiFi =
    R"(, "connection_type": {"type": "WiFi", "roamingAggressiveness": 1, "wirelessMode": "ax"})";

TEST_F(MtuDetection, ComparesTheCeilingOfTheStoredConnectionWithTheStoredMtu) {
  // With no file, the Ethernet defaults give 1500 for both values, and detection does not create
  // the file.
  EXPECT_EQ(*detect_mtu(system), (MtuDetectionResult{1500, 1500, false}));
  EXPECT_FALSE(std::filesystem::exists(config_file()));

  struct Case {
    std::string file;
    MtuDetectionResult expected;
  } cases[] = {
      {config_with("1500", kWiFi), {1400, 1500, true}},  {config_with("1400", ""), {1500, 1400, false}},
      {config_with("9000", ""), {1500, 9000, true}},     {config_with("0", ""), {1500, 0, false}},
      {config_with("1400", kWiFi), {1400, 1400, false}},
  };
  // In the cases, a stored 1500 on WiFi is above the 1400 ceiling and is flagged, while 1400 on
  // Ethernet or 0 stays unflagged.
  for (const Case& c : cases) {
    write_config(c.file);
    auto result = detect_mtu(system);
    ASSERT_TRUE(result) << display_command_error(result.error());
    EXPECT_EQ(*result, c.expected) << c.file;
    // Detection only reads; the file text is left byte for byte as written.
    EXPECT_EQ(read_config(), c.file);
  }
  EXPECT_EQ(write_json_compact(mtu_detection_result_to_json({1400, 1500, true})),
            R"({"detectedMtu":1400,"currentMtu":1500,"fragmentationDetected":true})");
}

// An array of the wrong shape makes the load fail, and detect_mtu returns that load error as it
// came.
TEST_F(MtuDetection, ALoadFailureIsReturnedUnchanged) {
  write_config("[]");
  auto result = detect_mtu(system);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "Failed to parse network config file");
  EXPECT_EQ(result.error().category, ErrorCategory::SystemError);
}

TEST(MtuSearch, TakesTenPassesAndStopsWithTheBestSoFarWhenTimeRunsOut) {
  int passes = 0;
  // The callback is asked once per pass, so after the ten passes the counter stands at 10 and the
  // search finishes with the Ethernet ceiling.
  EXPECT_EQ(*search_mtu(kEthernetMtuCeiling, [&] { return ++passes > 100; }), 1500);
  EXPECT_EQ(passes, 10);
  EXPECT_EQ(*search_mtu(kWiFiMtuCeiling, [] { return false; }), 1400);
  // A ceiling below the usual ones is returned as it is once the passes end.
  EXPECT_EQ(*search_mtu(600, [] { return false; }), 600);

  passes = 0;
  // The third question returns true, so the search stops after two passes and reports the best
  // value so far in its error.
  auto timed_out = search_mtu(kWiFiMtuCeiling, [&] { return ++passes > 2; });
  ASSERT_FALSE(timed_out);
  // First pass: mid 1038 (best), second: mid 1269 (best), then the limit.
  EXPECT_EQ(timed_out.error(),
            (CommandError{ErrorCategory::Timeout, "MTU detection timed out",
                          "Detection exceeded 30 second timeout. Current best MTU: 1269"}));
}

}  // namespace
}  // namespace brimwell
