/*
 * Puts the sheet-metal family into the command registry from a single macro list. The list is
 * expanded twice, once to declare the functions and once to collect their addresses, so adding a
 * command means adding one entry and defining its function.
 */
#include "sheet_metal_commands.hpp"

#include "bus/command/command_def.hpp"
#include "bus/schema/registry.hpp"

// The family's commands; each entry is a function `CommandDef <entry>()` defined in the file of that
// name beside this one.
#define KELVO_SHEET_METAL_COMMANDS(command) \
  command(feature_base_flange)              \
  command(feature_contour_flange)           \
  command(feature_edge_flange)              \
  command(feature_hem)                      \
  command(feature_rip)                      \
  command(feature_corner_relief)            \
  command(feature_close_corner)             \
  command(feature_bend)                     \
  command(feature_jog)                      \
  command(feature_unbend)                   \
  command(feature_rebend)                   \
  command(query_bends)                      \
  command(query_flat_pattern)               \
  command(export_flat_pattern)              \
  command(export_slices)

namespace kelvo::bus {

// Has to come before the registration function, which takes the address of every function declared
// here.
KELVO_SHEET_METAL_COMMANDS(KELVO_DECLARE_COMMAND)

void register_sheet_metal_commands(Registry& registry) {
  // Calls each entry once, in list order, and hands the definition it returns to the registry.
  for (CommandDef (*define)() : {KELVO_SHEET_METAL_COMMANDS(KELVO_LIST_COMMAND)}) registry.add(define());
}

}  // namespace kelvo::bus

#undef KELVO_SHEET_METAL_COMMANDS
