/*
 * Assembles the window host's options for one run.
 */
#include "app/host_setup.h"

#include <array>

#include "commands/table/command_table.h"
#include "host/invoke_key.h"

namespace brimwell {

HostOptions make_host_options(System& system, bool automation) {
  // Sixteen random bytes become this run's invoke key, and the command table is built over the
  // same system.
  std::array<std::uint8_t, 16> key_bytes{};
  system.random.fill(key_bytes);
  HostOptions host;
  host.invoke_key = invoke_key_from_bytes(key_bytes);
  host.commands = make_command_handler(system);
  host.automation = automation;
  return host;
}

}  // namespace brimwell
