/*
 * Cuts a journal's records down to a list of command and argument steps, then rewrites the
 * relative link paths of such a list in place.
 */
#include "assembly/derive_recipe.hpp"

#include <algorithm>
#include <string>

#include "base/build_info.hpp"

namespace kelvo::assembly {

std::optional<RecipeValue> recipe_cut_at(const std::vector<journal::Record>& live, std::uint64_t feature) {
  const auto cut = std::find_if(live.begin(), live.end(),
                                [feature](const journal::Record& record) { return record.feature == feature; });
  if (cut == live.end()) return std::nullopt;
  RecipeValue steps = RecipeValue::array();
  // The end is one past the match, valid because a missing feature has already returned; with
  // features 1, 2, 2, 3 and a cut at 2, the second 2 is dropped.
  for (auto step = live.begin(); step != std::next(cut); ++step) {
    if (step->command != "doc.new" && step->command != "feature.rollback_marker") {
      steps.push_back({{"command", step->command}, {"args", step->args}});
    }
  }
  return steps;
}

void resolve_recipe_links(RecipeValue& steps, const std::filesystem::path& source_file) {
  if (source_file.empty()) return;
  for (RecipeValue& step : steps) {
    // Asking contains first matters, since indexing a missing key would add a null "args" to the
    // step.
    RecipeValue* args = step.is_object() && step.contains("args") ? &step["args"] : nullptr;
    if (!args || !args->is_object()) continue;
    const auto link = args->find("link");
    const auto path = args->find("path");
    if (link == args->end() || *link != true || path == args->end() || !path->is_string()) continue;
    const std::string text = path->get<std::string>();
    if (text.empty() || is_absolute_path_text(text)) continue;
    (*args)["path"] = path_to_utf8(resolve_path_text(source_file, text));
  }
}

}  // namespace kelvo::assembly
