// Undo and redo in process, on documents built by replaying recorded commands: the events each kind
// of step is reported by, and which parameter steps must be taken back by rebuilding the recipe.
#include <gtest/gtest.h>

#include <algorithm>

#include "modelling/change_events.hpp"
#include "step_descriptions.hpp"
#include "timeline_fixture.hpp"
#include "document/assembly_records.hpp"

namespace kelvo::bus {
namespace {

using test::TimelineFixture;

struct UndoHistory : TimelineFixture {
  doc::ParameterStep parameter_step(std::string old_name = "", std::string new_name = "") {
    return doc::ParameterStep{"doc.set_parameters", "", "cl:1", "g", std::move(old_name), std::move(new_name)};
  }
  static std::vector<doc::DocumentParameter> one_parameter(std::string name, std::string expression) {
    return {doc::DocumentParameter{std::move(name), std::move(expression)}};
  }
  const doc::UndoStep& newest_step() { return document().undo_steps()[document().undo_steps().size() - 1]; }
};

TEST_F(UndoHistory, EachKindOfStepIsReportedByTheEventsThatNameWhatItChanged) {
  build({test::box(10)});
  document().rename("bd:1", "Plate", doc::StepOptions{"entity.rename", "", "cl:1", ""});
  document().set_parameters(one_parameter("w", "10 mm"), parameter_step());

  // A parameter step changes no geometry, so it says nothing of bodies.
  Outcome parameters = run("doc.undo");
  ASSERT_TRUE(parameters.ok) << parameters.error.message;
  EXPECT_EQ(parameters.events, std::vector<Event>({parameters_changed_event(document().parameters())}));
  EXPECT_EQ(parameters.result["command"], "doc.set_parameters");
  EXPECT_TRUE(document().parameters().size() == 0);

  // A rename reports the name the entity has after the move, not the one the step recorded.
  Outcome renamed = run("doc.undo");
  ASSERT_TRUE(renamed.ok) << renamed.error.message;
  const std::string restored = *document().entity_name("bd:1");
  EXPECT_NE(restored, "Plate");
  EXPECT_EQ(renamed.events.back(), Event("entity.renamed", {{"entityId", "bd:1"}, {"name", restored}}));

  Outcome created = run("doc.undo");
  EXPECT_EQ(created.events, std::vector<Event>({Event{"geometry.changed", {{"bodyIds", {"bd:1"}}}}}));
  // Redone, the rename reports the name it gives.
  run("doc.redo");
  EXPECT_EQ(run("doc.redo").events.back(), Event("entity.renamed", {{"entityId", "bd:1"}, {"name", "Plate"}}));
}

TEST_F(UndoHistory, EachBuilderNamesWhatAStepChangedAndSaysGeometryChangedWhenNothingElseWould) {
  build({test::box(10)});
  const auto step_of = [](std::vector<doc::UndoRecord> records) {
    doc::UndoStep step;
    step.records = std::move(records);
    return step;
  };
  const Event no_geometry{"geometry.changed", {{"bodyIds", json::array()}}};
  const Event first_joint{"joint.changed", {{"jointId", "jt:1"}}};
  const Event second_joint{"joint.changed", {{"jointId", "jt:2"}}};
  const Event canvas{"geometry.changed", {{"bodyIds", json::array()}, {"canvasIds", {"cv:2"}}}};
  struct Case {
    const char* what;
    doc::UndoStep step;
    std::vector<Event> single;
    std::vector<Event> jump;  // a jump across that step alone
  };
  const std::vector<Case> cases = {
      {"nothing", {}, {no_geometry}, {no_geometry}},
      {"a canvas only", step_of({doc::undo::CanvasFrameEdit{.canvas_number = 2}}), {canvas}, {canvas}},
      // The single-step builder names only the first joint; a jump names every one.
      {"two joints",
       step_of({doc::undo::DriveJoint{.drive_joint = 1}, doc::undo::DriveJoint{.drive_joint = 2}}),
       {first_joint},
       {first_joint, second_joint}},
      {"an interference pair only",
       step_of({doc::undo::InterferencePair{.pair_first = 1, .pair_second = 2, .pair_ignored = true}}),
       {no_geometry, Event{"component.changed", json::object()}},
       {no_geometry}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(step_change_events(c.step, document()), c.single) << c.what;
    EXPECT_EQ(jump_change_events({&c.step}, document()), c.jump) << c.what;
  }
  EXPECT_TRUE(jump_change_events({}, document()).empty());
}

TEST_F(UndoHistory, RenamesAreUndoneNewestFirstAndRedoneInOrder) {
  build({});
  document().set_parameters(one_parameter("a", "1"), parameter_step());
  document().set_parameters(one_parameter("b", "1"), parameter_step("a", "b"));
  document().set_parameters(one_parameter("c", "1"), parameter_step("b", "c"));
  const doc::UndoStep& joined = newest_step();
  ASSERT_EQ(joined.commands, 3u);
  const auto pairs = [](const std::vector<ParameterRename>& renames) {
    std::vector<std::pair<std::string, std::string>> made;
    for (const ParameterRename& rename : renames) made.emplace_back(rename.from, rename.to);
    return made;
  };
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(pairs(parameter_renames(joined, HistoryDirection::redo)), Pairs({{"a", "b"}, {"b", "c"}}));
  EXPECT_EQ(pairs(parameter_renames(joined, HistoryDirection::undo)), Pairs({{"c", "b"}, {"b", "a"}}));
}

TEST_F(UndoHistory, OnlyParameterStepsThatExpressionsOrAConfigurationReadNeedARebuild) {
  build({test::box(10)});
  document().set_parameters(one_parameter("w", "10 mm"), parameter_step());
  const doc::UndoStep values = newest_step();
  document().set_parameters(one_parameter("width", "10 mm"), doc::ParameterStep{"doc.set_parameters", "", "cl:1", "",
                                                                                "w", "width"});
  const doc::UndoStep rename = newest_step();
  const doc::UndoStep body_step = document().undo_steps()[0];

  EXPECT_FALSE(needs_parameter_rebuild(slot(), values, false));
  EXPECT_FALSE(needs_parameter_rebuild(slot(), rename, false));

  journal::Record configuration =
      record("feature.configuration", {{"inputs", json::array({{{"name", "w"}, {"expression", "1"}}})}});
  slot().timeline.push_back(configuration);
  EXPECT_FALSE(needs_parameter_rebuild(slot(), values, false));
  EXPECT_TRUE(needs_parameter_rebuild(slot(), rename, false));
  EXPECT_FALSE(needs_parameter_rebuild(slot(), rename, true));

  slot().timeline.push_back(record("body.test_box", {{"size", 1}, {"expressions", {{"size", "width"}}}}));
  EXPECT_TRUE(needs_parameter_rebuild(slot(), values, false));
  EXPECT_FALSE(needs_parameter_rebuild(slot(), body_step, false));
}

TEST_F(UndoHistory, AnUndoRefusedForOwnershipChangesNothing) {
  build({test::box(10)});
  test::FakeConnection stranger{"cl:9"};
  const std::uint64_t revision = document().revision();
  Outcome refused = run("doc.undo", json::object(), stranger);
  EXPECT_EQ(wire_code(refused.error.code), "UNDO_NOT_YOURS");
  EXPECT_EQ(document().undo_position(), 1u);
  EXPECT_EQ(document().revision(), revision);
  Outcome confirmed = run("doc.undo", {{"confirm", true}}, stranger);
  EXPECT_TRUE(confirmed.ok);
  EXPECT_GT(document().revision(), revision);
}

// A recipe replayed with a record refused, as one opened against other parameters or without a
// linked file may be: the refused record's step stands where it stood, failed, so each undo and redo
// after it crosses the step it crossed when it ran, never the one that stands below it.
TEST_F(UndoHistory, AReplayedUndoOrRedoCrossesTheStepItCrossedWhenItRanWhereAFailedOneStands) {
  const journal::Record undo = record("doc.undo");
  const journal::Record redo = record("doc.redo");
  struct Case {
    const char* name;
    std::vector<journal::Record> records;  // the second box's is refused
  };
  const Case cases[] = {
      {"an undo of it", {test::box(1), test::box(2), undo}},
      {"a redo of it with a step above", {test::box(1), test::box(2), test::box(3), undo, undo, redo}},
  };
  // The replay numbers of the applied steps, then those of the redo tail.
  const auto history = [](const doc::Document& document) {
    std::pair<std::vector<std::uint64_t>, std::vector<std::uint64_t>> numbers;
    for (std::size_t i = 0; i < document.undo_steps().size(); ++i) {
      const std::uint64_t number = document.undo_steps()[i].operation_number;
      (i < document.undo_position() ? numbers.first : numbers.second).push_back(number);
    }
    return numbers;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session live;
    std::vector<journal::Record> records = c.records;
    records.insert(records.begin(), record("doc.new", {{"name", "Part"}}));
    ASSERT_EQ(replay_journal(records, registry, live).failed, 0u);
    std::vector<journal::Record> recipe = plain_records(live.documents.front().timeline);
    recipe[2].command = "body.test_not_registered";

    Session opened;
    const journal::ReplayResult replay = journal::replay(recipe, registry, opened);
    EXPECT_EQ(replay.refused, 1u);
    const doc::Document& document = *opened.documents.front().document;
    EXPECT_EQ(history(document), history(*live.documents.front().document));
  }
}

}  // namespace
}  // namespace kelvo::bus
