// A nested component's own document: its stored recipe as steps, then its part metadata.
#include <gtest/gtest.h>

#include <vector>

#include "assembly/component_recipe.hpp"
#include "document/assembly.hpp"
#include "document/recipe_json.hpp"

namespace kelvo::assembly {
namespace {

TEST(ComponentDocumentSteps, KeepsEachStoredStepAsCommandAndArgsThenTheMetadata) {
  struct Case {
    const char* what;
    RecipeValue source;
    bool with_metadata;
    RecipeValue steps;
  };
  const RecipeValue box = {{"command", "feature.box"}, {"args", {{"size", 2}}}};
  const RecipeValue metadata_step = {{"command", "doc.set_metadata"}, {"args", {{"fields", {{"partNumber", "P-7"}}}}}};
  const std::vector<Case> cases = {
      {"no recipe", nullptr, false, RecipeValue::array()},
      {"a recipe that is not a list", {{"command", "feature.box"}}, false, RecipeValue::array()},
      {"steps kept in order", RecipeValue::array({box, box}), false, RecipeValue::array({box, box})},
      // A file written elsewhere may hold anything: what is not a step is passed by, a command that
      // is not a text is left empty for the replay to refuse, and missing args are none.
      {"what is not a step",
       RecipeValue::array({"text", 4, {{"command", 5}}, {{"command", "feature.box"}}}),
       false,
       RecipeValue::array({{{"command", ""}, {"args", RecipeValue::object()}},
                           {{"command", "feature.box"}, {"args", RecipeValue::object()}}})},
      {"metadata after the recipe", RecipeValue::array({box}), true, RecipeValue::array({box, metadata_step})},
      {"metadata alone", nullptr, true, RecipeValue::array({metadata_step})},
  };
  for (const Case& c : cases) {
    doc::Component component{.number = 1, .name = "Part", .source = doc::recorded(c.source)};
    if (c.with_metadata) component.metadata.partNumber = "P-7";
    EXPECT_EQ(doc::recorded_json(component_document_steps(component)), c.steps) << c.what;
  }
}

}  // namespace
}  // namespace kelvo::assembly
