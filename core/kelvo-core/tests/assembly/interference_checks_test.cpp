// The pieces of the interference and motion-study checks: the ends of a sweep, one pair of posed
// bodies on real shapes, and the shared material of two bodies.
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "assembly/interference_checks.hpp"
#include "document/assembly_steps.hpp"
#include "document/body_creation.hpp"
#include "document/document.hpp"
#include "kelvo/messages.hpp"
#include "kernel/primitives.hpp"

namespace kelvo::assembly {
namespace {

using doc::JointKind;

// The number 4 is what the refusals below name as jt:4.
doc::Joint joint_of(JointKind kind) {
  doc::Joint joint;
  joint.number = 4;
  joint.type = kind;
  joint.name = "Hinge";
  return joint;
}

// A sent end holds either a number or a list. Value-initialized with {} it holds neither, which is
// the case "neither" below.
SentSweepEnd number(double value) { return {value, std::nullopt}; }
// An entry without a value stands for something in the list that was not a number, so its position
// still counts.
SentSweepEnd list(std::vector<std::optional<double>> entries) { return {std::nullopt, std::move(entries)}; }

TEST(ReadSweepEnd, OneNumberPerFreedomAndFinitenessLast) {
  struct Case {
    const char* what;
    JointKind kind;
    SentSweepEnd end;
    const char* refusal;  // null: read
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A revolute joint has one freedom and takes a number or a list of one; a cylindrical joint has
  // two and needs a list of two. The last row has the right count, so that the NaN is the one
  // thing left to refuse.
  const std::vector<Case> cases = {
      {"a number on one freedom", JointKind::revolute, number(30), nullptr},
      {"a list of one", JointKind::revolute, list({30}), nullptr},
      {"a number on two freedoms", JointKind::cylindrical, number(30), "motion_study.end_takes_array"},
      {"three on two", JointKind::cylindrical, list({0, 10, 20}), "motion_study.end_count"},
      {"none on one", JointKind::revolute, list({}), "motion_study.end_count"},
      {"an entry that is no number", JointKind::revolute, list({std::nullopt}), "motion_study.end_entry_not_number"},
      {"neither", JointKind::revolute, {}, "motion_study.end_not_number"},
      {"not finite", JointKind::cylindrical, list({1, nan}), "motion_study.end_not_finite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::array<double, 3> values{};
    const std::optional<AssemblyRefusal> refused = read_sweep_end(c.end, "from", joint_of(c.kind), values);
    if (!c.refusal) {
      ASSERT_FALSE(refused);
      EXPECT_EQ(values[0], 30);
      continue;
    }
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message.id, c.refusal);
    EXPECT_EQ(refused->code, ErrorCode::invalid_argument);
    EXPECT_EQ(refused->entities, std::vector<std::string>{"jt:4"});
  }
  std::array<double, 3> values{};
  // The arguments report the two values wanted, the three that arrived and the name of the end as
  // it was passed in.
  const AssemblyRefusal counted = *read_sweep_end(list({0, 10, 20}), "to", joint_of(JointKind::cylindrical), values);
  EXPECT_EQ(message_arguments_json(counted.args)["count"], 2);
  EXPECT_EQ(message_arguments_json(counted.args)["arrived"], 3);
  EXPECT_EQ(message_arguments_json(counted.args)["key"], "to");
  // A cylindrical joint shows its angle in degrees and its travel in mm; the third slot is unused
  // and is left out of the text.
  EXPECT_EQ(joint_values_text(JointKind::cylindrical, {30, 2.5, 0}), "30\u00b0, 2.5 mm");
}

// Two cubes of 10 mm in a document, the second `gap` beyond the first along X.
struct PosedPair {
  doc::Document document{"Pair", "mm"};
  const doc::Body* left = nullptr;
  const doc::Body* right = nullptr;

  explicit PosedPair(double gap) {
    // This pointer is held while the second body is added, so the fixture relies on the document
    // keeping its bodies at fixed addresses.
    left = &add(0);
    // The left cube ends at x = 10, so a gap of -5 starts the right one at x = 5 and the two
    // overlap by 5 mm.
    right = &add(10 + gap);
  }
  const doc::Body& add(double x) {
    kernel::KernelError error;
    kernel::Solid box = kernel::make_box({x, 0, 0}, 10, 10, 10, error);
    doc::BodyDraft draft;
    draft.shape_text = "box";
    // The labels have to be copied before the next line moves the box away.
    draft.face_names = box.face_labels;
    draft.shape = std::make_shared<const kernel::Solid>(std::move(box));
    draft.feature_number = document.next_entity_number();
    return document.create_body(std::move(draft));
  }
  // The pair checked once, the right body standing where `right_shape` says.
  std::optional<AssemblyRefusal> check(bool touching, std::vector<InterferingPair>& collisions,
                                       const kernel::Solid* right_shape = nullptr) {
    PoseCheck pose{document, 3, JointKind::revolute, {15, 0, 0}, touching, collisions};
    const kernel::Solid& right_solid = right_shape ? *right_shape : right->brep_solid();
    // The boxes come from the bodies' own solids even when `right_shape` replaces the right solid,
    // so a test can pair the real distance with a shape that cannot be intersected.
    return check_pose_pair(pose, *left, left->brep_solid(), left->brep_solid().bounds(), *right, right_solid, right->brep_solid().bounds());
  }
};

TEST(CheckPosePair, OverlapsContactsAndTheBoxScreen) {
  {
    SCOPED_TRACE("overlapping by 5 mm");
    PosedPair pair(-5);
    std::vector<InterferingPair> collisions;
    ASSERT_FALSE(pair.check(false, collisions));
    ASSERT_EQ(collisions.size(), 1u);
    // The overlap is 5 x 10 x 10 = 500 cubic mm and begins at x = 5, where the right cube starts.
    EXPECT_NEAR(collisions[0].volume, 500, 1e-6);
    ASSERT_TRUE(collisions[0].box);
    EXPECT_NEAR(collisions[0].box->min.x, 5, 1e-6);
    EXPECT_EQ(collisions[0].left, pair.left);
    EXPECT_EQ(collisions[0].right, pair.right);
    // The pair is named as 2 and 1, the reverse of the checked order, and must be ignored all the
    // same, even with touching asked for.
    doc::set_interference_ignored(pair.document, 2, 1, true, {});
    std::vector<InterferingPair> ignored;
    ASSERT_FALSE(pair.check(true, ignored));
    EXPECT_TRUE(ignored.empty());
  }
  {
    SCOPED_TRACE("5e-7 apart touch; without touching nothing is measured");
    PosedPair pair(5e-7);
    // The list is used for both calls: it stays empty after the first, so the single entry found
    // later comes from the call that asks for touching. A contact has volume 0 and no box.
    std::vector<InterferingPair> collisions;
    ASSERT_FALSE(pair.check(false, collisions));
    EXPECT_TRUE(collisions.empty());
    ASSERT_FALSE(pair.check(true, collisions));
    ASSERT_EQ(collisions.size(), 1u);
    EXPECT_EQ(collisions[0].left, pair.left);
    EXPECT_EQ(collisions[0].volume, 0.0);
    EXPECT_FALSE(collisions[0].box);
  }
  {
    SCOPED_TRACE("2e-6 apart do not touch");
    PosedPair pair(2e-6);
    std::vector<InterferingPair> collisions;
    ASSERT_FALSE(pair.check(true, collisions));
    EXPECT_TRUE(collisions.empty());
  }
  {
    // A right shape the kernel cannot intersect would refuse, so nothing refused proves it never ran.
    SCOPED_TRACE("2e-7 apart are screened out by their boxes");
    PosedPair pair(2e-7);
    std::vector<InterferingPair> collisions;
    // A default-made solid has no shape to intersect, so reaching the kernel with it ends in a
    // refusal.
    const kernel::Solid nothing;
    EXPECT_FALSE(pair.check(false, collisions, &nothing));
    EXPECT_TRUE(collisions.empty());
    // The counterpart: here the boxes overlap by 1 mm, the same empty solid does reach the kernel,
    // and the check refuses. That shows the silence above came from the box screen.
    PosedPair near(-1);
    const std::optional<AssemblyRefusal> refused = near.check(true, collisions, &nothing);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message.id, "motion_study.overlap_unknown");
    // The refusal names the pose, the 15 set in check(), with the unit of a revolute joint.
    EXPECT_EQ(message_arguments_json(refused->args)["value"], "15\u00b0");
    EXPECT_EQ(refused->entities, (std::vector<std::string>{"bd:1", "bd:2"}));
  }
}

TEST(SharedMaterial, VolumeOrWhetherThePairTouches) {
  PosedPair overlapping(-5);
  EXPECT_TRUE(shared_material(overlapping.left->brep_solid(), overlapping.right->brep_solid()).has_volume());
  // With no gap the cubes meet in the plane x = 10. That is contact without volume, and it must
  // not be reported as a failure.
  PosedPair flush(0);
  const SharedMaterial touching = shared_material(flush.left->brep_solid(), flush.right->brep_solid());
  EXPECT_FALSE(touching.has_volume());
  EXPECT_FALSE(touching.error.reports_failure());
  EXPECT_TRUE(touching.touching);
  PosedPair apart(1);
  EXPECT_FALSE(shared_material(apart.left->brep_solid(), apart.right->brep_solid()).touching);
  const kernel::Solid nothing;
  // An intersection that could not be computed is reported as an error, which keeps it distinct
  // from two bodies that merely share nothing.
  EXPECT_TRUE(shared_material(apart.left->brep_solid(), nothing).error.reports_failure());
}

TEST(BodyLists, ExactBodiesOnceInOrder) {
  PosedPair pair(0);
  // A local copy of the right body, given its own id and called a mesh, so the list holds a body
  // that has to be sorted out without one being added to the document.
  doc::Body mesh = *pair.right;
  mesh.id = "bd:9";
  mesh.representation = "mesh";
  std::vector<const doc::Body*> bodies;
  EXPECT_TRUE(add_body_once(bodies, *pair.left));
  EXPECT_TRUE(add_body_once(bodies, mesh));
  EXPECT_FALSE(add_body_once(bodies, *pair.left));
  EXPECT_TRUE(add_body_once(bodies, *pair.right));
  std::vector<std::string> skipped;
  // Filters the list in place: the exact bodies keep their order, and the id of the removed one
  // goes to `skipped`.
  keep_exact_bodies(bodies, skipped);
  EXPECT_EQ(bodies, (std::vector<const doc::Body*>{pair.left, pair.right}));
  EXPECT_EQ(skipped, std::vector<std::string>{"bd:9"});

  MovingBodies moving;
  // No body has the number 7; it is passed over and not reported as skipped. The others follow the
  // order of the numbers, and `joints` gets the given index 1 once for each body.
  collect_moving_bodies(pair.document, {2, 7, 1}, 1, moving);
  EXPECT_EQ(moving.bodies, (std::vector<const doc::Body*>{pair.right, pair.left}));
  EXPECT_EQ(moving.joints, (std::vector<std::size_t>{1, 1}));
  EXPECT_TRUE(moving.skipped.empty());
}

// The study moves 2 and 3 about parent 1. A link that moves 6 about 5 is independent; it rides
// along once it moves 3, moves the study's parent 1, or has its own parent among the moved.
TEST(LinkRidesOnStudy, SharedPlacementsOrAParentThatMoves) {
  doc::Joint studied;
  studied.parent = doc::PlacementNumber{1};
  doc::Joint linked;
  linked.parent = doc::PlacementNumber{5};
  EXPECT_FALSE(link_rides_on_study(studied, {2, 3}, linked, {6}));
  EXPECT_TRUE(link_rides_on_study(studied, {2, 3}, linked, {3}));
  EXPECT_TRUE(link_rides_on_study(studied, {2, 3}, linked, {1}));
  linked.parent = doc::PlacementNumber{2};
  EXPECT_TRUE(link_rides_on_study(studied, {2, 3}, linked, {6}));
}

}  // namespace
}  // namespace kelvo::assembly
