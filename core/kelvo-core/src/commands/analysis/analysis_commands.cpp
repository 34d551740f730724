/*
 * Registers a family of commands from a single macro list, expanded once to declare the entry
 * functions and once to list their addresses for the loop that adds them. A new command needs a
 * line in the list and a function of that name defined in its own file, or the link fails.
 */
#include "analysis_commands.hpp"

#include <initializer_list>

#include "bus/command/command_def.hpp"
#include "bus/schema/registry.hpp"

// The family's commands; each entry is a function `CommandDef <entry>()` defined in the file of that
// name beside this one.
#define KELVO_ANALYSIS_COMMANDS(command) \
  command(query_shape_search)             \
  command(query_draft)                    \
  command(query_wall_thickness)           \
  command(query_build_fit)                \
  command(query_mirror_planes)            \
  command(query_rotation_axes)            \
  command(query_strength)                 \
  command(query_mounting_features)        \
  command(query_recognize_features)        \
  command(query_board_layout)              \
  command(query_mass_properties)           \
  command(query_find_entities)             \
  command(feature_require)                 \
  command(query_requirements)              \
  command(query_requirement_blame)         \
  command(query_design_check)             \
  command(query_design_variants)

namespace kelvo::bus {

KELVO_ANALYSIS_COMMANDS(KELVO_DECLARE_COMMAND)

void register_analysis_commands(Registry& registry) {
  // Each function is called once, in list order, and the CommandDef it returns goes straight to
  // the registry.
  for (CommandDef (*define)() : std::initializer_list<CommandDef (*)()>{KELVO_ANALYSIS_COMMANDS(KELVO_LIST_COMMAND)})
    registry.add(define());
}

}  // namespace kelvo::bus

#undef KELVO_ANALYSIS_COMMANDS
