#pragma once
// What a derive takes from another document's recipe: the steps up to one of its features, and the
// links inside them pointed where they can still be found once replayed here.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "assembly/recipe.hpp"
#include "base/journal.hpp"

namespace kelvo::assembly {

// The steps of `live` (a recipe without its undone steps) up to and including the first step of
// `feature`, each {"command", "args"}, leaving out "doc.new" and rollback markers. None when no
// step is of that feature.
std::optional<RecipeValue> recipe_cut_at(const std::vector<journal::Record>& live, std::uint64_t feature);

// A source read from a file keeps its own relative links: each linked step's relative path is made
// to point beside `source_file`, the only base it can have once the recipe is replayed elsewhere.
void resolve_recipe_links(RecipeValue& steps, const std::filesystem::path& source_file);

}  // namespace kelvo::assembly
