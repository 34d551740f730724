#include "recipe/recipe_commands.hpp"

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

bool is_blank_recipe_text(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace kelvo::bus
