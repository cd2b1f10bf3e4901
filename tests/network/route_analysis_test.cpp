/*
 * Tests tracert output parsing and run_route_analysis against a fake process runner. Recorded
 * Windows outputs in several languages give hop lists. Single lines pin how the hop number, up to
 * three probe times, the address and a bracketed host are split. Further tests cover the
 * thirty-hop cap, null fields in JSON, and the program, arguments, default target and error texts
 * of a run.
 */
#include "network/route_analysis.h"

#include <gtest/gtest.h>

#include "fakes/fake_system.h"
#include "fixture_files.h"

namespace brimwell {
namespace {

using Text = std::optional<std::string>;
using Ms = std::optional<float>;
constexpr std::nullopt_t none = std::nullopt;

// This is the hop three stars give: a number with no address, latency or hostname.
RouteHop timeout_hop(std::uint32_t n) {
  return RouteHop{n, none, none, none};
}

TEST(TracertOutput, RecordedWindowsOutputsGiveTheirHops) {
  // A hop's latency is the mean of its answered probes, with "<1" read as 0.5: hop 1's 0.5 comes
  // from three "<1" times. A line written as "name [address]" fills both hostname and address.
  EXPECT_EQ(parse_route_output(recorded_output("windows/tracert_full.txt")),
            (std::vector<RouteHop>{{1, "192.168.1.1", 0.5f, none},
                                   {2, "10.20.0.1", 9.0f, none},
                                   {3, "10.0.0.1", 12.0f, "edge3"},
                                   {4, "8.8.8.8", 43.0f / 3, "dns.google"}}));
  EXPECT_EQ(parse_route_output(recorded_output("windows/tracert_starred.txt")),
            (std::vector<RouteHop>{{1, "192.168.1.1", 2.5f / 3, none},
                                   timeout_hop(2),
                                   {3, "100.64.0.1", 13.0f, none},
                                   {4, "1.1.1.1", 16.0f, "one.one.one.one"}}));
  // Other languages: the timeout hop's sentence in the system's language (Polish in its console
  // code page, read undecoded).
  EXPECT_EQ(parse_route_output(recorded_output("windows/tracert_german.txt")),
            (std::vector<RouteHop>{{1, "192.168.178.1", 0.5f, "fritz.box"},
                                   {2, "62.155.240.161", 9.0f, "p3e9bf0a1.dip0.t-ipconnect.de"},
                                   timeout_hop(3),
                                   {4, "72.14.232.1", 12.0f, none},
                                   {5, "8.8.8.8", 37.0f / 3, "dns.google"}}));
  EXPECT_EQ(parse_route_output(recorded_output("windows/tracert_polish.txt")),
            (std::vector<RouteHop>{{1, "192.168.1.1", 2.0f / 3, none},
                                   timeout_hop(2),
                                   timeout_hop(3),
                                   {4, "1.1.1.1", 15.0f, "one.one.one.one"}}));
  EXPECT_EQ(parse_route_output(recorded_output("windows/tracert_french.txt")),
            (std::vector<RouteHop>{{1, "192.168.1.1", 4.0f / 3, "livebox.home"},
                                   timeout_hop(2),
                                   {3, "80.10.239.1", 6.0f, none},
                                   {4, "8.8.4.4", 11.0f, "dns.google"}}));
  // Thirty lines of stars give thirty hops; the cap below counts hops that answered.
  std::vector<RouteHop> timeouts;
  for (std::uint32_t n = 1; n <= 30; ++n) timeouts.push_back(timeout_hop(n));
  EXPECT_EQ(parse_route_output(recorded_output("windows/tracert_timeouts.txt")), timeouts);
}

TEST(TracertOutput, LineRules) {
  struct Case {
    std::string_view line;
    std::vector<RouteHop> hops;
  } cases[] = {
      {"Tracing route to x [1.2.3.4]\nover a maximum of 30 hops:\n\nTrace complete.\nhop 1 2 ms\n-1 2 ms x",
       {}},
      {"9", {{9, none, none, none}}},
      {"+9 x", {{9, "x", none, none}}},
      {"5 * * *", {timeout_hop(5)}},
      {"5 * * * Request timed out.", {timeout_hop(5)}},
      {"5 * timed out. Request", {{5, "timed out. Request", none, none}}},
      {"2 1 ms * 3 ms 10.1.1.1", {{2, "10.1.1.1", 2.0f, none}}},
      {"6 abc", {{6, "abc", none, none}}},
      {"7 1 ms 2 ms 3 ms 4 ms host", {{7, "4 ms host", 2.0f, none}}},
      {"7 1 2 3 * host", {{7, "* host", 2.0f, none}}},
      {"8 1 ms host [] ", {{8, "", 1.0f, "host"}}},
      {"8 [10.0.0.1]", {{8, "10.0.0.1", none, none}}},
      {"8 a]b[c]", {{8, "a]b[c]", none, none}}},
      {"8 a [ 10.0.0.1 ] tail", {{8, " 10.0.0.1 ", none, "a"}}},
      {"2 <1", {{2, none, 0.5f, none}}},
      {"2 <1 ms <1 x", {{2, none, 0.5f, none}}},  // the unit after "<1" is passed over unread
      {"3\u00a0\u00a04 ms\u2003edge", {{3, "edge", 4.0f, none}}},
      // Three stars, then a sentence naming no address: a timeout hop in another language.
      {"4 * * * Limit czasu.", {timeout_hop(4)}},
      {"4 * * * host", {{4, "host", none, none}}},
      {"4 * * * a 10.0.0.1", {{4, "a 10.0.0.1", none, none}}},
      {"4 * * * a [b]", {{4, "b", none, "a"}}},
      {"4 * 1 ms * Limit czasu.", {{4, "Limit czasu.", 1.0f, none}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(parse_route_output(c.line), c.hops);
  }
}

// Thirty-one answering lines yield thirty hops, numbered 1 to 30.
TEST(TracertOutput, StopsAtThirtyHopsThatAnswered) {
  std::string output;
  for (int n = 1; n <= 31; ++n)
    output += std::to_string(n) + "  1 ms  1 ms  1 ms  10.0.0." + std::to_string(n) + "\r\n";
  const auto hops = parse_route_output(output);
  ASSERT_EQ(hops.size(), 30u);
  EXPECT_EQ(hops.back().hop_number, 30u);
}

TEST(TracertOutput, WritesNullForMissingFields) {
  // Hop 3 has an empty address, which is written as "" and not as null.
  RouteAnalysisResult result{"8.8.8.8",
                             {{1, "192.168.1.1", 0.5f, none}, timeout_hop(2), {3, "", 12.5f, "edge"}}};
  EXPECT_EQ(
      write_json_compact(route_analysis_result_to_json(result)),
      R"({"target":"8.8.8.8","hops":[{"hopNumber":1,"address":"192.168.1.1","latencyMs":0.5,"hostname":null},)"
      R"({"hopNumber":2,"address":null,"latencyMs":null,"hostname":null},)"
      R"({"hopNumber":3,"address":"","latencyMs":12.5,"hostname":"edge"}]})");
}

TEST(RouteAnalysis, RunsTracertAndReportsItsFailures) {
  FakeSystem fake;
  System system = fake.system();
  fake.processes.set_output("tracert", recorded_output("windows/tracert_full.txt"));
  auto traced = run_route_analysis(system, "  ");
  ASSERT_TRUE(traced) << display_command_error(traced.error());
  EXPECT_EQ(traced->target, "8.8.8.8");
  EXPECT_EQ(traced->hops.size(), 4u);
  EXPECT_EQ(fake.processes.last_request()->program, "tracert");
  EXPECT_EQ(fake.processes.last_request()->args, (std::vector<std::string>{"-h", "30", "8.8.8.8"}));
  EXPECT_FALSE(fake.processes.last_request()->hidden_window);
  EXPECT_TRUE(fake.processes.last_request()->console_text);

  struct Case {
    std::string target;
    ProcessOutput output;
    CommandError error;
  } cases[] = {
      {"-w",
       {},
       {ErrorCategory::ValidationError, "Invalid target",
        "Target '-w' begins with '-' and would be read as an option"}},
      {"8.8.8.8",
       {1, "\n", ""},
       {ErrorCategory::NetworkError, "Tracert command failed",
        "Target may be unreachable or tracert is not available"}},
      {"8.8.8.8", {1, "", "boom"}, {ErrorCategory::NetworkError, "Tracert command failed", "boom"}},
  };
  // With exit code 1, whitespace-only stdout gives the generic detail, while stderr text is used
  // as the detail verbatim.
  for (const Case& c : cases) {
    fake.processes.set_result("tracert", c.output);
    EXPECT_EQ(run_route_analysis(system, c.target).error(), c.error);
  }
  fake.processes.fail_start("tracert");
  EXPECT_EQ(run_route_analysis(system, "1.1.1.1").error(),
            (CommandError{ErrorCategory::NetworkError, "Failed to execute tracert command",
                          "The tracert command could not be started: program not found"}));
  // Output in which no line is a hop, even with a failing exit code, is an empty route.
  fake.processes.set_output("tracert", "Unable to resolve target system name nosuchhost.\r\n", 1);
  // Output with no hop lines counts as success with an empty route, even on exit code 1.
  auto unresolved = run_route_analysis(system, "nosuchhost");
  ASSERT_TRUE(unresolved);
  EXPECT_TRUE(unresolved->hops.empty());
}

}  // namespace
}  // namespace brimwell
