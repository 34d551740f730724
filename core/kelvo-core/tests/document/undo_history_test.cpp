/*
 * Exercises the undo history: how commands become steps, how steps are undone and redone, what a
 * step reports about its changes, and how its label is rendered and read back. A step holds
 * records, which are taken back in reverse and redone in the order they were added. Position, step
 * counter, operation counter and revision move by different rules, and the tests pin each one.
 * Some tests go through document commands, others hand finished records to record_step, which
 * stores them without applying them.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "document/step_labels.hpp"
#include "document/recipe_json.hpp"
#include "model_fixture.hpp"

namespace kelvo::doc {
namespace {

using namespace kelvo::doc::testing;

// The whole parameter list with its single entry, used both as input and as the expected state.
ParameterList width(const char* expression) {
  return {DocumentParameter{"width", expression, ParameterKind::length, std::nullopt}};
}

// A command that sets the width parameter.
void set_width(Document& d, const char* expression, const std::string& client, const std::string& group,
               const std::string& command = "param.set") {
  // The expression also goes into the label, so a test can tell which command opened a step.
  const ParameterList list = width(expression);
  d.set_parameters({list.begin(), list.end()},
                   ParameterStep{command, std::string("Set ") + expression, client, group, "", ""});
}

std::vector<std::uint64_t> feature_numbers(const Document& d) {
  std::vector<std::uint64_t> numbers;
  for (const Feature& feature : d.features()) numbers.push_back(feature.number);
  return numbers;
}

TEST(RecordStep, CommandsOfOneClientUnderOneTokenMakeOneStep) {
  Document d("d", "mm");
  set_width(d, "1 mm", "cl:1", "drag-7", "param.first");
  // Copied before the second command, which must leave the opening time as it was.
  const std::string opened_at = d.undo_steps()[0].at;
  set_width(d, "2 mm", "cl:1", "drag-7", "param.second");
  ASSERT_EQ(d.undo_steps().size(), 1u);
  const UndoStep& step = d.undo_steps()[0];
  EXPECT_EQ(step.commands, 2u);
  // Joining adds records without folding them together: both changes are kept, while command,
  // label and time stay those of the first.
  EXPECT_EQ(step.records.size(), 2u);
  EXPECT_EQ(step.command, "param.first");
  EXPECT_EQ(step.label, "Set 1 mm");
  EXPECT_EQ(step.at, opened_at);
  EXPECT_EQ(step.step, 1u);
  EXPECT_EQ(d.undo_position(), 1u);
  // Undone last record first: the two changes depend on each other.
  ASSERT_NE(d.undo_step(), nullptr);
  // One undo takes back both commands, so the width set by the first is gone as well. Redo replays
  // both and ends at 2 mm.
  EXPECT_TRUE(d.parameters().empty());
  ASSERT_NE(d.redo_step(), nullptr);
  EXPECT_EQ(d.parameters(), width("2 mm"));
}

TEST(RecordStep, OnlyConsecutiveCommandsOfOneClientAndTokenJoin) {
  struct Call {
    const char* client;
    const char* group;
  };
  struct Case {
    const char* name;
    std::vector<Call> calls;
    // One entry per expected step: {1, 2} means two steps, the second made of two commands.
    std::vector<std::uint64_t> commands_per_step;
  };
  const Case cases[] = {
      {"another client in between", {{"cl:1", "g"}, {"cl:2", "g"}, {"cl:1", "g"}}, {1, 1, 1}},
      {"empty tokens never join", {{"cl:1", ""}, {"cl:1", ""}}, {1, 1}},
      {"another token, then the first again", {{"cl:1", "a"}, {"cl:1", "b"}, {"cl:1", "a"}}, {1, 1, 1}},
      {"a token after no token", {{"cl:1", ""}, {"cl:1", "a"}, {"cl:1", "a"}}, {1, 2}},
  };
  for (const Case& c : cases) {
    Document d("d", "mm");
    // The value is the same in every call, so a command that changes nothing still counts and
    // records.
    for (const Call& call : c.calls) set_width(d, "1 mm", call.client, call.group);
    std::vector<std::uint64_t> commands;
    for (const UndoStep& step : d.undo_steps()) commands.push_back(step.commands);
    EXPECT_EQ(commands, c.commands_per_step) << c.name;
    // The position counts the steps that are done, so with nothing undone it equals the length of
    // the list.
    EXPECT_EQ(d.undo_position(), d.undo_steps().size()) << c.name;
  }
}

TEST(RecordStep, RecordingAfterUndoDropsTheRedoTailAndNeverReusesNumbers) {
  Document d("d", "mm");
  // Tokens g0 to g4 give steps 1 to 5. Two undos leave the position at 3, with steps 4 and 5 open
  // to redo; g3 was the token of step 4.
  for (int i = 0; i < 5; ++i) set_width(d, "1 mm", "cl:1", "g" + std::to_string(i));
  ASSERT_NE(d.undo_step(), nullptr);
  ASSERT_NE(d.undo_step(), nullptr);
  // The token of a step that was undone: that step is gone, so nothing is joined to it.
  set_width(d, "2 mm", "cl:1", "g3");
  // Steps 4 and 5 are dropped, but the counter stood at 5 and does not go back, so the new step is
  // 6. A number therefore never comes to mean a different step.
  EXPECT_EQ(step_numbers(d), (std::vector<std::uint64_t>{1, 2, 3, 6}));
  EXPECT_EQ(d.undo_steps().back().commands, 1u);
  EXPECT_EQ(d.step_counter(), 6u);
  EXPECT_EQ(d.undo_position(), 4u);
  EXPECT_EQ(d.redo_step(), nullptr);
}

TEST(RecordStep, RebuildStepsTakeNoOperationNumber) {
  Document d("d", "mm");
  set_width(d, "1 mm", "cl:1", "");
  d.record_rebuild_step(1, recorded(json{{"d", 1}}), recorded(json{{"d", 2}}), "", "", {"feature.edit", "", "cl:1"});
  set_width(d, "2 mm", "cl:1", "");
  // A step of two records, one of them a rebuild, is not a rebuild-only step.
  d.record_step({undo::Rebuild{}, undo::Parameters{}}, "mixed", "Mixed", "cl:1", "");
  std::vector<std::uint64_t> operations;
  for (const UndoStep& step : d.undo_steps()) operations.push_back(step.operation_number);
  // A step made of rebuild records alone gets 0 and leaves the operation counter alone, so the
  // next width command is 2. Step numbers are counted separately.
  EXPECT_EQ(operations, (std::vector<std::uint64_t>{1, 0, 2, 3}));
  EXPECT_EQ(d.operation_counter(), 3u);
}

TEST(RecordStep, KeepsTheFeatureItAppendsAndLeavesTheRevision) {
  Document d = make_model();
  const std::uint64_t revision = d.revision();
  // The last argument is a feature to add to the timeline along with the step; the model starts
  // with features 1, 2 and 4.
  d.record_step(undo::FeatureOnly{}, "feature.thread", "Thread5", "cl:1", "", make_feature(5));
  EXPECT_EQ(feature_numbers(d), (std::vector<std::uint64_t>{1, 2, 4, 5}));
  ASSERT_EQ(d.undo_steps().back().features.size(), 1u);
  EXPECT_EQ(*d.undo_steps().back().features[0], make_feature(5));
  EXPECT_EQ(d.undo_steps().back().features[0].get(), &d.features().back()) << "the step shares the timeline's feature";
  // Recording by itself does not raise the revision. The commands built on it, such as
  // append_feature_record, do.
  EXPECT_EQ(d.revision(), revision);
  const std::string at = d.undo_steps().back().at;
  // The length is asserted first because the next check indexes into the text. Twenty-four
  // characters with T at index 10 and a closing Z fit the form YYYY-MM-DDThh:mm:ss.sssZ.
  ASSERT_EQ(at.size(), 24u) << at;
  EXPECT_EQ(at[10], 'T');
  EXPECT_EQ(at.back(), 'Z');
}

TEST(UndoRedo, AtEitherEndReturnNullAndChangeNothing) {
  Document d = make_model();
  EXPECT_EQ(d.undo_step(), nullptr);
  EXPECT_EQ(d.redo_step(), nullptr);
  EXPECT_EQ(d.last_done_step(), nullptr);
  EXPECT_EQ(d.next_redo_step(), nullptr);
  // An undo or redo that finds no step must not count as a change.
  EXPECT_EQ(d.revision(), 0u);
  set_width(d, "1 mm", "cl:1", "");
  EXPECT_EQ(d.last_done_step(), &d.undo_steps()[0]);
  EXPECT_EQ(d.undo_step(), &d.undo_steps()[0]);
  // An undone step stays in the list as the redo tail, so the same object is first the last done
  // step and then the next to redo.
  EXPECT_EQ(d.next_redo_step(), &d.undo_steps()[0]);
  EXPECT_EQ(d.last_done_step(), nullptr);
}

TEST(UndoRedo, ATimelineFeatureLeavesAndReturnsToItsPlaceByNumber) {
  Document d = make_model();
  d.append_feature_record(make_feature(5, "feature.fit"), {"feature.fit", "", "cl:1"}, "");
  ASSERT_NE(d.undo_step(), nullptr);
  EXPECT_EQ(feature_numbers(d), (std::vector<std::uint64_t>{1, 2, 4}));
  // Feature 6 is added behind the history's back while 5 is undone. Redo must put 5 before it, so
  // the place follows from the number and not from the end of the list.
  d.features().push_back(make_feature(6));
  ASSERT_NE(d.redo_step(), nullptr);
  EXPECT_EQ(feature_numbers(d), (std::vector<std::uint64_t>{1, 2, 4, 5, 6}));
}

TEST(UndoRedo, ABodyAddedAndThenChangedInOneStepIsRedoneInOrder) {
  Document d("d", "mm");
  const Shared<Body> box = share_record(make_body(7, "Box7"));
  Body filleted = *box;
  filleted.shape_text = "fillet";
  const Shared<Body> after = share_record(filleted);
  // The records describe a change that has already been made, so the document is put into the
  // final state by hand first.
  d.bodies().put(after);
  d.record_step({undo::AddBody{box}, undo::ModifyBodies{{box}, {after}}}, "body.box", "Create Box7", "cl:1", "");
  // Undo runs backwards: the changed body returns to the plain box, then the box is removed. Redo
  // adds the box and then changes it. In the opposite order the change would come before its body
  // exists.
  ASSERT_NE(d.undo_step(), nullptr);
  EXPECT_TRUE(d.bodies().empty());
  ASSERT_NE(d.redo_step(), nullptr);
  ASSERT_EQ(d.bodies().size(), 1u);
  EXPECT_EQ(d.bodies()[0].shape_text, "fillet");
}

TEST(ChangeQueries, NameEachEntityOnceInFirstSeenOrder) {
  const Document model = make_model();
  const auto& bodies = model.bodies();
  // The step is put together by hand and never applied; the model serves as a source of shared
  // records. Several entities are named by more than one record to test that duplicates are
  // dropped.
  UndoStep step;
  const auto add = [&step](UndoRecord record) { step.records.push_back(std::move(record)); };
  add(undo::AddBody{bodies.share(3)});
  // Gives 3, then 1, then 3 again across the first two records, so body_ids is bd:3, bd:1: the
  // order of first appearance, not of number.
  add(undo::ModifyBodies{{}, {bodies.share(1), bodies.share(3)}});
  add(undo::DeleteBody{bodies.share(1)});
  add(undo::Sketches{nullptr, model.sketches().share(4)});
  add(undo::DeleteConstruction{model.sketches().share(4), nullptr, nullptr, nullptr, nullptr});
  add(undo::Planes{nullptr, model.planes().share(1)});
  add(undo::Axes{nullptr, model.axes().share(1)});
  add(undo::Points{nullptr, model.points().share(1)});
  add(undo::CoordinateSystems{nullptr, model.coordinate_systems().share(1)});
  add(undo::Joints{nullptr, model.joints().share(3)});
  add(undo::DriveJoint{1, {}, {}});
  undo::ReplaceComponent replace;
  replace.replaced_occurrence = 3;
  // Joints 3 and 1 were already named by the records before, so this record adds none to
  // joint_ids. The replaced occurrence is reported separately as oc:3.
  replace.joint_refs_after = {{3, "", "", {}, {}}, {1, "", "", {}, {}}};
  replace.removed_joints = {model.joints().share(3)};
  add(std::move(replace));
  add(undo::AddRigidGroup{model.rigid_groups().share(2), {}});
  add(undo::Canvases{nullptr, model.canvases().share(3)});
  add(undo::CanvasFrameEdit{1, {}, {}});
  add(undo::Rename{"bd:3", "", ""});
  // An empty owner is an owner of its own and is kept apart from component 1.
  add(undo::Metadata{std::nullopt, {}, {}});
  add(undo::Metadata{ComponentNumber{1}, {}, {}});
  // The same id twice within one record is still reported once.
  add(undo::Materials{{}, {{"bd:1", std::nullopt}, {"bd:1", std::nullopt}}});
  // Body 5 shows up in the rule changes but not in body_ids, which leaves out bodies whose sheet
  // metal rule alone changed.
  add(undo::SheetMetalRules{{}, {{"bd:5", std::nullopt}}});
  add(undo::Appearances{{}, {{"fc:5.4", std::nullopt}, {"oc:1", std::nullopt}}});
  // Feature intents are stored under bare numbers and reported as ids, so 4 becomes ft:4.
  // Parameter intents are reported by name.
  add(undo::FeatureIntents{{}, {{4, std::nullopt}}});
  add(undo::ParameterIntents{{}, {{"width", std::nullopt}}});

  using Texts = std::vector<std::string>;
  EXPECT_EQ(step.body_ids(), (Texts{"bd:3", "bd:1"}));
  EXPECT_EQ(step.sketch_ids(), (Texts{"sk:4"}));
  EXPECT_EQ(step.plane_ids(), (Texts{"pl:1"}));
  EXPECT_EQ(step.axis_ids(), (Texts{"ax:1"}));
  EXPECT_EQ(step.point_ids(), (Texts{"pt:1"}));
  EXPECT_EQ(step.coordinate_system_ids(), (Texts{"cs:1"}));
  EXPECT_EQ(step.joint_ids(), (Texts{"jt:3", "jt:1"}));
  EXPECT_EQ(step.group_ids(), (Texts{"rg:2"}));
  EXPECT_EQ(step.canvas_ids(), (Texts{"cv:3", "cv:1"}));
  EXPECT_EQ(step.renamed_entity_ids(), (Texts{"bd:3"}));
  EXPECT_EQ(step.metadata_owners(), (std::vector<std::optional<ComponentNumber>>{std::nullopt, ComponentNumber{1}}));
  EXPECT_EQ(step.material_change_ids(), (Texts{"bd:1"}));
  EXPECT_EQ(step.sheet_metal_rule_change_ids(), (Texts{"bd:5"}));
  EXPECT_EQ(step.appearance_change_ids(), (Texts{"fc:5.4", "oc:1"}));
  EXPECT_EQ(step.intent_feature_ids(), (Texts{"ft:4"}));
  EXPECT_EQ(step.intent_parameter_names(), (Texts{"width"}));
  EXPECT_EQ(step.replaced_placement_ids(), (Texts{"oc:3"}));
  // Checked before the matching records are added below, so each flag is seen both false and true.
  EXPECT_FALSE(step.touches_parameters() || step.touches_interference() || step.touches_folders() ||
               step.touches_timeline_groups() || step.touches_drawings());
  EXPECT_EQ(step.rebuild_record(), nullptr);

  add(undo::Parameters{});
  add(undo::InterferencePair{});
  add(undo::Folders{});
  add(undo::TimelineGroups{});
  add(undo::Drawings{});
  add(undo::Rebuild{});
  undo::Rebuild later;
  // The number 9 tells the second rebuild record from the first, whose feature number is 0.
  later.rebuild_feature = 9;
  add(later);
  EXPECT_TRUE(step.touches_parameters() && step.touches_interference() && step.touches_folders() &&
              step.touches_timeline_groups() && step.touches_drawings());
  ASSERT_NE(step.rebuild_record(), nullptr);
  EXPECT_EQ(step.rebuild_record()->rebuild_feature, 0u);  // the first one
}

TEST(TimelineSteps, RecordOneRebuildRecordUnderTheirDefaultLabels) {
  Document d("d", "mm");
  // The braces hold command, label and client. An empty label selects the default, here "Roll
  // back"; the second call shows that a given label wins.
  d.record_roll_back("end", "ft:3", {"feature.set_rollback", "", "cl:1"});
  d.record_roll_back("ft:3", "end", {"feature.set_rollback", "Roll to end", "cl:1"});
  // Feature 4 moves from position 0 to position 2, with 1 record behind it before the move; the
  // checks below read these numbers back one by one.
  d.record_feature_move(4, 0, 1, 2, {"feature.reorder", "", "cl:2"});
  d.record_plane_edit(
      3, recorded(json{{"distance", 1}}), recorded(json{{"distance", 2}}), {"construct.edit", "", "cl:1"});
  d.record_rebuild_step(2, recorded(json{{"a", 1}}), recorded(json{{"a", 2}}), "feature.extrude", "feature.suppressed",
                        {"feature.suppress", "", "cl:1"});
  // Each of these calls raises the revision by one, unlike a plain record_step.
  EXPECT_EQ(d.revision(), 5u);
  ASSERT_EQ(d.undo_steps().size(), 5u);
  std::vector<std::string> labels;
  for (const UndoStep& step : d.undo_steps()) {
    labels.push_back(step.label);
    EXPECT_EQ(step.operation_number, 0u) << step.label;
    EXPECT_EQ(step.group, "") << step.label;
    ASSERT_EQ(step.records.size(), 1u);
    EXPECT_EQ(step.records[0].kind(), undo_kind<undo::Rebuild>);
  }
  EXPECT_EQ(labels,
            (std::vector<std::string>{"Roll back", "Roll to end", "Move feature", "Edit plane", "Edit feature"}));

  const undo::Rebuild& roll = *d.undo_steps()[0].rebuild_record();
  EXPECT_TRUE(roll.moves_rollback);
  EXPECT_EQ(roll.rollback_before, "end");
  EXPECT_EQ(roll.rollback_after, "ft:3");
  const undo::Rebuild& move = *d.undo_steps()[2].rebuild_record();
  EXPECT_TRUE(move.moves_feature);
  EXPECT_EQ(move.rebuild_feature, 4u);
  EXPECT_EQ(move.position_before, 0u);
  EXPECT_EQ(move.records_behind_before, 1u);
  EXPECT_EQ(move.position_after, 2u);
  EXPECT_EQ(d.undo_steps()[2].client_id, "cl:2");
  const undo::Rebuild& plane = *d.undo_steps()[3].rebuild_record();
  EXPECT_EQ(plane.rebuild_plane, 3u);
  EXPECT_EQ(recorded_json(plane.arguments_after), json({{"distance", 2}}));
  const undo::Rebuild& edit = *d.undo_steps()[4].rebuild_record();
  EXPECT_EQ(edit.rebuild_feature, 2u);
  // These are the commands of the feature before and after the edit. The command that made the
  // step, feature.suppress, is kept on the step itself.
  EXPECT_EQ(edit.command_before, "feature.extrude");
  EXPECT_EQ(edit.command_after, "feature.suppressed");
  EXPECT_EQ(d.undo_steps()[4].command, "feature.suppress");
  // Stepping over a rebuild record moves the position and the revision but leaves the model.
  const ModelSnapshot before = snapshot(d);
  // The record says what to rebuild but carries no shapes, so undoing it cannot change the model
  // by itself.
  ASSERT_NE(d.undo_step(), nullptr);
  EXPECT_EQ(differences(snapshot(d), before), "");
}

TEST(TimelineSteps, FeatureRecordsJoinAGestureButRebuildStepsNever) {
  Document d = make_model();
  d.append_feature_record(make_feature(5, "feature.require"), {"feature.require", "", "cl:1"}, "gesture");
  // The label "Require" is lost because the step was opened by the first call, whose empty label
  // gave the default. The revision still counts both calls.
  d.append_feature_record(make_feature(6, "feature.require"), {"feature.require", "Require", "cl:1"}, "gesture");
  ASSERT_EQ(d.undo_steps().size(), 1u);
  EXPECT_EQ(d.undo_steps()[0].label, "Suppressed feature");
  EXPECT_EQ(d.undo_steps()[0].features.size(), 2u);
  EXPECT_EQ(d.revision(), 2u);
  // A rebuild step takes no token, so it opens its own step even for the same client straight
  // after a gesture.
  d.record_rebuild_step(5, Recorded::object(), Recorded::object(), "", "", {"feature.edit", "", "cl:1"});
  EXPECT_EQ(d.undo_steps().size(), 2u);
  EXPECT_EQ(d.undo_steps()[1].commands, 1u);

  ASSERT_NE(d.undo_step(), nullptr);
  ASSERT_NE(d.undo_step(), nullptr);
  // The first undo steps over the rebuild. The second takes both features of the gesture at once
  // and leaves the three of the model.
  EXPECT_EQ(feature_numbers(d), (std::vector<std::uint64_t>{1, 2, 4}));
}

// Rows are checked by index, so adding or moving one affects both the count and the positions
// here. Order matters because labels are matched from the top.
TEST(StepLabels, CatalogueOrderAndNamedLabels) {
  const auto labels = step_labels();
  ASSERT_EQ(labels.size(), 26u);
  EXPECT_EQ(labels[0].id, "history.label.create_parameter");
  // The specific "Create ..." rows stand before the generic one, which is tried after them.
  EXPECT_EQ(labels[5].id, "history.label.create");
  EXPECT_EQ(labels[5].text, "Create {name}");
  EXPECT_EQ(labels[25].text, "Rigid joint {child} to {parent}");
  EXPECT_EQ(label_with_name(step_label("history.label.create"), "Box1"), "Create Box1");
  // The name is inserted as it is: braces inside it are not taken for another placeholder.
  EXPECT_EQ(label_with_name(step_label("history.label.create_folder"), "Brackets {old}"),
            "Create folder Brackets {old}");
  // An empty name is accepted when rendering. An unknown id, by contrast, throws.
  EXPECT_EQ(label_with_name(step_label("history.label.place"), ""), "Place ");
  EXPECT_THROW(step_label("history.label.nothing"), std::invalid_argument);
}

// Each label is tried against the rows in order, and a match counts if rendering it gives the same
// text again. "Move 007 bodies" fails because 7 renders without the zeros, and "Create " fails
// because its name would be empty.
TEST(StepLabels, ALabelReadsBackIntoTheRowThatRendersItExactly) {
  struct Case {
    std::string label;
    // No id means the label fits no row, as with free text such as "Extrude1".
    std::optional<std::string> id;
    json args;
  };
  const Case cases[] = {
      {"Create Box1", "history.label.create", {{"name", "Box1"}}},
      // The specific row wins over the generic one tried after it.
      {"Create parameter width", "history.label.create_parameter", {{"name", "width"}}},
      {"Create folder Brackets {old}", "history.label.create_folder", {{"name", "Brackets {old}"}}},
      {"Move 1 body", "history.label.move_one_body", json::object()},
      {"Move 12 bodies", "history.label.move_bodies", {{"count", 12}}},
      {"Scale 999999999999999 placements", "history.label.scale_placements", {{"count", 999999999999999}}},
      // Shortest capture first: the child ends at the first " to " after which the rest still matches.
      {"Revolute joint bd:2 to bd:1", "history.label.joint_revolute", {{"child", "bd:2"}, {"parent", "bd:1"}}},
      {"Rigid joint a to b to c", "history.label.joint_rigid", {{"child", "a"}, {"parent", "b to c"}}},
      // A count is digits only, at most fifteen, and renders back exactly.
      {"Move 007 bodies", std::nullopt, {}},
      {"Move 1234567890123456 bodies", std::nullopt, {}},
      {"Move -2 bodies", std::nullopt, {}},
      {"Move bodies", std::nullopt, {}},
      {"Create ", std::nullopt, {}},
      {"Extrude1", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::optional<LabelIdentity> identity = label_identity(c.label);
    ASSERT_EQ(identity.has_value(), c.id.has_value());
    json row = json::object();
    // Adds labelId and labelArgs to an existing object and leaves it untouched when the label has
    // no identity.
    add_label_identity(row, c.label);
    if (!c.id) {
      EXPECT_EQ(row, json::object());
      continue;
    }
    EXPECT_EQ(identity->id, *c.id);
    EXPECT_EQ(identity->args, c.args);
    EXPECT_EQ(row, json({{"labelId", *c.id}, {"labelArgs", c.args}}));
  }
  const std::optional<LabelIdentity> twelve = label_identity("Move 12 bodies");
  ASSERT_TRUE(twelve);
  // Checked separately because json equality treats 12 and 12.0 as equal, so the comparison of
  // args above would not notice a floating-point count.
  EXPECT_TRUE(twelve->args["count"].is_number_integer());
}

}  // namespace
}  // namespace kelvo::doc
