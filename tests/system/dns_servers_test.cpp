/*
 * Tests set_dns_servers against a FakeSystem whose PowerShell replies are queued and consumed in
 * order. The first script asks for the active adapter name and the second sets both addresses on
 * that adapter. Success is judged by the reply text and the exact scripts run. Failure is judged
 * by the error text and by how many scripts ran before the call stopped.
 */
#include "system/dns_servers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/fake_system.h"
#include "platform/machine_queries.h"

namespace brimwell {
namespace {

using ::testing::ElementsAre;

TEST(SetDnsServers, SetsTheFirstActiveAdapterWithEveryValueQuoted) {
  struct Case {
    std::string adapter_output, primary, secondary;
    std::string command;
  };
  // The third case shows each single quote doubled inside its quoted literal, so a value cannot
  // close the string and run further commands. Surrounding spaces and an empty secondary pass
  // through untouched, and the trailing line break of the adapter name is dropped.
  const Case cases[] = {
      {"Ethernet\r\n", "1.1.1.1", "1.0.0.1",
       "Set-DnsClientServerAddress -InterfaceAlias 'Ethernet' -ServerAddresses @('1.1.1.1', '1.0.0.1')"},
      {"Wi-Fi 2", "8.8.8.8", "",
       "Set-DnsClientServerAddress -InterfaceAlias 'Wi-Fi 2' -ServerAddresses @('8.8.8.8', '')"},
      {"Bob's LAN", "1.1.1.1'); Restart-Computer; ('", " 9.9.9.9 ",
       "Set-DnsClientServerAddress -InterfaceAlias 'Bob''s LAN' -ServerAddresses "
       "@('1.1.1.1''); Restart-Computer; (''', ' 9.9.9.9 ')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    FakeSystem fake;
    fake.powershell.queue(PowerShellReply::output(c.adapter_output));
    System system = fake.system();
    const auto result = set_dns_servers(system, c.primary, c.secondary);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, "DNS set to " + c.primary + ", " + c.secondary);
    EXPECT_THAT(fake.powershell.scripts(), ElementsAre(std::string(kActiveAdapterNameQuery), c.command));
  }
}

TEST(SetDnsServers, RejectsWithoutAnActiveAdapterOrWhenAScriptFails) {
  struct Case {
    std::vector<PowerShellReply> replies;
    std::string error;
    std::size_t scripts;
  };
  // The script count shows that a missing adapter or a failed first query stops before any set
  // command is sent. An answer made only of spaces and line breaks counts as no adapter.
  const Case cases[] = {
      {{PowerShellReply::output("  \r\n")}, "No active network adapter found", 1},
      {{PowerShellReply::exit(1, "Get-NetAdapter: access denied")}, "PowerShell command failed", 1},
      {{PowerShellReply::cannot_start()}, "Failed to run PowerShell", 1},
      {{PowerShellReply::output("Ethernet"), PowerShellReply::exit(1)}, "PowerShell command failed", 2},
      {{PowerShellReply::output("Ethernet"), PowerShellReply::cannot_start()}, "Failed to run PowerShell", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    FakeSystem fake;
    fake.powershell.queue(c.replies);
    System system = fake.system();
    const auto result = set_dns_servers(system, "1.1.1.1", "1.0.0.1");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(fake.powershell.count(), c.scripts);
  }
}

}  // namespace
}  // namespace brimwell
