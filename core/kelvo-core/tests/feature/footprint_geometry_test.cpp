// The plane geometry of a feature standing on one face: a footprint tested against the face at its
// inset corners and a 16 x 16 grid, the first sample off it reported; polygons as closed loops of
// lines; and a snap-fit's hook profile and strain.
#include <gtest/gtest.h>

#include <vector>

#include "face_regions.hpp"
#include "feature/footprint_geometry.hpp"

namespace kelvo::feature {
namespace {

using test::rectangle;

// A 10 x 10 square of unit cells, less the cells whose lower-left corners are listed.
FaceRegion2d square_without(const std::vector<Vec2>& missing) {
  FaceRegion2d region;
  for (int x = 0; x < 10; ++x) {
    for (int y = 0; y < 10; ++y) {
      bool hole = false;
      for (const Vec2& cell : missing) hole = hole || (cell.x == x && cell.y == y);
      if (!hole) region = test::joined({region, rectangle(x, y, x + 1, y + 1)});
    }
  }
  return region;
}

TEST(FootprintCovered, TheFirstSampleOffTheFaceIsReported) {
  Vec2 off{-1, -1};
  // Nothing to stand on: the first inset corner.
  EXPECT_FALSE(footprint_covered({}, {{5, 2}, {1, 0}, 10, {0, 1}, 4}, off));
  EXPECT_NEAR(off.x, 1e-6, 1e-12);
  EXPECT_NEAR(off.y, 1e-6, 1e-12);

  // Exactly the face's size: its corners are tested a millionth inside the face's edges.
  off = {-1, -1};
  EXPECT_TRUE(footprint_covered(rectangle(0, 0, 10, 4), {{5, 2}, {1, 0}, 10, {0, 1}, 4}, off));
  EXPECT_EQ(off, (Vec2{-1, -1}));
  EXPECT_TRUE(footprint_covered(rectangle(0, 0, 10, 4), {{5, 2}, {0, -1}, 4, {1, 0}, 10}, off));

  // Over the right-hand edge: the second corner, high along A and low along B.
  EXPECT_FALSE(footprint_covered(rectangle(0, 0, 10, 10), {{9, 5}, {1, 0}, 4, {0, 1}, 2}, off));
  EXPECT_NEAR(off.x, 11 - 1e-6, 1e-12);
  EXPECT_NEAR(off.y, 4 + 1e-6, 1e-12);

  // Two holes inside the corners: the grid steps along A outside, so the hole at the smaller A is
  // found first though the other lies lower along B.
  const FaceRegion2d holed = square_without({{3, 8}, {6, 1}});
  EXPECT_FALSE(footprint_covered(holed, {{5, 5}, {1, 0}, 10, {0, 1}, 10}, off));
  EXPECT_DOUBLE_EQ(off.x, 3.4375);
  EXPECT_DOUBLE_EQ(off.y, 8.4375);
  EXPECT_FALSE(footprint_covered(holed, {{5, 5}, {0, 1}, 10, {1, 0}, 10}, off));
  EXPECT_DOUBLE_EQ(off.x, 6.5625);
  EXPECT_DOUBLE_EQ(off.y, 1.5625);
  // A hole between the samples goes unnoticed.
  EXPECT_TRUE(footprint_covered(holed, {{5, 5}, {1, 0}, 1, {0, 1}, 1}, off));
}

TEST(PolygonLoop, OneLineFromEachPointToTheNextAndBackToTheFirst) {
  const std::vector<Vec2> points{{0, 0}, {4, 0}, {4, 3}, {2, 5}, {0, 3}};
  const std::vector<CurveGeometry> loop = polygon_loop(points);
  ASSERT_EQ(loop.size(), points.size());
  for (std::size_t i = 0; i < loop.size(); ++i) {
    EXPECT_EQ(loop[i].kind, CurveGeometryKind::line);
    EXPECT_TRUE(loop[i].forward);
    EXPECT_EQ(loop[i].start, points[i]);
    EXPECT_EQ(loop[i].end, points[(i + 1) % points.size()]);
  }
  EXPECT_TRUE(polygon_loop({}).empty());
  const std::vector<CurveGeometry> dot = polygon_loop({{1, 2}});
  ASSERT_EQ(dot.size(), 1u);
  EXPECT_EQ(dot[0].start, (Vec2{1, 2}));
  EXPECT_EQ(dot[0].end, (Vec2{1, 2}));
}

TEST(HookProfile, TheLeadInAndRetainingFaceTakeTheirRunsFromTheBeamsTop) {
  const HookProfile square = hook_profile(20, 2, 1, 30, 90);
  EXPECT_EQ(square.bend_length, 18.26794919243112);
  EXPECT_EQ(square.tip_start, 18.26794919243112);
  EXPECT_EQ(square.needed, 1.7320508075688774);
  EXPECT_TRUE(square.fits);
  EXPECT_EQ(square.outline, (std::vector<Vec2>{{-1, 0}, {1, 0}, {1, 18.26794919243112}, {2, 18.26794919243112},
                                               {1, 20}, {-1, 20}}));

  const HookProfile leaning = hook_profile(20, 2, 1, 30, 45);
  EXPECT_EQ(leaning.needed - 1.7320508075688774, 1.0000000000000002);
  EXPECT_EQ(leaning.bend_length, 17.26794919243112);
  EXPECT_EQ(leaning.tip_start, 18.26794919243112);

  // The hook takes more than the beam has.
  const HookProfile stub = hook_profile(2, 2, 1, 30, 20);
  EXPECT_NEAR(stub.needed, 4.4795282270235, 1e-12);
  EXPECT_FALSE(stub.fits);
  // A face square to the beam has no run; nor does one whose run is below a nanometre.
  EXPECT_EQ(hook_profile(5, 1, 1, 89.999999999, 90).needed, 0);
  EXPECT_EQ(hook_profile(5, 1, 1e-10, 30, 45).needed, 0);
  EXPECT_FALSE(hook_profile(1.7320508075688774, 1, 1, 30, 90).fits);
}

TEST(BeamStrain, GrowsWithThicknessAndHookAndFallsWithTheSquareOfTheLength) {
  EXPECT_EQ(beam_strain(2, 1, 20), 0.0075);
  EXPECT_DOUBLE_EQ(beam_strain(2, 1, 40), 0.0075 / 4);
}

}  // namespace
}  // namespace kelvo::feature
