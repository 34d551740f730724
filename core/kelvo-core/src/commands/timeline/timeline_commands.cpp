#include "timeline_commands.hpp"

#include "bus/command/command_def.hpp"
#include "bus/schema/registry.hpp"

// The family's commands; each entry is a function `CommandDef <entry>()` defined in the file of that
// name beside this one.
#define KELVO_TIMELINE_COMMANDS(command) \
  command(query_features)                \
  command(feature_edit)                  \
  command(construct_edit)                \
  command(feature_suppress)              \
  command(feature_suppressed)            \
  command(feature_reorder)               \
  command(feature_set_rollback)          \
  command(feature_move)                 \
  command(feature_set_intent)            \
  command(doc_create_timeline_group)     \
  command(doc_move_to_timeline_group)    \
  command(doc_delete_timeline_group)

namespace kelvo::bus {

KELVO_TIMELINE_COMMANDS(KELVO_DECLARE_COMMAND)

void register_timeline_commands(Registry& registry) {
  for (CommandDef (*define)() : {KELVO_TIMELINE_COMMANDS(KELVO_LIST_COMMAND)}) registry.add(define());
}

}  // namespace kelvo::bus

#undef KELVO_TIMELINE_COMMANDS
