/*
 * Checks how a stored sketch curve is turned into a CurveGeometry record, and how a profile
 * becomes a region made of such records. Single curves go straight to curve_geometry, first ones
 * it accepts and then ones it refuses. Whole loops take a longer path: sketch_profiles finds the
 * profiles, and profile_region_loops reads one of them against both the sketch and the set. That
 * call is then repeated with an outdated set or an edited sketch to reach its failure statuses.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "sketch/region_geometry.hpp"
#include "sketch/plane_frames.hpp"
#include "sketch_fixture.hpp"

namespace kelvo::sketch {
namespace {

// The kind is left at its default, so the comparisons below count on a default record standing for
// a line.
CurveGeometry line_record(Vec2 start, Vec2 end, bool forward) {
  CurveGeometry g;
  g.forward = forward;
  g.start = start;
  g.end = end;
  return g;
}

TEST(CurveGeometryRecords, EachKindIsDescribedInItsOwnFields) {
  Sketch sketch(1, "S", Support{});
  sketch.add_line(1, 2, 3, 4, false);
  sketch.add_circle(1, 2, 3, false);
  sketch.add_arc(1, 2, 3, 0.5, 2.5, false);
  sketch.add_ellipse(1, 2, 4, 6, 3, false);  // focus 5 from the centre: major radius hypot(3, 5)
  CurveGeometry g;

  ASSERT_TRUE(curve_geometry(sketch.curves[0], false, g));
  EXPECT_EQ(g, line_record({1, 2}, {3, 4}, false)) << "a reversed step keeps the line as stored";

  ASSERT_TRUE(curve_geometry(sketch.curves[1], true, g));
  EXPECT_EQ(g.kind, CurveGeometryKind::circle);
  EXPECT_EQ(g.center, (Vec2{1, 2}));
  EXPECT_EQ(g.radius, 3.0);
  // g held the line's start (1, 2) before this call, so a zero here shows that the record is reset
  // and not just added to.
  EXPECT_EQ(g.start, (Vec2{})) << "fields of other kinds stay zero";

  ASSERT_TRUE(curve_geometry(sketch.curves[2], true, g));
  EXPECT_EQ(g.kind, CurveGeometryKind::arc);
  EXPECT_EQ(g.start_angle, 0.5);
  EXPECT_EQ(g.end_angle, 2.5);

  ASSERT_TRUE(curve_geometry(sketch.curves[3], true, g));
  EXPECT_EQ(g.kind, CurveGeometryKind::ellipse);
  EXPECT_DOUBLE_EQ(g.radius, std::hypot(3.0, 5.0));
  EXPECT_EQ(g.minor_radius, 3.0);
  // The focus lies (3, 4) from the centre, and that direction is the major axis.
  EXPECT_DOUBLE_EQ(g.rotation, std::atan2(4.0, 3.0));

  const SketchCurve spline = test::rational_open_cubic();
  ASSERT_TRUE(curve_geometry(spline, true, g));
  EXPECT_EQ(g.kind, CurveGeometryKind::spline);
  EXPECT_EQ(g.degree, 3u);
  EXPECT_FALSE(g.periodic);
  EXPECT_EQ(g.poles, (std::vector<double>{0, 0, 1, 2, 3, 3, 4, 1, 6, 0, 7, 2, 9, 3}));
  EXPECT_EQ(g.weights, (std::vector<double>{1, 2, 0.5, 1.5, 1, 3, 1}));
  EXPECT_EQ(g.knots, (std::vector<double>{0, 1, 2, 3}));
  // They add up to 11, which is 7 poles plus degree 3 plus 1, as an open spline needs.
  EXPECT_EQ(g.multiplicities, (std::vector<std::int32_t>{4, 1, 2, 4}));
  EXPECT_TRUE(test::periodic_cubic().spline->periodic);
  ASSERT_TRUE(curve_geometry(test::periodic_cubic(), true, g));
  EXPECT_TRUE(g.periodic);
}

TEST(CurveGeometryRecords, CurvesNoRecordDescribesAreTurnedDown) {
  Sketch sketch(1, "S", Support{});
  sketch.add_point(1, 2, false);
  // Without spline data there is no degree and there are no multiplicities, so the numbers alone
  // can't be split into poles, weights and knots.
  sketch.add_curve(CurveKind::spline, {0, 0, 1, 1, 1, 1, 0, 1, 0, 0, 1, 1}, false, std::nullopt);
  SketchCurve one_knot = test::rational_open_cubic();
  one_knot.spline->multiplicities = {4};
  SketchCurve short_line{0, CurveKind::line, false, false, {}, {1, 2, 3}, std::nullopt};
  for (const SketchCurve& curve : {sketch.curves[0], sketch.curves[1], one_knot, short_line}) {
    // Starts from non-zero fields and forward set, so that a refusal which left g untouched would
    // show up.
    CurveGeometry g = line_record({5, 5}, {6, 6}, true);
    EXPECT_FALSE(curve_geometry(curve, false, g)) << curve_kind_name(curve.kind);
    EXPECT_EQ(g, line_record({}, {}, false)) << "the forward flag is copied whatever the answer";
  }
}

TEST(ProfileRegions, TheOuterLoopAndEachHoleInOrder) {
  Sketch sketch(1, "S", Support{});
  sketch.support.frame = base_plane_frame(Plane::xz);
  sketch.add_line(0, 0, 10, 0, false);
  sketch.add_line(10, 10, 10, 0, false);  // walked backwards
  sketch.add_line(10, 10, 0, 10, false);
  sketch.add_line(0, 10, 0, 0, false);
  sketch.add_circle(5, 5, 2, false);
  const ProfileSet set = sketch_profiles(sketch);
  // One profile is the square less the circle, the other the circle's own disc.
  ASSERT_EQ(set.profiles.size(), 2u);
  int status = -1;
  SketchRegion region = profile_region_loops(sketch, set, set.profiles[0], status);
  EXPECT_EQ(status, kRegionMade);
  EXPECT_EQ(region.frame, base_plane_frame(Plane::xz));
  ASSERT_EQ(region.outer.size(), 4u);
  EXPECT_EQ(region.outer[1], line_record({10, 10}, {10, 0}, false));
  ASSERT_EQ(region.holes.size(), 1u);
  ASSERT_EQ(region.holes[0].size(), 1u);
  EXPECT_EQ(region.holes[0][0].kind, CurveGeometryKind::circle);
  EXPECT_TRUE(region.holes[0][0].forward);
  EXPECT_EQ(region.area, 0.0) << "left for the feature to copy in";
  EXPECT_TRUE(region.profile_id.empty());

  // A profile set computed before the hole went away.
  ProfileSet stale = set;
  // Profile 0 finds its hole through the set, so dropping the disc's entry fails the whole call
  // and gives an empty region, not a square with the hole filled in.
  stale.profiles.pop_back();
  region = profile_region_loops(sketch, stale, set.profiles[0], status);
  EXPECT_EQ(status, kRegionHoleMissing);
  EXPECT_EQ(region, SketchRegion{});

  // A boundary curve that is gone, or that no record describes.
  Sketch edited = sketch;
  std::vector<std::uint64_t> removed;
  // Index 2 is the third side, from (10, 10) to (0, 10).
  edited.delete_curves({2}, removed);
  region = profile_region_loops(edited, set, set.profiles[0], status);
  EXPECT_EQ(status, kRegionCurveUnusable);
  EXPECT_EQ(region, SketchRegion{});
  Sketch broken = sketch;
  // The circle loses its radius. It bounds only the hole here, yet the whole region is refused.
  broken.curves[4].params.resize(2);
  region = profile_region_loops(broken, set, set.profiles[0], status);
  EXPECT_EQ(status, kRegionCurveUnusable);

  std::vector<CurveGeometry> records;
  EXPECT_FALSE(boundary_geometry(edited, set.profiles[0].boundary, records));
  EXPECT_EQ(records.size(), 2u) << "the records made before the missing curve stay";
}

}  // namespace
}  // namespace kelvo::sketch
