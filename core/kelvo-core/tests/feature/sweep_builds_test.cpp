// A revolve's tool from its resolved operand, and where a loft's sections may lie.
#include <gtest/gtest.h>

#include <numbers>
#include <optional>

#include "exact_bodies.hpp"
#include "feature/loft_build.hpp"
#include "feature/revolve_build.hpp"
#include "test_shapes.hpp"

namespace kelvo::feature {
namespace {

// The square 2 mm across centred at (x, 0), turned a whole turn about the plane's y axis.
RevolveRequest turn_of_square_at(double x) {
  // Only the outer loop is moved, and both ends of each line shift by the same x, so the loop
  // stays closed. The start of the turn keeps its default; the end is in radians.
  RevolveRequest request;
  request.region = kernel::test::square_region(1);
  for (CurveGeometry& line : request.region.outer) {
    line.start.x += x;
    line.end.x += x;
  }
  request.frame = request.region.frame;
  request.axis_direction = {0, 1, 0};
  request.end = 2 * std::numbers::pi;
  return request;
}

// At x = 2 the square spans radii 1 to 3 and is 2 high, so Pappus gives pi x (9 - 1) x 2, about
// 50.27. The origins must hold one entry per face of the solid.
TEST(RevolveBuild, TurnsAWholeRingAndRefusesWhatCannotTurn) {
  const RevolveTool ring = build_revolve_tool(turn_of_square_at(2));
  ASSERT_FALSE(ring.fault) << ring.error.message;
  EXPECT_NEAR(test::solid_volume(ring.solid), std::numbers::pi * (9 - 1) * 2, 1e-6);
  EXPECT_EQ(ring.origins.faces.size(), ring.solid.shape.face_count());

  struct Case {
    const char* what;
    RevolveRequest request;
    RevolveFault fault;
  };
  RevolveRequest unmade = turn_of_square_at(2);
  // The geometry itself stays usable here, so the refusal has to come from the flag alone.
  unmade.region_made = false;
  RevolveRequest thin_ellipse = turn_of_square_at(2);
  // Only the kind of the first curve changes; the wall offsets set with it make this the thin-wall
  // case.
  thin_ellipse.region.outer[0].kind = CurveGeometryKind::ellipse;
  thin_ellipse.thin = WallOffsets{-0.2, 0};
  // Centred at x = 0, the last profile runs from -1 to 1 and so lies on both sides of the axis.
  const Case cases[] = {
      {"a boundary never made", unmade, RevolveFault::boundary_unusable},
      {"a thin wall on an ellipse", thin_ellipse, RevolveFault::inexact_boundary},
      {"a profile across the axis", turn_of_square_at(0), RevolveFault::crosses_axis},
  };
  for (const Case& c : cases) EXPECT_EQ(build_revolve_tool(c.request).fault, c.fault) << c.what;
}

// All these planes share their axes and differ only in height, so two of them coincide exactly
// when their z is equal.
PlaneFrame plane_at(double z) { return {{0, 0, z}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; }

// The index reported is that of the earlier section of a faulty pair: heights 0, 10, 10 give 1,
// and a ring of 0, 10, 0 gives 2, its last section. The hole case also has coplanar neighbours,
// yet the hole is what gets reported.
TEST(LoftPlacement, FindsTheFirstSectionsNoLoftPassesThrough) {
  kernel::LoftOptions tipped;
  tipped.start_point = Vec3{0, 0, 5};
  kernel::LoftOptions flat_tip;
  // Being off to the side does not help this tip: its z of 20 is the last section's plane, whereas
  // the start tip at 5 is clear of the first plane at 10.
  flat_tip.end_point = Vec3{3, 4, 20};
  struct Case {
    const char* what;
    std::vector<LoftSectionPlace> sections;
    bool closed;
    bool along_centerline;
    kernel::LoftOptions options;
    std::optional<LoftPlaceFault> fault;
    std::size_t first;
  };
  const Case cases[] = {
      {"stacked sections", {{plane_at(0)}, {plane_at(10)}, {plane_at(20)}}, false, false, {}, std::nullopt, 0},
      {"a hole comes first", {{plane_at(0)}, {plane_at(0), true}}, false, false, {}, LoftPlaceFault::section_hole, 1},
      {"neighbours on one plane", {{plane_at(0)}, {plane_at(10)}, {plane_at(10)}}, false, false, {},
       LoftPlaceFault::neighbours_coplanar, 1},
      {"a centerline carries coplanar neighbours", {{plane_at(0)}, {plane_at(0)}}, false, true, {}, std::nullopt, 0},
      {"a ring closing on its first plane", {{plane_at(0)}, {plane_at(10)}, {plane_at(0)}}, true, false, {},
       LoftPlaceFault::ring_ends_coplanar, 2},
      {"a tip off the first plane", {{plane_at(10)}, {plane_at(20)}}, false, false, tipped, std::nullopt, 0},
      {"a tip on the last plane", {{plane_at(10)}, {plane_at(20)}}, false, false, flat_tip,
       LoftPlaceFault::last_tip_flat, 1},
  };
  for (const Case& c : cases) {
    const std::optional<LoftPlacement> found = check_loft_placement(c.sections, c.closed, c.along_centerline, c.options);
    // A mismatch ends the test here, so the expected fault is dereferenced below only when there
    // is one.
    ASSERT_EQ(found.has_value(), c.fault.has_value()) << c.what;
    if (!found) continue;
    EXPECT_EQ(found->fault, *c.fault) << c.what;
    EXPECT_EQ(found->first, c.first) << c.what;
  }
}

}  // namespace
}  // namespace kelvo::feature
