// The network rows end to end through the real dispatcher: replies in their JSON form, failures as
// the CommandError record, argument errors as plain text.
#include <gtest/gtest.h>

#include "commands/table/command_table.h"
#include "fakes/fake_system.h"
#include "fakes/temp_folder.h"
#include "rows_fixture.h"

namespace brimwell {
namespace {

using testing::call;
using testing::json_args;

using NetworkRowsTest = testing::RowsTest;

// The steps share state and run in order: set_dns and toggle_tcp_setting are read back by
// get_network_state, so reordering them changes the expected replies. A successful change answers
// null. A body failure is the CommandError record with category, details and message, while an
// argument error is a bare JSON string.
TEST_F(NetworkRowsTest, StoredSettingsRoundTrip) {
  struct Step {
    const char* name;
    const char* args;
    bool ok;
    const char* reply;  // compact JSON
  } steps[] = {
      {"set_dns", R"({"servers": ["1.1.1.1", "2606:4700::1111"]})", true, "null"},
      {"toggle_tcp_setting", R"({"setting": "NagleAlgorithm", "enabled": true})", true, "null"},
      {"get_network_state", "{}", true,
       R"({"dnsServers":["1.1.1.1","2606:4700::1111"],"nagleDisabled":true,"tcpWindowScaling":true,)"
       R"("receiveSideScaling":true,"mtu":1500,"packetSchedulingPriority":false,"interruptModeration":true,)"
       R"("nicPowerSaving":true,"connectionType":{"type":"Ethernet","duplexMode":"Full","flowControl":false}})"},
      {"detect_mtu", "{}", true, R"({"detectedMtu":1500,"currentMtu":1500,"fragmentationDetected":false})"},
      {"apply_network_preset", R"({"preset": "EthernetPriority"})", true, "null"},
      {"set_dns", R"({"servers": ["1.1.1.1", "abc"]})", false,
       R"({"category":"ValidationError","details":"Entry 2 ('abc') is not a valid IPv4 or IPv6 address",)"
       R"("message":"Invalid DNS server address"})"},
      {"apply_network_preset", R"({"preset": "ethernetPriority"})", false,
       R"("invalid args `preset` for command `apply_network_preset`: unknown variant `ethernetPriority`, )"
       R"(expected one of `CompetitivePing`, `StableConnection`, `WiFiOptimization`, `EthernetPriority`")"},
      {"toggle_tcp_setting", R"({"setting": "Nagle", "enabled": true})", false,
       R"("invalid args `setting` for command `toggle_tcp_setting`: unknown variant `Nagle`, )"
       R"(expected one of `NagleAlgorithm`, `TcpWindowScaling`, `ReceiveSideScaling`")"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // The NagleAlgorithm toggle with enabled true shows up in the state as nagleDisabled true.
    const Reply reply = invoke(step.name, step.args);
    EXPECT_EQ(reply.ok, step.ok);
    EXPECT_EQ(write_json_compact(reply.value), step.reply);
  }
  // This count depends on every step above, failed ones included, so adding, removing or
  // reordering steps may change it.
  const Reply log = invoke("get_audit_log", "{}");
  ASSERT_TRUE(log.ok);
  EXPECT_EQ(log.value.size(), 2u);
}

// The ping and tracert outputs are canned in the process fake, and the rows parse their figures
// from that text. "Sent = 20, Received = 20, Lost = 0" becomes 20 sent, 20 received and 0.0 loss,
// and "Minimum = 0ms, Maximum = 1ms, Average = 0ms" becomes minMs 0.0, maxMs 1.0 and avgMs 0.0.
// The packet loss monitor reads the same ping text, so it also reports 20 sent for 10 seconds. The
// single tracert hop with three "<1 ms" readings is reported as latencyMs 0.5.
TEST_F(NetworkRowsTest, ConsoleToolRowsAnswerWithTheirFigures) {
  fake.processes.set_output("ping",
                            "Reply from 127.0.0.1: bytes=32 time<1ms TTL=128\r\n"
                            "    Packets: Sent = 20, Received = 20, Lost = 0 (0% loss),\r\n"
                            "    Minimum = 0ms, Maximum = 1ms, Average = 0ms\r\n");
  fake.processes.set_output("tracert", "  1    <1 ms    <1 ms    <1 ms  localhost [127.0.0.1]\r\n");
  struct Step {
    const char* name;
    const char* args;
    bool ok;
    const char* reply;
  } steps[] = {
      {"run_latency_test", R"({"target": "127.0.0.1", "packetCount": 20})", true,
       R"({"target":"127.0.0.1","packetsSent":20,"packetsReceived":20,"packetLossPercent":0.0,"minMs":0.0,)"
       R"("maxMs":1.0,"avgMs":0.0,"jitterMs":0.0})"},
      {"run_packet_loss_monitor", R"({"target": "127.0.0.1", "durationSeconds": 10})", true,
       R"({"target":"127.0.0.1","durationSeconds":10,"packetsSent":20,"packetsReceived":20,"packetLossPercent":0.0})"},
      {"run_route_analysis", R"({"target": "127.0.0.1"})", true,
       R"({"target":"127.0.0.1","hops":[{"hopNumber":1,"address":"127.0.0.1","latencyMs":0.5,"hostname":"localhost"}]})"},
      {"run_latency_test", R"({"target": "127.0.0.1", "packetCount": 19})", false,
       R"({"category":"ValidationError","details":"Got 19, minimum is 20 for a meaningful latency test",)"
       R"("message":"Packet count must be at least 20"})"},
      {"run_latency_test", R"({"target": "127.0.0.1", "packetCount": -1})", false, nullptr},
  };
  // A count of 19 passes argument reading but fails the body's minimum of 20 with a
  // ValidationError record. A count of -1 is refused earlier as an argument, so for that step only
  // ok false is checked.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const Reply reply = invoke(step.name, step.args);
    EXPECT_EQ(reply.ok, step.ok);
    if (step.reply != nullptr) {
      EXPECT_EQ(write_json_compact(reply.value), step.reply);
    }
  }
}

}  // namespace
}  // namespace brimwell
