// Where dowel sockets go, on regions made by hand so that every tie is exact: the sample grid, the
// earliest of equal rooms and distances, the refusal cases, the region tests, the frame and the
// socket prism of a mesh piece.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "face_regions.hpp"
#include "feature/dowel_layout.hpp"
#include "kernel/mesh_measures.hpp"

namespace kelvo::feature {
namespace {

using test::rectangle;

// An L: the rectangle (0, 0)-(20, 20) less the quarter beyond (10, 10), or turned half way round.
FaceRegion2d l_shape(bool turned) {
  FaceRegion2d region = rectangle(0, 0, 20, 10);
  FaceRegion2d arm = rectangle(0, 10, 10, 20);
  region.insert(region.end(), arm.begin(), arm.end());
  if (turned) {
    for (FlatTriangle& t : region) {
      for (Vec2* p : {&t.a, &t.b, &t.c}) *p = {20 - p->x, 20 - p->y};
    }
  }
  return region;
}

// The defaults: diameter 5 and clearance 0.2 give margin 5.2 and spacing 7.9.
constexpr double kMargin = 5.2;
constexpr double kSpacing = 7.9;

TEST(DowelParameters, FollowFromDiameterAndClearance) {
  const DowelParameters p = dowel_parameters(5, 8, 0.2, 2);
  EXPECT_DOUBLE_EQ(p.socket_radius, 2.7);
  EXPECT_DOUBLE_EQ(p.wall, 2.5);
  EXPECT_DOUBLE_EQ(p.margin, kMargin);
  EXPECT_DOUBLE_EQ(p.spacing, kSpacing);
  // A thin dowel keeps the least wall.
  EXPECT_DOUBLE_EQ(dowel_parameters(1, 8, 0, 1).wall, 1.2);
}

TEST(LayoutDowels, OnOneRectangleTheEarliestOfEqualCandidatesWins) {
  const FaceRegion2d face = rectangle(0, 0, 40, 20);
  struct Case {
    const char* what;
    std::int64_t count;
    std::vector<Vec2> centres;
  };
  const Case cases[] = {
      // Rows 15 and 16 both have room 9.6875; the lower row comes first, not the middle of the face.
      {"one dowel", 1, {{9.6875, 9.6875}}},
      {"no count at all counts as one", 0, {{9.6875, 9.6875}}},
      {"two: the first farthest pair", 2, {{5.3125, 5.3125}, {34.6875, 14.6875}}},
      {"three: the farthest from both next", 3, {{5.3125, 5.3125}, {34.6875, 14.6875}, {21.5625, 5.3125}}},
  };
  for (const Case& c : cases) {
    const DowelLayout layout = layout_dowels(face, face, kMargin, kSpacing, c.count);
    EXPECT_EQ(layout.status, LayoutStatus::placed) << c.what;
    EXPECT_EQ(layout.centres, c.centres) << c.what;
    EXPECT_EQ(layout.best_room, 9.6875) << c.what;
  }
}

TEST(LayoutDowels, SaysWhyNothingWasPlaced) {
  const FaceRegion2d face = rectangle(0, 0, 40, 20);
  const DowelLayout crowded = layout_dowels(face, face, kMargin, kSpacing, 16);
  EXPECT_EQ(crowded.status, LayoutStatus::too_few);
  EXPECT_EQ(crowded.fit, 8u);
  EXPECT_TRUE(crowded.centres.empty());

  const DowelLayout narrow = layout_dowels(face, face, 30.2, 55.4, 2);
  EXPECT_EQ(narrow.status, LayoutStatus::too_narrow);
  EXPECT_EQ(narrow.best_room, 9.6875);

  // A strip 8 wide has room under 4: its nearest samples to the middle lie 1/16 off it.
  const DowelLayout strip = layout_dowels(rectangle(0, 0, 40, 8), rectangle(0, 0, 40, 8), kMargin, kSpacing, 1);
  EXPECT_EQ(strip.status, LayoutStatus::too_narrow);
  EXPECT_EQ(strip.best_room, 3.9375);

  // The candidates of a square 12 across lie within 1.6 of its middle: two cannot be 7.9 apart.
  const DowelLayout small = layout_dowels(rectangle(0, 0, 12, 12), rectangle(0, 0, 12, 12), kMargin, kSpacing, 2);
  EXPECT_EQ(small.status, LayoutStatus::too_few);
  EXPECT_EQ(small.fit, 1u);

  struct Apart {
    const char* what;
    FaceRegion2d first;
    FaceRegion2d second;
  };
  const Apart apart[] = {
      {"an empty region", {}, face},
      {"faces that touch along an edge", rectangle(0, 0, 10, 10), rectangle(10, 0, 20, 10)},
      {"faces that touch at a corner", rectangle(0, 0, 10, 10), rectangle(10, 10, 20, 20)},
      {"two Ls whose boxes overlap and whose triangles do not", l_shape(false), rectangle(12, 12, 20, 20)},
  };
  for (const Apart& c : apart) {
    const DowelLayout layout = layout_dowels(c.first, c.second, kMargin, kSpacing, 2);
    EXPECT_EQ(layout.status, LayoutStatus::no_overlap) << c.what;
    EXPECT_EQ(layout.best_room, 0.0) << c.what;
  }
}

TEST(LayoutDowels, RoomIsMeasuredToBothRegionsAndAcrossManyTriangles) {
  // The second piece's face is the left half: its edge at x 20 bounds the room too.
  const DowelLayout half = layout_dowels(rectangle(0, 0, 40, 20), rectangle(0, 0, 20, 20), kMargin, kSpacing, 1);
  ASSERT_EQ(half.status, LayoutStatus::placed);
  EXPECT_EQ(half.best_room, 9.84375);

  // A disc of radius 10 as a fan of 720 thin triangles: the one socket goes where the most room
  // is, by the centre, whatever the triangles' order.
  FaceRegion2d disc;
  for (int k = 0; k < 720; ++k) {
    const double a = k * 2 * std::numbers::pi / 720, b = (k + 1) * 2 * std::numbers::pi / 720;
    disc.push_back({{0, 0}, {10 * std::cos(a), 10 * std::sin(a)}, {10 * std::cos(b), 10 * std::sin(b)}});
  }
  const DowelLayout one = layout_dowels(disc, disc, kMargin, kSpacing, 1);
  ASSERT_EQ(one.status, LayoutStatus::placed);
  EXPECT_LT(std::hypot(one.centres[0].x, one.centres[0].y), 0.3);
  EXPECT_NEAR(one.best_room, 10, 0.3);
}

TEST(RegionTests, ContainmentBoundsAndBoundary) {
  const FaceRegion2d square = rectangle(0, 0, 10, 10);
  EXPECT_TRUE(region_contains(square, {5, 5}));
  EXPECT_TRUE(region_contains(square, {10, 5}));  // on an edge
  EXPECT_TRUE(region_contains(square, {0, 0}));   // a corner
  EXPECT_FALSE(region_contains(square, {10.001, 5}));
  EXPECT_FALSE(region_contains({}, {0, 0}));
  // A triangle without area holds nothing, not the whole line through its corners.
  const FaceRegion2d flat = {{{0, 0}, {1, 0}, {2, 0}}, {{3, 3}, {3, 3}, {4, 4}}};
  EXPECT_FALSE(region_contains(flat, {50, 0}));
  EXPECT_FALSE(region_contains(flat, {9, 9}));

  EXPECT_FALSE(region_bounds({}));
  const std::optional<RegionBox> box = region_bounds(l_shape(false));
  ASSERT_TRUE(box);
  EXPECT_EQ(box->min, (Vec2{0, 0}));
  EXPECT_EQ(box->max, (Vec2{20, 20}));

  // The shared diagonal is inside; the four sides are the boundary, in the order of their ends.
  const std::vector<BoundarySegment> sides = boundary_segments(square);
  ASSERT_EQ(sides.size(), 4u);
  EXPECT_EQ(sides[0].from, (Vec2{0, 0}));
  EXPECT_EQ(sides[0].to, (Vec2{0, 10}));
  // Two faces meeting edge to edge leave their seam inside, ends a little apart included...
  FaceRegion2d two = rectangle(0, 0, 10, 10);
  FaceRegion2d right = rectangle(10 + 4e-7, 0, 20, 10);
  two.insert(two.end(), right.begin(), right.end());
  EXPECT_EQ(boundary_segments(two).size(), 6u);
  // ...but not ends that round apart.
  right = rectangle(10 + 2e-6, 0, 20, 10);
  two.resize(2);
  two.insert(two.end(), right.begin(), right.end());
  EXPECT_EQ(boundary_segments(two).size(), 8u);
}

TEST(JointFrame, IsRightHandedAndLeansOnTheAxisTheNormalLeansOnLeast) {
  for (const Vec3& n : {Vec3{0, 0, 1}, Vec3{0, 0, -1}, Vec3{1, 0, 0}, Vec3{0.6, 0.8, 0}, Vec3{0.95, 0, 0.3122498999}}) {
    const JointAxes axes = joint_frame(n);
    EXPECT_NEAR(dot3(axes.u, axes.u), 1, 1e-9);
    EXPECT_NEAR(dot3(axes.u, n), 0, 1e-12);
    const Vec3 w = cross3(axes.u, axes.v);
    EXPECT_NEAR(w.x, n.x, 1e-9);
    EXPECT_NEAR(w.y, n.y, 1e-9);
    EXPECT_NEAR(w.z, n.z, 1e-9);
  }
  EXPECT_EQ(joint_frame({0, 0, 1}).u, (Vec3{0, 1, 0}));
  EXPECT_EQ(joint_frame({0, 0, 1}).v, (Vec3{-1, 0, 0}));
  EXPECT_EQ(joint_frame({1, 0, 0}).u, (Vec3{0, 0, 1}));
}

TEST(SocketPrism, IsClosedOutwardAndCircumscribed) {
  const double r = 2.7;
  const mesh::Triangles prism = socket_prism({1, 2, 3}, {0, 0, -1}, r, 8);
  EXPECT_EQ(prism.positions.size(), 3u * 98);
  EXPECT_EQ(prism.triangles.size(), 3u * 192);
  EXPECT_EQ((Vec3{prism.positions[0], prism.positions[1], prism.positions[2]}), (Vec3{1, 2, 3.5}));
  EXPECT_EQ((Vec3{prism.positions[3], prism.positions[4], prism.positions[5]}), (Vec3{1, 2, -5}));
  ASSERT_TRUE(kernel::mesh_is_closed_manifold(prism.positions, prism.triangles));
  const kernel::MeshMeasure measure = kernel::mesh_measure(prism.positions, prism.triangles);
  ASSERT_TRUE(measure.volume);
  EXPECT_NEAR(*measure.volume, 48 * std::tan(std::numbers::pi / 48) * r * r * 8.5, 1e-9);
  // Outward: the signed volume is positive.
  double signed_volume = 0;
  const auto at = [&](std::uint32_t i) { return Vec3{prism.positions[3 * i], prism.positions[3 * i + 1], prism.positions[3 * i + 2]}; };
  for (std::size_t t = 0; t < prism.triangles.size(); t += 3) {
    signed_volume += dot3(at(prism.triangles[t]), cross3(at(prism.triangles[t + 1]), at(prism.triangles[t + 2]))) / 6;
  }
  EXPECT_NEAR(signed_volume, *measure.volume, 1e-9);
  // The flats touch the circle: the middle of a side edge's chord lies at r from the axis.
  const Vec3 b0 = at(2), b1 = at(4);
  EXPECT_NEAR(std::hypot((b0.x + b1.x) / 2 - 1, (b0.y + b1.y) / 2 - 2), r, 1e-12);
}

}  // namespace
}  // namespace kelvo::feature
