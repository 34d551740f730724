/*
 * Registers the timeline commands through separate functions, so the caller decides where each
 * lands in the registry's order. Entries that take a registry are given the same one they are
 * added to.
 */
#include "commands/timeline/timeline_commands.hpp"

#include "bus/registry.hpp"

namespace kelvo::bus {

// Declared by hand, so each signature must match its definition; a differing parameter list shows
// up only as a link error.
CommandDef query_features();
CommandDef feature_edit(const Registry& registry);
CommandDef construct_edit(const Registry& registry);
CommandDef feature_suppress(const Registry& registry);
CommandDef feature_suppressed();
CommandDef feature_reorder(const Registry& registry);
CommandDef feature_set_rollback(const Registry& registry);
CommandDef feature_move();

void register_feature_commands(Registry& registry) { registry.add(query_features()); }

void register_feature_edit_command(Registry& registry) { registry.add(feature_edit(registry)); }

void register_construct_edit_command(Registry& registry) { registry.add(construct_edit(registry)); }

// Adds two commands in a fixed order; only the first is built with the registry.
void register_feature_suppress_commands(Registry& registry) {
  registry.add(feature_suppress(registry));
  registry.add(feature_suppressed());
}

void register_feature_reorder_command(Registry& registry) { registry.add(feature_reorder(registry)); }

void register_feature_set_rollback_command(Registry& registry) { registry.add(feature_set_rollback(registry)); }

void register_feature_move_command(Registry& registry) { registry.add(feature_move()); }

}  // namespace kelvo::bus
