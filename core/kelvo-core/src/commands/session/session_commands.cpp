#include "session_commands.hpp"

#include "bus/command/command_def.hpp"
#include "bus/schema/registry.hpp"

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

void register_session_commands(Registry& registry) {
  for (CommandDef (*define)() : {KELVO_SESSION_COMMANDS(KELVO_LIST_COMMAND)}) registry.add(define());
}

}  // namespace kelvo::bus

#undef KELVO_SESSION_COMMANDS
