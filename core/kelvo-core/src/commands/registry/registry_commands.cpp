#include "registry_commands.hpp"

#include "bus/command/command_def.hpp"
#include "bus/schema/registry.hpp"

// The family's commands; each entry is a function `CommandDef <entry>()` defined in the file of that
// name beside this one. Those of the second list exist only in a core started to allow them.
#define KELVO_REGISTRY_COMMANDS(command) \
  command(query_commands)
#define KELVO_REGISTRY_REMOTE_SHUTDOWN_COMMANDS(command) \
  command(core_shutdown)

namespace kelvo::bus {

KELVO_REGISTRY_COMMANDS(KELVO_DECLARE_COMMAND)

void register_registry_commands(Registry& registry, bool allow_remote_shutdown) {
  for (CommandDef (*define)() : {KELVO_REGISTRY_COMMANDS(KELVO_LIST_COMMAND)}) registry.add(define());
  if (!allow_remote_shutdown) return;
  for (CommandDef (*define)() : {KELVO_REGISTRY_REMOTE_SHUTDOWN_COMMANDS(KELVO_LIST_COMMAND)}) registry.add(define());
}

}  // namespace kelvo::bus

#undef KELVO_REGISTRY_REMOTE_SHUTDOWN_COMMANDS
#undef KELVO_REGISTRY_COMMANDS
