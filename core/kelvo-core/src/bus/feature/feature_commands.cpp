/*
 * Registration entry points for the timeline commands, where the edit commands are built with the
 * very registry they are added to, because they rebuild through it later.
 */
#include "feature/feature_commands.hpp"

#include "bus/registry.hpp"

namespace kelvo::bus {

CommandDef query_features();
CommandDef feature_edit(const Registry& registry);
CommandDef construct_edit(const Registry& registry);

void register_feature_commands(Registry& registry) { registry.add(query_features()); }

void register_feature_edit_command(Registry& registry) { registry.add(feature_edit(registry)); }

void register_construct_edit_command(Registry& registry) { registry.add(construct_edit(registry)); }

}  // namespace kelvo::bus
