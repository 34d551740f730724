/*
 * One macro list names the family's command functions and is expanded twice: once to declare them
 * and once to fill the array that register_construct_commands walks, adding each definition to the
 * registry in list order. A new command needs an entry in the list and a function of the same
 * name; without the function the program does not link.
 */
#include "construct_commands.hpp"

#include "bus/command/command_def.hpp"
#include "bus/schema/registry.hpp"

// The family's commands; each entry is a function `CommandDef <entry>()` defined in the file of that
// name beside this one.
#define KELVO_CONSTRUCT_COMMANDS(command) \
  command(construct_plane)                \
  command(construct_reattach)             \
  command(query_plane)                    \
  command(construct_axis)                 \
  command(query_axis)                     \
  command(construct_point)                \
  command(query_point)                    \
  command(construct_coordinate_system)    \
  command(query_coordinate_system)        \
  command(doc_set_visible)                \
  command(doc_set_opacity)                \
  command(doc_rename)                     \
  command(doc_set_appearance)             \
  command(doc_create_folder)              \
  command(doc_move_to_folder)             \
  command(doc_delete_folder)              \
  command(doc_delete)

namespace kelvo::bus {

KELVO_CONSTRUCT_COMMANDS(KELVO_DECLARE_COMMAND)

void register_construct_commands(Registry& registry) {
  // The array holds function pointers, so each definition is built only when its turn comes.
  for (CommandDef (*define)() : {KELVO_CONSTRUCT_COMMANDS(KELVO_LIST_COMMAND)}) registry.add(define());
}

}  // namespace kelvo::bus

#undef KELVO_CONSTRUCT_COMMANDS
