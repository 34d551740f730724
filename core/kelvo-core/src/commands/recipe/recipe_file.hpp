#pragma once
// A recipe file: a name and the model-changing commands that build something, optionally with the
// parameters of the part they build. Its exact text, and the rules a file is read by.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"
#include "kelvo/message_template.hpp"

namespace kelvo::bus {

class Registry;

// Larger than any history a person builds by hand; a file beyond it is not read into memory.
inline constexpr std::size_t kMaxRecipeFileBytes = std::size_t(64) << 20;

struct Recipe {
  std::string name;
  std::int32_t version = 1;
  json steps = json::array();   // objects of `command` and `arguments`
  json inputs = json::array();  // objects of `name`, `expression` and `kind`
};

// The whole text of the file, its final line feed included. `inputs` null writes no `inputs`.
std::string recipe_text(std::string_view name, json steps, json inputs);

// `path_text` is the path as the command gave it, for the messages.
std::variant<Recipe, Outcome> read_recipe_file(const std::filesystem::path& path, std::string_view path_text,
                                               const Registry& registry);
std::variant<json, Outcome> read_recipe_inputs(const json& file, std::string_view path_text);

}  // namespace kelvo::bus
