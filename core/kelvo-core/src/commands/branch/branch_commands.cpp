#include "branch_commands.hpp"

#include "bus/command/command_def.hpp"
#include "bus/schema/registry.hpp"

// The family's commands; each entry is a function `CommandDef <entry>()` defined in the file of that
// name beside this one.
#define KELVO_BRANCH_COMMANDS(command) \
  command(doc_branch)                  \
  command(doc_switch_branch)           \
  command(doc_delete_branch)           \
  command(query_branches)

namespace kelvo::bus {

KELVO_BRANCH_COMMANDS(KELVO_DECLARE_COMMAND)

void register_branch_commands(Registry& registry) {
  for (CommandDef (*define)() : {KELVO_BRANCH_COMMANDS(KELVO_LIST_COMMAND)}) registry.add(define());
}

}  // namespace kelvo::bus

#undef KELVO_BRANCH_COMMANDS
