/*
 * Holds the family's command list in one macro and expands it twice: once to declare each entry
 * function, once to fill the array that registration walks. A command added to the list is
 * therefore both declared and registered, and one left out is neither. The macro is undefined at
 * the end so that it stays local.
 */
#include "direct_edit_commands.hpp"

#include "bus/command/command_def.hpp"
#include "bus/schema/registry.hpp"

// The family's commands; each entry is a function `CommandDef <entry>()` defined in a file beside
// this one.
#define KELVO_DIRECT_EDIT_COMMANDS(command) \
  command(feature_delete_face)              \
  command(feature_press_pull)               \
  command(feature_fillet)                   \
  command(feature_chamfer)                  \
  command(feature_combine)                  \
  command(feature_hollow)                   \
  command(feature_shell)                    \
  command(feature_flip_normal)              \
  command(feature_untrim)                   \
  command(feature_extend)                   \
  command(feature_stitch)                   \
  command(feature_unstitch)                 \
  command(feature_offset)                   \
  command(feature_thicken)                  \
  command(feature_boundary_fill)            \
  command(feature_split)                    \
  command(feature_split_face)               \
  command(feature_trim)                     \
  command(feature_patch)                    \
  command(feature_project_curve)            \
  command(feature_draft)

namespace kelvo::bus {

KELVO_DIRECT_EDIT_COMMANDS(KELVO_DECLARE_COMMAND)

void register_direct_edit_commands(Registry& registry) {
  // Each entry function is called once, in list order, and the CommandDef it returns goes straight
  // to the registry.
  for (CommandDef (*define)() : {KELVO_DIRECT_EDIT_COMMANDS(KELVO_LIST_COMMAND)}) registry.add(define());
}

}  // namespace kelvo::bus

#undef KELVO_DIRECT_EDIT_COMMANDS
