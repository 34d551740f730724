#include "tabs_commands.hpp"

#include "bus/command/command_def.hpp"
#include "bus/schema/registry.hpp"

// The family's commands; each entry is a function `CommandDef <entry>()` defined in the file of that
// name beside this one.
#define KELVO_TABS_COMMANDS(command) \
  command(query_documents)           \
  command(core_switch_document)      \
  command(core_duplicate_document)   \
  command(doc_close)                 \
  command(core_take_lock)

namespace kelvo::bus {

KELVO_TABS_COMMANDS(KELVO_DECLARE_COMMAND)

void register_tabs_commands(Registry& registry) {
  for (CommandDef (*define)() : {KELVO_TABS_COMMANDS(KELVO_LIST_COMMAND)}) registry.add(define());
}

}  // namespace kelvo::bus

#undef KELVO_TABS_COMMANDS
