#include "history_commands.hpp"

#include "bus/command/command_def.hpp"
#include "bus/schema/registry.hpp"

// The family's commands; each entry is a function `CommandDef <entry>()` defined in the file of that
// name beside this one.
#define KELVO_HISTORY_COMMANDS(command) \
  command(doc_undo)                     \
  command(doc_redo)                     \
  command(doc_set_step)                 \
  command(query_history)

namespace kelvo::bus {

KELVO_HISTORY_COMMANDS(KELVO_DECLARE_COMMAND)

void register_history_commands(Registry& registry) {
  for (CommandDef (*define)() : {KELVO_HISTORY_COMMANDS(KELVO_LIST_COMMAND)}) registry.add(define());
}

}  // namespace kelvo::bus

#undef KELVO_HISTORY_COMMANDS
