#include "import_commands.hpp"

#include "bus/command/command_def.hpp"
#include "bus/schema/registry.hpp"

// The family's commands; each entry is a function `CommandDef <entry>()` defined in the file of that
// name beside this one.
#define KELVO_IMPORT_COMMANDS(command) \
  command(import_step)                 \
  command(import_iges)                 \
  command(import_stl)                  \
  command(import_obj)                  \
  command(import_3mf)                  \
  command(import_dxf)                  \
  command(query_reference_mesh)        \
  command(body_from_reference_mesh)    \
  command(import_idf)

namespace kelvo::bus {

KELVO_IMPORT_COMMANDS(KELVO_DECLARE_COMMAND)

void register_import_commands(Registry& registry) {
  for (CommandDef (*define)() : {KELVO_IMPORT_COMMANDS(KELVO_LIST_COMMAND)}) registry.add(define());
}

}  // namespace kelvo::bus

#undef KELVO_IMPORT_COMMANDS
