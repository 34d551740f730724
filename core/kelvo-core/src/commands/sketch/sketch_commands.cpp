/*
 * Gathers the sketch commands into the registry. A single macro list is expanded twice, once to
 * declare the entry functions and once to form the array that registration walks, so what is
 * declared and what is registered cannot drift apart.
 */
#include "sketch_commands.hpp"

#include "bus/command/command_def.hpp"
#include "bus/schema/registry.hpp"

// The family's commands; each entry is a function `CommandDef <entry>()` defined in the file of that
// name beside this one.
#define KELVO_SKETCH_COMMANDS(command) \
  command(sketch_new)                  \
  command(sketch_draw)                 \
  command(sketch_construction)         \
  command(sketch_centerline)           \
  command(sketch_delete)               \
  command(sketch_edit_spline)          \
  command(sketch_unconstrain)          \
  command(sketch_constrain)            \
  command(sketch_set_constraint)       \
  command(query_sketch)                \
  command(query_profiles)              \
  command(query_polyline)              \
  command(query_curvature)             \
  command(query_fonts)                 \
  command(sketch_trim)                 \
  command(sketch_break)                \
  command(sketch_extend)               \
  command(sketch_reattach)             \
  command(sketch_unlink)               \
  command(sketch_project)              \
  command(sketch_section)              \
  command(sketch_fillet)               \
  command(sketch_chamfer)              \
  command(sketch_mirror)               \
  command(sketch_offset)               \
  command(sketch_move)                 \
  command(sketch_pattern)

namespace kelvo::bus {

// Expanded inside the namespace, because the functions are defined in kelvo::bus and must be
// declared there for the calls below to reach them.
KELVO_SKETCH_COMMANDS(KELVO_DECLARE_COMMAND)

void register_sketch_commands(Registry& registry) {
  // Each definition is built during this call and added in list order.
  for (CommandDef (*define)() : {KELVO_SKETCH_COMMANDS(KELVO_LIST_COMMAND)}) registry.add(define());
}

}  // namespace kelvo::bus

#undef KELVO_SKETCH_COMMANDS
