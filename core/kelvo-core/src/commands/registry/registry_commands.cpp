#include "registry_commands.hpp"

#include "bus/command/command_def.hpp"
#include "bus/command/registry.hpp"

// The family's commands; each entry is a function `CommandDef <entry>()` defined in the file of that
// name beside this one. core.shutdown is not among them: only a core started to allow it has it.
#define KELVO_REGISTRY_COMMANDS(command) \
  command(query_commands)

namespace kelvo::bus {

KELVO_REGISTRY_COMMANDS(KELVO_DECLARE_COMMAND)
CommandDef core_shutdown();

void register_registry_commands(Registry& registry) {
  for (CommandDef (*define)() : {KELVO_REGISTRY_COMMANDS(KELVO_LIST_COMMAND)}) registry.add(define());
}

void register_shutdown_command(Registry& registry) { registry.add(core_shutdown()); }

}  // namespace kelvo::bus

#undef KELVO_REGISTRY_COMMANDS
