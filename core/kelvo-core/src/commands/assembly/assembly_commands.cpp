#include "assembly_commands.hpp"

#include "bus/command/command_def.hpp"
#include "bus/schema/registry.hpp"

// The family's commands in the order query.commands lists them; each entry is a function
// `CommandDef <entry>()` defined in the file of that name beside this one. The commands whose
// handlers are not built yet join the list with their handlers.
#define KELVO_ASSEMBLY_COMMANDS(command)  \
  command(assembly_create_joint)          \
  command(assembly_create_rigid_group)    \
  command(assembly_create_interference_body) \
  command(feature_align)                  \
  command(assembly_create_component)      \
  command(assembly_insert_component)      \
  command(query_links)                    \
  command(doc_pack)                       \
  command(assembly_relink)                \
  command(body_derive)                    \
  command(assembly_place_component)       \
  command(assembly_mirror_component)      \
  command(assembly_set_grounded)          \
  command(assembly_set_joint_value)       \
  command(query_joints)                   \
  command(query_rigid_groups)             \
  command(query_interference)             \
  command(assembly_set_interference_ignored) \
  command(query_motion_study)             \
  command(assembly_create_explode_state)  \
  command(assembly_set_explode_offset)    \
  command(query_explode_states)           \
  command(assembly_create_section_state)  \
  command(assembly_set_section_plane)     \
  command(query_section_states)           \
  command(assembly_create_named_view)     \
  command(assembly_update_named_view)     \
  command(query_named_views)              \
  command(assembly_delete_display_state)  \
  command(assembly_replace_component)     \
  command(assembly_insert_standard_part)

namespace kelvo::bus {

KELVO_ASSEMBLY_COMMANDS(KELVO_DECLARE_COMMAND)

void register_assembly_commands(Registry& registry) {
  for (CommandDef (*define)() : {KELVO_ASSEMBLY_COMMANDS(KELVO_LIST_COMMAND)}) registry.add(define());
}

}  // namespace kelvo::bus

#undef KELVO_ASSEMBLY_COMMANDS
