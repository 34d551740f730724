// Recipe steps tested against a small registry of made-up commands whose schemas show each rule:
// a bounded distance that an expression may leave at the placeholder, a list of edges whose
// positions a path must stay inside, and a default the stored step never gains.
#include <gtest/gtest.h>

#include "bus/command/command_def.hpp"
#include "bus/schema/registry.hpp"
#include "recipe_step_check.hpp"

namespace kelvo::bus {
namespace {

// The commands made here share one schema and differ only by name, read-only flag and command
// class, so a different verdict on the same arguments comes from one of those three.
CommandDef made_up_step_command(std::string name, bool read_only, CommandClass command_class) {
  // distance must be above 0, which the placeholder 0 breaks. The object is closed and does not
  // list expressions, yet steps carrying that member pass below, so the check has to treat it
  // apart from the schema.
  json schema = json::parse(R"({"type": "object", "additionalProperties": false, "required": ["distance"],
    "properties": {
      "distance": {"type": "number", "exclusiveMinimum": 0},
      "taper": {"type": "number", "default": 0},
      "edges": {"type": "array", "items": {"type": "object", "properties": {"radius": {"type": "number",
                "exclusiveMinimum": 0}}}}}})");
  return {.name = std::move(name),
          .summary = "test",
          .schema = std::move(schema),
          .readOnly = read_only,
          .handler = [](Context&) { return Outcome::success(json::object()); },
          .command_class = command_class};
}

Registry recipe_check_registry() {
  // core.look is read-only and also named as a core command, which shows that the read-only rule
  // wins. feature.core.bend has "core." inside its name, which shows that only the start of the
  // name counts.
  Registry registry;
  registry.add(made_up_step_command("feature.pull", false, CommandClass::recorded));
  registry.add(made_up_step_command("feature.core.bend", false, CommandClass::recorded));
  registry.add(made_up_step_command("query.pull", true, CommandClass::other));
  registry.add(made_up_step_command("core.halt", false, CommandClass::other));
  registry.add(made_up_step_command("core.look", true, CommandClass::other));
  return registry;
}

TEST(RecipeStepCheck, EachRuleRefusesWithItsMessageAndTheStepItNames) {
  struct Case {
    const char* why;
    std::string command;
    json arguments;
    std::string message_id;  // empty: the step passes
    // Empty on a refused case means that its wording is not compared.
    std::string message;
  };
  // In the placeholder case distance is filled in as 0 and breaks its minimum, but that violation
  // lies at a slot and is forgiven. Forgiveness covers the slot alone: with an expression on
  // edges.1.radius, the -1 at edges[0].radius is still refused. A path such as edges.5.radius into
  // a list of two is refused as well. Several violations end up in one message, joined by
  // semicolons.
  const std::vector<Case> cases = {
      {"unregistered", "feature.nothing", json::object(), "recipe_step.no_command",
       "This core has no command called feature.nothing."},
      {"reads", "query.pull", {{"distance", 1}}, "recipe_step.read_only",
       "query.pull only reads, so it cannot be a step in a recipe."},
      {"read-only core", "core.look", {{"distance", 1}}, "recipe_step.read_only",
       "core.look only reads, so it cannot be a step in a recipe."},
      {"lifecycle", "core.halt", {{"distance", 1}}, "recipe_step.core_lifecycle",
       "core.halt acts on the running core rather than on the model, so it cannot be a step in a recipe."},
      {"core. later in the name", "feature.core.bend", {{"distance", 1}}, "", ""},
      {"bound broken by the placeholder only", "feature.pull", {{"expressions", {{"distance", "w * 2"}}}}, "", ""},
      {"slot inside a list", "feature.pull",
       {{"distance", 1}, {"edges", {{{"radius", 1}}}}, {"expressions", {{"edges.0.radius", "r"}}}}, "", ""},
      {"default left out", "feature.pull", {{"distance", 2}}, "", ""},
      {"required left out", "feature.pull", {{"taper", 1}}, "recipe_step.arguments_refused",
       "feature.pull would refuse these arguments: distance is required."},
      {"two violations", "feature.pull", {{"distance", -1}, {"taper", "steep"}}, "recipe_step.arguments_refused",
       "feature.pull would refuse these arguments: distance must be > 0; taper expected number, got string."},
      {"position past the list", "feature.pull",
       {{"distance", 1}, {"edges", {{{"radius", 1}}, {{"radius", 2}}}}, {"expressions", {{"edges.5.radius", "r"}}}},
       "recipe_step.arguments_refused", ""},
      {"parent of a slot still judged", "feature.pull",
       {{"distance", 1}, {"edges", {{{"radius", -1}}, {{"radius", 2}}}}, {"expressions", {{"edges.1.radius", "r"}}}},
       "recipe_step.arguments_refused",
       "feature.pull would refuse these arguments: edges[0].radius must be > 0."},
  };
  const Registry registry = recipe_check_registry();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Kept to show that the check leaves the step alone: the default of taper, for one, must not
    // turn up in arguments that left it out.
    const json before = c.arguments;
    // 7 is an arbitrary position that has to come back as the index in the error details.
    const std::optional<Outcome> refused = check_recipe_step(registry, RecipeUse::write, 7, c.command, c.arguments);
    EXPECT_EQ(c.arguments, before);
    if (c.message_id.empty()) {
      EXPECT_FALSE(refused) << (refused ? refused->error.message : "");
      // A passing step has no error to look at; the lines below would dereference an empty
      // optional.
      continue;
    }
    ASSERT_TRUE(refused);
    const json error = refused->error.to_json();
    EXPECT_EQ(error["code"], "INVALID_ARGUMENT");
    EXPECT_EQ(error["messageId"], c.message_id);
    // The hint id is derived from the message id: recipe_step.read_only goes with
    // recipe_step.read_only.hint.
    EXPECT_EQ(error["hintId"], c.message_id + ".hint");
    if (!c.message.empty()) {
      EXPECT_EQ(error["message"], c.message) << error;
    }
    // Index and command are the whole of the details, so a caller can find the step without
    // reading the message.
    EXPECT_EQ(error["details"], json({{"step", {{"index", 7}, {"command", c.command}}}}));
    EXPECT_EQ(error["messageArgs"]["use"], "write");
  }
}

TEST(RecipeStepCheck, HintsFollowTheUse) {
  const Registry registry = recipe_check_registry();
  // The hint advises by where the step came from: the core writing a recipe, the core reading one,
  // or the document's own history. The texts are compared in full, so a change of wording has to
  // be made here too.
  const std::vector<std::pair<RecipeUse, std::string>> uses = {
      {RecipeUse::write, "query.commands lists every command this build registers. A recipe is checked against the "
                         "core writing it, so a step it cannot run is refused rather than stored."},
      {RecipeUse::read, "query.commands lists every command this build registers. A recipe is checked against the "
                        "core reading it, so one this build could not finish is refused whole rather than handed "
                        "back to be run half-way. Update Kelvo, or ask whoever sent you this recipe which build "
                        "wrote it."},
      {RecipeUse::document, "This step is in the document's history as it was recorded, and this build would not "
                            "run it today - the document was opened from a file a different build wrote. A recipe "
                            "of the whole document is refused rather than written with a step that cannot be "
                            "replayed; pass steps instead to file the part you want."}};
  for (const auto& [use, hint] : uses) {
    // No entry of the registry is called nope, so each use meets the same refusal and the hints
    // can be compared on their own.
    const std::optional<Outcome> refused = check_recipe_step(registry, use, 0, "nope", json::object());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->error.hint, hint);
  }
}

TEST(RecipeStepCheck, SlotsAreNamedAsTheValidatorNamesPlaces) {
  // The three paths reach their value through nested objects, through an object in a list, and as
  // a plain list element.
  const json arguments = json::parse(R"({"extent": {"end": {"distance": 4}}, "edges": [{"radius": 1}],
    "points": [1, 2, 3, 4], "expressions": {"extent.end.distance": "a", "edges.0.radius": "b", "points.3": "c"}})");
  const ExpressionSlots filled = fill_expression_slots(arguments);
  ASSERT_FALSE(filled.error);
  // Expression paths use dots throughout, while the validator writes list positions in brackets,
  // so edges.0.radius becomes edges[0].radius. Without this, a violation's place could not be
  // matched to its slot, and a placeholder inside a list would be refused. The order is that of
  // the sorted JSON keys.
  EXPECT_EQ(filled.slots, (std::vector<std::string>{"edges[0].radius", "extent.end.distance", "points[3]"}));
  // The stored 4 gives way to the placeholder 0, and among the points only the one at position 3
  // is replaced.
  EXPECT_EQ(filled.arguments["extent"]["end"]["distance"], 0);
  EXPECT_EQ(filled.arguments["points"], json({1, 2, 3, 0}));

  // Position 4 lies outside a list of one. The result carries an error, names no slot and leaves
  // the list at its length, so a wrong path does not pad the arguments with placeholders.
  const ExpressionSlots past = fill_expression_slots(json::parse(R"({"points": [1], "expressions": {"points.4": "c"}})"));
  ASSERT_TRUE(past.error);
  EXPECT_TRUE(past.slots.empty());
  EXPECT_EQ(past.arguments["points"], json({1}));
}

}  // namespace
}  // namespace kelvo::bus
