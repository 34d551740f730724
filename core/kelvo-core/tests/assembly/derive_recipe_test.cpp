// What a derive keeps of a source's recipe: the steps up to a feature, and its links re-pointed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembly/recipe.hpp"

namespace kelvo::assembly {
namespace {

// The feature number is written into the args as well, so that a cut recipe, which holds commands
// and args, still tells which record a step came from.
journal::Record step(std::string command, std::uint64_t feature) {
  journal::Record record;
  record.command = std::move(command);
  record.args = {{"of", feature}};
  record.feature = feature;
  return record;
}

TEST(DeriveRecipe, CutEndsAtTheFeaturesFirstStepAndDropsMarkers) {
  // Feature 2 has two steps, and the cut at 2 keeps just the first of them. The steps of feature
  // 0, doc.new and the marker, are left out.
  const std::vector<journal::Record> live = {step("doc.new", 0), step("sketch.create", 1),
                                             step("feature.rollback_marker", 0), step("feature.extrude", 2),
                                             step("feature.extrude", 2), step("feature.fillet", 3)};
  const auto commands = [](const RecipeValue& steps) {
    std::vector<std::string> names;
    for (const RecipeValue& entry : steps) names.push_back(entry.at("command").get<std::string>());
    return names;
  };
  const std::optional<RecipeValue> at_two = recipe_cut_at(live, 2);
  ASSERT_TRUE(at_two);
  EXPECT_EQ(commands(*at_two), (std::vector<std::string>{"sketch.create", "feature.extrude"}));
  EXPECT_EQ(at_two->back().at("args"), (RecipeValue{{"of", 2}}));
  // Cutting at 3 keeps sketch.create, both extrudes and the fillet: an earlier feature keeps all
  // its steps.
  EXPECT_EQ(commands(*recipe_cut_at(live, 3)).size(), 4u);
  // A feature that no record made gives no recipe, not the whole one.
  EXPECT_FALSE(recipe_cut_at(live, 9));
}

TEST(DeriveRecipe, OnlyRelativeLinkedPathsPointBesideTheSource) {
  struct Case {
    RecipeValue args;
    RecipeValue path_after;
  };
  // Relative paths are joined to the source's folder and normalized: "../b.kelvo" from /src/dir
  // becomes /src/b.kelvo. Absolute, empty and non-text paths stay, as do steps without a true
  // link.
  const std::vector<Case> cases = {
      {{{"link", true}, {"path", "parts/a.kelvo"}}, "/src/dir/parts/a.kelvo"},
      {{{"link", true}, {"path", "../b.kelvo"}}, "/src/b.kelvo"},
      {{{"link", true}, {"path", "/abs/c.kelvo"}}, "/abs/c.kelvo"},
      {{{"link", false}, {"path", "d.kelvo"}}, "d.kelvo"},
      {{{"path", "e.kelvo"}}, "e.kelvo"},
      {{{"link", true}, {"path", ""}}, ""},
      {{{"link", true}, {"path", 7}}, 7},
  };
  for (const Case& c : cases) {
    RecipeValue steps = RecipeValue::array({{{"command", "assembly.insert_component"}, {"args", c.args}}, "not a step"});
    RecipeValue unmoved = steps;
    // Without a source path there is no folder to resolve against, so the steps must come back
    // unchanged.
    resolve_recipe_links(unmoved, {});
    EXPECT_EQ(unmoved, steps) << c.args.dump();
    resolve_recipe_links(steps, "/src/dir/source.kelvo");
    EXPECT_EQ(steps[0]["args"]["path"], c.path_after) << c.args.dump();
    EXPECT_EQ(steps[1], "not a step");
  }
}

}  // namespace
}  // namespace kelvo::assembly
