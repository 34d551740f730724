// A flexi body's cut planned along a spine through real closed meshes: the joints' sizes and bend,
// the joints along the spine with the room the body has at each, balls fitted to that room, each
// refusal with the joint it names, and the cut made at the planned joints.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "mesh/flexify_plan.hpp"
#include "sampled_paths.hpp"
#include "solid_shapes.hpp"

namespace kelvo::mesh {
namespace {

// Work runs in three steps: sizes are made from one diameter, a plan places joints of those sizes
// along the spine and measures the room at each, and the cut follows the plan. The bodies are
// blocks and the spines mostly straight lines along x, so positions and rooms can be worked out by
// hand. A spine holds only a pointer to its samples, so the vector passed in must outlive every
// use of the spine.
SampledPath spine_of(const std::vector<Vec3>& samples) {
  return {.samples = &samples, .closed = false, .length = test::samples_length(samples), .plane = Vec3{0, 0, 1}};
}

// Clearance 0.4 and pitch 20 are fixed here, and the sizes come back through the last argument.
// The check inside fails the calling test if the sizing is refused, but the sizes are still
// returned.
FlexifySizes sized(bool hinged, double diameter, bool fit = false, std::optional<double> bend = std::nullopt) {
  FlexifySizes sizes;
  EXPECT_EQ(size_flexify(hinged, diameter, 0.4, bend, fit, 20, sizes), FlexifySizing::sized);
  return sizes;
}

TEST(FlexifySizes, TheBendDefaultsToFifteenDegreesAndEachSizeFaultIsNamed) {
  const FlexifySizes ball = sized(false, 4);
  EXPECT_EQ(ball.bend_degrees, 15);
  EXPECT_EQ(ball.ball.bend_angle, ball.bend);
  // `minimum` is the least pitch for whichever joint was asked for: the ball's here, the hinge's
  // below. Later steps need not know which kind they have.
  EXPECT_EQ(ball.minimum, ball.ball.min_pitch);
  const FlexifySizes hinge = sized(true, 2.5, false, 40.0);
  EXPECT_EQ(hinge.bend_degrees, 40);
  EXPECT_EQ(hinge.minimum, hinge.hinge.min_pitch);

  // Each row spoils one input and leaves the others workable, so the status can only come from
  // that input. A pitch of 20 suits both kinds, and a pitch of 1 suits neither.
  const struct {
    const char* what;
    bool hinged;
    double clearance;
    std::optional<double> bend;
    double pitch;
    FlexifySizing status;
  } cases[] = {
      {"a clearance that leaves no swing", false, 5, std::nullopt, 20, FlexifySizing::ball_makes_no_joint},
      {"a bend past the ball's swing", false, 0.4, 60.0, 20, FlexifySizing::bend_beyond_swing},
      {"balls too close", false, 0.4, std::nullopt, 1, FlexifySizing::pitch_too_short},
      {"hinges too close", true, 0.4, std::nullopt, 1, FlexifySizing::pitch_too_short},
  };
  for (const auto& c : cases) {
    FlexifySizes sizes;
    EXPECT_EQ(size_flexify(c.hinged, 4, c.clearance, c.bend, false, c.pitch, sizes), c.status) << c.what;
  }
}

TEST(FlexifyPlan, JointsAlongTheSpineWithTheRoomTheBodyHasAtEach) {
  const Triangles bar = test::block({0, -5, -5}, {100, 5, 5});
  // The spine is 90 long and starts at x = 5. The first joint stands one pitch in, not at the
  // start, so a pitch of 20 puts joints at x = 25, 45, 65 and 85 and leaves 10 over.
  const std::vector<Vec3> samples = test::polyline_samples({{5, 0, 0}, {95, 0, 0}});
  const FlexifyPlan plan = plan_flexify(sized(false, 4), spine_of(samples), 20, bar, false, 100);
  ASSERT_EQ(plan.status, FlexifyPlanStatus::planned);
  ASSERT_EQ(plan.joints.size(), 4u);
  EXPECT_NEAR(plan.joints[0].position.x, 25, 1e-9);
  EXPECT_NEAR(plan.leftover, 10, 1e-9);
  // The spine runs down the middle of a bar 10 thick, so the nearest skin is 5 away at every
  // joint.
  for (const double room : plan.rooms) EXPECT_NEAR(room, 5, 1e-9);
  EXPECT_TRUE(plan.fitted.empty());
  const FlexifyResult cut = cut_flexify(bar, plan, false, {});
  ASSERT_TRUE(cut.ok) << cut.reason.text;
  // Four cuts leave five pieces.
  EXPECT_EQ(cut.segments.size(), 5u);

  // A 9 mm ball's socket does not fit 5 mm from the skin: fitted, each joint takes a 7 mm ball.
  const FlexifyPlan fitted = plan_flexify(sized(false, 9, true), spine_of(samples), 20, bar, false, 100);
  ASSERT_EQ(fitted.status, FlexifyPlanStatus::planned);
  ASSERT_EQ(fitted.fitted.size(), 4u);
  for (const mesh_flexify::JointSizes& ball : fitted.fitted) EXPECT_NEAR(2 * ball.ball_radius, 7, 1e-9);
  EXPECT_EQ(fitted.sizes.bend_degrees, 15) << "the smallest ball swings further";

  // Hinges turn about the normal of the plane the spine was drawn in, and their knuckles reach
  // along it.
  const Triangles slab = test::block({0, -5, -15}, {100, 5, 15});
  // The slab reaches 15 either way in z, where the bar reached 5, to leave room for the knuckles
  // along the hinge axis.
  const FlexifyPlan hinged = plan_flexify(sized(true, 2), spine_of(samples), 20, slab, false, 100);
  ASSERT_EQ(hinged.status, FlexifyPlanStatus::planned);
  EXPECT_EQ(hinged.axis, (Vec3{0, 0, 1}));
}

TEST(FlexifyPlan, EachRefusalNamesTheJointOrTheSpineAtFault) {
  const Triangles wide = test::block({0, -5, -5}, {100, 5, 5});
  const Triangles thin = test::block({0, -3, -3}, {100, 3, 3});
  // The stem is 1 mm thick and ends at x = 22. The first joint, at x = 25, sits in the thick part,
  // but its neck reaches back into the stem and would break through.
  Triangles necked = test::block({0, -0.5, -0.5}, {22, 0.5, 0.5});
  append_triangles(necked, test::block({22, -5, -5}, {100, 5, 5}));
  const std::vector<Vec3> straight = test::polyline_samples({{5, 0, 0}, {95, 0, 0}});
  const std::vector<Vec3> outside = test::polyline_samples({{5, 20, 0}, {95, 20, 0}});
  // The two long runs are 3 mm apart, so joints far from each other along the spine come close
  // together in space.
  const std::vector<Vec3> hairpin = test::polyline_samples({{5, 0, 0}, {60, 0, 0}, {60, 3, 0}, {5, 3, 0}});
  // Refusals that concern the whole spine also expect joint 0, so the index means something only
  // together with the status. The row allowing 3 has a spine that takes 4 joints. In the last row
  // 29 degrees lies within the swing of a 9 mm ball, about 30, but beyond that of the 7 mm ball
  // fitted in its place, about 28.
  const struct {
    const char* what;
    FlexifySizes sizes;
    const std::vector<Vec3>& spine;
    const Triangles& skin;
    double pitch;
    bool bend_given;
    std::size_t most;
    FlexifyPlanStatus status;
    std::uint64_t joint;
  } cases[] = {
      {"a pitch past the spine's end", sized(false, 4), straight, wide, 200, false, 100,
       FlexifyPlanStatus::spine_shorter_than_pitch, 0},
      {"more joints than the most", sized(false, 4), straight, wide, 20, false, 3,
       FlexifyPlanStatus::too_many_segments, 0},
      {"a spine that folds back on itself", sized(false, 4), hairpin, wide, 8, false, 100,
       FlexifyPlanStatus::joints_crowded, 0},
      {"a spine outside the body", sized(false, 4), outside, wide, 20, false, 100, FlexifyPlanStatus::joint_outside,
       0},
      {"a hinge with too little room", sized(true, 2.5), straight, thin, 20, false, 100,
       FlexifyPlanStatus::hinge_near_skin, 0},
      {"a socket with too little room", sized(false, 9), straight, wide, 20, false, 100,
       FlexifyPlanStatus::joint_near_skin, 0},
      {"a neck through a thin stem", sized(false, 4), straight, necked, 20, false, 100,
       FlexifyPlanStatus::neck_leaves_skin, 0},
      {"a fitted ball that cannot turn as far as asked", sized(false, 9, true, 29.0), straight, wide, 20, true, 100,
       FlexifyPlanStatus::bend_beyond_smallest, 0},
  };
  for (const auto& c : cases) {
    const FlexifyPlan plan = plan_flexify(c.sizes, spine_of(c.spine), c.pitch, c.skin, c.bend_given, c.most);
    EXPECT_EQ(plan.status, c.status) << c.what;
    EXPECT_EQ(plan.joint, c.joint) << c.what;
    if (c.status == FlexifyPlanStatus::hinge_near_skin) {
      // A hinge needs its diameter plus two clearances: 2.5 + 0.8 = 3.3, against 3 here. The
      // largest that would fit is therefore 2.2.
      EXPECT_NEAR(plan.largest, 3 - 2 * 0.4, 1e-9);
    }
    if (c.status == FlexifyPlanStatus::joint_near_skin) {
      EXPECT_NEAR(plan.room, 5, 1e-9);
    }
    if (c.status == FlexifyPlanStatus::neck_leaves_skin) {
      EXPECT_EQ(plan.neck, c.sizes.ball.neck_length);
    }
    if (c.status == FlexifyPlanStatus::bend_beyond_smallest) {
      EXPECT_NEAR(plan.diameter, 7, 1e-9);
    }
    if (c.status == FlexifyPlanStatus::joints_crowded) {
      // The gap is measured straight across between the two joints, not along the spine.
      EXPECT_LT(plan.gap, c.sizes.minimum);
      EXPECT_GE(plan.other, plan.joint + 2) << "neighbours are not crowded";
    }
  }
}

}  // namespace
}  // namespace kelvo::mesh
