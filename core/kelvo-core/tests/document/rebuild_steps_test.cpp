#include <functional>

#include <gtest/gtest.h>

#include "model_fixture.hpp"

namespace kelvo::doc {
namespace {

using namespace kelvo::doc::testing;

// An edit step as a recorded command leaves it: one feature, its own command; `operation`, when
// not 0, is the replay number a replayed record asks for.
void edit_step(Document& d, const std::string& command, std::uint64_t feature = 0, std::uint64_t operation = 0) {
  std::optional<Feature> made;
  if (feature != 0) made = make_feature(feature, command);
  d.reserve_operation_number(operation);
  d.record_step(undo::FeatureOnly{}, command, command, "cl:1", "", std::move(made));
  d.clear_reserved_numbers();
}

void rebuild_step(Document& d, const std::string& label) {
  d.record_rebuild_step(1, Recorded::object(), Recorded::object(), "", "", {"feature.edit", label, "cl:1"});
}

std::vector<std::string> labels(const Document& d) {
  std::vector<std::string> out;
  for (const UndoStep& step : d.undo_steps()) out.push_back(step.label);
  return out;
}

HistoryCarry whole(const Document& d) {
  HistoryCarry carry;
  for (std::size_t i = 0; i < d.undo_steps().size(); ++i) carry.steps.push_back(d.undo_steps().share(i));
  carry.applied = d.undo_position();
  carry.step_counter = d.step_counter();
  carry.operation_counter = d.operation_counter();
  return carry;
}

// A, B and C made, C undone, then an edit of the timeline, which discards C for good.
Document live_history() {
  Document live("d", "mm");
  edit_step(live, "A", 1);
  edit_step(live, "B", 2);
  edit_step(live, "C", 3);
  EXPECT_NE(live.undo_step(), nullptr);
  rebuild_step(live, "Edit A");
  return live;
}

TEST(CarriedHistory, EveryStepKeepsItsNumberAndTextsAndTheReplayLendsOnlyItsRecords) {
  const Document live = live_history();
  ASSERT_EQ(step_numbers(live), (std::vector<std::uint64_t>{1, 2, 4}));

  // The replay of the recipe, B's record moved first: it makes C again, undone, as the recipe says.
  Document rebuilt("d", "mm");
  edit_step(rebuilt, "B", 2, 2);
  edit_step(rebuilt, "A", 1, 1);
  edit_step(rebuilt, "C", 3, 3);
  ASSERT_NE(rebuilt.undo_step(), nullptr);
  const Shared<Feature> replayed_a = rebuilt.undo_steps()[1].features.front();

  ASSERT_TRUE(rebuilt.carry_history(whole(live)));
  EXPECT_EQ(labels(rebuilt), (std::vector<std::string>{"A", "B", "Edit A"}));
  EXPECT_EQ(step_numbers(rebuilt), (std::vector<std::uint64_t>{1, 2, 4}));
  EXPECT_EQ(rebuilt.undo_position(), 3u);
  EXPECT_EQ(rebuilt.undo_steps()[0].at, live.undo_steps()[0].at);
  EXPECT_EQ(rebuilt.undo_steps()[0].features.front(), replayed_a);
  EXPECT_NE(rebuilt.undo_steps()[2].rebuild_record(), nullptr);
  // C is gone: nothing to redo, and the next step is numbered after every number handed out.
  EXPECT_EQ(rebuilt.redo_step(), nullptr);
  edit_step(rebuilt, "D");
  EXPECT_EQ(rebuilt.undo_steps().back().step, 5u);
  EXPECT_EQ(rebuilt.undo_steps().back().operation_number, 4u);
}

TEST(CarriedHistory, AHistoryTheReplayDisagreesWithIsRefusedAndChangesNothing) {
  const Document live = live_history();
  struct Case {
    const char* what;
    std::function<void(Document&)> replay;
    std::optional<std::size_t> new_steps_at;
  };
  const std::vector<Case> cases = {
      {"a carried step the replay did not make", [](Document& d) { edit_step(d, "A", 1, 1); }, std::nullopt},
      {"a step applied in the history and undone by the replay",
       [](Document& d) {
         edit_step(d, "A", 1, 1);
         edit_step(d, "B", 2, 2);
         d.undo_step();
       },
       std::nullopt},
      {"an applied replayed step the history lacks",
       [](Document& d) {
         edit_step(d, "A", 1, 1);
         edit_step(d, "B", 2, 2);
         edit_step(d, "X", 9, 9);
       },
       std::nullopt},
      {"new steps placed after the applied ones",
       [](Document& d) {
         edit_step(d, "A", 1, 1);
         edit_step(d, "B", 2, 2);
       },
       std::size_t{4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Document rebuilt("d", "mm");
    c.replay(rebuilt);
    HistoryCarry carry = whole(live);
    carry.new_steps_at = c.new_steps_at;
    const std::vector<std::uint64_t> before = step_numbers(rebuilt);
    const std::uint64_t position = rebuilt.undo_position();
    EXPECT_FALSE(rebuilt.carry_history(carry));
    EXPECT_EQ(step_numbers(rebuilt), before);
    EXPECT_EQ(rebuilt.undo_position(), position);
  }
}

TEST(CarriedHistory, AppliedStepsNoHistoryKnewComeInUnderNewNumbersWhereTheCarrySays) {
  const Document live = live_history();
  Document rebuilt("d", "mm");
  edit_step(rebuilt, "A", 1, 1);
  edit_step(rebuilt, "B", 2, 2);
  edit_step(rebuilt, "Held1", 7, 7);
  edit_step(rebuilt, "Held2", 8, 8);
  HistoryCarry carry = whole(live);
  carry.new_steps_at = 2;
  ASSERT_TRUE(rebuilt.carry_history(carry));
  EXPECT_EQ(labels(rebuilt), (std::vector<std::string>{"A", "B", "Held1", "Held2", "Edit A"}));
  EXPECT_EQ(step_numbers(rebuilt), (std::vector<std::uint64_t>{1, 2, 5, 6, 4}));
  EXPECT_EQ(rebuilt.undo_position(), 5u);
  EXPECT_EQ(rebuilt.step_counter(), 6u);
}

TEST(CarriedHistory, AReplayedRecordTakesTheReplayNumberItCarriesUnlessAStepHoldsIt) {
  Document d("d", "mm");
  edit_step(d, "A", 0, 5);
  edit_step(d, "B", 0, 2);
  edit_step(d, "C", 0, 5);  // already held: a fresh number above every one issued
  edit_step(d, "D");
  // A step joined under a group token opens nothing, so the number it asks for stays unused.
  d.record_step(undo::FeatureOnly{}, "g", "G", "cl:1", "gesture");
  d.reserve_operation_number(3);
  d.record_step(undo::FeatureOnly{}, "g", "G", "cl:1", "gesture");
  d.clear_reserved_numbers();
  std::vector<std::uint64_t> operations;
  for (const UndoStep& step : d.undo_steps()) operations.push_back(step.operation_number);
  EXPECT_EQ(operations, (std::vector<std::uint64_t>{5, 2, 6, 7, 8}));
  EXPECT_EQ(d.operation_counter(), 8u);
}

TEST(CarriedHistory, AReplayedRecordOfAGestureRejoinsItsStepWhereverItStands) {
  // A reorder put the second box of the gesture "g" (step 1) behind C (step 2): replayed there, it
  // joins step 1 again, and D after it keeps its own number.
  Document d("d", "mm");
  const auto replayed = [&d](std::uint64_t feature, std::uint64_t operation, const char* client, const char* group) {
    d.reserve_operation_number(operation);
    d.record_step(undo::FeatureOnly{}, "body.box", "Box", client, group, make_feature(feature, "body.box"));
    d.clear_reserved_numbers();
  };
  replayed(1, 1, "cl:1", "g");
  replayed(3, 2, "cl:1", "");
  replayed(2, 1, "cl:1", "g");
  replayed(4, 3, "cl:1", "");
  std::vector<std::uint64_t> operations;
  for (const UndoStep& step : d.undo_steps()) operations.push_back(step.operation_number);
  EXPECT_EQ(operations, (std::vector<std::uint64_t>{1, 2, 3}));
  ASSERT_EQ(d.undo_steps()[0].features.size(), 2u);
  EXPECT_EQ(d.undo_steps()[0].features[1]->number, 2u);
  EXPECT_EQ(d.undo_steps()[0].commands, 2u);
  EXPECT_EQ(d.undo_position(), 3u);
  EXPECT_EQ(d.operation_counter(), 3u);
  // Undoing the gesture takes both of its boxes out.
  for (int i = 0; i < 3; ++i) ASSERT_NE(d.undo_step(), nullptr);
  EXPECT_TRUE(d.features().empty());

  // Another client's record under the same token and number is no part of that gesture.
  Document other("d", "mm");
  other.reserve_operation_number(1);
  other.record_step(undo::FeatureOnly{}, "body.box", "Box", "cl:1", "g", make_feature(1, "body.box"));
  other.reserve_operation_number(2);
  other.record_step(undo::FeatureOnly{}, "body.box", "Box", "cl:1", "", make_feature(2, "body.box"));
  other.reserve_operation_number(1);
  other.record_step(undo::FeatureOnly{}, "body.box", "Box", "cl:2", "g", make_feature(3, "body.box"));
  EXPECT_EQ(other.undo_steps().size(), 3u);
  EXPECT_EQ(other.undo_steps()[2].operation_number, 3u);
}

TEST(RebuildBookkeeping, DroppingRedoStepsKeepsTheAppliedOnes) {
  Document d("d", "mm");
  edit_step(d, "A");
  edit_step(d, "B");
  edit_step(d, "C");
  d.drop_redo_steps();
  EXPECT_EQ(d.undo_steps().size(), 3u);
  ASSERT_NE(d.undo_step(), nullptr);
  ASSERT_NE(d.undo_step(), nullptr);
  d.drop_redo_steps();
  EXPECT_EQ(labels(d), (std::vector<std::string>{"A"}));
  EXPECT_EQ(d.undo_position(), 1u);
  EXPECT_EQ(d.step_counter(), 3u);
}

TEST(RebuildBookkeeping, ARebuildStepNeverJoinsTheStepBeforeIt) {
  Document d("d", "mm");
  d.record_step(undo::FeatureOnly{}, "feature.fit", "Fit", "cl:1", "gesture");
  d.record_step(undo::FeatureOnly{}, "feature.fit", "Fit", "cl:1", "");
  rebuild_step(d, "");
  ASSERT_EQ(d.undo_steps().size(), 3u);
  EXPECT_EQ(d.undo_steps()[2].label, "Edit feature");
  EXPECT_EQ(d.undo_steps()[2].operation_number, 0u);
  EXPECT_EQ(d.undo_steps()[2].group, "");
  EXPECT_EQ(d.undo_steps()[2].commands, 1u);
  EXPECT_EQ(d.revision(), 1u);
}

}  // namespace
}  // namespace kelvo::doc
