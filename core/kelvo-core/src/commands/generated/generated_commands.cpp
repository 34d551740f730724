#include "generated_commands.hpp"

#include "bus/command/command_def.hpp"
#include "bus/schema/registry.hpp"

// The family's commands; each entry is a function `CommandDef <entry>()` defined in the file of that
// name beside this one.
#define KELVO_GENERATED_COMMANDS(command) \
  command(body_chain)                     \
  command(body_field)                     \
  command(body_from_field)                \
  command(feature_flexify)                \
  command(feature_lattice)

namespace kelvo::bus {

KELVO_GENERATED_COMMANDS(KELVO_DECLARE_COMMAND)

void register_generated_commands(Registry& registry) {
  for (CommandDef (*define)() : {KELVO_GENERATED_COMMANDS(KELVO_LIST_COMMAND)}) registry.add(define());
}

}  // namespace kelvo::bus

#undef KELVO_GENERATED_COMMANDS
