// Which bodies count as exact solids, and how far a "through_all" end travels past them, over
// real Open CASCADE shapes.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "document/camera.hpp"
#include "exact_bodies.hpp"
#include "feature/body_extents.hpp"
#include "test_shapes.hpp"

namespace kelvo::feature {
namespace {

using test::box_body;
using test::exact_body;
using test::mesh_body;

// A sheet has area but encloses no volume, so it is exact without being a solid.
doc::Body sheet_body() { return exact_body(kernel::test::wrapped(kernel::test::sheet_shape(10))); }

doc::Body wire_body() {
  return exact_body(kernel::test::wrapped(kernel::test::closed_polygon({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}})));
}

// The order is origin, x axis, y axis, normal; distances below are measured along the normal,
// times the direction of 1 or -1.
const PlaneFrame kXyPlane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

TEST(ExactSolids, OnlyAnExactBodyWithAVolumeCounts) {
  doc::Body no_shape;
  doc::Body empty_shape = exact_body(kernel::Solid{});
  doc::Body meshed_box = box_body({0, 0, 0}, 1, 1, 1);
  meshed_box.set_mesh({});
  // The body is held by reference, so the bodies are named locals that outlive the array.
  struct Case {
    const char* what;
    const doc::Body& body;
    bool exact_solid;
  };
  const doc::Body box = box_body({0, 0, 0}, 1, 2, 3);
  const doc::Body sheet = sheet_body();
  const doc::Body wire = wire_body();
  const doc::Body mesh = mesh_body();
  const Case cases[] = {
      {"a box", box, true},
      {"a sheet", sheet, false},
      {"a wire", wire, false},
      {"a mesh", mesh, false},
      {"an exact body that never had a shape", no_shape, false},
      {"an exact body with an empty shape", empty_shape, false},
      {"a box turned into a mesh", meshed_box, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.body.is_exact_solid(), c.exact_solid) << c.what;
}

// The distance is the farthest reach plus a thousandth of it, and at least 0.01 more: 50 gives
// 50.05 and 20 gives 20.02. With no exact solid ahead of the plane the reach counts as 0, which
// leaves 0.01.
TEST(ThroughAll, PassesTheFarthestSolidByATenthOfAPercent) {
  const doc::Body ahead_50 = box_body({-5, -5, 10}, 10, 10, 40);  // z 10..50
  const doc::Body ahead_20 = box_body({30, 0, -20}, 5, 5, 40);    // z -20..20
  const doc::Body behind = box_body({0, 0, -30}, 10, 10, 20);     // z -30..-10
  const doc::Body below_50 = box_body({0, 0, -50}, 10, 10, 45);   // z -50..-5
  const doc::Body sheet = sheet_body();
  const doc::Body mesh = mesh_body();
  // A thousandth of 5 is only 0.005, so the 0.01 minimum applies and the distance is 5.01.
  const doc::Body short_box = box_body({0, 0, 0}, 1, 1, 5);
  struct Case {
    const char* what;
    std::vector<const doc::Body*> bodies;
    double direction;
    double distance;
  };
  // With direction -1 the reach is measured down from z 0: below_50 reaches 50 that way and
  // ahead_20 only 20, hence 50.05 again. Meshes, sheets and null entries add nothing.
  const Case cases[] = {
      {"no body at all", {}, 1, 0.01},
      {"no exact solid, only a mesh and a sheet reaching far", {&mesh, &sheet}, 1, 0.01},
      {"a box reaching 50 ahead", {&ahead_50}, 1, 50.05},
      {"the farthest of several, in any order", {&ahead_20, &behind, &ahead_50, &mesh}, 1, 50.05},
      {"the farthest of several, in any order, reversed", {&ahead_50, &ahead_20}, 1, 50.05},
      {"every solid behind the plane", {&behind}, 1, 0.01},
      {"below the plane along the reversed direction", {&below_50, &ahead_20}, -1, 50.05},
      {"a null entry is skipped", {nullptr, &ahead_20}, 1, 20.02},
      {"a short reach still passes by 0.01", {&short_box}, 1, 5.01},
  };
  for (const Case& c : cases) EXPECT_NEAR(through_all_distance(c.bodies, kXyPlane, c.direction), c.distance, 1e-6) << c.what;
}

TEST(ThroughAll, ASlantedPlaneMeetsTheBoxCornerFirst) {
  // n = (0.6, 0, 0.8) through the origin; the 10 mm cube's farthest corner (10, *, 10) lies 14 ahead,
  // and its nearest corner on the plane itself.
  const doc::Body cube = box_body({0, 0, 0}, 10, 10, 10);
  const PlaneFrame slanted{{0, 0, 0}, {0.8, 0, -0.6}, {0, 1, 0}, {0.6, 0, 0.8}};
  const std::vector<const doc::Body*> bodies{&cube};
  // The fallback of -1 is a value no case here expects, so a missing extent fails instead of
  // passing as 0.
  EXPECT_NEAR(farthest_solid_extent(bodies, slanted, 1).value_or(-1), 14.0, 1e-6);
  // Reversed, the whole cube lies behind the plane except the edge through the origin, which
  // touches it at 0.
  EXPECT_NEAR(farthest_solid_extent(bodies, slanted, -1).value_or(-1), 0.0, 1e-6);
  EXPECT_NEAR(through_all_distance(bodies, slanted, 1), 14.014, 1e-6);
  EXPECT_NEAR(through_all_distance(bodies, slanted, -1), 0.01, 1e-6);

  // Moving the plane's origin moves the measure with it; the sign says which side.
  PlaneFrame raised = kXyPlane;
  raised.origin = {0, 0, 25};
  // The cube's top is at z 10 and the plane at 25, so the extent is 10 - 25 = -15. A negative
  // answer means every solid is behind the plane, while nullopt below means there is no exact
  // solid to measure.
  EXPECT_NEAR(farthest_solid_extent(bodies, raised, 1).value_or(0), -15.0, 1e-6);
  const doc::Body mesh = mesh_body();
  EXPECT_EQ(farthest_solid_extent({&mesh}, raised, 1), std::nullopt);
}

TEST(OptionalExtents, HeightOnlyOfABoxWithPoints) {
  doc::Bounds2 extent;
  // A box that has been given no points counts as empty and has height 0; adding points makes it
  // count, with 9.5 - 2 = 7.5.
  EXPECT_EQ(optional_extent_height(extent), 0.0);
  extent.add({-1, 2});
  extent.add({5, 9.5});
  EXPECT_EQ(optional_extent_height(extent), 7.5);
  extent.empty = true;  // numbers left behind in an empty box are not a height
  EXPECT_EQ(optional_extent_height(extent), 0.0);
}

}  // namespace
}  // namespace kelvo::feature
