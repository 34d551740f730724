#include "provenance_commands.hpp"

#include "bus/command/command_def.hpp"
#include "bus/schema/registry.hpp"

// The family's commands; each entry is a function `CommandDef <entry>()` defined in the file of that
// name beside this one.
#define KELVO_PROVENANCE_COMMANDS(command) \
  command(query_provenance)

namespace kelvo::bus {

KELVO_PROVENANCE_COMMANDS(KELVO_DECLARE_COMMAND)

void register_provenance_commands(Registry& registry) {
  for (CommandDef (*define)() : {KELVO_PROVENANCE_COMMANDS(KELVO_LIST_COMMAND)}) registry.add(define());
}

}  // namespace kelvo::bus

#undef KELVO_PROVENANCE_COMMANDS
