/*
 * Registers the history commands, building undo, redo and set-step with the registry they join. A
 * second call on one registry throws, since the names are taken.
 */
#include "commands/history/history_commands.hpp"

#include "bus/command_def.hpp"
#include "bus/registry.hpp"

namespace kelvo::bus {

CommandDef doc_undo(const Registry& registry);
CommandDef doc_redo(const Registry& registry);
CommandDef doc_set_step(const Registry& registry);
CommandDef query_history();

void register_history_commands(Registry& registry) {
  registry.add(doc_undo(registry));
  registry.add(doc_redo(registry));
  registry.add(doc_set_step(registry));
  registry.add(query_history());
}

}  // namespace kelvo::bus
