#include "assembly_commands.hpp"

#include "bus/command/command_def.hpp"
#include "bus/command/registry.hpp"

// The family's commands in the order query.commands lists them; each entry is a function
// `CommandDef <entry>()` defined in the file of that name beside this one. The commands whose
// handlers are not built yet join the list with their handlers.
#define KELVO_ASSEMBLY_COMMANDS(command)  \
  command(assembly_create_joint)          \
  command(assembly_create_rigid_group)    \
  command(assembly_create_interference_body) \
  command(feature_align)                  \
  command(assembly_create_component)      \
  command(assembly_insert_component)      \
  command(query_links)                    \
  command(doc_pack)                       \
  command(assembly_relink)                \
  command(body_derive)

namespace kelvo::bus {

KELVO_ASSEMBLY_COMMANDS(KELVO_DECLARE_COMMAND)

void register_assembly_commands(Registry& registry) {
  for (CommandDef (*define)() : {KELVO_ASSEMBLY_COMMANDS(KELVO_LIST_COMMAND)}) registry.add(define());
}

}  // namespace kelvo::bus

#undef KELVO_ASSEMBLY_COMMANDS
