/*
 * Turns one macro list of command names into both the declarations of their defining functions and
 * a loop that adds each definition to the registry. Because both uses expand the same list, a
 * command added there is declared and registered together, in list order.
 */
#include "subdiv_commands.hpp"

#include "bus/command/command_def.hpp"
#include "bus/schema/registry.hpp"

// The family's commands; each entry is a function `CommandDef <entry>()` defined in the file of that
// name beside this one.
#define KELVO_SUBDIV_COMMANDS(command) \
  command(body_subdiv_box)             \
  command(body_subdiv_quadball)        \
  command(body_subdiv_cylinder)        \
  command(body_subdiv_sphere)          \
  command(body_subdiv_torus)           \
  command(body_subdiv_plane)           \
  command(body_from_subdiv)            \
  command(body_subdiv_from_mesh)       \
  command(query_cage)                  \
  command(feature_extrude_cage)        \
  command(feature_move_cage)           \
  command(feature_symmetry_cage)        \
  command(feature_crease_cage)          \
  command(feature_insert_cage_loop)     \
  command(feature_subdivide_cage)       \
  command(feature_delete_cage)          \
  command(feature_bridge_cage)          \
  command(feature_match_cage)

namespace kelvo::bus {

// Expands to a declaration per entry, which the loop below needs before it can take the functions'
// addresses.
KELVO_SUBDIV_COMMANDS(KELVO_DECLARE_COMMAND)

void register_subdiv_commands(Registry& registry) {
  for (CommandDef (*define)() : {KELVO_SUBDIV_COMMANDS(KELVO_LIST_COMMAND)}) registry.add(define());
}

}  // namespace kelvo::bus

#undef KELVO_SUBDIV_COMMANDS
