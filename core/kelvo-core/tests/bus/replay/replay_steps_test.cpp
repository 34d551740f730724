/*
 * Follows a recipe on its way to being shown step by step. filter_recipe_steps takes out work that
 * was undone, replayable_steps picks the records that show something in a given document, and
 * replay_step_models builds the model as it stood at a step. Recipes come from running commands in
 * the fixture's session, and a ShownStep refers to its record by index in the list passed in, not
 * by feature number.
 */
#include <gtest/gtest.h>

#include "bus/session/session.hpp"
#include "document/document.hpp"
#include "replay/replay_steps.hpp"
#include "timeline_fixture.hpp"

namespace kelvo::bus::test {
namespace {

struct ReplayStepsTest : TimelineFixture {
  std::vector<journal::Record> recipe() { return plain_records(slot().timeline); }

  static std::vector<std::string> filtered_commands(const std::vector<journal::Record>& records) {
    std::vector<std::string> commands;
    for (const journal::Record& record : records) commands.push_back(record.command);
    return commands;
  }
  // Both lookups use at, so a missing record or size throws and fails the test instead of reading
  // past the end.
  static double box_size(const std::vector<journal::Record>& records, std::size_t index) {
    return records.at(index).args.at("size").get<double>();
  }
};

TEST(ReplayStepClasses, NonGeometryStepsByPrefixOrExactName) {
  struct Case {
    const char* command;
    bool non_geometry;
  };
  // A prefix includes its dot, so "sketch" and "documents.x" do not match. The feature names match
  // whole: feature.require does, feature.requirements does not.
  const Case cases[] = {
      {"sketch.line", true},       {"construct.plane", true},      {"param.set", true},
      {"doc.undo", true},          {"select.set", true},           {"view.fit", true},
      {"query.tree", true},        {"feature.require", true},      {"feature.set_intent", true},
      {"feature.fit", true},       {"feature.rollback_marker", true}, {"feature.configuration", true},
      {"feature.extrude", false},  {"feature.fillet", false},      {"body.box", false},
      {"documents.x", false},      {"feature.requirements", false}, {"sketch", false},
  };
  for (const Case& test : cases) EXPECT_EQ(is_non_geometry_step(test.command), test.non_geometry) << test.command;
}

TEST_F(ReplayStepsTest, UndoneStepAndItsUndoAreFilteredOut) {
  // The undo takes back the box of 20. Both records go, leaving the boxes of 10 and 30.
  build({box(10), box(20), record("doc.undo"), box(30)});
  const std::vector<journal::Record> filtered = filter_recipe_steps(recipe(), registry, session);
  ASSERT_EQ(filtered_commands(filtered), (std::vector<std::string>{"doc.new", "body.test_box", "body.test_box"}));
  EXPECT_EQ(box_size(filtered, 1), 10.0);
  EXPECT_EQ(box_size(filtered, 2), 30.0);
}

TEST_F(ReplayStepsTest, RecordingThatFailsSomewhereIsAnsweredWhole) {
  build({box(10), record("doc.undo")});
  std::vector<journal::Record> steps = recipe();
  steps.push_back(record("body.test_no_such_command"));
  // The unregistered command makes the replay fail, so nothing is filtered: even the undone box
  // and its undo stay in the answer.
  EXPECT_EQ(filter_recipe_steps(steps, registry, session).size(), steps.size());
  // One step alone stays, and shows nothing.
  const std::vector<journal::Record> first_only(steps.begin(), steps.begin() + 1);
  const std::vector<journal::Record> filtered = filter_recipe_steps(first_only, registry, session);
  EXPECT_EQ(filtered.size(), 1u);
  EXPECT_TRUE(replayable_steps(filtered, document()).empty());
}

TEST_F(ReplayStepsTest, ShownStepsSkipConstructionsSuppressedFeaturesAndStepsThatMadeNothing) {
  build({box(10), plane(5), grow("bd:1", 2), grow("bd:1", 3)});
  const std::vector<journal::Record> steps = recipe();
  const std::uint64_t suppressed_feature = steps.back().feature;
  ASSERT_NE(suppressed_feature, 0u);
  // A copy taken before the suppress below, so the second half can ask about the same steps with
  // the last feature still active.
  doc::Document unsuppressed = document();
  ASSERT_TRUE(run("feature.suppress", {{"feature", "ft:" + std::to_string(suppressed_feature)}, {"suppressed", true}}).ok);

  const std::vector<ShownStep> shown = replayable_steps(steps, document());
  std::vector<std::uint64_t> indices;
  for (const ShownStep& step : shown) indices.push_back(step.index);
  // Index 0 is doc.new, 2 the plane and 4 the suppressed grow, which leaves the box and the first
  // grow.
  EXPECT_EQ(indices, (std::vector<std::uint64_t>{1, 3}));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].feature->command, "feature.test_grow");

  // A step with neither a feature nor a body is not shown; one with only bodies is, without a feature.
  std::vector<journal::Record> bare = steps;
  bare[1].feature = 0;
  bare[1].bodies = {1};
  bare[3].feature = 0;
  bare[3].bodies.clear();
  const std::vector<ShownStep> bare_shown = replayable_steps(bare, unsuppressed);
  ASSERT_EQ(bare_shown.size(), 2u);
  EXPECT_EQ(bare_shown[0].index, 1u);
  EXPECT_FALSE(bare_shown[0].feature.has_value());
  // Index 4 is back because this document predates the suppress, while index 3 has lost both its
  // feature and its bodies.
  EXPECT_EQ(bare_shown[1].index, 4u);
}

TEST_F(ReplayStepsTest, ModelAtAStepUsesTheParameterValuesOfThatStep) {
  // The plain size of 1 is a decoy: the expression w decides, so a volume of 1 would mean it was
  // ignored.
  journal::Record sized = box(1);
  sized.args["expressions"] = {{"size", "w"}};
  build({record("param.create", {{"name", "w"}, {"expression", "10"}}), sized,
         record("param.set", {{"name", "w"}, {"expression", "20"}})});
  std::vector<journal::Record> steps = recipe();
  // Taken from the session as it ends, where w is already 20.
  const std::vector<doc::DocumentParameter> table(document().parameters().begin(), document().parameters().end());
  ASSERT_EQ(table.at(0).expression, "20");
  // Drops the param.set, so the step asked for lies before the change to 20.
  steps.pop_back();

  Session scratch;
  const RebuildResult built = replay_step_models(registry, session, table, {}, steps, scratch);
  ASSERT_TRUE(built.ok) << built.message;
  const doc::Document& model = *scratch.documents.front().document;
  EXPECT_EQ(model.find_parameter("w")->expression, "10");
  const json summary = kelvo::test::model_summary(scratch.documents.front());
  // 10 cubed is 1000. Using the final table's value would give 20 cubed, 8000.
  EXPECT_NEAR(summary["bodies"][0]["volume"].get<double>(), 1000.0, 1e-6) << summary.dump();
}

}  // namespace
}  // namespace kelvo::bus::test
