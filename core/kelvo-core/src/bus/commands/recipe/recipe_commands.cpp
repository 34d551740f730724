#include "commands/recipe/recipe_commands.hpp"

#include "bus/command_def.hpp"
#include "bus/registry.hpp"

namespace kelvo::bus {

CommandDef export_recipe(const Registry& registry);
CommandDef query_recipe(const Registry& registry);

// Both handlers test steps against the registry that holds them.
void register_recipe_commands(Registry& registry) {
  registry.add(export_recipe(registry));
  registry.add(query_recipe(registry));
}

}  // namespace kelvo::bus
