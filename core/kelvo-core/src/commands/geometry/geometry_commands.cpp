#include "geometry_commands.hpp"

#include "bus/command/command_def.hpp"
#include "bus/schema/registry.hpp"

// The family's commands; each entry is a function `CommandDef <entry>()` defined in the file of that
// name beside this one.
#define KELVO_GEOMETRY_COMMANDS(command) \
  command(body_box)                      \
  command(body_cylinder)                 \
  command(body_sphere)                   \
  command(body_torus)                    \
  command(body_helix)                    \
  command(query_tessellate)              \
  command(query_edges)                   \
  command(query_vertices)                \
  command(query_tangent_chain)

namespace kelvo::bus {

KELVO_GEOMETRY_COMMANDS(KELVO_DECLARE_COMMAND)

void register_geometry_commands(Registry& registry) {
  for (CommandDef (*define)() : {KELVO_GEOMETRY_COMMANDS(KELVO_LIST_COMMAND)}) registry.add(define());
}

}  // namespace kelvo::bus

#undef KELVO_GEOMETRY_COMMANDS
