/*
 * Turns one macro list of entries into both the declarations of the command functions and the
 * array that registers them, so the two cannot drift apart. Registration walks that array, calls
 * each function for its CommandDef and passes the result through a shared step that settles how
 * recorded commands replay. The dimension commands stand outside the list; they are added last and
 * go through the same shared step from their own file.
 */
#include "drawing_commands.hpp"

#include "bus/command/command_def.hpp"
#include "bus/schema/registry.hpp"

// The family's commands; each entry is a function `CommandDef <entry>()` defined in the file of that
// name beside this one.
#define KELVO_DRAWING_COMMANDS(command) \
  command(drawing_create)               \
  command(drawing_delete)               \
  command(drawing_add_sheet)            \
  command(drawing_remove_sheet)         \
  command(drawing_set_sheet)            \
  command(query_drawings)               \
  command(drawing_place_view)           \
  command(drawing_project_view)         \
  command(drawing_section_view)         \
  command(drawing_detail_view)          \
  command(drawing_auxiliary_view)       \
  command(drawing_flat_pattern_view)    \
  command(drawing_remove_view)          \
  command(drawing_set_view)             \
  command(query_view_geometry)          \
  command(drawing_insert_bom)           \
  command(drawing_set_bom)              \
  command(drawing_remove_bom)           \
  command(drawing_insert_revision_table) \
  command(drawing_set_revision_table)   \
  command(drawing_remove_revision_table) \
  command(drawing_insert_title_block)   \
  command(drawing_remove_title_block)   \
  command(drawing_set_title_block)      \
  command(drawing_insert_bend_table)    \
  command(drawing_remove_bend_table)    \
  command(drawing_set_bend_table)       \
  command(drawing_add_gdt)              \
  command(drawing_remove_gdt)           \
  command(drawing_set_gdt)              \
  command(drawing_add_annotation)       \
  command(drawing_remove_annotation)    \
  command(drawing_set_annotation)       \
  command(drawing_add_balloons)         \
  command(drawing_insert_hole_table)    \
  command(drawing_remove_hole_table)    \
  command(drawing_set_hole_table)        \
  command(drawing_export_sheet)

namespace kelvo::bus {

// Declares every entry, since the functions are defined in other files and their addresses are
// taken below. An entry listed here without a definition compiles but fails at link time.
KELVO_DRAWING_COMMANDS(KELVO_DECLARE_COMMAND)

void add_drawing_command(Registry& registry, CommandDef command) {
  // A record about a model may outlive what it names, so a replay keeps what it no longer finds.
  if (command.command_class == CommandClass::recorded) command.replay_references = ReplayReferences::lenient;
  // The definition was taken by value, so the change above touches this copy alone and the copy
  // can be moved on.
  registry.add(std::move(command));
}

void register_drawing_commands(Registry& registry) {
  // List order is registration order, so moving an entry in the macro moves its command in the
  // registry.
  for (CommandDef (*define)() : {KELVO_DRAWING_COMMANDS(KELVO_LIST_COMMAND)}) add_drawing_command(registry, define());
  register_drawing_dimension_commands(registry);
}

}  // namespace kelvo::bus

#undef KELVO_DRAWING_COMMANDS
