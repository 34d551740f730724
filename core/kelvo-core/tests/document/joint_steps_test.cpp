// Joint kinds and adding a joint to a document.
#include <gtest/gtest.h>

#include "document/joint_steps.hpp"
#include "document/recipe_json.hpp"
#include "model_fixture.hpp"

namespace kelvo::doc {
namespace {

using namespace kelvo::doc::testing;

// Casts without a range check, so a test can pass a number such as 9, for which the display name
// falls back to Rigid.
JointKind kind(int value) { return static_cast<JointKind>(value); }

TEST(JointKinds, NamesAndParsing) {
  EXPECT_EQ(joint_kind_display_name(kind(4)), "PinSlot");
  EXPECT_EQ(joint_kind_display_name(kind(9)), "Rigid");
  EXPECT_EQ(joint_kind_wire_name(kind(4)), "pin_slot");
  EXPECT_EQ(parse_joint_kind("pin_slot"), JointKind::pin_slot);
  EXPECT_EQ(parse_joint_kind("Revolute"), std::nullopt);
}

// The recorded arguments say revolute whatever kind is passed. The default name follows
// joint.type, as the PinSlot7 case shows.
JointDraft draft(JointKind joint_kind, std::string name = "") {
  JointDraft made;
  made.joint.type = joint_kind;
  made.joint.name = std::move(name);
  made.joint.parent = PlacementNumber{1};
  made.joint.child = PlacementNumber{5};
  made.feature = 11;
  made.arguments = recorded(json{{"type", "revolute"}});
  made.options = StepOptions{"assembly.create_joint", "", "cl:1", ""};
  return made;
}

TEST(CreateJoint, DefaultNamesAndAStepWithoutBodyChanges) {
  Document d = make_model();
  // Puts the counter at 6, so the next joint is number 7 and its default name ends in 7.
  d.joints().raise_counter(6);
  const std::uint64_t revision = d.revision();
  EXPECT_EQ(create_joint(d, draft(JointKind::pin_slot)), 7u);
  const Joint& joint = *find_joint(d, "jt:7");
  EXPECT_EQ(joint.name, "PinSlot7");
  EXPECT_EQ(joint.number, 7u);
  EXPECT_EQ(joint.feature, FeatureNumber{11});
  // The draft changes no body, so the revision stays and the undo step holds the joint record
  // alone.
  EXPECT_EQ(d.revision(), revision);
  const UndoStep& step = d.undo_steps().back();
  EXPECT_EQ(step.label, "Create PinSlot7");
  ASSERT_EQ(step.records.size(), 1u);
  EXPECT_EQ(step.records[0].kind(), undo_kind<undo::Joints>);
  ASSERT_EQ(step.features.size(), 1u);
  EXPECT_EQ(step.features[0]->label, "Create PinSlot7");

  JointDraft labelled = draft(JointKind::rigid, "Hinge");
  // A given label replaces the default Create label of the undo step and leaves the joint's name
  // as it was drafted.
  labelled.options.label = "Rigid joint Wheel to Axle";
  EXPECT_EQ(create_joint(d, std::move(labelled)), 8u);
  EXPECT_EQ(find_joint(d, "jt:8")->name, "Hinge");
  EXPECT_EQ(d.undo_steps().back().label, "Rigid joint Wheel to Axle");
  EXPECT_EQ(create_joint(d, draft(JointKind::rigid)), 9u);
  EXPECT_EQ(d.joints().back().name, "Rigid9");

  // Three joints were created, so three undos lead back to the two the model came with.
  ASSERT_TRUE(d.undo_step());
  ASSERT_TRUE(d.undo_step());
  ASSERT_TRUE(d.undo_step());
  EXPECT_EQ(find_joint(d, "jt:7"), nullptr);
  EXPECT_EQ(d.joints().size(), 2u);
}

TEST(CreateJoint, MovesTheChildsBodiesWithWhatLiesOnThem) {
  Document d = make_model();
  // Sketch 9 rests on face 0 of body 5, the body that the draft moves, so it has to move along.
  replace_records(d.sketches(), {sketch::Sketch(9, "Sketch9", sketch::Support{1, sketch::Plane::xy, "fc:5.0", "", {}})});
  JointDraft made = draft(JointKind::revolute);
  BodyReplacement moved;
  moved.body_number = 5;
  moved.face_names = {"a", "b", "c"};
  moved.motion = RigidMotion::translation({0, 0, 4});
  made.body_changes.push_back(std::move(moved));
  const std::uint64_t revision = d.revision();
  EXPECT_EQ(create_joint(d, std::move(made)), 4u);
  EXPECT_EQ(d.revision(), revision + 1);
  // The sketch's frame has taken over the body's translation of 4 along z.
  EXPECT_EQ(d.sketches()[0].support.frame.origin.z, 4);
  std::vector<UndoKind> kinds;
  for (const UndoRecord& record : d.undo_steps().back().records) kinds.push_back(record.kind());
  // The order of the records is part of the check: the joint first, then the bodies, then the
  // sketches that followed them.
  EXPECT_EQ(kinds, (std::vector<UndoKind>{undo_kind<undo::Joints>, undo_kind<undo::ModifyBodies>,
                                          undo_kind<undo::Sketches>}));
}

TEST(CreateJoint, RefusedBodyChangesLeaveEverythingAlone) {
  Document d = make_model();
  const ModelSnapshot before = snapshot(d);
  const std::uint64_t counter = d.counter(EntityKind::joint);
  JointDraft made = draft(JointKind::revolute);
  // Both changes name body 3, and a body may be changed only once in a draft. The whole draft is
  // refused with 0, and the good joint data isn't stored either.
  made.body_changes.resize(2);
  made.body_changes[0].body_number = 3;
  made.body_changes[1].body_number = 3;
  EXPECT_EQ(create_joint(d, std::move(made)), 0u);
  EXPECT_EQ(differences(snapshot(d), before), "");
  // The refused draft uses up no joint number.
  EXPECT_EQ(d.counter(EntityKind::joint), counter);
  EXPECT_EQ(d.revision(), 0u);
  EXPECT_TRUE(d.undo_steps().empty());
}

TEST(JointLookups, ByWholeIdAndByChildOnly) {
  Document d = make_model();
  EXPECT_EQ(find_joint(d, "jt:3")->name, "Slider3");
  EXPECT_EQ(find_joint(d, "jt:03"), nullptr);
  EXPECT_EQ(find_joint_of_occurrence(d, 5)->number, 3u);
  EXPECT_EQ(find_joint_of_occurrence(d, 1), nullptr);  // only a parent there
  // Leaves a joint with an empty child. Asking for occurrence 0 must not match it, since 0 stands
  // for no placement.
  d.joints().edit(1, [](Joint& joint) { joint.child = PlacementNumber{}; });
  EXPECT_EQ(find_joint_of_occurrence(d, 0), nullptr);
}

}  // namespace
}  // namespace kelvo::doc
