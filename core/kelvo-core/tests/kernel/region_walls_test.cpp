/*
 * Checks thin walls: bands that follow the boundary of a region instead of filling it. Each loop
 * becomes a wall region of its own between an inner and an outer offset, and the walls are then
 * extruded or revolved and joined into one solid. Expected volumes are worked out from the band
 * areas, and the naming history is matched with the face labels index by index. Regions or offsets
 * that cannot make a wall must give an empty result, an error key and kind, and, for the solids,
 * an untouched history.
 */
#include <numbers>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepCheck_Analyzer.hxx>
#include <Geom_Plane.hxx>
#include <TopoDS.hxx>
#include <gp.hxx>

#include <algorithm>
#include <cmath>
#include <string>

#include "curves/boundary_wire.hpp"
#include "kernel/region_walls.hpp"
#include "region/thin_walls.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "test_regions.hpp"

namespace kelvo::kernel {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using test::arc_curve;
using test::circle_curve;
using test::kNaN;
using test::kWorld;
using test::line_curve;
using test::rectangle_loop;
using test::region_on;

// The revolve axis is the y axis, which lies in the plane of the regions, so a point's distance
// from it is simply its x.
const Vec3 kAxisPoint{0, 0, 0};
const Vec3 kAxisUp{0, 1, 0};

// A 20 mm square with a hole of radius 3 in its middle.
Region holed_square() { return region_on(kWorld, rectangle_loop(0, 0, 20, 20), {{circle_curve(10, 10, 3)}}); }

// Two 10 mm squares joined by a neck 2 mm wide.
Region dumbbell() {
  // The neck spans y = 4 to 6 between the squares, which is what the pinching cases below close
  // up.
  const double p[][2] = {{0, 0},   {10, 0},  {10, 4}, {14, 4},  {14, 0}, {24, 0},
                         {24, 10}, {14, 10}, {14, 6}, {10, 6},  {10, 10}, {0, 10}};
  std::vector<Curve2d> loop;
  for (int i = 0; i < 12; ++i) {
    // The modulo joins the last corner, 11, back to corner 0.
    loop.push_back(line_curve(p[i][0], p[i][1], p[(i + 1) % 12][0], p[(i + 1) % 12][1]));
  }
  return region_on(kWorld, loop);
}

double volume_of_solid(const Solid& solid) { return volume_of(occt_shape(solid.shape)); }

// The emptiness test comes first, so a refused result answers false without being handed to the
// analyser.
bool valid_shape(const Solid& solid) {
  return !solid.empty() && BRepCheck_Analyzer(occt_shape(solid.shape)).IsValid();
}

TEST(ThinWallRegions, OneWallPerLoopWithTheHoleEdgesNegatedAndSwapped) {
  KernelError error;
  const std::vector<WallRegion> walls = thin_wall_regions(holed_square(), -1, 1, true, error);
  ASSERT_THAT(walls, SizeIs(2)) << error.message;
  // Offsetting keeps the square's corners sharp: four lines outside and four inside, with no arcs
  // added between them.
  EXPECT_THAT(walls[0].region.outer, SizeIs(4));
  ASSERT_THAT(walls[0].region.holes, SizeIs(1));
  EXPECT_THAT(walls[0].region.holes[0], SizeIs(4));
  // One entry for each curve of the wall, outer loop and hole together, and each names the single
  // boundary curve it was offset from.
  ASSERT_THAT(walls[0].curve_origins, SizeIs(8));
  for (std::size_t i = 0; i < 8; ++i) EXPECT_THAT(walls[0].curve_origins[i], SizeIs(1)) << i;
  // The hole's wall: its outer edge the hole grown by 1, its inner edge shrunk by 1, each a whole
  // circle.
  const WallRegion& bore = walls[1];
  ASSERT_THAT(bore.region.outer, SizeIs(1));
  EXPECT_EQ(bore.region.outer[0].kind, Curve2dKind::circle);
  // Positive offsets point away from the material, which at a hole means towards its centre. So
  // the inner offset -1 gives the larger circle, 3 + 1 = 4, and the outer offset +1 the smaller, 3
  // - 1 = 2.
  EXPECT_NEAR(bore.region.outer[0].radius, 4.0, 1e-9);
  ASSERT_THAT(bore.region.holes, SizeIs(1));
  ASSERT_THAT(bore.region.holes[0], SizeIs(1));
  EXPECT_NEAR(bore.region.holes[0][0].radius, 2.0, 1e-9);
  // Origins count through the whole region: the square's lines are 0 to 3 and the circle is 4, the
  // source of both edges of this wall.
  EXPECT_THAT(bore.curve_origins, ElementsAre(IndexList{4}, IndexList{4}));
}

TEST(ThinWallRegions, ClockwiseArcEdgeReadsBackAsAReversedCounterClockwiseArc) {
  KernelError error;
  const Handle(Geom_Plane) plane = new Geom_Plane(gp::XOY());
  std::vector<TopoDS_Shape> edges;
  ASSERT_FALSE(
      make_boundary_wire({arc_curve(0, 0, 5, 0, std::numbers::pi / 2, false)}, plane, error, &edges).IsNull());
  Curve2d arc;
  ASSERT_TRUE(edge_to_curve(TopoDS::Edge(edges[0]), arc, error)) << error.message;
  EXPECT_EQ(arc.kind, Curve2dKind::arc);
  // The angles stay in counter-clockwise order, 0 to pi/2, and the direction is held only in
  // `forward`. Swapped angles would describe the other three quarters of the circle.
  EXPECT_FALSE(arc.forward);
  EXPECT_NEAR(arc.start_angle, 0.0, 1e-12);
  EXPECT_NEAR(arc.end_angle, std::numbers::pi / 2, 1e-12);
  EXPECT_NEAR(arc.radius, 5.0, 1e-12);
}

TEST(ThinWallRegions, RefusesWallsTheBoundaryCannotCarry) {
  struct Case {
    const char* name;
    Region region;
    double inner, outer;
    const char* key;
    KernelError::Kind kind;
  };
  // Consumed: taking 3 off each side of a 4 mm square leaves 4 - 6 = -2, so nothing remains.
  // Pinched: taking 1.5 off each side closes the 2 mm neck, while the squares at its ends survive,
  // so one loop would fall into two.
  const Case cases[] = {
      {"not finite", holed_square(), kNaN, 1, "kernel.thin_wall_two_edges_must_both", {}},
      {"no thickness", holed_square(), 1, 1, "kernel.wall_must_least_mm_thick_outer", {}},
      {"no boundary", region_on(kWorld, {}), -1, 1, "kernel.region_no_boundary_wall", {}},
      {"ellipse hole",
       region_on(kWorld, rectangle_loop(0, 0, 20, 20), {{test::ellipse_curve(10, 10, 3, 2, 0)}}),
       -1, 1, "kernel.thin_wall_runs_along_boundary_curve_parallel",
       KernelError::Kind::invalid_argument},
      {"consumed", region_on(kWorld, rectangle_loop(0, 0, 4, 4)), -3, 1,
       "kernel.thin_wall_consumes_own_boundary_loop", KernelError::Kind::result_invalid},
      {"pinched", dumbbell(), -1.5, 0, "kernel.thin_wall_edge_pinches_boundary_loop",
       KernelError::Kind::result_invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KernelError error;
    EXPECT_THAT(thin_wall_regions(c.region, c.inner, c.outer, true, error), IsEmpty());
    EXPECT_EQ(error.key, c.key);
    EXPECT_EQ(error.kind, c.kind);
  }
  KernelError error;
  (void)thin_wall_regions(holed_square(), 1, 1, false, error);
  EXPECT_THAT(error.message, HasSubstr("at least 1e-06 mm thick"));
  (void)thin_wall_regions(cases[3].region, -1, 1, false, error);
  // Row 3 of the table is the ellipse hole. It is picked by position, so a row added above it
  // would change what is tested here.
  EXPECT_THAT(error.message, HasSubstr("or revolve the whole region instead"));
}

TEST(ThinExtrude, WallsEveryLoopAndJoinsThem) {
  struct Case {
    const char* name;
    double inner, outer;
    double volume;  // over a travel of 5
  };
  // An offset acts on both sides of the square: 20 + 2 * 1 = 22 and 20 - 2 * 1 = 18. The hole's
  // ring has area pi * (4^2 - 2^2) = 12 pi, and the travel of 5 multiplies the sum.
  const Case cases[] = {
      // Square band 22^2 - 18^2, ring about the hole between radii 4 and 2.
      {"straddling", -1, 1, 5 * (160 + std::numbers::pi * 12)},
      // Square band 24^2 - 20^2, ring between the hole itself and radius 1.
      {"outside the boundary", 0, 2, 5 * (176 + std::numbers::pi * 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KernelError error;
    NamingHistory history;
    const Solid walls = thin_extrude(holed_square(), c.inner, c.outer, 0, 5, error, &history);
    ASSERT_TRUE(valid_shape(walls)) << error.message;
    EXPECT_NEAR(volume_of_solid(walls), c.volume, 1e-6);
    EXPECT_EQ(walls.face_labels[0], "Bottom");
    // Has to stop the test on a mismatch, as the loop below uses one index for both lists.
    ASSERT_EQ(history.faces.size(), walls.face_labels.size());
    for (std::size_t i = 0; i < history.faces.size(); ++i) {
      // A face is either a cap, marked as lying at the start or the end, or a side, which must
      // trace back to exactly one boundary curve.
      const bool cap = walls.face_labels[i] != "Side";
      EXPECT_EQ(history.faces[i].at_start || history.faces[i].at_end, cap) << i;
      if (!cap) {
        EXPECT_THAT(history.faces[i].origins, SizeIs(1)) << i;
      }
    }
  }
}

TEST(ThinExtrude, OverlappingWallsJoinIntoOneCapEachEnd) {
  // The two holes' walls overlap: their union keeps one flat face per end, not the pieces the
  // union cut them into.
  const Region plate = region_on(kWorld, rectangle_loop(0, 0, 30, 12),
                                 {{circle_curve(12, 6, 2)}, {circle_curve(17, 6, 2)}});
  KernelError error;
  const Solid walls = thin_extrude(plate, -1, 1, 0, 5, error, nullptr);
  ASSERT_TRUE(valid_shape(walls)) << error.message;
  // Two, not three: one for the band round the plate and one for the joined rings. The rings reach
  // 3 from centres that are 5 apart, so they overlap by 1.
  EXPECT_EQ(std::count(walls.face_labels.begin(), walls.face_labels.end(), "Bottom"), 2);
  EXPECT_EQ(std::count(walls.face_labels.begin(), walls.face_labels.end(), "Top"), 2);
}

TEST(ThinExtrude, NegativeTravelGrowsAgainstTheNormalFromTheStart) {
  KernelError error;
  const Solid walls = thin_extrude(holed_square(), -1, 1, 5, 0, error, nullptr);
  ASSERT_TRUE(valid_shape(walls)) << error.message;
  KernelError face_error;
  // Labels follow the sweep, not the height: "Bottom" is the face at the start, here z = 5,
  // although the solid lies below it.
  EXPECT_EQ(walls.face_labels[0], "Bottom");
  EXPECT_NEAR(face_at(walls.shape, 0, face_error).centroid[2], 5.0, 1e-9);
  test::expect_near_box(bounding_box(occt_shape(walls.shape)), {{-1, -1, 0}, {21, 21, 5}});
}

TEST(ThinExtrude, RefusesBeforeSweepingAndPassesWallRefusalsOn) {
  struct Case {
    const char* name;
    Region region;
    double inner, outer, start, end;
    const char* key;
    KernelError::Kind kind;
  };
  // The first two rows fail on the travel. The others fail on the wall and must carry the same key
  // and kind as `thin_wall_regions` gives for the same input.
  const Case cases[] = {
      {"NaN start", holed_square(), -1, 1, kNaN, 5, "kernel.thin_extrusion_start_end_wall_edges", {}},
      {"no travel", holed_square(), -1, 1, 5, 5, "kernel.extrusion_must_travel_least_mm_start", {}},
      {"no thickness", holed_square(), 1, 1, 0, 5, "kernel.wall_must_least_mm_thick_outer", {}},
      {"pinched", dumbbell(), -1.5, 0, 0, 5, "kernel.thin_wall_edge_pinches_boundary_loop",
       KernelError::Kind::result_invalid},
      {"consumed", region_on(kWorld, rectangle_loop(0, 0, 4, 4)), -3, 1, 0, 5,
       "kernel.thin_wall_consumes_own_boundary_loop", KernelError::Kind::result_invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KernelError error;
    NamingHistory history;
    EXPECT_TRUE(
        thin_extrude(c.region, c.inner, c.outer, c.start, c.end, error, &history).empty());
    EXPECT_EQ(error.key, c.key);
    EXPECT_EQ(error.kind, c.kind);
    // A refused call must leave no names behind, or they would refer to faces that do not exist.
    EXPECT_TRUE(history.faces.empty());
  }
}

TEST(ThinRevolve, SingleWallKeepsTheRevolveLabelsAndCurveNames) {
  KernelError error;
  NamingHistory history;
  const Solid ring = thin_revolve(region_on(kWorld, rectangle_loop(2, 0, 4, 4)), -0.5, 0.5,
                                  kAxisPoint, kAxisUp, 0, std::numbers::pi, error, &history);
  ASSERT_TRUE(valid_shape(ring)) << error.message;
  // Band 5^2 - 3^2 with its centre 4 from the axis, through half a turn.
  EXPECT_NEAR(volume_of_solid(ring), 16 * 4 * std::numbers::pi, 1e-6);
  // Half a turn leaves the ring open, with a flat face where the sweep starts and another where it
  // ends; these come first.
  EXPECT_EQ(ring.face_labels[0], "Start");
  EXPECT_EQ(ring.face_labels[1], "End");
  ASSERT_EQ(history.faces.size(), ring.face_labels.size());
  // Starts after those two end faces. The remaining ones must name one of the square's four
  // curves, 0 to 3.
  for (std::size_t i = 2; i < history.faces.size(); ++i) {
    ASSERT_THAT(history.faces[i].origins, SizeIs(1)) << i;
    EXPECT_LT(history.faces[i].origins[0], 4u) << i;
  }
}

TEST(ThinRevolve, JoinsTheWallsOfEveryLoop) {
  // Square and hole share the centre x = 7, so one path length, 7 pi for half a turn, serves both
  // bands: by Pappus the volume is the area times that path.
  const Region plate =
      region_on(kWorld, rectangle_loop(2, 0, 10, 10), {{circle_curve(7, 5, 2)}});
  KernelError error;
  NamingHistory history;
  const Solid walls = thin_revolve(plate, -0.5, 0.5, kAxisPoint, kAxisUp, 0, std::numbers::pi, error, &history);
  ASSERT_TRUE(valid_shape(walls)) << error.message;
  // Bands 11^2 - 9^2 and pi (2.5^2 - 1.5^2), both centred 7 from the axis.
  EXPECT_NEAR(volume_of_solid(walls), (40 + 4 * std::numbers::pi) * 7 * std::numbers::pi, 1e-6);
  EXPECT_THAT(walls.face_labels, Each(::testing::AnyOf("Start", "End", "Side")));
  EXPECT_EQ(walls.face_labels[0], "Start");
  ASSERT_EQ(history.faces.size(), walls.face_labels.size());
  bool hole_named = false;
  // Looks through all the faces instead of at a fixed index, since joining the walls need not keep
  // their order. Curve 4 is the circle, so finding it alone shows that the hole's name survives
  // the join.
  for (const ElementOrigins& face : history.faces) {
    hole_named = hole_named || face.origins == IndexList{4};
  }
  EXPECT_TRUE(hole_named);
}

TEST(ThinRevolve, WallCrossingTheAxisIsTheRevolvesRefusal) {
  // The profile touches the axis; its wall's outer edge reaches 1 mm past it.
  KernelError error;
  NamingHistory history;
  EXPECT_TRUE(thin_revolve(region_on(kWorld, rectangle_loop(0, 0, 4, 4)), -1, 1, kAxisPoint,
                           kAxisUp, 0, std::numbers::pi, error, &history)
                  .empty());
  // The wall itself can be built, so the refusal comes from the revolve, and its own kind and key
  // are passed on unchanged.
  EXPECT_EQ(error.kind, KernelError::Kind::crosses_axis);
  EXPECT_EQ(error.key, "kernel.profile_crosses_axis_revolution_solid_occupy");
  EXPECT_TRUE(history.faces.empty());
}

}  // namespace
}  // namespace kelvo::kernel
