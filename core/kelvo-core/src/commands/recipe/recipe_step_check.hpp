#pragma once
// The test every recipe step passes against this core's registry, so that a recipe written or
// handed back is always a plan this build could run.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"
#include "kelvo/message_template.hpp"

namespace kelvo::bus {

class Registry;

// Who tests the step; the hints word themselves on it.
enum class RecipeUse : std::uint8_t { write, read, document };
std::string_view recipe_use_name(RecipeUse use);

// A step's arguments with 0 at every path its `expressions` names, and those paths in the
// validator's notation. `error` says why a path could not be filled (then nothing is filled).
struct ExpressionSlots {
  json arguments;
  std::vector<std::string> slots;
  std::optional<std::string> error;
};

ExpressionSlots fill_expression_slots(const json& arguments);

// Nothing when the step passes, else its refusal. `arguments` is not changed.
std::optional<Outcome> check_recipe_step(const Registry& registry, RecipeUse use, std::uint64_t index,
                                         std::string_view command, const json& arguments);

// The refusal with the details {"step": {"index", "command"}}.
Outcome recipe_step_refusal(std::uint64_t index, std::string_view command, const Refusal& refusal, json arguments);

}  // namespace kelvo::bus
