#include "mcp_setup_commands.hpp"

#include "bus/command/command_def.hpp"
#include "bus/schema/registry.hpp"

// The family's commands; each entry is a function `CommandDef <entry>()` defined in the file of that
// name beside this one.
#define KELVO_MCP_SETUP_COMMANDS(command) \
  command(core_install_mcp_config)        \
  command(query_mcp_setup)

namespace kelvo::bus {

KELVO_MCP_SETUP_COMMANDS(KELVO_DECLARE_COMMAND)

void register_mcp_setup_commands(Registry& registry) {
  for (CommandDef (*define)() : {KELVO_MCP_SETUP_COMMANDS(KELVO_LIST_COMMAND)}) registry.add(define());
}

}  // namespace kelvo::bus

#undef KELVO_MCP_SETUP_COMMANDS
