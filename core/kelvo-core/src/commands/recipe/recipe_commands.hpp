#pragma once
// The recipe commands: filing a plan of commands, and reading one back to run.
#include <optional>

#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

class Registry;
struct Context;

void register_recipe_commands(Registry& registry);

// The open document's recorded operations as recipe steps and its parameters as inputs, or the
// refusal when sending those commands one after another would not rebuild the document.
struct HistoryRecipe {
  json steps = json::array();
  json inputs = json::array();
  std::optional<Outcome> refusal;
};
HistoryRecipe recipe_steps_from_history(const Registry& registry, const Context& context);

}  // namespace kelvo::bus
