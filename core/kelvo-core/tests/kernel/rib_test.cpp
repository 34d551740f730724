/*
 * Checks ribs in three stages: the parallel of a single curve, the closed band made from two
 * parallels of a spine, and the solid raised from that band. Curves carry a stored direction and a
 * forward flag, so two small helpers read them in run order and measure which way a loop winds.
 * The solid tests then follow the band's curves into face labels and history, where side faces are
 * traced to spine curves by index. Refusal tables pin the error key for each bad input and check
 * that no band or solid comes back.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepCheck_Analyzer.hxx>

#include <cmath>
#include <string>

#include "extrusion/rib_outline.hpp"
#include "kernel/rib.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "shape_probes.hpp"
#include "test_regions.hpp"

namespace kelvo::kernel {
namespace {

using test::valid_solid;

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test::arc_curve;
using test::circle_curve;
using test::kNaN;
using test::kWorld;
using test::line_curve;

constexpr double kQuarter = 1.5707963267948966;

// Gives the point where the run enters the curve: with forward false, the stored end comes first.
// An arc's point is worked out from its angle, so for radius 5 from 0 to a quarter turn it is (5,
// 0) forward and (0, 5) reversed. Other kinds are read from their start and end fields.
Vec2 first_point_of(const Curve2d& c) {
  const bool s = c.forward;
  if (c.kind == Curve2dKind::arc) {
    const double a = s ? c.start_angle : c.end_angle;
    return {c.center[0] + c.radius * std::cos(a), c.center[1] + c.radius * std::sin(a)};
  }
  return s ? c.start : c.end;
}

// Twice the signed area of the polygon through the curves' first points: positive
// counter-clockwise.
double winding_of(const std::vector<Curve2d>& loop) {
  // Shoelace sum. The modulo joins the last point back to the first, and an empty loop gives 0. An
  // arc counts only as the chord from its first point to the next curve's first point, so the size
  // is exact for straight loops alone.
  double sum = 0.0;
  for (std::size_t i = 0; i < loop.size(); ++i) {
    const Vec2 a = first_point_of(loop[i]);
    const Vec2 b = first_point_of(loop[(i + 1) % loop.size()]);
    sum += a[0] * b[1] - a[1] * b[0];
  }
  return sum;
}

TEST(RibOutline, ParallelsLieLeftOfTheRunWhicheverWayACurveIsStored) {
  struct Case {
    const char* name;
    Curve2d curve;
    double distance;
    bool made;
    Vec2 first;  // the parallel's first point in run order
  };
  // A positive distance is to the left of travel. A forward arc runs counter-clockwise with its
  // centre on the left, so radius 5 becomes 4; reversed, the left is outside and it becomes 6,
  // starting at (0, 6). Radius 2 offset by 2 would leave radius 0, so no parallel is made.
  const Case cases[] = {
      {"forward line", line_curve(0, 0, 10, 0), 1, true, {0, 1}},
      {"reversed line", line_curve(10, 0, 0, 0, false), 1, true, {0, 1}},
      {"forward arc shrinks", arc_curve(0, 0, 5, 0, kQuarter), 1, true, {4, 0}},
      {"reversed arc grows", arc_curve(0, 0, 5, 0, kQuarter, false), 1, true, {0, 6}},
      {"arc shrunk to nothing", arc_curve(0, 0, 2, 0, kQuarter), 2, false, {}},
      {"line too short", line_curve(0, 0, 5e-7, 0), 1, false, {}},
      {"circle", circle_curve(0, 0, 5), 1, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Curve2d parallel;
    ASSERT_EQ(offset_curve2d(c.curve, c.distance, parallel), c.made);
    if (!c.made) continue;
    // The parallel keeps the stored direction of its source; otherwise reading its first point in
    // run order would give the wrong end.
    EXPECT_EQ(parallel.forward, c.curve.forward);
    EXPECT_NEAR(first_point_of(parallel)[0], c.first[0], 1e-12);
    EXPECT_NEAR(first_point_of(parallel)[1], c.first[1], 1e-12);
  }
}

TEST(RibOutline, StraightSpineGivesACounterClockwiseBand) {
  KernelError error;
  const Region band = rib_region(kWorld, {line_curve(0, 0, 10, 0)}, -1, 1, error);
  ASSERT_EQ(band.outer.size(), 4u) << error.message;
  EXPECT_THAT(band.holes, IsEmpty());
  // The band is 10 long and 2 wide, so twice its area is 40. The positive sign shows that the loop
  // runs counter-clockwise.
  EXPECT_NEAR(winding_of(band.outer), 2 * 20.0, 1e-9);
  // One arc: two concentric arcs joined by two radial lines.
  const Region curved =
      rib_region(kWorld, {arc_curve(0, 0, 5, 0, kQuarter)}, -1, 1, error);
  ASSERT_EQ(curved.outer.size(), 4u) << error.message;
  std::vector<double> radii;
  for (const Curve2d& curve : curved.outer) {
    if (curve.kind == Curve2dKind::arc) radii.push_back(curve.radius);
  }
  // The loop starts with the parallel at -1, on the right of the arc and so at radius 5 + 1, and
  // comes back along the one at +1, at radius 5 - 1. The order of the two radii is part of the
  // check.
  EXPECT_THAT(radii, ElementsAre(6.0, 4.0));
}

TEST(RibOutline, RefusesEdgesAndSpinesThatMakeNoBand) {
  struct Case {
    const char* name;
    std::vector<Curve2d> spine;
    double inner, outer;
    const char* key;
    KernelError::Kind kind;
  };
  const std::vector<Curve2d> line{line_curve(0, 0, 10, 0)};
  // The "too thin" row, 0 to 5e-7, is also one-sided, so its key shows that thickness is checked
  // before symmetry. In the last row the middle line is 0.5 long, but two right-angle turns at a
  // half thickness of 1 would each cut 1 from its inner parallel, leaving nothing.
  const Case cases[] = {
      {"not finite", line, kNaN, 1, "kernel.rib_wall_edges_must_both_finite", {}},
      {"too thin", line, 0, 5e-7, "kernel.rib_must_least_mm_thick_outer", {}},
      {"one-sided", line, -1, 1.5, "kernel.rib_material_sits_symmetrically_about_spine", {}},
      {"no spine", {}, -1, 1, "kernel.rib_no_spine_thicken", KernelError::Kind::invalid_argument},
      {"ellipse", {test::ellipse_curve(0, 0, 5, 3, 0)}, -1, 1,
       "kernel.rib_runs_along_spine_curve_parallel", KernelError::Kind::invalid_argument},
      {"arc consumed", {arc_curve(0, 0, 2, 0, kQuarter)}, -2, 2,
       "kernel.rib_thickness_consumes_spine_parallel_far", KernelError::Kind::result_invalid},
      {"full circle", {circle_curve(0, 0, 5)}, -1, 1,
       "kernel.spine_closes_itself_makes_profile_rather", {}},
      {"closed lines",
       {line_curve(0, 0, 10, 0), line_curve(10, 0, 0, 10), line_curve(0, 10, 0, 0)}, -1, 1,
       "kernel.spine_closes_itself_makes_profile_rather", {}},
      {"doubles back", {line_curve(0, 0, 10, 0), line_curve(10, 0, 5, 0)}, -1, 1,
       "kernel.rib_spine_doubles_back", {}},
      {"short middle between sharp turns",
       {line_curve(0, 0, 10, 0), line_curve(10, 0, 10, 0.5), line_curve(10, 0.5, 0, 0.5)}, -1,
       1, "kernel.rib_spine_turns_too_sharply", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KernelError error;
    const Region band = rib_region(kWorld, c.spine, c.inner, c.outer, error);
    EXPECT_THAT(band.outer, IsEmpty());
    EXPECT_EQ(error.key, c.key);
    // A row whose kind is {} stands for the enumeration's zero value and is still compared here.
    EXPECT_EQ(error.kind, c.kind);
  }
}

TEST(Rib, LSpineStandsAsOneSolidNamedAfterItsSpineCurves) {
  const std::vector<Curve2d> spine{line_curve(0, 0, 10, 0), line_curve(10, 0, 10, 10)};
  KernelError error;
  const Region band = rib_region(kWorld, spine, -1, 1, error);
  // Two parallels for each of the two spine curves, plus the two lines that close the ends.
  EXPECT_EQ(band.outer.size(), 6u);
  NamingHistory history;
  const Solid rib = make_rib_with_history(kWorld, spine, -1, 1, 0, 10, error, &history);
  ASSERT_TRUE(valid_solid(rib)) << error.message;
  // The outside corner grows by the square the inside corner loses.
  EXPECT_NEAR(volume_of(occt_shape(rib.shape)), 400.0, 1e-9);
  EXPECT_THAT(rib.face_labels,
              ElementsAre("Bottom", "Top", "Side", "Side", "Side", "Side", "Side", "Side"));
  ASSERT_EQ(history.faces.size(), 8u);
  EXPECT_TRUE(history.faces[0].at_start);
  EXPECT_TRUE(history.faces[1].at_end);
  std::vector<IndexList> sides;
  for (std::size_t i = 2; i < 8; ++i) sides.push_back(history.faces[i].origins);
  // Sorting makes the check independent of the order of the side faces. The two empty lists are
  // the end faces, which come from no spine curve; each spine curve appears twice, once for each
  // side of the wall.
  std::sort(sides.begin(), sides.end());
  EXPECT_THAT(sides, ElementsAre(IndexList{}, IndexList{}, IndexList{0}, IndexList{0},
                                 IndexList{1}, IndexList{1}));
}

TEST(Rib, TangentArcNeedsNoCutAndKeepsItsParallelsConcentric) {
  // The line ends at (10, 0) heading along +x, and the arc about (10, 5) leaves that point in the
  // same direction. The parallels therefore already meet at the joint.
  const std::vector<Curve2d> spine{line_curve(0, 0, 10, 0), arc_curve(10, 5, 5, -kQuarter, 0)};
  KernelError error;
  const Region band = rib_region(kWorld, spine, -1, 1, error);
  ASSERT_EQ(band.outer.size(), 6u) << error.message;
  for (const Curve2d& curve : band.outer) {
    if (curve.kind != Curve2dKind::arc) continue;
    // Exact comparison works because 5 - 1 and 5 + 1 have no rounding error in a double. The full
    // quarter turn in the next check shows that neither arc was trimmed at the joint.
    EXPECT_TRUE(curve.radius == 4.0 || curve.radius == 6.0) << curve.radius;
    EXPECT_DOUBLE_EQ(curve.end_angle - curve.start_angle, kQuarter);
  }
  EXPECT_TRUE(valid_solid(make_rib(kWorld, spine, -1, 1, 0, 3, error))) << error.message;
}

TEST(Rib, GrowsAgainstTheNormalFromItsStartOnTheSketchPlane) {
  // The sketch plane faces +x through (1, 2, 3); its x axis is the world's y.
  const PlaneFrame side{{1, 2, 3}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
  KernelError error;
  const Solid rib = make_rib(side, {line_curve(0, 0, 10, 0)}, -1, 1, 5, 2, error);
  ASSERT_TRUE(valid_solid(rib)) << error.message;
  // World x is 1 plus the height, so starting at 5 and ending at 2 gives 6 down to 3. The spine
  // runs along world y from 2 to 12, and the thickness of 1 on either side of z = 3 gives 2 to 4.
  test::expect_near_box(bounding_box(occt_shape(rib.shape)), {{3, 2, 2}, {6, 12, 4}}, 1e-6);
  KernelError face_error;
  EXPECT_NEAR(face_at(rib.shape, 0, face_error).centroid[0], 6.0, 1e-9);  // Bottom, at 5
  EXPECT_NEAR(face_at(rib.shape, 1, face_error).centroid[0], 3.0, 1e-9);  // Top, at 2
  // The names follow the start and end arguments: "Bottom" is the face at the start even though
  // the rib grows against the normal from there.
  EXPECT_EQ(rib.face_labels[0], "Bottom");
  EXPECT_EQ(rib.face_labels[1], "Top");
}

TEST(Rib, RefusesNumbersBeforeBuilding) {
  const std::vector<Curve2d> spine{line_curve(0, 0, 10, 0)};
  struct Case {
    const char* name;
    double inner, outer, start, end;
    const char* key;
  };
  // The NaN row expects a different key from the one rib_region gives for a NaN wall edge, because
  // here the start and end belong to the same check. The "flat" row stands only 5e-7 high, and the
  // one-sided row shares its key with rib_region.
  const Case cases[] = {
      {"NaN end", -1, 1, 0, kNaN, "kernel.rib_start_end_wall_edges_must"},
      {"flat", -1, 1, 2, 2 + 5e-7, "kernel.rib_must_stand_least_mm_proud"},
      {"one-sided", -1, 1.5, 0, 5, "kernel.rib_material_sits_symmetrically_about_spine"},
      {"too tall", -1, 1, 0, 2e7, "kernel.must_be_at_most_maximum_extent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KernelError error;
    NamingHistory history;
    EXPECT_TRUE(
        make_rib_with_history(kWorld, spine, c.inner, c.outer, c.start, c.end, error, &history)
            .empty());
    EXPECT_EQ(error.key, c.key);
    // The history must stay without faces after a refusal, just as the returned solid is empty.
    EXPECT_TRUE(history.faces.empty());
  }
}

}  // namespace
}  // namespace kelvo::kernel
