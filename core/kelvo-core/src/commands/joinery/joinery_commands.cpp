#include "joinery_commands.hpp"

#include "bus/command/command_def.hpp"
#include "bus/schema/registry.hpp"

// The family's commands; each entry is a function `CommandDef <entry>()` defined in the file of that
// name beside this one.
#define KELVO_JOINERY_COMMANDS(command) \
  command(feature_dowel)                  \
  command(feature_dovetail)               \
  command(feature_finger_joint)           \
  command(feature_snap_fit)               \
  command(feature_living_hinge)           \
  command(feature_drain_hole)             \
  command(query_drain_sites)

namespace kelvo::bus {

KELVO_JOINERY_COMMANDS(KELVO_DECLARE_COMMAND)

void register_joinery_commands(Registry& registry) {
  for (CommandDef (*define)() : {KELVO_JOINERY_COMMANDS(KELVO_LIST_COMMAND)}) registry.add(define());
}

}  // namespace kelvo::bus

#undef KELVO_JOINERY_COMMANDS
