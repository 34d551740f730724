#include <gtest/gtest.h>

#include "model_fixture.hpp"

namespace kelvo::doc {
namespace {

using namespace kelvo::doc::testing;

// An edit step as a replayed command records it: one feature, its own command.
void edit_step(Document& d, const std::string& command, std::uint64_t feature = 0) {
  std::optional<Feature> made;
  if (feature != 0) made = make_feature(feature, command);
  d.record_step(undo::FeatureOnly{}, command, command, "cl:1", "", std::move(made));
}

void rebuild_step(Document& d, const std::string& label) {
  d.record_rebuild_step(1, json::object(), json::object(), "", "", {"feature.edit", label, "cl:1"});
}

std::vector<std::string> labels(const Document& d) {
  std::vector<std::string> out;
  for (const UndoStep& step : d.undo_steps()) out.push_back(step.label);
  return out;
}

SavedRebuildStep saved_rebuild(std::uint64_t position, bool applied, const std::string& label) {
  SavedRebuildStep saved;
  saved.position = position;
  saved.before_current = applied;
  saved.command = "feature.edit";
  saved.label = label;
  saved.client_id = "cl:1";
  saved.at = "2026-01-01T00:00:00.000Z";
  return saved;
}

TEST(RebuildBookkeeping, ARebuildStepSurvivesBetweenTheStepsAroundIt) {
  Document live("d", "mm");
  edit_step(live, "A");
  rebuild_step(live, "B");
  edit_step(live, "C");
  const std::vector<SavedRebuildStep> saved = live.save_rebuild_steps();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].position, 1u);
  EXPECT_TRUE(saved[0].before_current);
  EXPECT_EQ(saved[0].label, "B");
  EXPECT_EQ(saved[0].at, live.undo_steps()[1].at);
  EXPECT_EQ(saved[0].record, *live.undo_steps()[1].rebuild_record());

  Document rebuilt("d", "mm");
  edit_step(rebuilt, "A");
  edit_step(rebuilt, "C");
  rebuilt.reinsert_rebuild_steps(saved);
  EXPECT_EQ(labels(rebuilt), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(step_numbers(rebuilt), (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(rebuilt.step_counter(), 3u);
  EXPECT_EQ(rebuilt.undo_position(), 3u);
  const UndoStep& b = rebuilt.undo_steps()[1];
  EXPECT_EQ(b.operation_number, 0u);
  EXPECT_EQ(b.group, "");
  EXPECT_EQ(b.commands, 1u);
  EXPECT_TRUE(b.features.empty());
  EXPECT_EQ(b.at, saved[0].at);
  ASSERT_NE(b.rebuild_record(), nullptr);
  // A new step on the rebuilt history continues the numbering.
  edit_step(rebuilt, "D");
  EXPECT_EQ(rebuilt.undo_steps().back().step, 4u);
}

TEST(RebuildBookkeeping, ReinsertionPlacesEntriesByPositionAndCountsOnlyAppliedOnes) {
  struct Case {
    const char* name;
    std::vector<SavedRebuildStep> saved;
    std::vector<std::string> labels;
    std::uint64_t position;
  };
  const Case cases[] = {
      {"an undone entry at the end stays undone", {saved_rebuild(2, false, "R")}, {"A", "C", "R"}, 2},
      {"two entries of one position keep list order",
       {saved_rebuild(1, true, "R1"), saved_rebuild(1, true, "R2")},
       {"A", "R1", "R2", "C"},
       4},
      {"a position past the end goes last", {saved_rebuild(9, true, "R")}, {"A", "C", "R"}, 3},
      {"an entry out of order is appended", {saved_rebuild(2, true, "R2"), saved_rebuild(0, true, "R0")},
       {"A", "C", "R2", "R0"},
       4},
      {"an entry before the first step", {saved_rebuild(0, true, "R")}, {"R", "A", "C"}, 3},
      {"nothing saved changes nothing", {}, {"A", "C"}, 2},
  };
  for (const Case& c : cases) {
    Document rebuilt("d", "mm");
    edit_step(rebuilt, "A");
    edit_step(rebuilt, "C");
    rebuilt.reinsert_rebuild_steps(c.saved);
    EXPECT_EQ(labels(rebuilt), c.labels) << c.name;
    EXPECT_EQ(rebuilt.undo_position(), c.position) << c.name;
    EXPECT_EQ(rebuilt.step_counter(), rebuilt.undo_steps().size()) << c.name;
  }
}

TEST(RebuildBookkeeping, SavingCountsPositionsAndWhetherApplied) {
  Document live("d", "mm");
  rebuild_step(live, "R0");
  edit_step(live, "A", 1);
  edit_step(live, "B");
  rebuild_step(live, "R2");
  ASSERT_NE(live.undo_step(), nullptr);  // R2 is undone
  const std::vector<SavedRebuildStep> saved = live.save_rebuild_steps();
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0].position, 0u);
  EXPECT_TRUE(saved[0].before_current);
  EXPECT_EQ(saved[1].position, 2u);
  EXPECT_FALSE(saved[1].before_current);
  const std::vector<SavedStepText> texts = live.save_undo_step_texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].command, "A");
  EXPECT_EQ(texts[0].feature, 1u);
  EXPECT_EQ(texts[1].command, "B");
  EXPECT_EQ(texts[1].feature, 0u);
  EXPECT_EQ(texts[1].at, live.undo_steps()[2].at);
}

TEST(RebuildBookkeeping, RestoredTimesMatchByPlaceThenByCommand) {
  Document rebuilt("d", "mm");
  rebuild_step(rebuilt, "R");   // not an edit step: never given a time
  edit_step(rebuilt, "a", 3);   // C[0]: same feature as entry 0, other command
  edit_step(rebuilt, "b");      // C[1]: entry 1 is "c"; found later as entry 3
  edit_step(rebuilt, "c");      // C[2]: entry 2 is "c"
  edit_step(rebuilt, "x");      // C[3]: entry 3 is "b", no other "x": keeps the replay's time
  std::vector<std::string> replayed;
  for (const UndoStep& step : rebuilt.undo_steps()) replayed.push_back(step.at);
  rebuilt.restore_undo_step_texts({{"renamed", "t0", 3}, {"c", "t1", 0}, {"c", "t2", 0}, {"b", "t3", 0}});
  std::vector<std::string> times;
  for (const UndoStep& step : rebuilt.undo_steps()) times.push_back(step.at);
  EXPECT_EQ(times, (std::vector<std::string>{replayed[0], "t0", "t3", "t2", replayed[4]}));

  // The search takes the first entry of the command not used yet, in list order.
  Document twice("d", "mm");
  edit_step(twice, "p");
  edit_step(twice, "p");
  edit_step(twice, "q");
  twice.restore_undo_step_texts({{"q", "t0", 0}, {"q", "t1", 0}, {"p", "t2", 0}, {"p", "t3", 0}});
  EXPECT_EQ(twice.undo_steps()[0].at, "t2");
  EXPECT_EQ(twice.undo_steps()[1].at, "t3");
  EXPECT_EQ(twice.undo_steps()[2].at, "t0");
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
