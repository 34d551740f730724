#include "render_commands.hpp"

#include "bus/command/command_def.hpp"
#include "bus/schema/registry.hpp"

// The family's commands; each entry is a function `CommandDef <entry>()` defined in the file of that
// name beside this one.
#define KELVO_RENDER_COMMANDS(command) \
  command(view_screenshot)             \
  command(view_render)                 \
  command(view_register_provider)      \
  command(view_provide_image)          \
  command(query_render_providers)      \
  command(export_video)

namespace kelvo::bus {

KELVO_RENDER_COMMANDS(KELVO_DECLARE_COMMAND)

void register_render_commands(Registry& registry) {
  for (CommandDef (*define)() : {KELVO_RENDER_COMMANDS(KELVO_LIST_COMMAND)}) registry.add(define());
}

}  // namespace kelvo::bus

#undef KELVO_RENDER_COMMANDS
