#include "canvas_commands.hpp"

#include "bus/command/command_def.hpp"
#include "bus/schema/registry.hpp"

// The family's commands; each entry is a function `CommandDef <entry>()` defined in the file of that
// name beside this one (the two imports share import_canvas.cpp).
#define KELVO_CANVAS_COMMANDS(command) \
  command(import_png)                  \
  command(import_jpeg)                 \
  command(query_canvas)                \
  command(doc_set_canvas_frame)        \
  command(query_canvas_circles)        \
  command(query_canvas_outline)        \
  command(body_lithophane)             \
  command(body_relief)                 \
  command(export_lithophane)

namespace kelvo::bus {

KELVO_CANVAS_COMMANDS(KELVO_DECLARE_COMMAND)

void register_canvas_commands(Registry& registry) {
  for (CommandDef (*define)() : {KELVO_CANVAS_COMMANDS(KELVO_LIST_COMMAND)}) registry.add(define());
}

}  // namespace kelvo::bus

#undef KELVO_CANVAS_COMMANDS
