/*
 * Finds the active adapter's name with one PowerShell query, then sets its servers with a second
 * script; the adapter name and both addresses are quoted for PowerShell.
 */
#include "system/dns_servers.h"

#include <fmt/format.h>

#include "platform/machine_queries.h"
#include "system/powershell.h"

namespace brimwell {

Expected<std::string, std::string> set_dns_servers(System& system, std::string_view primary,
                                                   std::string_view secondary) {
  auto adapter = run_powershell(system, kActiveAdapterNameQuery);
  // The query's own failure is reported as its message; an empty output means no adapter was up.
  if (!adapter) return unexpected(std::move(adapter).error().message);
  if (adapter->empty()) return unexpected(std::string("No active network adapter found"));

  const std::string script =
      fmt::format("Set-DnsClientServerAddress -InterfaceAlias {} -ServerAddresses @({}, {})",
                  ps_quote(*adapter), ps_quote(primary), ps_quote(secondary));
  auto set = run_powershell(system, script);
  if (!set) return unexpected(std::move(set).error().message);
  return fmt::format("DNS set to {}, {}", primary, secondary);
}

}  // namespace brimwell
