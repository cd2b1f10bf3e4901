#include "network/ping_diagnostics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#include "fakes/fake_system.h"
#include "fixture_files.h"
#include "network/console_tool.h"

namespace brimwell {
namespace {

TEST(PingOutput, RecordedWindowsOutputsGiveTheirFigures) {
  struct Case {
    std::string_view file;
    std::uint32_t requested;
    LatencyTestResult expected;  // target left empty
  } cases[] = {
      {"windows/ping_all_replies.txt", 20, {"", 4, 4, 0.0f, 13.0f, 16.0f, 14.0f, 1.2247449f}},
      {"windows/ping_some_lost.txt", 20, {"", 5, 4, 20.0f, 10.0f, 20.0f, 15.0f, 5.0f}},
      {"windows/ping_all_lost.txt", 20, {"", 4, 0, 100.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
      // Windows counts an unreachable answer as received.
      {"windows/ping_unreachable.txt", 20, {"", 4, 4, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
      {"windows/ping_unknown_host.txt", 20, {"", 20, 0, 100.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
      {"windows/ping_ipv6.txt", 20, {"", 4, 4, 0.0f, 0.0f, 1.0f, 0.0f, 0.21650635f}},
      // Other languages: the figures read from the form of the lines, whatever their words.
      // Replies 14 and 13: mean 13.5, deviation 0.5.
      {"windows/ping_german.txt", 25, {"", 2, 2, 0.0f, 13.0f, 14.0f, 13.0f, 0.5f}},
      // Replies 14, 13, 16, 14: mean 14.25, squares 0.0625 + 1.5625 + 3.0625 + 0.0625 = 4.75,
      // sqrt(4.75 / 4) = 1.0897247. The percentage stands on the line after the counts.
      {"windows/ping_german_all_replies.txt", 20, {"", 4, 4, 0.0f, 13.0f, 16.0f, 14.0f, 1.0897247f}},
      // IPv6 replies carry no TTL; four times "<1ms" are 0.5 each, so no spread.
      {"windows/ping_german_ipv6.txt", 20, {"", 4, 4, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
      // In the console's code page (852), read undecoded. 7 of 9: 21 19 23 20 22 19 24 sum to 148,
      // mean 21.142857; squared deviations sum to 22.857143, sqrt(22.857143 / 7) = 1.8070158. Windows
      // rounds 2 / 9 lost down to 22 % and the mean down to 21; a blank stands before each unit.
      {"windows/ping_polish_some_lost.txt", 20, {"", 9, 7, 22.0f, 19.0f, 24.0f, 21.0f, 1.8070158f}},
      // "temps=2 ms" with a blank, "temps<1ms" as 0.5: 2 0.5 1 3, mean 1.625, squares 0.140625 +
      // 1.265625 + 0.390625 + 1.890625 = 3.6875, sqrt(3.6875 / 4) = 0.9601432. The loss stands at
      // the end of the count line.
      {"windows/ping_french_all_replies.txt", 20, {"", 4, 4, 0.0f, 0.0f, 3.0f, 1.0f, 0.9601432f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    expect_figures(parse_latency_output(recorded_output(c.file), c.requested), c.expected);

    const PacketLossResult loss = parse_packet_loss_output(recorded_output(c.file), c.requested);
    EXPECT_EQ(loss, (PacketLossResult{"", c.requested, c.expected.packets_sent, c.expected.packets_received,
                                      c.expected.packet_loss_percent}));
  }
}

TEST(PingOutput, LineRules) {
  struct Case {
    std::string_view output;
    LatencyTestResult expected;
  } cases[] = {
      {"Reply from 1.1.1.1: bytes=32 time=10ms TTL=1", {"", 20, 0, 100.0f, 0, 0, 0, 0.0f}},
      {"Reply from a: time=10ms\nReply from a: time=20ms\n", {"", 20, 0, 100.0f, 0, 0, 0, 5.0f}},
      // A blank before the unit makes the time unreadable; "<1ms" counts as half a millisecond.
      {"Reply from a: time=10 ms\nReply from a: time=20ms\n", {"", 20, 0, 100.0f, 0, 0, 0, 0.0f}},
      {"Reply from a: time<1ms\nReply from a: time=1.5ms\n", {"", 20, 0, 100.0f, 0, 0, 0, 0.5f}},
      // Only lines beginning with the marker, after trimming, are replies.
      {"  Reply from a: time=10ms\r\n\tReply from a: time=30ms", {"", 20, 0, 100.0f, 0, 0, 0, 10.0f}},
      {"From a: time=10ms\nreply from a: time=30ms", {"", 20, 0, 100.0f, 0, 0, 0, 0.0f}},
      // Count line: no loss parenthesis leaves the loss; no comma after a figure leaves it.
      {"Packets: Sent = 30, Received = 29, Lost = 1", {"", 30, 29, 100.0f, 0, 0, 0, 0}},
      {"Sent = 7, Received = 6 (x)", {"", 7, 0, 100.0f, 0, 0, 0, 0}},
      {"Sent = +7, Received = -1, (12.5% loss)", {"", 7, 0, 12.5f, 0, 0, 0, 0}},
      {"Sent = 4294967296, Received = 3, (", {"", 20, 3, 100.0f, 0, 0, 0, 0}},
      // A later count line overwrites an earlier one.
      {"Sent = 4, Received = 4, (0% loss)\nSent = 9, Received = 1, (x%)", {"", 9, 1, 0.0f, 0, 0, 0, 0}},
      // Summary: each figure up to its "ms"; one that does not read keeps its value.
      {"Minimum = 1.5ms, Maximum = 2e1ms, Average = abcms", {"", 20, 0, 100.0f, 1.5f, 20.0f, 0, 0}},
      {"Maximum = 3ms, Minimum = 2ms", {"", 20, 0, 100.0f, 2.0f, 3.0f, 0, 0}},
      {"Minimum = 2ms", {"", 20, 0, 100.0f, 0, 0, 0, 0}},
      {"", {"", 20, 0, 100.0f, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(parse_latency_output(c.output, 20), c.expected);
  }
}

// Lines in the form of another language, read without their words; what does not fit that form
// exactly is no figure.
TEST(PingOutput, TranslatedLineRules) {
  struct Case {
    std::string_view output;
    LatencyTestResult expected;
  } cases[] = {
      // Replies: an address followed by a colon (attached or apart), then a time with its unit.
      {"Antwort von 10.0.0.1: Bytes=32 Zeit=10ms TTL=64\nR 10.0.0.1 : t=20 ms",
       {"", 20, 0, 100.0f, 0, 0, 0, 5.0f}},
      {"Antwort von fe80::1%12: Zeit=10ms\nAntwort von fe80::1%12: Zeit<1ms",
       {"", 20, 0, 100.0f, 0, 0, 0, 4.75f}},
      // No address, an address without its colon, no unit, or a host name: no reply time.
      {"Antwort: Zeit=10ms\nAntwort von 10.0.0.1: Zeit=30ms", {"", 20, 0, 100.0f, 0, 0, 0, 0.0f}},
      {"Ping 10.0.0.1 Zeit=10ms\nAntwort von 10.0.0.1: TTL=1\nAntwort von 10.0.0.1: Zeit=30ms",
       {"", 20, 0, 100.0f, 0, 0, 0, 0.0f}},
      {"Antwort von host: Zeit=10ms\nAntwort von 10.0.0.256: Zeit=1ms\nAntwort von 10.0.0.1: Zeit=30ms",
       {"", 20, 0, 100.0f, 0, 0, 0, 0.0f}},
      {"Antwort von 10.0.0.1: Zielhost nicht erreichbar.", {"", 20, 0, 100.0f, 0, 0, 0, 0.0f}},
      // Counts: exactly three numbers that add up; the percentage on the line or the next one.
      {"Pakete: A = 9, B = 7, C = 2 (22% x),", {"", 9, 7, 22.0f, 0, 0, 0, 0}},
      {"Pakete: A = 9, B = 7, C = 2\n(x 22,5%),", {"", 9, 7, 100.0f, 0, 0, 0, 0}},
      {"Pakete: A = 9, B = 7, C = 2\n(22.5%),", {"", 9, 7, 22.5f, 0, 0, 0, 0}},
      {"Pakete: A = 9, B = 7, C = 2\nx (22%)", {"", 9, 7, 100.0f, 0, 0, 0, 0}},
      {"Pakete: A = 9, B = 7, C = 3 (22% x),", {"", 20, 0, 100.0f, 0, 0, 0, 0}},
      {"Pakete: A = 7, B = 9, C = 0 (0% x),", {"", 20, 0, 100.0f, 0, 0, 0, 0}},
      {"Pakete: A = 9, B = 7", {"", 20, 0, 100.0f, 0, 0, 0, 0}},
      {"A = 9, B = 7, C = 2, D = 0", {"", 20, 0, 100.0f, 0, 0, 0, 0}},
      {"A = +9, B = 7, C = 2", {"", 20, 0, 100.0f, 0, 0, 0, 0}},
      // Summary: three times, each with a unit; otherwise nothing of it.
      {"A = 1ms, B = 2 ms, C = 1.5ms", {"", 20, 0, 100.0f, 1.0f, 2.0f, 1.5f, 0}},
      {"A = 1ms, B = 2, C = 1.5ms", {"", 20, 0, 100.0f, 0, 0, 0, 0}},
      {"A = 1ms, B = 2ms", {"", 20, 0, 100.0f, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(parse_latency_output(c.output, 20), c.expected);
  }
}

TEST(ConsoleToolNumbers, FloatsReadInDecimalNotationAndNothingElse) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const std::string zeros(60, '0');
  struct Case {
    std::string text;
    std::optional<float> value;
  } cases[] = {
      {"14", 14.0f},
      {"+1.5", 1.5f},
      {"-2e1", -20.0f},
      {".5", 0.5f},
      {"5.", 5.0f},
      {"0.049", 0.049f},
      {"inf", kInf},
      {"-Infinity", -kInf},
      // Out of range: too large is infinity, too small is zero, whether or not an exponent says so.
      {"1e39", kInf},
      {"1" + zeros, kInf},
      {"1e-50", 0.0f},
      {"1e-99999999999999999999999", 0.0f},
      {"0." + zeros + "1", 0.0f},
      {"-0." + zeros + "1", -0.0f},
      {"0." + zeros + "1e+99999999999999999999999", kInf},
      {"0." + zeros + "1e+40", 1e-21f},
      {"1" + zeros + "e-58", 100.0f},
      {"", std::nullopt},
      {"+-1", std::nullopt},
      {"1e", std::nullopt},
      {" 1", std::nullopt},
      {"1,5", std::nullopt},
      {"0x10", std::nullopt},
      {"nan(1)", std::nullopt},
      {"14ms", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_f32(c.text), c.value);
    if (c.value && *c.value == 0.0f) EXPECT_EQ(std::signbit(*parse_f32(c.text)), std::signbit(*c.value));
  }
  EXPECT_TRUE(std::isnan(parse_f32("NaN").value_or(0.0f)));
  // An underflowing reply time is a time of zero, so the jitter stays a number.
  const LatencyTestResult tiny =
      parse_latency_output("Reply from a: time=0." + zeros + "1ms\nReply from a: time=2ms\n", 20);
  EXPECT_EQ(tiny.jitter_ms, 1.0f);
}

TEST(PingOutput, FiguresAreWrittenAsJsonNumbersAndNullWhenNotFinite) {
  LatencyTestResult result = parse_latency_output("Minimum = infms, Maximum = NaNms, Average = 0.1ms", 20);
  result.target = "8.8.8.8";
  EXPECT_EQ(write_json_compact(latency_test_result_to_json(result)),
            R"({"target":"8.8.8.8","packetsSent":20,"packetsReceived":0,"packetLossPercent":100.0,)"
            R"("minMs":null,"maxMs":null,"avgMs":0.1,"jitterMs":0.0})");
  EXPECT_EQ(
      write_json_compact(packet_loss_result_to_json({"::1", 10, 10, 9, 10.0f})),
      R"({"target":"::1","durationSeconds":10,"packetsSent":10,"packetsReceived":9,"packetLossPercent":10.0})");
}

class PingCommands : public ::testing::Test {
 protected:
  FakeSystem fake;
  System system = fake.system();
};

TEST_F(PingCommands, RunPingWithTheCountAndTheResolvedTarget) {
  fake.processes.set_output("ping", recorded_output("windows/ping_all_replies.txt"));
  struct Case {
    std::string target;
    std::string resolved;
  } cases[] = {{"", "8.8.8.8"}, {" \t ", "8.8.8.8"}, {" ::1 ", " ::1 "}, {"localhost", "localhost"}};
  for (const Case& c : cases) {
    auto latency = run_latency_test(system, c.target, 20);
    ASSERT_TRUE(latency) << display_command_error(latency.error());
    EXPECT_EQ(latency->target, c.resolved);
    EXPECT_EQ(latency->packets_sent, 4u);
    const ProcessRequest ping = *fake.processes.last_request();
    EXPECT_EQ(ping.program, "ping");
    EXPECT_EQ(ping.args, (std::vector<std::string>{"-n", "20", c.resolved}));
    EXPECT_FALSE(ping.hidden_window);
    // Its text is in the console's code page, and it ends with the program.
    EXPECT_TRUE(ping.console_text);
    EXPECT_FALSE(ping.finish_after_exit);

    auto loss = run_packet_loss_monitor(system, c.target, 300);
    ASSERT_TRUE(loss) << display_command_error(loss.error());
    EXPECT_EQ(*loss, (PacketLossResult{c.resolved, 300, 4, 4, 0.0f}));
    EXPECT_EQ(fake.processes.last_request()->args, (std::vector<std::string>{"-n", "300", c.resolved}));
  }
}

TEST_F(PingCommands, ArgumentsAreCheckedBeforePingStarts) {
  struct Case {
    std::optional<std::uint32_t> packets;  // latency test, else loss monitor
    std::uint32_t seconds;
    std::string target;
    CommandError error;
  } cases[] = {
      {19,
       0,
       "8.8.8.8",
       {ErrorCategory::ValidationError, "Packet count must be at least 20",
        "Got 19, minimum is 20 for a meaningful latency test"}},
      {std::nullopt,
       9,
       "8.8.8.8",
       {ErrorCategory::ValidationError, "Duration must be between 10 and 300 seconds",
        "Got 9 seconds, valid range is 10-300"}},
      {std::nullopt,
       301,
       "8.8.8.8",
       {ErrorCategory::ValidationError, "Duration must be between 10 and 300 seconds",
        "Got 301 seconds, valid range is 10-300"}},
      {20,
       0,
       "-f",
       {ErrorCategory::ValidationError, "Invalid target",
        "Target '-f' begins with '-' and would be read as an option"}},
      {std::nullopt,
       10,
       " /t",
       {ErrorCategory::ValidationError, "Invalid target",
        "Target ' /t' begins with '/' and would be read as an option"}},
  };
  for (const Case& c : cases) {
    auto error = c.packets ? run_latency_test(system, c.target, *c.packets).error()
                           : run_packet_loss_monitor(system, c.target, c.seconds).error();
    EXPECT_EQ(error, c.error);
  }
  EXPECT_TRUE(fake.processes.requests().empty());
}

TEST_F(PingCommands, ToolFailuresCarryEachCommandsTexts) {
  struct Case {
    std::function<void(FakeProcessRunner&)> setup;
    std::string target = "8.8.8.8";
    CommandError latency;
    CommandError loss;
  } cases[] = {
      {[](FakeProcessRunner& p) { p.fail_start("ping"); },
       "8.8.8.8",
       {ErrorCategory::NetworkError, "Failed to execute ping command",
        "The ping command could not be started: program not found"},
       {ErrorCategory::NetworkError, "Failed to execute ping command for packet loss monitoring",
        "The ping command could not be started: program not found"}},
      {[](FakeProcessRunner& p) {
         p.fail_start("ping", {13, "Permission denied"});
       },
       "8.8.8.8",
       {ErrorCategory::NetworkError, "Failed to execute ping command",
        "The ping command could not be started: Permission denied (os error 13)"},
       {ErrorCategory::NetworkError, "Failed to execute ping command for packet loss monitoring",
        "The ping command could not be started: Permission denied (os error 13)"}},
      {[](FakeProcessRunner& p) { p.set_output("ping", ""); },
       std::string("8.8\0.8.8", 8),
       {ErrorCategory::NetworkError, "Failed to execute ping command",
        "The ping command could not be started: nul byte found in provided data"},
       {ErrorCategory::NetworkError, "Failed to execute ping command for packet loss monitoring",
        "The ping command could not be started: nul byte found in provided data"}},
      {[](FakeProcessRunner& p) { p.set_output("ping", " \r\n", 1); },
       "8.8.8.8",
       {ErrorCategory::NetworkError, "Ping command failed",
        "Target may be unreachable or ping is not available"},
       {ErrorCategory::NetworkError, "Packet loss monitor failed",
        "Target may be unreachable or ping is not available"}},
      {[](FakeProcessRunner& p) {
         p.set_result("ping", {2, "", " socket: Operation not permitted\n"});
       },
       "8.8.8.8",
       {ErrorCategory::NetworkError, "Ping command failed", " socket: Operation not permitted\n"},
       {ErrorCategory::NetworkError, "Packet loss monitor failed", " socket: Operation not permitted\n"}},
  };
  for (const Case& c : cases) {
    FakeSystem fresh;
    System s = fresh.system();
    c.setup(fresh.processes);
    EXPECT_EQ(run_latency_test(s, c.target, 20).error(), c.latency);
    EXPECT_EQ(run_packet_loss_monitor(s, c.target, 10).error(), c.loss);
  }
}

TEST_F(PingCommands, ANonZeroExitWithOutputIsReadNormally) {
  fake.processes.set_output("ping", recorded_output("windows/ping_all_lost.txt"), 1);
  auto latency = run_latency_test(system, "10.255.255.1", 20);
  ASSERT_TRUE(latency);
  EXPECT_EQ(latency->packets_sent, 4u);
  EXPECT_FLOAT_EQ(latency->packet_loss_percent, 100.0f);

  // Invalid bytes become U+FFFD and the rest still reads.
  fake.processes.set_output("ping", "\xff\xfe\nPackets: Sent = 3, Received = 3, Lost = 0 (0% loss),\n");
  auto loss = run_packet_loss_monitor(system, "", 10);
  ASSERT_TRUE(loss);
  EXPECT_EQ(*loss, (PacketLossResult{"8.8.8.8", 10, 3, 3, 0.0f}));
}

}  // namespace
}  // namespace brimwell
