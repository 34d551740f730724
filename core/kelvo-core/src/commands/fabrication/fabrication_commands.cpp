#include "fabrication_commands.hpp"

#include "bus/command/command_def.hpp"
#include "bus/schema/registry.hpp"

// The family's commands; each entry is a function `CommandDef <entry>()` defined in the file of that
// name beside this one.
#define KELVO_FABRICATION_COMMANDS(command) \
  command(export_quote)                     \
  command(export_viewer)                    \
  command(export_build_instructions)        \
  command(query_open_with)

namespace kelvo::bus {

KELVO_FABRICATION_COMMANDS(KELVO_DECLARE_COMMAND)

void register_fabrication_commands(Registry& registry) {
  for (CommandDef (*define)() : {KELVO_FABRICATION_COMMANDS(KELVO_LIST_COMMAND)}) registry.add(define());
}

}  // namespace kelvo::bus

#undef KELVO_FABRICATION_COMMANDS
