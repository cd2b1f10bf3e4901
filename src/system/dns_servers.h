#pragma once
// The DNS servers of the machine's active network adapter.
#include <string>
#include <string_view>

#include "platform/system.h"
#include "support/expected.h"

namespace brimwell {

// Gives the first adapter that is up the two servers, primary first: "DNS set to {primary},
// {secondary}". Fails with "No active network adapter found" or the PowerShell failure's message.
// The addresses go to the cmdlet unchecked and untrimmed.
Expected<std::string, std::string> set_dns_servers(System& system, std::string_view primary,
                                                   std::string_view secondary);

}  // namespace brimwell
