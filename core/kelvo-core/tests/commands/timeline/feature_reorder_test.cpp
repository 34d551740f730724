// feature.reorder in process, on recipes whose records a move can set against the history: one
// box of a two-box gesture moved away from the other, and a record moved in front of a recorded
// jump back that once undid what stood there.
#include <set>

#include "kelvo/entity_id.hpp"
#include "timeline_fixture.hpp"

namespace kelvo::bus {
namespace {

using test::TimelineFixture;

journal::Record real_box(double width, const std::string& group = "") {
  json args = {{"width", width}, {"depth", 2}, {"height", 2}, {"origin", {{"x", 10 * width}, {"y", 0}, {"z", 0}}}};
  if (!group.empty()) args["group"] = group;
  return TimelineFixture::record("body.box", std::move(args));
}

struct Reorders : TimelineFixture {
  std::vector<std::uint64_t> feature_order() {
    std::vector<std::uint64_t> numbers;
    for (const doc::Feature& feature : document().features()) numbers.push_back(feature.number);
    return numbers;
  }

  // Each step: number, label, applied, and the features it made (in the order their records now
  // stand, so by number here).
  json history() {
    json steps = json::array();
    for (std::size_t i = 0; i < document().undo_steps().size(); ++i) {
      const doc::UndoStep& step = document().undo_steps()[i];
      std::set<std::uint64_t> features;
      for (const auto& feature : step.features) features.insert(feature->number);
      steps.push_back({step.step, step.label, i < document().undo_position(), features});
    }
    return steps;
  }
};

TEST_F(Reorders, AMoveKeepsEveryStepWithTheFeaturesItMadeAndIsTakenBackWhole) {
  struct Case {
    const char* what;
    std::vector<journal::Record> records;
    std::string moved;
    std::string after;
    std::vector<std::uint64_t> order;
  };
  const std::vector<Case> cases = {
      {"one box of a gesture moved behind the steps after it",
       {real_box(1, "g"), real_box(2, "g"), real_box(3), real_box(4)},
       "ft:1",
       "ft:3",
       {2, 3, 1, 4}},
      // Box 2 was undone by the jump to step 1 and discarded by box 3: the recipe still holds
      // its record and the jump, which a record moved in front of it must not meet.
      {"a box moved in front of a recorded jump back",
       {real_box(1), real_box(2), record("doc.set_step", {{"step", 1}}), real_box(3), real_box(4)},
       "ft:4",
       "ft:1",
       {1, 4, 3}},
      {"one box of a gesture moved in front of a recorded jump back",
       {real_box(1), real_box(2), record("doc.set_step", {{"step", 1}}), real_box(3), real_box(4, "g"),
        real_box(5, "g")},
       "ft:5",
       "ft:1",
       {1, 5, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    slot() = DocumentSlot{};
    build(c.records);
    const std::vector<std::uint64_t> order = feature_order();
    const json steps = history();

    const std::string label = "Move " + document().find_feature(doc::parse_feature_id(c.moved))->label;
    const Outcome moved = run("feature.reorder", {{"feature", c.moved}, {"after", c.after}});
    EXPECT_TRUE(moved.ok) << moved.error.message;
    if (!moved.ok) continue;
    EXPECT_EQ(feature_order(), c.order);
    json expected = steps;
    expected.push_back({moved.result["step"], label, true, json::array()});
    EXPECT_EQ(history(), expected);
    expect_recipe_rebuilds_the_model();

    EXPECT_TRUE(run("doc.undo").ok);
    EXPECT_EQ(feature_order(), order);
    expected.back()[2] = false;
    EXPECT_EQ(history(), expected);
  }
}

}  // namespace
}  // namespace kelvo::bus
