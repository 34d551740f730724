/*
 * Declares the session commands from one macro list and adds them through small registration
 * functions, one for each group, so the caller sets the order of the groups. The list itself
 * registers nothing: a new entry must also be named in one of the functions below, or it is
 * declared and never added.
 */
#include "commands/session/session_commands.hpp"

#include "bus/command_def.hpp"
#include "bus/registry.hpp"

// The family's commands; each entry is a function `CommandDef <entry>()` defined in the file of that
// name beside this one.
#define KELVO_SESSION_COMMANDS(command) \
  command(query_version)                \
  command(query_diagnostics)            \
  command(core_pause)                   \
  command(core_resume)                  \
  command(query_pause_state)            \
  command(query_activity)               \
  command(core_identify)                \
  command(query_connections)            \
  command(select_set)                   \
  command(query_selection)              \
  command(view_set_camera)              \
  command(query_camera)

namespace kelvo::bus {

KELVO_SESSION_COMMANDS(KELVO_DECLARE_COMMAND)

void register_version_command(Registry& registry) { registry.add(query_version()); }
void register_diagnostics_command(Registry& registry) { registry.add(query_diagnostics()); }

void register_pause_commands(Registry& registry) {
  // Written out by hand because the macro list also holds the entries of the other groups. The
  // array order is the registration order.
  for (CommandDef (*define)() : {&core_pause, &core_resume, &query_pause_state, &query_activity}) {
    registry.add(define());
  }
}

void register_identity_command(Registry& registry) { registry.add(core_identify()); }
void register_connections_command(Registry& registry) { registry.add(query_connections()); }

void register_selection_commands(Registry& registry) {
  registry.add(select_set());
  registry.add(query_selection());
}

void register_camera_commands(Registry& registry) {
  registry.add(view_set_camera());
  registry.add(query_camera());
}

}  // namespace kelvo::bus

#undef KELVO_SESSION_COMMANDS
