/*
 * Checks the frames of sketch planes: the three base planes, planes built from a normal, from
 * other planes, from points or by turning about an axis, and the vector helpers beneath them.
 * Builders that can fail return a FrameStatus and write their out frame only on success. They
 * report impossible when the input cannot define a plane of that sort, and degenerate when, for
 * instance, the result would fall on an existing plane. Many results are compared exactly, so the
 * signs of zeros are checked separately.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sketch/plane_frames.hpp"
#include "sketch/support.hpp"

namespace kelvo::sketch {
namespace {

void expect_near(const Vec3& actual, const Vec3& expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-12) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-12) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-12) << what;
}

// Equality cannot find a negative zero because -0.0 == 0.0, so the sign bit of each zero component
// is read.
bool has_negative_zero(const PlaneFrame& f) {
  for (const Vec3* v : {&f.origin, &f.x_axis, &f.y_axis, &f.normal}) {
    for (std::size_t i = 0; i < 3; ++i) {
      if ((*v)[i] == 0.0 && std::signbit((*v)[i])) return true;
    }
  }
  return false;
}

const PlaneFrame kXY = base_plane_frame(Plane::xy);
// A frame no builder would produce. Passing it as out shows whether a refused call wrote anything.
const PlaneFrame kUntouched{{9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}};

TEST(BasePlanes, NamesIdsAndFramesAgree) {
  const struct {
    Plane plane;
    const char* name;
    const char* id;
    // The XZ normal is -y because x cross z is (0, -1, 0); +y would make the frame left-handed.
    Vec3 normal;
  } planes[] = {{Plane::xy, "XY", "dp:1", {0, 0, 1}}, {Plane::xz, "XZ", "dp:2", {0, -1, 0}},
                {Plane::yz, "YZ", "dp:3", {1, 0, 0}}};
  for (const auto& p : planes) {
    EXPECT_EQ(base_plane_name(p.plane), p.name);
    EXPECT_EQ(parse_base_plane_name(p.name), p.plane);
    EXPECT_EQ(base_plane_id(p.plane), p.id);
    EXPECT_EQ(parse_base_plane_id(p.id), p.plane);
    // A plane made from the base plane's normal gets exactly the base plane's axes.
    EXPECT_EQ(frame_from_plane(p.normal, {5, -7, 3}).x_axis, base_plane_frame(p.plane).x_axis) << p.name;
    EXPECT_EQ(frame_from_plane(p.normal, {5, -7, 3}).y_axis, base_plane_frame(p.plane).y_axis) << p.name;
    EXPECT_EQ(base_plane_frame(p.plane).normal, p.normal);
  }
  // Values outside the enumeration fall back to XY in both lookups.
  EXPECT_EQ(base_plane_name(static_cast<Plane>(5)), "XY");
  EXPECT_EQ(base_plane_frame(static_cast<Plane>(-1)), kXY);
  for (const char* text : {"xy", "XYZ", "", "Xy"}) EXPECT_EQ(parse_base_plane_name(text), std::nullopt) << text;
  // The whole text must match: a leading zero, a suffix or another prefix gives no plane, not the
  // nearest one.
  for (const char* text : {"dp:0", "dp:4", "pl:1", "dp:01", "dp:1.1", "garbage"}) {
    EXPECT_EQ(parse_base_plane_id(text), std::nullopt) << text;
  }
}

TEST(PlaneFrames, FromANormalTheAxesDependOnTheNormalAlone) {
  const PlaneFrame raised = frame_from_plane({0, 0, 5}, {3, 4, 7});
  // The origin is the foot of the perpendicular from the world origin, so 3 and 4 drop out and
  // only the height 7 stays. The normal's length of 5 has no effect.
  EXPECT_EQ(raised.origin, (Vec3{0, 0, 7}));
  EXPECT_EQ(raised.x_axis, kXY.x_axis);
  EXPECT_EQ(raised.normal, kXY.normal);

  const PlaneFrame down = frame_from_plane({0, 0, -1}, {0, 0, 0});
  // With the normal down and y kept at +y, x has to flip to -x to stay right-handed.
  EXPECT_EQ(down.x_axis, (Vec3{-1, 0, 0}));
  EXPECT_EQ(down.y_axis, (Vec3{0, 1, 0}));
  EXPECT_FALSE(has_negative_zero(down));

  // A zero normal gives no direction, so the XY frame is returned and the point is ignored.
  EXPECT_EQ(frame_from_plane({0, 0, 0}, {3, 4, 5}), kXY);

  // A slanted plane: unit axes, right-handed, y pointing as far up as the plane allows.
  const PlaneFrame slanted = frame_from_plane({1, 1, 1}, {1, 0, 0});
  const double r = 1.0 / std::sqrt(3.0);
  expect_near(slanted.normal, {r, r, r}, "normal");
  // The plane x + y + z = 1 is nearest the world origin at (1/3, 1/3, 1/3), and r / sqrt(3) is
  // that third.
  expect_near(slanted.origin, {r / std::sqrt(3.0), r / std::sqrt(3.0), r / std::sqrt(3.0)}, "origin");
  const Vec3& x = slanted.x_axis;
  const Vec3& y = slanted.y_axis;
  expect_near({x.y * y.z - x.z * y.y, x.z * y.x - x.x * y.z, x.x * y.y - x.y * y.x}, slanted.normal, "x cross y");
  EXPECT_NEAR(x.z, 0.0, 1e-15) << "x stays level";

  const PlaneFrame at_point = point_normal_plane({3, 4, 7}, {0, 0, 1});
  // Unlike frame_from_plane, this keeps the given point as the origin. The offset of -2 then runs
  // against the normal, from z = 7 to 5.
  EXPECT_EQ(at_point.origin, (Vec3{3, 4, 7}));
  EXPECT_EQ(at_point.x_axis, kXY.x_axis);
  EXPECT_EQ(offset_plane(at_point, -2).origin, (Vec3{3, 4, 5}));
}

TEST(PlaneFrames, MidplaneAndThreePoints) {
  PlaneFrame out = kUntouched;
  // This plane faces down, so the check shows that the result lies halfway and takes its normal
  // from the first plane.
  const PlaneFrame top{{0, 0, 10}, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  ASSERT_EQ(midplane(kXY, top, out), FrameStatus::made);
  EXPECT_EQ(out.origin, (Vec3{0, 0, 5}));
  EXPECT_EQ(out.normal, kXY.normal);

  out = kUntouched;
  EXPECT_EQ(midplane(kXY, base_plane_frame(Plane::xz), out), FrameStatus::impossible);
  // Two planes that cross have no midplane, while two that coincide would only give the same plane
  // again.
  EXPECT_EQ(midplane(kXY, kXY, out), FrameStatus::degenerate);
  EXPECT_EQ(three_point_plane({0, 0, 0}, {0, 0, 0}, {0, 1, 0}, out), FrameStatus::impossible);
  EXPECT_EQ(three_point_plane({0, 0, 0}, {1, 0, 0}, {1, 0, 0}, out), FrameStatus::impossible);
  // Three distinct points on one line are degenerate; points that coincide, as above, are
  // impossible.
  EXPECT_EQ(three_point_plane({0, 0, 0}, {1, 1, 1}, {3, 3, 3}, out), FrameStatus::degenerate);
  EXPECT_EQ(out, kUntouched);

  ASSERT_EQ(three_point_plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, out), FrameStatus::made);
  EXPECT_EQ(out, kXY);
  ASSERT_EQ(three_point_plane({1, 2, 3}, {1, 2, 5}, {4, 2, 3}, out), FrameStatus::made);
  EXPECT_EQ(out.origin, (Vec3{1, 2, 3}));
  // x runs from the first point to the second. The normal is x cross the direction to the third
  // point: (0, 0, 1) cross (1, 0, 0) = (0, 1, 0).
  EXPECT_EQ(out.x_axis, (Vec3{0, 0, 1}));
  EXPECT_EQ(out.normal, (Vec3{0, 1, 0}));
  EXPECT_FALSE(has_negative_zero(out));
}

TEST(PlaneFrames, TurnedAboutAnAxis) {
  PlaneFrame out = kUntouched;
  EXPECT_EQ(angle_plane(kXY, {0, 0, 0}, {0, 0, 1}, 30, out), FrameStatus::impossible) << "axis across the plane";
  EXPECT_EQ(angle_plane(kXY, {0, 0, 0}, {0, 0, 0}, 30, out), FrameStatus::impossible) << "no axis";
  EXPECT_EQ(angle_plane(kXY, {0, 0, 0}, {1, 0, 0}, 0, out), FrameStatus::degenerate);
  // A half turn only flips the normal, so the plane is the one it started from, as with 0. The
  // angle is in degrees.
  EXPECT_EQ(angle_plane(kXY, {0, 0, 0}, {1, 0, 0}, 180, out), FrameStatus::degenerate);
  EXPECT_EQ(out, kUntouched);

  ASSERT_EQ(angle_plane(kXY, {0, 0, 0}, {1, 0, 0}, 90, out), FrameStatus::made);
  expect_near(out.normal, {0, -1, 0}, "normal");
  expect_near(out.y_axis, {0, 0, 1}, "y axis");
  EXPECT_FALSE(has_negative_zero(out));

  // An axis above the plane: the turned plane goes through the axis.
  ASSERT_TRUE(rotate_frame(kXY, {0, 0, 5}, {1, 0, 0}, 0, out));
  // Even a turn of 0 lifts the frame onto the axis, from z = 0 to 5.
  EXPECT_EQ(out.origin, (Vec3{0, 0, 5}));
  ASSERT_TRUE(rotate_frame(kXY, {0, 2, 5}, {1, 0, 0}, 90, out));
  // Measures how far the axis point with y = 2, z = 5 is from the plane along its normal. The x
  // term is left out because the axis runs along x and the normal is square to it.
  EXPECT_NEAR(std::abs((2 - out.origin.y) * out.normal.y + (5 - out.origin.z) * out.normal.z), 0.0, 1e-12);

  // Tangent to a cylinder of radius 2 about the x axis at the origin: 2 away from the axis.
  ASSERT_EQ(tangent_plane(kXY, {0, 0, 0}, {1, 0, 0}, 2, 90, out), FrameStatus::made);
  // The normal turns to (0, -1, 0), and the origin moves 2, the radius, along it.
  expect_near(out.origin, {0, -2, 0}, "origin");
  EXPECT_EQ(tangent_plane(kXY, {0, 0, 0}, {1, 0, 0}, 0, 180, out), FrameStatus::degenerate);
}

TEST(PlaneFrames, CoincidenceAndAxesInThePlane) {
  const PlaneFrame flipped{{3, 4, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  // Neither the facing nor the place of the origin within the plane matters. The next two checks
  // put the distance tolerance between 5e-8 and 1e-6.
  EXPECT_TRUE(planes_coincide(kXY, flipped));
  EXPECT_FALSE(planes_coincide(kXY, offset_plane(kXY, 1e-6)));
  EXPECT_TRUE(planes_coincide(kXY, offset_plane(kXY, 5e-8)));

  // An axis parallel to the plane but 0.5 above it is degenerate; one that crosses the plane, or
  // has no direction, is impossible.
  EXPECT_EQ(axis_in_plane(kXY, {0, 0, 0.5}, {1, 0, 0}), FrameStatus::degenerate);
  EXPECT_EQ(axis_in_plane(kXY, {0, 0, 0.5}, {0, 0, 1}), FrameStatus::impossible);
  EXPECT_EQ(axis_in_plane(kXY, {0, 0, 0}, {0, 0, 0}), FrameStatus::impossible);
  EXPECT_EQ(axis_in_plane(kXY, {7, -2, 0}, {1, 1, 0}), FrameStatus::made);
}

TEST(PlaneFrames, VectorHelpers) {
  // A zero vector stays zero, where dividing by its length would give NaN.
  EXPECT_EQ(unit_vector_or_zero({0, 0, 0}), (Vec3{0, 0, 0}));
  EXPECT_EQ(unit_vector_or_zero({0, 3, 4}), (Vec3{0, 0.6, 0.8}));
  // Counter-clockwise seen from the tip of the axis.
  expect_near(rotate_vector({1, 0, 0}, {0, 0, 1}, std::acos(-1.0) / 2), {0, 1, 0}, "quarter turn");
}

}  // namespace
}  // namespace kelvo::sketch
