/*
 * Checks make_helix on what it refuses, where its curve runs and how long that curve is. The tests
 * build through helix(), which fills in the world frame, then read edge 0 of the result: along()
 * samples a point by share of length and helix_length() measures the whole edge. A spec reads as
 * turns, pitch, start radius, end radius and a flag that is 1 for a right-handed helix, so {3, 2,
 * 5, 5, 1} rises 3 x 2 = 6 mm at radius 5.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepAdaptor_Curve.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Surface.hxx>
#include <TopLoc_Location.hxx>

#include <cmath>
#include <limits>

#include "kernel/helix.hpp"
#include "shape/shape_impl.hpp"
#include "shape_probes.hpp"

namespace kelvo::kernel {
namespace {

constexpr double kHelixPi = 3.141592653589793;
using test::kNaN;
using test::kWorld;


Solid helix(const HelixSpec& parameters, KernelError& error, const PlaneFrame& frame = kWorld) {
  return make_helix(frame, parameters, error);
}

// The edge's 3-D curve approximates the exact helix to within 1e-5 mm.
bool near_helix_point(const Vec3& a, const Vec3& b) {
  // The three axis differences are summed, which is never less than the straight-line distance, so
  // the bound is slightly stricter than 1e-5 mm. A NaN coordinate makes the comparison false and
  // fails the check.
  return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) < 1e-5;
}

// The point `fraction` of the helix's length from its start.
Vec3 along(const Solid& helix, double fraction) {
  Vec3 point{}, tangent{};
  KernelError error;
  // EXPECT is needed here: a gtest ASSERT returns without a value, which does not compile in a
  // function returning Vec3.
  EXPECT_TRUE(helix.shape.point_along_edge(0, fraction, point, tangent, error)) << error.message;
  return point;
}

double helix_length(const Solid& helix) {
  const BRepAdaptor_Curve curve(helix.shape.impl()->edges.at(0));
  // Integrates along the 3-D curve itself, so a poor approximation shows up as a wrong length even
  // where its end points are right.
  return GCPnts_AbscissaPoint::Length(curve);
}

TEST(Helix, RefusesBadParametersInOrder) {
  struct Case {
    const char* name;
    HelixSpec parameters;
    const char* key;
  };
  // Several rows break two rules at once to pin which one is reported: zero turns wins over a
  // pitch of -1, and a NaN wins over zero turns. A radius of 5e-7 still counts as none. The 20000
  // turns rise only 2000 mm, so it is the turn count that is refused, while 1000 turns of 2e4 mm
  // reach 2e7 mm and fail on height.
  const Case cases[] = {
      {"a NaN pitch beats zero turns",
       {0, kNaN, 5, 5, 1},
       "kernel.helix_needs_finite_numbers_turns_pitch"},
      {"an infinite end radius",
       {1, 1, 5, INFINITY, 1},
       "kernel.helix_needs_finite_numbers_turns_pitch"},
      {"zero turns before the pitch", {0, -1, 5, 5, 1}, "kernel.helix_needs_more_zero_turns"},
      {"zero pitch", {1, 0, 5, 5, 1}, "kernel.helix_needs_pitch_greater_zero_millimetres"},
      {"a negative radius", {1, 1, -1, 5, 1}, "kernel.helix_needs_radii_zero_more_millimetres"},
      {"no radius at either end", {1, 1, 0, 5e-7, 1}, "kernel.helix_no_radius_either_end_straight"},
      {"too many turns", {20000, 0.1, 5, 5, 1}, "kernel.helix_turns_above_maximum"},
      {"too tall", {1000, 2e4, 5, 5, 1}, "kernel.helix_beyond_maximum_extent"},
      {"too wide", {1, 1, 5, 2e7, 1}, "kernel.helix_beyond_maximum_extent"},
  };
  for (const Case& c : cases) {
    KernelError error;
    EXPECT_TRUE(helix(c.parameters, error).empty()) << c.name;
    EXPECT_EQ(error.key, c.key) << c.name;
    EXPECT_EQ(error.kind, KernelError::Kind::invalid_argument) << c.name;
  }
}

TEST(Helix, PassesOnAPlacementRefusalWithoutChangingTheKind) {
  KernelError error;
  // X cross Y gives +Z, but the frame's third axis is -Z. The kind expected below is failed, not
  // the invalid_argument that the helix's own checks give.
  const PlaneFrame left_handed{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
  EXPECT_TRUE(helix({1, 1, 5, 5, 1}, error, left_handed).empty());
  EXPECT_EQ(error.key, "kernel.placement_left_handed_z_axis_points");
  EXPECT_THAT(error.message, ::testing::StartsWith("the helix placement is left-handed"));
  EXPECT_EQ(error.kind, KernelError::Kind::failed);
}

TEST(Helix, WholeTurnsEndAboveTheStartAndHalfTurnsOpposite) {
  KernelError error;
  const Solid three = helix({3, 2, 5, 5, 1}, error);
  const Solid two_and_a_half = helix({2.5, 2, 5, 5, 1}, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  EXPECT_TRUE(three.face_labels.empty());
  EXPECT_EQ(three.shape.edge_count(), 1u);
  EXPECT_TRUE(near_helix_point(along(three, 0), {5, 0, 0}));
  EXPECT_TRUE(near_helix_point(along(three, 1), {5, 0, 6}));
  // Two and a half turns at pitch 2 rise 5 mm and stop half a turn from the start, hence x = -5.
  EXPECT_TRUE(near_helix_point(along(two_and_a_half, 1), {-5, 0, 5}));
  // Unrolled, each turn is the hypotenuse of the circumference and the pitch: hypot(31.416, 2) is
  // about 31.480, and three turns make about 94.439 mm.
  EXPECT_NEAR(helix_length(three), 3 * std::hypot(2 * kHelixPi * 5, 2), 1e-5);
}

TEST(Helix, HandsMirrorEachOtherAcrossTheFramesZxPlane) {
  KernelError error;
  const Solid right = helix({1.25, 4, 3, 3, 1}, error);
  const Solid left = helix({1.25, 4, 3, 3, 0}, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  for (double fraction : {0.0, 0.2, 0.5, 0.8, 1.0}) {
    // The right-hand point is the reference: negating its y, with x and z kept, must give the
    // left-hand point at the same share of the length.
    const Vec3 r = along(right, fraction);
    EXPECT_TRUE(near_helix_point(along(left, fraction), {r[0], -r[1], r[2]})) << fraction;
  }
  // A right-handed helix turns counter-clockwise as it rises.
  EXPECT_TRUE(near_helix_point(along(right, 0.2), {0, 3, 1}));
}

TEST(Helix, FollowsItsPlacementFrame) {
  KernelError error;
  // Axis along world +X, starting toward world +Y.
  const PlaneFrame frame{{1, 2, 3}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
  const Solid placed = helix({1, 10, 4, 4, 1}, error, frame);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  // The start is the origin plus 4 along the frame's x axis (world Y). A quarter turn later the
  // radius points along the frame's y axis (world Z) and the rise is 2.5 along world X, giving
  // (3.5, 2, 7).
  EXPECT_TRUE(near_helix_point(along(placed, 0), {1, 6, 3}));
  EXPECT_TRUE(near_helix_point(along(placed, 0.25), {3.5, 2, 7}));
  EXPECT_TRUE(near_helix_point(along(placed, 1), {11, 6, 3}));
}

TEST(Helix, UnequalRadiiGiveAConicalSpiral) {
  KernelError error;
  const Solid widening = helix({2, 3, 0, 5, 1}, error);
  const Solid narrowing = helix({2, 3, 6, 2, 1}, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  // Only the ends are compared: with a changing radius, equal shares of the length are no longer
  // equal shares of the turns. A start radius of 0 is allowed as long as the other end has one,
  // and it puts the start on the axis.
  EXPECT_TRUE(near_helix_point(along(widening, 0), {0, 0, 0}));
  EXPECT_TRUE(near_helix_point(along(widening, 1), {5, 0, 6}));
  EXPECT_TRUE(near_helix_point(along(narrowing, 0), {6, 0, 0}));
  EXPECT_TRUE(near_helix_point(along(narrowing, 1), {2, 0, 6}));
}

TEST(Helix, RadiiWithinAMillionthStayCylindrical) {
  KernelError error;
  // The radii differ by 5e-7, which must count as equal.
  const Solid nearly = helix({1, 1, 5, 5.0000005, 1}, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  Handle(Geom2d_Curve) on_surface;
  Handle(Geom_Surface) surface;
  TopLoc_Location location;
  double first = 0.0, last = 0.0;
  BRep_Tool::CurveOnSurface(nearly.shape.impl()->edges.at(0), on_surface, surface, location, first,
                            last);
  // DownCast gives a null handle for any other kind of surface, so this shows which surface the
  // edge was built on.
  EXPECT_FALSE(Handle(Geom_CylindricalSurface)::DownCast(surface).IsNull());
}

TEST(Helix, ManyTurnsKeepTheirTrueLength) {
  // The default approximation of a curve of many turns comes back far too short.
  KernelError error;
  const Solid long_spring = helix({200, 1, 5, 5, 1}, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  // 200 x hypot(31.416, 1) is about 6286.37 mm. The tolerance is wider than in the three-turn test
  // because the edge is far longer.
  EXPECT_NEAR(helix_length(long_spring), 200 * std::hypot(2 * kHelixPi * 5, 1), 1e-3);
  EXPECT_TRUE(near_helix_point(along(long_spring, 1), {5, 0, 200}));
}

}  // namespace
}  // namespace kelvo::kernel
