// Patterning placements, driving joints, rigid groups, grounding, interference pairs and explode
// states.
#include <gtest/gtest.h>

#include <limits>

#include "document/assembly_steps.hpp"
#include "model_fixture.hpp"

namespace kelvo::doc {
namespace {

using namespace kelvo::doc::testing;

// Runs the assembly edits directly on in-memory documents and reads back the tables, number
// counters, revision and undo steps. An edit with a missing target or nothing to change answers
// with zero, false or an empty result, and the tests check that it leaves no trace. Revision and
// undo history are checked apart because they do not move together: creating a rigid group adds a
// step without a new revision, while explode states raise the revision without a step.
ResultBody copy_of(std::string shape_text) {
  ResultBody body;
  body.shape_text = std::move(shape_text);
  body.face_names = {"a"};
  return body;
}

// oc:1 (grounded, under oc:7) holds bd:1 and the nested, grounded oc:3, which holds bd:3.
Document nested_assembly() {
  Document d = make_model();
  // This is the highest placement number in the model, so the copies made by the pattern tests
  // start at oc:8.
  d.occurrences().put(make_occurrence(7, 1));
  d.occurrences().edit(1, [](Occurrence& outer) {
    outer.parent = PlacementNumber{7};
    outer.grounded = true;
    outer.appearance = Colour{0, 1, 0};
  });
  d.occurrences().edit(3, [](Occurrence& nested) {
    nested.parent = PlacementNumber{1};
    nested.grounded = true;
  });
  d.bodies().edit(1, [](Body& body) { body.occurrence = 1; });
  d.bodies().edit(3, [](Body& body) { body.occurrence = 3; });
  return d;
}

TEST(PatternOccurrence, CopiesNestedPlacementsWithTheirGrounding) {
  Document d = nested_assembly();
  const ModelSnapshot before = snapshot(d);
  PatternDraft draft;
  draft.occurrence = 1;
  // The shapes of an instance pair up with the bodies under the placement in order: "box" becomes
  // the copy of bd:1 and "cylinder" the copy of bd:3. "extra" has no original to pair with and is
  // dropped, so two instances make four bodies.
  draft.instances = {{copy_of("box"), copy_of("cylinder")},
                     {copy_of("box"), copy_of("cylinder"), copy_of("extra")}};  // one too many
  draft.feature = 12;
  draft.options = options("Pattern Wheel");
  const PatternedPlacements made = pattern_occurrence(d, std::move(draft));

  // The result names just the top copy of each instance; the nested copies are oc:9 and oc:11.
  EXPECT_EQ(made.occurrences, (std::vector<std::uint64_t>{8, 10}));
  EXPECT_EQ(made.body_ids, (std::vector<std::string>{"bd:6", "bd:7", "bd:8", "bd:9"}));
  struct Expected {
    std::uint64_t number, parent;
    bool grounded;
  };
  // A top copy hangs from oc:7, the parent of the original, and loses the grounding so that it can
  // be placed freely of it. A nested copy hangs from its own instance's top copy and stays
  // grounded.
  for (const Expected& e :
       {Expected{8, 7, false}, Expected{9, 8, true}, Expected{10, 7, false}, Expected{11, 10, true}}) {
    const Occurrence& copy = *d.find(PlacementNumber{e.number});
    EXPECT_EQ(copy.parent.value, e.parent) << e.number;
    EXPECT_EQ(copy.grounded, e.grounded) << e.number;
    EXPECT_EQ(copy.component.value, 1u) << e.number;
    EXPECT_EQ(copy.feature.value, 12u) << e.number;
    EXPECT_EQ(copy.rigid_group.value, 0u) << e.number;
  }
  EXPECT_EQ(d.find(doc::PlacementNumber{8})->appearance, (Colour{0, 1, 0}));
  EXPECT_EQ(d.find(doc::BodyNumber{6})->occurrence, 8u);
  EXPECT_EQ(d.find(doc::BodyNumber{7})->occurrence, 9u);
  EXPECT_EQ(d.find(doc::BodyNumber{9})->occurrence, 11u);
  EXPECT_EQ(d.undo_steps().size(), 1u);
  EXPECT_EQ(d.undo_steps().back().label, "Pattern Wheel");
  // Four placements and four bodies share one step, so a single undo must bring back the whole
  // earlier snapshot.
  EXPECT_EQ(d.undo_steps().back().records.size(), 8u);

  ASSERT_TRUE(d.undo_step());
  EXPECT_EQ(differences(snapshot(d), before), "");
}

TEST(PatternOccurrence, ANestedPlacementListedBeforeItsParentFindsItsParentsCopy) {
  Document d = nested_assembly();
  // oc:1 holds oc:5, which holds oc:3: the nested placement is listed before its parent.
  d.occurrences().edit(3, [](Occurrence& nested) { nested.parent = PlacementNumber{5}; });
  d.occurrences().edit(5, [](Occurrence& parent) { parent.parent = PlacementNumber{1}; });
  PatternDraft draft;
  draft.occurrence = 1;
  // An instance without shapes still copies the placements. Numbers follow the table order, so
  // oc:3 becomes oc:9 before oc:5 becomes oc:10, and the parent link of oc:9 has to point at a
  // copy with a later number.
  draft.instances = {{}};
  const PatternedPlacements made = pattern_occurrence(d, std::move(draft));
  ASSERT_EQ(made.occurrences, std::vector<std::uint64_t>{8});
  EXPECT_EQ(d.find(doc::PlacementNumber{9})->parent.value, 10u);  // the copy of oc:3 is in the copy of oc:5
  EXPECT_EQ(d.find(doc::PlacementNumber{10})->parent.value, 8u);
}

TEST(PatternOccurrence, NothingToRepeatChangesNothing) {
  Document d = nested_assembly();
  PatternDraft missing;
  // This draft names a placement that is not in the model, and the next one a real placement with
  // no instances. Both must be turned away before a number is taken, which is why the counter is
  // still 7.
  missing.occurrence = 4;
  missing.instances = {{copy_of("box")}};
  EXPECT_EQ(pattern_occurrence(d, std::move(missing)), PatternedPlacements{});
  PatternDraft none;
  none.occurrence = 1;
  EXPECT_EQ(pattern_occurrence(d, std::move(none)), PatternedPlacements{});
  EXPECT_EQ(d.counter(EntityKind::occurrence), 7u);
  EXPECT_EQ(d.revision(), 0u);
  EXPECT_TRUE(d.undo_steps().empty());
}

TEST(DriveJoint, StoresTheValuesAndMovesTheBodies) {
  Document d = make_model();
  // The step label is built from the joint's name, so "Hinge" gives "Drive Hinge".
  d.joints().edit(1, [](Joint& joint) { joint.name = "Hinge"; });
  BodyReplacement moved;
  moved.body_number = 3;
  moved.face_names = {"a"};
  EXPECT_TRUE(drive_joint(d, 1, {30, 0, 0}, {moved}, DriveStep{"assembly.set_joint_value", "", "cl:1", ""}));
  EXPECT_EQ(d.joints()[0].values, (std::array<double, 3>{30, 0, 0}));
  EXPECT_EQ(d.find(doc::BodyNumber{3})->face_names, std::vector<std::string>{"a"});
  const UndoStep& step = d.undo_steps().back();
  EXPECT_EQ(step.label, "Drive Hinge");
  ASSERT_EQ(step.records.size(), 2u);
  ASSERT_EQ(step.records[0].kind(), undo_kind<undo::DriveJoint>);
  // The record keeps the values from before the drive, which undo needs, and not the new 30.
  EXPECT_EQ(step.records[0].as<undo::DriveJoint>()->drive_before, (std::array<double, 3>{0, 0, 0}));
  EXPECT_EQ(step.records[1].kind(), undo_kind<undo::ModifyBodies>);
  EXPECT_TRUE(step.features.empty());

  const std::uint64_t revision = d.revision();
  BodyReplacement missing;
  missing.body_number = 2;
  // Three refusals follow: no moved bodies, a body that is not there, and another joint number
  // with a good body. The values must not be stored ahead of these checks, or the joint would read
  // 45 while its bodies had not moved.
  EXPECT_FALSE(drive_joint(d, 1, {45, 0, 0}, {}, DriveStep{}));
  EXPECT_FALSE(drive_joint(d, 1, {45, 0, 0}, {missing}, DriveStep{}));
  EXPECT_FALSE(drive_joint(d, 2, {45, 0, 0}, {moved}, DriveStep{}));
  EXPECT_EQ(d.joints()[0].values[0], 30);
  EXPECT_EQ(d.revision(), revision);
  EXPECT_EQ(d.undo_steps().size(), 1u);
}

TEST(RigidGroups, DefaultNameRevisionAndMissingMembers) {
  Document d = make_model();
  RigidGroupDraft draft;
  draft.occurrences = {1, 3};
  draft.feature = 14;
  draft.options = options();
  EXPECT_EQ(create_rigid_group(d, std::move(draft)), 3u);
  EXPECT_EQ(d.rigid_groups().back().name, "Group3");
  // The new group has its own undo step, yet the revision does not rise.
  EXPECT_EQ(d.revision(), 0u);
  EXPECT_EQ(d.undo_steps().back().label, "Create Group3");
  EXPECT_EQ(find_rigid_group_of_occurrence(d, 3)->name, "Group3");
  EXPECT_EQ(doc::id_text(*find_rigid_group_of_occurrence(d, 5)), "rg:2");
  // Placement 0 and the absent oc:4 both give null, as does a placement whose group number is 0,
  // which is the state of oc:1 after the undo below.
  EXPECT_EQ(find_rigid_group_of_occurrence(d, 0), nullptr);
  EXPECT_EQ(find_rigid_group_of_occurrence(d, 4), nullptr);

  RigidGroupDraft gone;
  gone.occurrences = {1, 4};
  // One absent member refuses the whole group. No number is used up, and oc:1 stays in group 3
  // instead of being moved to a half-made one.
  EXPECT_EQ(create_rigid_group(d, std::move(gone)), 0u);
  EXPECT_EQ(create_rigid_group(d, RigidGroupDraft{}), 0u);
  EXPECT_EQ(d.counter(EntityKind::rigid_group), 3u);
  EXPECT_EQ(d.find(doc::PlacementNumber{1})->rigid_group.value, 3u);
  ASSERT_TRUE(d.undo_step());
  EXPECT_EQ(d.find(doc::PlacementNumber{1})->rigid_group.value, 0u);
  EXPECT_EQ(find_rigid_group_of_occurrence(d, 1), nullptr);
}

TEST(Grounding, RecordsOnlyThePlacementsThatChanged) {
  Document d = make_model();
  d.occurrences().edit(3, [](Occurrence& placement) { placement.grounded = true; });
  // Of the four placements, oc:3 is already grounded and oc:9 does not exist, so the count is 2.
  EXPECT_EQ(set_grounded(d, {1, 3, 5, 9}, true, options("Ground")), 2u);
  EXPECT_EQ(d.undo_steps().back().records[0].as<undo::Grounded>()->grounded_occurrences,
            (std::vector<std::uint64_t>{1, 5}));
  EXPECT_EQ(d.undo_steps().back().label, "Ground");
  EXPECT_EQ(d.revision(), 1u);
  EXPECT_EQ(set_grounded(d, {1, 3}, true, options("Ground")), 0u);
  EXPECT_EQ(d.undo_steps().size(), 1u);
  ASSERT_TRUE(d.undo_step());
  // Because oc:3 was left out of the record, undo releases oc:1 and keeps oc:3 grounded as it was
  // before the step. Recording all the requested numbers would have released it too.
  EXPECT_FALSE(d.occurrences()[0].grounded);
  EXPECT_TRUE(d.occurrences()[1].grounded);
}

TEST(InterferencePairs, StoredSmallerFirstAndOnlyWhenTheyChange) {
  Document d("Assembly", "mm");
  EXPECT_TRUE(set_interference_ignored(d, 9, 4, true, options("Ignore interference")));
  EXPECT_EQ(d.ignored_interference_pairs(), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{4, 9}}));
  EXPECT_EQ(d.undo_steps().back().records[0].as<undo::InterferencePair>()->pair_first, 4u);
  // The pair 9, 4 was stored as 4, 9, so naming it in the other order finds the same entry and
  // nothing is added.
  EXPECT_FALSE(set_interference_ignored(d, 4, 9, true, options()));
  EXPECT_EQ(d.undo_steps().size(), 1u);
  EXPECT_TRUE(set_interference_ignored(d, 4, 9, false, options("Report interference")));
  EXPECT_TRUE(d.ignored_interference_pairs().empty());
  EXPECT_FALSE(set_interference_ignored(d, 4, 9, false, options()));
  // Four calls were made, but just the one that added the pair and the one that removed it raised
  // the revision.
  EXPECT_EQ(d.revision(), 2u);
}

TEST(ExplodeStates, OffsetsCountOnlyWhatChangedAndAreNotUndoable) {
  Document d("Assembly", "mm");
  add_explode_state(d, "", {});
  // With an empty name the state is named after its number, which is 2 here.
  const ExplodeState& state = add_explode_state(d, "", {{BodyNumber{3}, {1, 1, 1}}});
  EXPECT_EQ(state.name, "Explode2");
  EXPECT_EQ(doc::id_text(state), "ex:2");
  EXPECT_EQ(d.revision(), 2u);

  // Body 3 goes from 1, 1, 1 to 0, 0, 5 and body 4 gains an entry, so two offsets count. The
  // revision still rises by one for the call, from 2 to 3.
  EXPECT_EQ(set_explode_offset(d, 2, {3, 4}, Vec3{0, 0, 5}), 2u);
  EXPECT_EQ(set_explode_offset(d, 2, {3, 4}, Vec3{0, 0, 5}), 0u);
  EXPECT_EQ(d.revision(), 3u);
  // An absent offset clears the entry. Body 4 has one and body 7 does not, so one change counts.
  EXPECT_EQ(set_explode_offset(d, 2, {4, 7}, std::nullopt), 1u);
  EXPECT_EQ(set_explode_offset(d, 2, {7}, std::nullopt), 0u);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(set_explode_offset(d, 2, {3}, Vec3{nan, 0, 5}), 1u);
  EXPECT_EQ(set_explode_offset(d, 2, {3}, Vec3{nan, 0, 5}), 1u);  // NaN never equals itself
  // An unknown state and an empty body list both change nothing.
  EXPECT_EQ(set_explode_offset(d, 9, {3}, Vec3{}), 0u);
  EXPECT_EQ(set_explode_offset(d, 2, {}, Vec3{}), 0u);
  // Body 4 was cleared, and the repeated NaN writes replaced the entry of body 3 instead of adding
  // more.
  ASSERT_EQ(d.explode_states()[1].offsets.size(), 1u);
  EXPECT_EQ(d.explode_states()[1].offsets[0].body.value, 3u);
  // With no step recorded there is nothing to undo: the call returns null and both states stay.
  EXPECT_EQ(d.undo_step(), nullptr);
  EXPECT_EQ(d.explode_states().size(), 2u);
}

}  // namespace
}  // namespace kelvo::doc
