/*
 * Checks the motions that turn one body into another: placing between frames, mirroring, sliding,
 * turning and scaling, and the shared step that applies a transform and checks the size of the
 * answer. Most tests move the same box and compare bounds, measure and history with values worked
 * out by hand. Refusals are checked through the empty solid that comes back, the error key, often
 * the error kind, and the clearing of a history that held entries beforehand. Where several
 * arguments are bad at once, the key shows which check comes first.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeVertex.hxx>
#include <gp_Ax1.hxx>
#include <gp_Trsf.hxx>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "kernel/helix.hpp"
#include "kernel/motion.hpp"
#include "shape/motion_engine.hpp"
#include "shape/shape_impl.hpp"
#include "shape_probes.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using test::box_shape;
using test::sheet_shape;
using test::wrapped;
using ::testing::Each;
using ::testing::Lt;

using test::kNaN;
using test::kWorld;

// A 10 x 20 x 30 box at the origin, made once.
const Solid& block() {
  // Built on the first call and shared by the tests after that, so a test must not alter it; the
  // const reference helps to keep it so.
  static const Solid solid = wrapped(box_shape(10, 20, 30));
  return solid;
}

// A history holds, for each face, edge and vertex of the result, the index of the one it came from
// in the source. The sizes are compared with the result and the entries with the source, so a
// missing entry or an index out of range fails. Whether an entry names the right source is left to
// the caller, as the mirror test does for one face.
void expect_complete(const MotionHistory& history, const Solid& source, const Solid& result) {
  EXPECT_EQ(history.faces.size(), result.shape.face_count());
  EXPECT_EQ(history.edges.size(), result.shape.edge_count());
  EXPECT_EQ(history.vertices.size(), result.shape.vertex_count());
  EXPECT_THAT(history.faces, Each(Lt(source.shape.face_count())));
  EXPECT_THAT(history.edges, Each(Lt(source.shape.edge_count())));
  EXPECT_THAT(history.vertices, Each(Lt(source.shape.vertex_count())));
}

TEST(PlacementFrame, AcceptsRightHandedOrthonormalFramesOnly) {
  // One value is accepted and the other refused, so the two hold the limit on the cosine between
  // 9e-7 and 2e-6.
  const double slight = 9e-7;  // the cosine between X and Y
  const double skewed = 2e-6;
  struct Case {
    const char* name;
    PlaneFrame frame;
    const char* key;  // empty: accepted
  };
  // Axis lengths from 1e-6 to 1e3 are accepted because only the directions count, while 1e-8 is
  // too short to give one. The skewed frame has a Z on the right side, so it shows that the angles
  // are checked apart from the handedness.
  const Case cases[] = {
      {"world", kWorld, ""},
      {"axes of any length", {{1, 2, 3}, {1e-6, 0, 0}, {0, 7, 0}, {0, 0, 1e3}}, ""},
      {"nearly square", {{}, {1, 0, 0}, {slight, 1, 0}, {0, 0, 1}}, ""},
      {"skewed even though right-handed",
       {{}, {1, 0, 0}, {skewed, 1, 0}, {0, 0, 1}},
       "kernel.placement_axes_not_right_angles_each"},
      {"left-handed",
       {{}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
       "kernel.placement_left_handed_z_axis_points"},
      {"an axis too short",
       {{}, {1e-8, 0, 0}, {0, 1, 0}, {0, 0, 1}},
       "kernel.placement_needs_three_axis_directions_one"},
      {"an axis not finite",
       {{}, {1, 0, 0}, {0, kNaN, 0}, {0, 0, 1}},
       "kernel.placement_needs_three_axis_directions_one"},
      {"an origin not finite",
       {{0, 0, INFINITY}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
       "kernel.placement_needs_finite_coordinates_millimetres"},
  };
  for (const Case& c : cases) {
    KernelError error;
    gp_Dir x, y, z;
    const bool usable = make_placement_frame(c.frame, "target", x, y, z, error);
    // An empty key in the table marks a frame that has to be accepted, and the error must then
    // have stayed empty as well.
    EXPECT_EQ(usable, *c.key == '\0') << c.name;
    EXPECT_EQ(error.key, c.key) << c.name;
    if (usable) {
      // For unit axes at right angles this product is 1 when they are right-handed and -1 when
      // they are left-handed.
      EXPECT_NEAR(z.Dot(x.Crossed(y)), 1.0, 1e-6) << c.name;
    }
  }
  KernelError named;
  gp_Dir x, y, z;
  // The name passed in has to reach the message, so that a user can tell which of two frames is at
  // fault.
  make_placement_frame({{}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, "jig", x, y, z, named);
  EXPECT_THAT(named.message, ::testing::StartsWith("the jig placement is left-handed"));
}

TEST(Place, CarriesTheBodyOntoTheTargetFrame) {
  KernelError error;
  MotionHistory history;
  // Equal frames give the identity motion, which still has to return a body with a full history;
  // 6000 is 10 * 20 * 30.
  const Solid same = place_with_history(block(), kWorld, kWorld, error, history);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  EXPECT_NEAR(same.measure(measure_kind_of(Solidity::solid)), 6000, 1e-6);
  test::expect_near_box(same.bounds(), block().bounds());
  expect_complete(history, block(), same);

  // Turned a quarter about Z and lifted: the box's X now runs along world Y.
  const PlaneFrame target{{100, 0, 5}, {0, 2, 0}, {-3, 0, 0}, {0, 0, 1}};
  // A point (x, y, z) goes to (100 - y, x, 5 + z), so the far corner (10, 20, 30) lands on (80,
  // 10, 35). The target's axes have lengths 2 and 3, and the unchanged size of the box shows that
  // they do not stretch it.
  const Solid moved = place(block(), kWorld, target, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  test::expect_near_box(moved.bounds(), {80, 0, 5, 100, 10, 35});
}

TEST(Place, RefusesAMissingBodyBeforeItsFrames) {
  KernelError error;
  // Set beforehand to show that this refusal fills in the key and leaves the kind as the caller
  // had it.
  error.kind = KernelError::Kind::degenerate;
  // Entries from an earlier use: a refusal has to clear them, or they would be read as the history
  // of an empty result.
  MotionHistory history{{1}, {2}, {3}};
  const PlaneFrame bad{{kNaN, 0, 0}, {}, {}, {}};
  EXPECT_TRUE(place_with_history(Solid{}, bad, bad, error, history).empty());
  EXPECT_EQ(error.key, "kernel.placement_needs_body_place_body_no");
  EXPECT_EQ(error.kind, KernelError::Kind::degenerate);
  EXPECT_EQ(history, MotionHistory{});

  KernelError target_error;
  // With a body present the frames are looked at. This one has a bad origin and no axes, and the
  // origin is reported first, under the name of the target.
  EXPECT_TRUE(place(block(), kWorld, bad, target_error).empty());
  EXPECT_THAT(target_error.message, ::testing::StartsWith("the target placement needs finite"));
}

TEST(Mirror, ReflectsKeepingTheVolumeAndNamingEverySource) {
  KernelError error;
  MotionHistory history;
  // The plane is x = 0; neither the length of the normal nor its sign matters, so x from 0 to 10
  // becomes -10 to 0.
  const Solid mirrored = mirror_body_with_history(block(), {0, 0, 0}, {-4, 0, 0}, error, history);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  test::expect_near_box(mirrored.bounds(), {-10, 0, 0, 0, 20, 30});
  EXPECT_NEAR(mirrored.measure(measure_kind_of(Solidity::solid)), 6000, 1e-6);
  EXPECT_EQ(mirrored.shape.impl()->loan, nullptr);
  expect_complete(history, block(), mirrored);
  // The face that was Left (x = 0) stays at x = 0 but now faces +X.
  const std::uint64_t right = test::face_near(mirrored, {0, 10, 15});
  // One index serves both lists: the label follows the way the face looks now, and the history
  // leads back to the face it was made from.
  EXPECT_EQ(mirrored.face_labels[right], "Right");
  EXPECT_EQ(block().face_labels[history.faces[right]], "Left");
}

TEST(Mirror, RefusesWhatCannotBeReflected) {
  struct Case {
    const char* name;
    Solid body;
    Vec3 point;
    Vec3 normal;
    const char* key;
  };
  // The first case has nothing right, so its key shows that the body is checked before the plane.
  // A NaN normal is reported as not finite and not as too short, which puts the finiteness check
  // before the length check.
  const Case cases[] = {
      {"no body, and a bad plane",
       Solid{},
       {kNaN, 0, 0},
       {},
       "kernel.mirror_needs_body_reflect_body_no"},
      {"a point not finite",
       block(),
       {0, INFINITY, 0},
       {1, 0, 0},
       "kernel.mirror_plane_needs_finite_coordinates_millimetres"},
      {"a normal not finite",
       block(),
       {},
       {kNaN, 0, 0},
       "kernel.mirror_plane_needs_finite_coordinates_millimetres"},
      {"a normal too short",
       block(),
       {},
       {0, 5e-8, 0},
       "kernel.mirror_plane_needs_normal_direction_given"},
  };
  for (const Case& c : cases) {
    KernelError error;
    EXPECT_TRUE(mirror_body(c.body, c.point, c.normal, error).empty()) << c.name;
    EXPECT_EQ(error.key, c.key) << c.name;
    EXPECT_EQ(error.kind, KernelError::Kind::failed) << c.name;
  }
}

TEST(RigidMotions, SlideTurnAndResizeTheBodyWithAFullHistory) {
  struct Case {
    const char* name;
    // One signature for every motion, so that a single loop can run them all; the arguments that
    // differ are fixed inside each function.
    std::function<Solid(KernelError&, MotionHistory&)> run;
    Box bounds;
    double volume;
  };
  // The arc cosine of -1 is pi, so this is a quarter turn in radians.
  const double quarter = std::acos(-1.0) / 2;
  // The quarter turn takes an offset (dx, dy) from the axis to (dy, -dx): corner (0, 0) goes to
  // (10, 10) and corner (10, 20) to (30, 0). Scaling moves a coordinate to c + f * (x - c), so x =
  // 0 doubled about 5 becomes -5, and the volume grows by the cube of the factor: 6000 * 8 = 48000
  // and 6000 / 8 = 750.
  const Case cases[] = {
      {"slid along X",
       [](KernelError& e, MotionHistory& h) { return translate_body_with_history(block(), {10, 0, 0}, e, h); },
       {10, 0, 0, 20, 20, 30},
       6000},
      {"slid by nothing: a copy in place",
       [](KernelError& e, MotionHistory& h) { return translate_body_with_history(block(), {0, 0, 0}, e, h); },
       {0, 0, 0, 10, 20, 30},
       6000},
      // The direction's length does not matter, only its sense: -Z turns clockwise seen from above.
      {"turned a quarter about a short -Z through (10, 0, 0)",
       [=](KernelError& e, MotionHistory& h) { return rotate_body(block(), {10, 0, 0}, {0, 0, -0.001}, quarter, e, h); },
       {10, 0, 0, 30, 10, 30},
       6000},
      {"turned by nothing: a copy in place",
       [](KernelError& e, MotionHistory& h) { return rotate_body(block(), {0, 0, 0}, {1, 0, 0}, 0.0, e, h); },
       {0, 0, 0, 10, 20, 30},
       6000},
      {"doubled about its centre",
       [](KernelError& e, MotionHistory& h) { return scale_body(block(), {5, 10, 15}, 2.0, e, h); },
       {-5, -10, -15, 15, 30, 45},
       48000},
      {"halved about the origin",
       [](KernelError& e, MotionHistory& h) { return scale_body(block(), {0, 0, 0}, 0.5, e, h); },
       {0, 0, 0, 5, 10, 15},
       750},
  };
  for (const Case& c : cases) {
    KernelError error;
    // A motion that added to these instead of replacing them would list seven faces for a box of
    // six.
    MotionHistory history{{7}, {7}, {7}};
    const Solid moved = c.run(error, history);
    ASSERT_FALSE(error.reports_failure()) << c.name << ": " << error.message;
    test::expect_near_box(moved.bounds(), c.bounds);
    // The tolerance grows with the volume: 0.048 for the doubled box and 0.00075 for the halved
    // one.
    EXPECT_NEAR(moved.measure(measure_kind_of(Solidity::solid)), c.volume, 1e-6 * c.volume) << c.name;
    expect_complete(history, block(), moved);
  }
  KernelError plain_error;
  // The form without a history has to move the body in the same way.
  test::expect_near_box(translate_body(block(), {0, -5, 1}, plain_error).bounds(), {0, -5, 1, 10, 15, 31});
}

TEST(RigidMotions, RefuseMissingBodiesAndUnusableNumbers) {
  struct Case {
    const char* name;
    std::function<Solid(KernelError&, MotionHistory&)> run;
    const char* key;
  };
  const Vec3 z{0, 0, 1};
  // Each motion is tried without a body and with a second bad argument, and the missing body has
  // to win. Numbers that are not finite come next under a key of their own, apart from finite ones
  // that cannot be used, such as a direction that is too short or a factor of zero or less.
  const Case cases[] = {
      {"slide: no body, even with a bad step",
       [](KernelError& e, MotionHistory& h) { return translate_body_with_history(Solid{}, {kNaN, 0, 0}, e, h); },
       "kernel.pattern_needs_body_move_body_no"},
      {"slide: an infinite step",
       [](KernelError& e, MotionHistory& h) { return translate_body_with_history(block(), {0, INFINITY, 0}, e, h); },
       "kernel.pattern_step_needs_finite_coordinates_millimetres"},
      {"turn: no body, even with a bad angle",
       [=](KernelError& e, MotionHistory& h) { return rotate_body(Solid{}, {}, z, kNaN, e, h); },
       "kernel.pattern_needs_body_turn_body_no"},
      {"turn: a point not finite",
       [=](KernelError& e, MotionHistory& h) { return rotate_body(block(), {kNaN, 0, 0}, z, 1.0, e, h); },
       "kernel.pattern_axis_needs_finite_coordinates_millimetres"},
      {"turn: a direction not finite",
       [](KernelError& e, MotionHistory& h) { return rotate_body(block(), {}, {0, INFINITY, 0}, 1.0, e, h); },
       "kernel.pattern_axis_needs_finite_coordinates_millimetres"},
      {"turn: an angle not finite",
       [=](KernelError& e, MotionHistory& h) { return rotate_body(block(), {}, z, INFINITY, e, h); },
       "kernel.pattern_axis_needs_finite_coordinates_millimetres"},
      {"turn: a direction of length 5e-8",
       [](KernelError& e, MotionHistory& h) { return rotate_body(block(), {}, {0, 3e-8, 4e-8}, 1.0, e, h); },
       "kernel.pattern_about_axis_needs_direction_turn"},
      {"scale: no body, even with a bad factor",
       [](KernelError& e, MotionHistory& h) { return scale_body(Solid{}, {}, kNaN, e, h); },
       "kernel.scale_needs_body_resize_body_no"},
      {"scale: a centre not finite",
       [](KernelError& e, MotionHistory& h) { return scale_body(block(), {0, 0, -INFINITY}, 2.0, e, h); },
       "kernel.scale_needs_finite_factor_centre_finite"},
      {"scale: an infinite factor",
       [](KernelError& e, MotionHistory& h) { return scale_body(block(), {}, INFINITY, e, h); },
       "kernel.scale_needs_finite_factor_centre_finite"},
      {"scale: factor 0",
       [](KernelError& e, MotionHistory& h) { return scale_body(block(), {}, 0.0, e, h); },
       "kernel.scale_factor_greater_zero_zero_collapse"},
      {"scale: factor -2",
       [](KernelError& e, MotionHistory& h) { return scale_body(block(), {}, -2.0, e, h); },
       "kernel.scale_factor_greater_zero_zero_collapse"},
  };
  for (const Case& c : cases) {
    KernelError error;
    // Filled beforehand, so that the comparison with an empty history below proves it was cleared.
    MotionHistory history{{1}, {2}, {3}};
    EXPECT_TRUE(c.run(error, history).empty()) << c.name;
    EXPECT_EQ(error.key, c.key) << c.name;
    EXPECT_EQ(error.kind, KernelError::Kind::failed) << c.name;
    EXPECT_EQ(history, MotionHistory{}) << c.name;
  }
  KernelError zero_and_negative;
  MotionHistory unused;
  // The returned solid is ignored here, since the loop has already checked that it is empty; this
  // call is for the wording alone.
  scale_body(block(), {}, -2.0, zero_and_negative, unused);
  EXPECT_EQ(zero_and_negative.message,
            "a scale factor has to be greater than zero: zero would collapse the solid, and a negative factor is a "
            "reflection composed with a positive scale \u2014 mirror the body, then scale it.");
}

TEST(RigidMotions, ATinyPositiveFactorPassesTheArgumentChecks) {
  // Far below what the solid can shrink to: the motion itself refuses, never the argument checks.
  for (const double factor : {1e-300, 1e-310}) {
    // 1e-310 is below the smallest normal double, yet still greater than zero. The cube of either
    // factor underflows to 0, so the expected volume does too.
    KernelError error;
    MotionHistory history;
    EXPECT_TRUE(scale_body(block(), {}, factor, error, history).empty()) << factor;
    EXPECT_TRUE(error.reports_failure()) << factor;
    // Any of the three refusals will do, as they come from the motion or from the check of its
    // answer; the key for a factor of zero or less would mean that the argument check had stopped
    // it.
    EXPECT_THAT(error.key, ::testing::AnyOf("kernel.answer_not_come_back_expected_amount", "kernel.refused_that_motion",
                                            "kernel.not_motion_that_body"))
        << factor;
  }
}

TEST(ApplyMotion, ChecksTheSizeAgainstTheFactorsPower) {
  gp_Trsf doubling;
  doubling.SetScale(gp_Pnt(0, 0, 0), 2.0);
  KernelError error;
  MotionHistory history;
  // The last argument states the factor the transform is meant to have; here the two agree, so
  // 6000 * 8 is both expected and found.
  const Solid scaled = apply_motion(block(), doubling, "scale", error, &history, 2.0);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  test::expect_near_box(scaled.bounds(), {0, 0, 0, 20, 40, 60});
  expect_complete(history, block(), scaled);
  // The check's own measure is kept with the result.
  EXPECT_TRUE(scaled.shape.impl()->measures[3].held);
  EXPECT_NEAR(scaled.shape.impl()->measures[3].value, 48000, 1e-6);

  struct Case {
    const char* name;
    // What the caller claims, not what happens: the transform doubles in both cases.
    double factor;
    const char* key;
    const char* opening;
  };
  // The real volume is 48000, while a claim of 1 expects 6000 and a claim of 3 expects 6000 * 27 =
  // 162000. A claim of 1 also selects the wording for a motion that keeps the size.
  const Case wrong[] = {
      {"claimed rigid", 1.0, "kernel.answer_not_come_back_same_amount",
       "the answer did not come back as a solid enclosing the same volume as the body it was "
       "asked to resize. Report this \u2014 a scale cannot change"},
      {"claimed a factor of 3", 3.0, "kernel.answer_not_come_back_expected_amount",
       "the answer did not come back as a solid enclosing the expected volume for the body it "
       "was asked to resize. Report this \u2014 a uniform scale multiplies a body's volume by "
       "exactly the cube of its factor."},
  };
  for (const Case& c : wrong) {
    KernelError refused;
    // No history is asked for, so a null pointer is passed in its place.
    EXPECT_TRUE(apply_motion(block(), doubling, "scale", refused, nullptr, c.factor).empty());
    EXPECT_EQ(refused.key, c.key) << c.name;
    EXPECT_THAT(refused.message, ::testing::StartsWith(c.opening)) << c.name;
    // A wrong answer has a kind of its own, different from the one that refused arguments get in
    // the tests above.
    EXPECT_EQ(refused.kind, KernelError::Kind::result_invalid) << c.name;
  }
}

TEST(ApplyMotion, MeasuresSheetsByAreaAndWiresByLength) {
  gp_Trsf tripling;
  tripling.SetScale(gp_Pnt(1, 1, 1), 3.0);
  KernelError error;
  const Solid sheet = apply_motion(wrapped(sheet_shape(2)), tripling, "scale", error, nullptr, 3.0);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  // Area grows by the square of the factor: a sheet of area 4 becomes 4 * 9 = 36. Expecting the
  // cube, as for a solid, would refuse a correct result.
  EXPECT_NEAR(sheet.measure(measure_kind_of(Solidity::sheet)), 36, 1e-9);

  const Solid coil = make_helix(kWorld, {2, 1, 3, 3, 1}, error);
  gp_Trsf turn;
  turn.SetRotation(gp_Ax1(gp_Pnt(), gp_Dir(1, 0, 0)), 1.0);
  // A turn keeps the length, so the claimed factor is 1 and the coil's own length is the expected
  // value.
  const Solid turned = apply_motion(coil, turn, "turn", error, nullptr, 1.0);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  EXPECT_NEAR(turned.measure(measure_kind_of(Solidity::no_faces)),
              coil.measure(measure_kind_of(Solidity::no_faces)), 1e-9);

  // Nothing to measure: below the floor of a curve.
  KernelError point_error;
  const Solid point = wrapped(BRepBuilderAPI_MakeVertex(gp_Pnt(1, 2, 3)).Vertex());
  // A lone vertex has length 0 before and after, and 0 matches 0 times any factor, so comparing
  // the sizes alone would accept it; the floor is what refuses it. Having no faces, it is reported
  // in the words for a curve.
  EXPECT_TRUE(apply_motion(point, turn, "move", point_error, nullptr, 1.0).empty());
  EXPECT_EQ(point_error.key, "kernel.answer_not_come_back_same_amount");
  EXPECT_THAT(point_error.message, ::testing::HasSubstr("a curve of the same length"));
  EXPECT_EQ(point_error.kind, KernelError::Kind::result_invalid);

  KernelError nothing;
  // The missing body is found before anything is moved or measured, and the message takes the
  // wording that belongs to a turn.
  EXPECT_TRUE(apply_motion(Solid{}, turn, "turn", nothing, nullptr, 1.0).empty());
  EXPECT_EQ(nothing.message, "a pattern needs a body to turn and this body has no geometry");
}

}  // namespace
}  // namespace kelvo::kernel
