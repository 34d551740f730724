// Rebuilding the open document: all or nothing for the slot, with the undo history's rebuild steps
// and step times carried across, and the failure fields a refusal is built from; and a command that
// rebuilds to record a new step discards the redo tail, its records with it.
#include <map>

#include "kernel/primitives.hpp"
#include "modelling/sheet_metal_rule_arguments.hpp"
#include "pipeline/timeline_entry.hpp"
#include "replay/rebuild_document.hpp"
#include "timeline_fixture.hpp"

namespace kelvo::bus {
namespace {

using test::box;
using test::grow;
using test::pad;
using test::plane;
using test::TimelineFixture;

std::vector<std::string> step_times(const doc::Document& document) {
  std::vector<std::string> times;
  for (const doc::UndoStep& step : document.undo_steps()) times.push_back(step.at);
  return times;
}

std::vector<std::string> step_labels_of(const doc::Document& document) {
  std::vector<std::string> labels;
  for (const doc::UndoStep& step : document.undo_steps()) labels.push_back(step.label);
  return labels;
}

struct RebuildDocument : TimelineFixture {
  void SetUp() override { build({box(20), grow("bd:1", -8)}); }

  RebuildReport edit_box(double size) {
    RebuildReport report;
    Context context = context_of(first);
    rebuild_with_feature_edit(report, context, registry, 1, {{"size", size}, {"height", 10}}, "");
    return report;
  }
};

TEST_F(RebuildDocument, AFailedRebuildLeavesTheSlotExactlyAsItWas) {
  const json before = model();
  const RecordList recipe = slot().timeline;
  const std::uint64_t generation = slot().generation;
  const std::vector<std::string> times = step_times(document());

  const RebuildReport report = edit_box(5);
  EXPECT_FALSE(report.ok);
  EXPECT_EQ(report.first_failure_index, 3u);
  EXPECT_EQ(report.failed_command, "feature.test_grow");
  EXPECT_EQ(report.failed_feature, 2u);
  EXPECT_EQ(report.failure_ids, (std::vector<std::string>{"bd:1"}));
  EXPECT_TRUE(report.missing_ids.empty());
  EXPECT_EQ(report.message,
            "ft:2 (feature.test_grow) refused: INVALID_ARGUMENT - bd:1 would shrink to nothing.");
  EXPECT_EQ(report.payload["messageId"], "rebuild.record_refused");
  EXPECT_EQ(report.replayed, 0u);

  EXPECT_EQ(model(), before);
  EXPECT_EQ(slot().timeline, recipe);
  EXPECT_EQ(slot().generation, generation);
  EXPECT_EQ(step_times(document()), times);
}

TEST_F(RebuildDocument, ARebuildKeepsTheDocumentsIdentityItsRebuildStepsAndItsStepTimes) {
  const std::string id = document().id();
  document().record_rebuild_step(1, doc::Recorded::object(), doc::Recorded::object(), "", "",
                                 {"feature.edit", "Edit Create Box1", "cl:1"});
  build({box(3)}, false);
  const std::vector<std::string> times = step_times(document());
  const std::uint64_t generation = slot().generation;
  ASSERT_EQ(step_labels_of(document()),
            (std::vector<std::string>{"Create Box1", "Grow2", "Edit Create Box1", "Create Box2"}));

  const RebuildReport report = edit_box(30);
  ASSERT_TRUE(report.ok) << report.message;
  EXPECT_EQ(report.replayed, 4u);
  EXPECT_EQ(document().id(), id);
  EXPECT_EQ(document().name(), "Part");
  EXPECT_EQ(slot().generation, generation + 1);
  EXPECT_EQ(slot().timeline[1].args, json({{"size", 30}, {"height", 10}}));
  EXPECT_EQ(step_labels_of(document()),
            (std::vector<std::string>{"Create Box1", "Grow2", "Edit Create Box1", "Create Box2"}));
  EXPECT_EQ(step_times(document()), times);
  std::vector<std::uint64_t> numbers;
  for (const doc::UndoStep& step : document().undo_steps()) numbers.push_back(step.step);
  EXPECT_EQ(numbers, (std::vector<std::uint64_t>{1, 2, 3, 4}));
  EXPECT_EQ(document().undo_position(), 4u);
  EXPECT_EQ(model()["bodies"][0]["max"], json::array({22.0, 22.0, 10.0}));
}

TEST_F(RebuildDocument, NumbersAnyBranchUsedAreNeverMintedAgain) {
  journal::Record elsewhere = box(1);
  elsewhere.feature = 40;
  elsewhere.bodies = {30};
  slot().other_branches.push_back(Branch{"thin", "main", {}, {elsewhere}});
  ASSERT_TRUE(edit_box(25).ok);
  EXPECT_EQ(document().feature_number_mark(), 40u);
  EXPECT_EQ(document().body_number_mark(), 30u);
}

TEST_F(RebuildDocument, WithoutADocumentThereIsNothingToRebuild) {
  Session empty;
  Context context;
  context.session = &empty;
  context.connection = &first;
  RebuildReport report;
  rebuild_with_edits_list(report, context, registry, {});
  EXPECT_FALSE(report.ok);
  EXPECT_EQ(report.payload, json({{"message", "There is no open document to rebuild."},
                                  {"messageId", "rebuild.no_open_document"}}));
}

json rule_of_thickness(double thickness) {
  return {{"thickness", thickness}, {"bendRadius", 1}, {"kFactor", 0.42}, {"relief", {{"type", "tear"}}}};
}

using NewStepRebuilds = TimelineFixture;

// Each command changes something the undone (or discarded) record would be built again from, at
// a value where it could not be: the rebuild leaves that record out, as the new step discards it.
TEST_F(NewStepRebuilds, ACommandThatRebuildsAfterAnUndoBuildsNeitherTheUndoneRecordNorItsRedo) {
  struct Case {
    const char* what;
    std::vector<journal::Record> records;
    std::string command;
    json args;
    std::string undone;  // the command of the records left out
    // Runs of those records before the rebuild: a plane's edit first finds the record that made
    // the plane by replaying the recipe as it stands.
    std::uint64_t searched = 0;
  };
  const journal::Record undo = record("doc.undo");
  journal::Record driven = box(20);
  const json rectangle = {{"type", "rectangle"}, {"start", {{"x", 0}, {"y", 0}}}, {"end", {{"x", 40}, {"y", 20}}}};
  driven.args["expressions"] = {{"size", "p1"}};
  const std::vector<Case> cases = {
      {"a box edited too small for its undone grow",
       {box(20), grow("bd:1", -8), undo},
       "feature.edit",
       {{"feature", "ft:1"}, {"arguments", {{"size", 5}, {"height", 10}}}},
       "feature.test_grow"},
      {"the box an undone grow stands on suppressed",
       {box(20), grow("bd:1", -8), undo},
       "feature.suppress",
       {{"feature", "ft:1"}, {"suppressed", true}},
       "feature.test_grow"},
      {"a plane moved past where its undone pad may stand",
       {plane(10), pad("pl:1", 2), undo},
       "construct.edit",
       {{"planeId", "pl:1"}, {"distance", 200}},
       "feature.test_pad",
       1},
      // The recipe's places move when the discarded records leave: the edit must still find its own.
      {"a plane made after a discarded grow, with records behind it",
       {box(20), grow("bd:1", -8), undo, plane(10), pad("pl:1", 2), box(3)},
       "construct.edit",
       {{"planeId", "pl:1"}, {"distance", 20}},
       "feature.test_grow",
       1},
      {"a parameter set too small for its undone grow",
       {record("param.create", {{"name", "p1"}, {"expression", "20"}}), driven, grow("bd:1", -8), undo},
       "param.set",
       {{"name", "p1"}, {"expression", "5"}},
       "feature.test_grow"},
      // Folded from a sketch on YZ, the plate's thickness is its width along x, which the grow reads.
      {"a flange re-folded too thin for its undone grow",
       {record("sketch.new", {{"plane", "YZ"}}),
        record("sketch.draw", {{"sketchId", "sk:1"}, {"curves", json::array({rectangle})}}),
        record("feature.base_flange", {{"profile", "pr:1.0"}, {"rule", rule_of_thickness(2)}}), grow("bd:1", -1), undo},
       "doc.set_sheet_metal_rule",
       {{"entities", {"bd:1"}}, {"rule", rule_of_thickness(0.5)}},
       "feature.test_grow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    slot() = DocumentSlot{};
    build(c.records);
    const std::size_t applied = document().undo_position();

    const Outcome changed = run_in_process(session, registry, first, c.command, c.args);
    EXPECT_TRUE(changed.ok) << changed.error.message;
    if (!changed.ok) continue;
    EXPECT_EQ(runs.by_command[c.undone], c.searched);
    EXPECT_EQ(document().undo_steps().size(), applied + 1);
    EXPECT_EQ(run("doc.redo").error.code, ErrorCode::nothing_to_redo);
    std::map<std::uint64_t, int> makers;  // of each feature, the records that say they made it
    for (const journal::Record& kept : slot().timeline) {
      EXPECT_NE(kept.command, c.undone);
      EXPECT_NE(kept.command, "doc.undo");
      if (kept.feature != 0) ++makers[kept.feature];
    }
    for (const auto& [feature, count] : makers) EXPECT_EQ(count, 1) << "ft:" << feature;
    expect_recipe_rebuilds_the_model();
  }
}

using MovesThroughTheHistory = TimelineFixture;

// Each session makes Box1 wide by a later change, grows it down by 8 there, takes the grow back
// and makes a new box, which discards the grow; then moves back across the change. Built again
// at the narrow Box1, the discarded grow would shrink it to nothing: the move must not build it,
// nor an undo or a jump that once crossed it.
TEST_F(MovesThroughTheHistory, AMoveAcrossAChangeBuildsNoStepANewStepDiscarded) {
  struct Sent {
    std::string command;
    json args = json::object();
  };
  struct Case {
    const char* what;
    Sent widen;               // step 3, after p1 and a box of size p1 = 5
    bool jumps_onto_grow;     // the grow (step 4) taken back and brought back by jumps first
    std::vector<Sent> back;   // the moves across the change, after box 3 (step 5) is undone
    std::vector<Sent> forth;  // the moves that bring it back
  };
  const Sent undo{"doc.undo"};
  const Sent redo{"doc.redo"};
  const Sent edit{"feature.edit", {{"feature", "ft:1"}, {"arguments", {{"size", 20}}}}};
  const auto jump = [](int step) { return Sent{"doc.set_step", {{"step", step}, {"confirm", true}}}; };
  const std::vector<Case> cases = {
      {"an edit undone and redone", edit, false, {undo}, {redo, redo}},
      {"an edit jumped back over and forth", edit, false, {jump(2)}, {jump(5)}},
      // The jump that landed on the grow lands, in the rebuild, on the edit below it.
      {"an edit undone after a jump onto the discarded grow", edit, true, {undo}, {redo, redo}},
      {"a parameter change undone and redone", {"param.set", {{"name", "p1"}, {"expression", "20"}}}, false, {undo},
       {redo, redo}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    slot() = DocumentSlot{};
    journal::Record driven = box(5);
    driven.args["expressions"] = {{"size", "p1"}};
    build({record("param.create", {{"name", "p1"}, {"expression", "5"}}), driven});
    const json narrow = model()["bodies"];
    const auto send = [this](const Sent& sent) {
      const Outcome outcome = run_in_process(session, registry, first, sent.command, sent.args);
      EXPECT_TRUE(outcome.ok) << sent.command << " " << sent.args << ": " << outcome.error.message;
    };
    send(c.widen);
    send({"feature.test_grow", {{"body", "bd:1"}, {"by", -8}}});
    if (c.jumps_onto_grow) {
      send(jump(3));
      send(jump(4));
    }
    send(undo);
    send({"body.test_box", {{"size", 3}}});
    const json with_box = model()["bodies"];
    send(undo);
    for (const Sent& sent : c.back) send(sent);
    EXPECT_EQ(model()["bodies"], narrow);
    expect_recipe_rebuilds_the_model();
    for (const Sent& sent : c.forth) send(sent);
    EXPECT_EQ(model()["bodies"], with_box);
    EXPECT_EQ(runs.by_command["feature.test_grow"], 1u);
    expect_recipe_rebuilds_the_model();
  }
}

TEST(RebuildFailure, OnlyARefusedRecordWritesDetailsAndEachEntityOnce) {
  RebuildReport no_record;
  no_record.message = "Two edits name ft:2.";
  json details = {{"featureId", "ft:3"}};
  std::vector<std::string> entities = {"ft:3"};
  write_rebuild_failure(no_record, details, entities);
  EXPECT_EQ(details, json({{"featureId", "ft:3"}}));
  EXPECT_EQ(entities, std::vector<std::string>{"ft:3"});

  RebuildReport refused;
  refused.first_failure_index = 4;
  refused.failed_command = "feature.fillet";
  refused.failed_feature = 3;
  refused.failure_ids = {"bd:4", "ft:3", "bd:4"};
  write_rebuild_failure(refused, details, entities);
  EXPECT_EQ(details, json({{"featureId", "ft:3"},
                           {"firstFailureIndex", 4},
                           {"failedCommand", "feature.fillet"},
                           {"failedFeature", "ft:3"}}));
  EXPECT_EQ(entities, (std::vector<std::string>{"ft:3", "bd:4"}));
}

}  // namespace
}  // namespace kelvo::bus
