#include "solid_commands.hpp"

#include "bus/command/command_def.hpp"
#include "bus/schema/registry.hpp"

// The family's commands; each entry is a function `CommandDef <entry>()` defined in the file of that
// name beside this one.
#define KELVO_SOLID_COMMANDS(command) \
  command(feature_extrude)            \
  command(feature_revolve)            \
  command(feature_sweep)              \
  command(feature_loft)               \
  command(feature_rib)                \
  command(feature_emboss)             \
  command(feature_hole)               \
  command(feature_pattern)            \
  command(feature_mirror)             \
  command(body_composite_curve)       \
  command(feature_thread)             \
  command(feature_fit)

namespace kelvo::bus {

KELVO_SOLID_COMMANDS(KELVO_DECLARE_COMMAND)

void register_solid_commands(Registry& registry) {
  for (CommandDef (*define)() : {KELVO_SOLID_COMMANDS(KELVO_LIST_COMMAND)}) registry.add(define());
}

}  // namespace kelvo::bus

#undef KELVO_SOLID_COMMANDS
