#include "export_commands.hpp"

#include "bus/command/command_def.hpp"
#include "bus/schema/registry.hpp"

// The family's commands; each entry is a function `CommandDef <entry>()` defined in the file of that
// name beside this one.
#define KELVO_EXPORT_COMMANDS(command) \
  command(export_step)                 \
  command(export_iges)                 \
  command(export_stl)                  \
  command(export_obj)                  \
  command(export_3mf)                  \
  command(export_gltf)                 \
  command(export_dxf)                  \
  command(export_svg)

namespace kelvo::bus {

KELVO_EXPORT_COMMANDS(KELVO_DECLARE_COMMAND)

void register_export_commands(Registry& registry) {
  for (CommandDef (*define)() : {KELVO_EXPORT_COMMANDS(KELVO_LIST_COMMAND)}) registry.add(define());
}

}  // namespace kelvo::bus

#undef KELVO_EXPORT_COMMANDS
