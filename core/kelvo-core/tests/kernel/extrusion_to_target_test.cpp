/*
 * Sweeps a 10 by 10 square upwards from z = 0, with 100 mm as the furthest travel, and checks
 * where a plane, a chosen face or surrounding material ends it. The stop's height shows in the top
 * of the result's bounds, so most expectations compare one z value worked out from the target's
 * position. A sweep that cannot be ended properly gives an empty solid, and the error's key, kind
 * and named arguments tell a missed stop from a partial one or from bad input. The square and the
 * cylinder are built once and shared read-only between tests.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeCylinder.hxx>
#include <gp_Ax2.hxx>

#include <string>

#include "kernel/extrusion_to_target.hpp"
#include "shape/shape_impl.hpp"
#include "shape_probes.hpp"
#include "test_regions.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using test::argument_text;

using ::testing::ElementsAre;
using ::testing::StartsWith;
using test::box_shape;
using test::expect_near_box;
using test::kNaN;
using test::rectangle_region;
using test::wrapped;

// Built on the first call and then reused; the const reference keeps one test from changing it for
// the next.
const Region& square() {
  static const Region region = rectangle_region(10, 10);
  return region;
}

// The plane is level at the given height. A negative height puts it behind the start, where the
// upward sweep cannot reach it.
Solid to_plane(double height, double standoff, KernelError& error, NamingHistory* history = nullptr) {
  return extrude_to_plane(square(), 0, 100, {0, 0, height}, {0, 0, 1}, standoff, error, history);
}

// A cylinder of radius 10 lying along X with its axis at height 30 over the square.
const Solid& lying_cylinder() {
  // The axis runs at y = 5, the square's midline, from x = -50 to 50. The surface is thus lowest,
  // at z = 20, over the middle of the square and higher towards its edges at y = 0 and y = 10.
  static const Solid cylinder = wrapped(
      BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(-50, 5, 30), gp_Dir(1, 0, 0)), 10, 100).Shape());
  return cylinder;
}

// Finds the curved wall by label, so the tests do not depend on its index. If no label matched,
// the result would equal the number of labels, one past the last face.
std::uint64_t side_face(const Solid& solid) {
  const auto found = std::find(solid.face_labels.begin(), solid.face_labels.end(), "Side");
  return static_cast<std::uint64_t>(found - solid.face_labels.begin());
}

// The standoff is signed along the sweep: for a plane at 20, +5 carries the cap beyond it to 25
// and -5 stops short at 15.
TEST(ExtrusionToPlane, CapFollowsThePlaneOrItsParallel) {
  const struct {
    double standoff;
    double top;
  } cases[] = {{0, 20}, {5, 25}, {-5, 15}};
  for (const auto& c : cases) {
    KernelError error;
    NamingHistory history;
    const Solid solid = to_plane(20, c.standoff, error, &history);
    ASSERT_FALSE(solid.empty()) << error.message;
    EXPECT_THAT(solid.face_labels, ElementsAre("Bottom", "Top", "Side", "Side", "Side", "Side"));
    expect_near_box(solid.bounds(), {{0, 0, 0}, {10, 10, c.top}});
    EXPECT_EQ(history.faces[0], (ElementOrigins{{}, true, false}));
    EXPECT_EQ(history.faces[1], (ElementOrigins{{}, false, true})) << c.standoff;
    for (std::size_t i = 2; i < 6; ++i) EXPECT_EQ(history.faces[i].origins.size(), 1u);
  }
}

TEST(ExtrusionToPlane, RefusesAStopItNeverMeetsOrThatCutsTheStart) {
  KernelError behind;
  EXPECT_TRUE(to_plane(-20, 0, behind).empty());
  EXPECT_EQ(behind.key, "kernel.target_never_caps_sweep_within_mm");
  EXPECT_EQ(behind.kind, KernelError::Kind::stop_missed);
  // The error carries the travel that was searched as a named argument, so a message can be built
  // from it without parsing text.
  EXPECT_EQ(argument_text(behind, "travel"), "100");
  EXPECT_THAT(behind.message, StartsWith("the target plane never caps that sweep"));

  // Through the start face's centre: refused for the plane itself, before any standoff.
  KernelError through;
  // The plane x = 5 runs along the sweep direction. Moved by 3 mm it would still cut the square,
  // so the key alone cannot show which check refused it; the "none" in the offset argument does.
  EXPECT_TRUE(extrude_to_plane(square(), 0, 100, {5, 5, 0}, {1, 0, 0}, 3, through, nullptr).empty());
  EXPECT_EQ(through.key, "kernel.target_passes_through_sweep_own_start");
  EXPECT_EQ(through.kind, KernelError::Kind::stop_missed);
  EXPECT_EQ(argument_text(through, "offset"), "none");

  // Tilted across a corner of the start face, missing its centre.
  KernelError corner;
  // At z = 0 this plane crosses the square along x = 9, 4 mm away from the centre at x = 5.
  // Testing the centre alone would let it through.
  EXPECT_TRUE(extrude_to_plane(square(), 0, 100, {9, 0, 0}, {1, 0, -0.2}, 0, corner, nullptr).empty());
  EXPECT_EQ(corner.key, "kernel.target_passes_through_sweep_own_start");

  KernelError stood_off;
  // A standoff of -20 from height 20 lands exactly on the start face, which counts as passing
  // through it. The error reports the distance without its sign, as 20.
  EXPECT_TRUE(to_plane(20, -20, stood_off).empty());
  EXPECT_EQ(stood_off.key, "kernel.target_passes_through_sweep_own_start");
  EXPECT_EQ(argument_text(stood_off, "standoff"), "20");
  EXPECT_THAT(stood_off.message, StartsWith("the target plane stood off 20 mm passes through"));
}

TEST(ExtrusionToPlane, RefusesPlanesAndStandoffsThatAreNotThere) {
  KernelError tiny, just_enough, no_point, no_standoff;
  // The normal's length matters only for telling whether it has a direction: 1e-13 is refused,
  // while 1e-12 is enough and gives a usable plane.
  EXPECT_TRUE(extrude_to_plane(square(), 0, 100, {0, 0, 20}, {0, 0, 1e-13}, 0, tiny, nullptr).empty());
  EXPECT_EQ(tiny.key, "kernel.target_plane_normal_no_direction");
  EXPECT_FALSE(extrude_to_plane(square(), 0, 100, {0, 0, 20}, {0, 0, 1e-12}, 0, just_enough, nullptr).empty())
      << just_enough.message;
  // Values that are not finite are the caller's mistake, so the kind is invalid_argument and not
  // stop_missed.
  EXPECT_TRUE(extrude_to_plane(square(), 0, 100, {kNaN, 0, 20}, {0, 0, 1}, 0, no_point, nullptr).empty());
  EXPECT_EQ(no_point.kind, KernelError::Kind::invalid_argument);
  EXPECT_TRUE(to_plane(20, std::numeric_limits<double>::infinity(), no_standoff).empty());
  EXPECT_EQ(no_standoff.key, "kernel.standoff_must_finite");
  EXPECT_EQ(no_standoff.kind, KernelError::Kind::invalid_argument);
}

TEST(ExtrusionToFace, StopsOnAFaceOfTheTarget) {
  const Solid slab = wrapped(box_shape(40, 40, 10, gp_Pnt(-15, -15, 20)));
  KernelError error;
  // Face 5 is the slab's top at z = 30. The sweep goes on through the underside at 20, because
  // only the chosen face stops it.
  const Solid solid = extrude_to_face(square(), 0, 100, slab.shape, 5, 0, error, nullptr);
  ASSERT_FALSE(solid.empty()) << error.message;
  expect_near_box(solid.bounds(), {{0, 0, 0}, {10, 10, 30}});

  KernelError round;
  const Solid under_cylinder =
      extrude_to_face(square(), 0, 100, lying_cylinder().shape, side_face(lying_cylinder()), 0, round, nullptr);
  ASSERT_FALSE(under_cylinder.empty()) << round.message;
  EXPECT_EQ(under_cylinder.face_labels[1], "Top");
  // The cap takes the cylinder's shape, so its highest points lie along the square's edges, 5 mm
  // from the axis: 30 - sqrt(75), about 21.34.
  EXPECT_NEAR(under_cylinder.bounds().max.z, 30 - std::sqrt(100 - 25), 1e-6);

  KernelError wider;
  // With 2 mm of standoff the same edges reach 30 - sqrt(39), about 23.76, so the solid grows
  // taller than it does without one.
  const Solid stood_off =
      extrude_to_face(square(), 0, 100, lying_cylinder().shape, side_face(lying_cylinder()), 2, wider, nullptr);
  ASSERT_FALSE(stood_off.empty()) << wider.message;
  // Beyond the cylinder as seen from the start: the parallel nearer its axis, radius 8.
  EXPECT_NEAR(stood_off.bounds().max.z, 30 - std::sqrt(64 - 25), 1e-6);
}

TEST(ExtrusionToFace, RefusesTargetsItCannotStopAt) {
  const Solid slab = wrapped(box_shape(40, 40, 10, gp_Pnt(-15, -15, 20)));
  KernelError missing, absent, past_axis, no_parallel;
  // Indices start at 0, so 6 is the first one past the end of a box's six faces.
  EXPECT_TRUE(extrude_to_face(square(), 0, 100, slab.shape, 6, 0, missing, nullptr).empty());
  EXPECT_EQ(missing.key, "kernel.body_only_faces_no_face_index");
  EXPECT_EQ(missing.message, "that body has only 6 faces, so there is no face at index 6");

  EXPECT_TRUE(extrude_to_face(square(), 0, 100, Shape{}, 0, 0, absent, nullptr).empty());
  EXPECT_EQ(absent.key, "kernel.target_no_solid_no_face_stop");

  // A standoff of 12 towards the axis exceeds the radius of 10, so no parallel cylinder is left to
  // stop at.
  EXPECT_TRUE(extrude_to_face(square(), 0, 100, lying_cylinder().shape, side_face(lying_cylinder()), 12,
                              past_axis, nullptr)
                  .empty());
  EXPECT_EQ(past_axis.key, "kernel.target_not_stood_off_mm_parallel");
  EXPECT_EQ(argument_text(past_axis, "standoff"), "12");

  // The ball's centre is over the middle of the square and its radius of 10 exceeds the 7.07 mm to
  // the corners, so it covers the whole sweep. What is refused is therefore the standoff of 1;
  // with 0 the same face works.
  const Solid ball = wrapped(test::sphere_shape(10, gp_Pnt(5, 5, 50)));
  EXPECT_TRUE(extrude_to_face(square(), 0, 100, ball.shape, 0, 1, no_parallel, nullptr).empty());
  EXPECT_EQ(no_parallel.key, "kernel.target_not_stood_off_build_stands");
  KernelError no_standoff;
  EXPECT_FALSE(extrude_to_face(square(), 0, 100, ball.shape, 0, 0, no_standoff, nullptr).empty())
      << no_standoff.message;
}

TEST(ExtrusionToMaterial, StopsWhereTheSweepMeetsMaterial) {
  KernelError error;
  NamingHistory history;
  const Solid slab = wrapped(box_shape(40, 40, 10, gp_Pnt(-15, -15, 20)));
  // The empty shape in the list is passed over and does not cause a refusal. The sweep ends at the
  // slab's near side, z = 20, unlike a sweep to its top face.
  const Solid solid = extrude_to_material(square(), 0, 100, {Shape{}, slab.shape}, error, &history);
  ASSERT_FALSE(solid.empty()) << error.message;
  expect_near_box(solid.bounds(), {{0, 0, 0}, {10, 10, 20}});
  EXPECT_THAT(solid.face_labels, ElementsAre("Bottom", "Top", "Side", "Side", "Side", "Side"));
  EXPECT_NEAR(face_at(solid.shape, 1, error).centroid.z, 20, 1e-9);
  EXPECT_TRUE(history.faces[0].at_start);
  EXPECT_TRUE(history.faces[1].at_end);
}

TEST(ExtrusionToMaterial, StartingInsideMaterialSweepsToWhereItLeaves) {
  KernelError error;
  // The block spans z = -5 to 15, so the start at 0 is already inside it and the cap forms where
  // the sweep comes out, at 15.
  const Solid block = wrapped(box_shape(40, 40, 20, gp_Pnt(-15, -15, -5)));
  const Solid solid = extrude_to_material(square(), 0, 100, {block.shape}, error, nullptr);
  ASSERT_FALSE(solid.empty()) << error.message;
  expect_near_box(solid.bounds(), {{0, 0, 0}, {10, 10, 15}});
  EXPECT_EQ(solid.face_labels[1], "Top");
  EXPECT_NEAR(face_at(solid.shape, 1, error).centroid.z, 15, 1e-9);
}

// An empty list of material is a missed stop, not bad input, and is reported with the travel that
// was tried.
TEST(ExtrusionToMaterial, RefusesMaterialThatStopsNoneOrPartOfTheSweep) {
  KernelError none;
  EXPECT_TRUE(extrude_to_material(square(), 0, 100, {}, none, nullptr).empty());
  EXPECT_EQ(none.key, "kernel.material_never_caps_sweep_within_mm");
  EXPECT_EQ(none.kind, KernelError::Kind::stop_missed);
  EXPECT_EQ(argument_text(none, "travel"), "100");

  KernelError half;
  // This slab ends at x = 5, so it blocks only half of the square. The other half would run on,
  // which is reported as stop_partial instead of giving a solid with an uneven end.
  const Solid half_cover = wrapped(box_shape(20, 40, 10, gp_Pnt(-15, -15, 20)));
  EXPECT_TRUE(extrude_to_material(square(), 0, 100, {half_cover.shape}, half, nullptr).empty());
  EXPECT_EQ(half.key, "kernel.sweep_meets_not_stop_all_within");
  EXPECT_EQ(half.kind, KernelError::Kind::stop_partial);
}

}  // namespace
}  // namespace kelvo::kernel
