#include "shortcuts_commands.hpp"

#include "bus/command/command_def.hpp"
#include "bus/schema/registry.hpp"

// The family's commands; each entry is a function `CommandDef <entry>()` defined in the file of that
// name beside this one.
#define KELVO_SHORTCUTS_COMMANDS(command) \
  command(core_set_shortcuts)             \
  command(query_shortcuts)

namespace kelvo::bus {

KELVO_SHORTCUTS_COMMANDS(KELVO_DECLARE_COMMAND)

void register_shortcuts_commands(Registry& registry) {
  for (CommandDef (*define)() : {KELVO_SHORTCUTS_COMMANDS(KELVO_LIST_COMMAND)}) registry.add(define());
}

}  // namespace kelvo::bus

#undef KELVO_SHORTCUTS_COMMANDS
