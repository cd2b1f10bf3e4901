#pragma once
// The 42 commands the page can invoke, and the handler the host hands every command message to.
#include <span>

#include "commands/dispatcher.h"
#include "commands/invocation.h"
#include "platform/system.h"

namespace brimwell {

// Every row, fixed when the program is built.
std::span<const CommandRow> command_table();

// The app's command handler: a worker pool of one thread per core and a dispatcher over the table.
// Both live until the process ends (command tasks are never cancelled; at exit they end with the
// process, unanswered), so the handler may be copied and called for the whole run.
CommandHandler make_command_handler(System& system);

}  // namespace brimwell
