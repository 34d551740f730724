/*
 * Registers the diff query, whose definition is built with the same registry it joins.
 */
#include "commands/diff/diff_commands.hpp"

#include "bus/command_def.hpp"
#include "bus/registry.hpp"

namespace kelvo::bus {

CommandDef query_diff(const Registry& registry);

void register_diff_command(Registry& registry) { registry.add(query_diff(registry)); }

}  // namespace kelvo::bus
