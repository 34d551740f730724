// Where an end looking for a stop finds one, over real Open CASCADE boxes and a square profile.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "exact_bodies.hpp"
#include "feature/extent_stops.hpp"
#include "test_shapes.hpp"

namespace kelvo::feature {
namespace {

using test::box_body;
using test::mesh_body;

// The frame lies parallel to the XY plane with +Z as its normal, so a position measured from it is
// the world z less the sketch height.
PlaneFrame plane_at(double z) { return {{0, 0, z}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; }

TEST(FarthestReach, TheFarthestBoxFaceOnTheSlotsSide) {
  const doc::Body tall = box_body({-5, -5, 0}, 10, 10, 50);
  const doc::Body low = box_body({-5, -5, -8}, 10, 10, 4);
  const doc::Body mesh = mesh_body();
  // Positions are signed along the plane's normal, not lengths. The tall box covers z 0 to 50 and
  // the low one -8 to -4, so the end slot takes the highest face at 50 and the start slot the
  // lowest at -8.
  EXPECT_DOUBLE_EQ(*farthest_reach({&tall, &low}, plane_at(0), kEndSlot), 50.0);
  EXPECT_DOUBLE_EQ(*farthest_reach({&tall, &low}, plane_at(0), kStartSlot), -8.0);
  // Measured from z 20, the box's underside at z 0 lies at 0 - 20 = -20.
  EXPECT_DOUBLE_EQ(*farthest_reach({&tall}, plane_at(20), kStartSlot), -20.0);
  // A list with no usable exact face gives an empty optional, so a caller has to test the result
  // before it dereferences it.
  EXPECT_FALSE(farthest_reach({&mesh}, plane_at(0), kEndSlot));
  EXPECT_FALSE(farthest_reach({}, plane_at(0), kEndSlot));
}

TEST(FindFirstStop, WhereTheSweepFirstMeetsMaterial) {
  const doc::Body block = box_body({-5, -5, 0}, 10, 10, 50);
  const doc::Body above = box_body({-5, -5, 10}, 10, 10, 10);
  const doc::Body stacked = box_body({-5, -5, 20}, 10, 10, 10);
  const doc::Body narrow = box_body({-0.5, -0.5, 10}, 1, 1, 10);
  const doc::Body below = box_body({-5, -5, -20}, 10, 10, 10);
  doc::Body mesh;
  // The triangle lies at z 5 and covers the whole 2 x 2 profile, so the sweep would cross it. The
  // miss expected below is therefore due to the body being a mesh and not to its position.
  mesh.set_mesh({{-9, -9, 5, 9, -9, 5, 0, 9, 5}, {0, 1, 2}});
  struct Case {
    const char* what;
    std::vector<const doc::Body*> bodies;
    double sketch_z;
    ExtentSlot slot;
    FirstStop expected;
  };
  // Expected values are found, distance, flat and depth. Starting on the block's top at 50 and
  // going down, the sweep is already in material, so the stop is the exit 50 away with no depth
  // behind it. The touching boxes cover 10 to 20 and 20 to 30, which merge into one run of depth
  // 20.
  const Case cases[] = {
      {"from the top face into the block: out at its far side", {&block}, 50, kStartSlot, {true, 50, true, 0}},
      {"from the top face away from the block", {&block}, 50, kEndSlot, {}},
      {"a block above the plane", {&above}, 0, kEndSlot, {true, 10, true, 10}},
      {"two touching blocks are one run", {&stacked, &above}, 0, kEndSlot, {true, 10, true, 20}},
      {"a face smaller than the profile is no flat stop", {&narrow}, 0, kEndSlot, {true, 10, false, 10}},
      {"below the plane, looking back", {&below}, 0, kStartSlot, {true, 10, true, 10}},
      {"below the plane, looking forward", {&below}, 0, kEndSlot, {}},
      {"a mesh is never met", {&mesh}, 0, kEndSlot, {}},
  };
  for (const Case& c : cases) {
    kernel::KernelError error;
    const FirstStop stop = find_first_stop(c.bodies, plane_at(c.sketch_z), kernel::test::square_region(1), c.slot, error);
    // Meeting nothing is an ordinary result with found false, so even the cases without a stop
    // must leave the error clear.
    EXPECT_FALSE(error.reports_failure()) << c.what;
    EXPECT_EQ(stop.found, c.expected.found) << c.what;
    EXPECT_NEAR(stop.distance, c.expected.distance, 1e-6) << c.what;
    EXPECT_EQ(stop.flat, c.expected.flat) << c.what;
    EXPECT_NEAR(stop.depth, c.expected.depth, 1e-6) << c.what;
  }
}

TEST(FirstStopFromSpans, RunsBehindThePlaneArePassedOverAndCommonEndsKeepFlatOnlyWhenBothAre) {
  using Span = kernel::RegionSpan;
  // Behind the plane, then two runs sharing their near end at 5, one of them capped there.
  const std::vector<Span> spans{{-9, -3, true, true}, {5, 8, true, true}, {5, 12, false, true}};
  // The run from -9 to -3 is behind. Both others start at 5, and the uncapped one makes the shared
  // stop not flat. The depth reaches to the farther end, 12 - 5 = 7.
  const FirstStop ahead = first_stop_from_spans(spans, 1.0);
  EXPECT_TRUE(ahead.found);
  EXPECT_DOUBLE_EQ(ahead.distance, 5);
  EXPECT_FALSE(ahead.flat);
  EXPECT_DOUBLE_EQ(ahead.depth, 7);
  // Looking back mirrors the spans: -9 to -3 becomes 3 to 9, so the distance is 3 and the depth 9
  // - 3 = 6.
  const FirstStop back = first_stop_from_spans(spans, -1.0);
  EXPECT_TRUE(back.found);
  EXPECT_DOUBLE_EQ(back.distance, 3);
  EXPECT_TRUE(back.flat);
  EXPECT_DOUBLE_EQ(back.depth, 6);
  EXPECT_FALSE(first_stop_from_spans({{-4, 0.0000005, true, true}}, 1.0).found) << "ends within the tolerance";
}

TEST(ReachIntoStop, EntersTheMaterialByTheMarginButNeverPastHalfItsDepth) {
  struct Case {
    const char* what;
    FirstStop stop;
    double reach;
  };
  // The margin is the larger of 0.01 and a thousandth of the distance, capped at half the depth.
  // At 100 that is 0.1, but a slab 0.1 deep allows only 0.05. A depth of 0 caps it at nothing,
  // which keeps a sweep that ends at a far side from running out of the body.
  const Case cases[] = {
      {"10 mm away in a 4 mm slab: the 0.01 mm floor", {true, 10, true, 4}, 10.01},
      {"100 mm away: a thousandth of the distance", {true, 100, true, 4}, 100.1},
      {"a 0.1 mm slab at 100 mm: half its depth", {true, 100, true, 0.1}, 100.05},
      {"a sweep that starts inside the material enters no further", {true, 6, true, 0}, 6},
  };
  for (const Case& c : cases) EXPECT_NEAR(reach_into_stop(c.stop), c.reach, 1e-12) << c.what;
}

}  // namespace
}  // namespace kelvo::feature
