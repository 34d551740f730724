// The sliding dovetail's geometry on regions made by hand, so that every tie is exact: the long
// axis of a face, the four-sided loop, the sizes and cross-sections of the defaults, and where the
// key's line goes (the middle-first visit, the strict best, the lines that cross twice, the ends
// and the margins), with the grid the containment tests use checked against the plain scan.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "face_regions.hpp"
#include "feature/dovetail_key.hpp"
#include "feature/dowel_layout.hpp"
#include "feature/joint_geometry.hpp"
#include "feature/region_index.hpp"

namespace kelvo::feature {
namespace {

using test::rectangle;

FaceRegion2d turned(FaceRegion2d region, double degrees) {
  const double a = degrees * std::numbers::pi / 180;
  for (FlatTriangle& t : region) {
    for (Vec2* p : {&t.a, &t.b, &t.c}) *p = {p->x * std::cos(a) - p->y * std::sin(a), p->x * std::sin(a) + p->y * std::cos(a)};
  }
  return region;
}

// A fan of triangles about the origin with `sides` corners on the circle of radius 10.
FaceRegion2d polygon(int sides) {
  FaceRegion2d region;
  for (int k = 0; k < sides; ++k) {
    const double a = 2 * std::numbers::pi * k / sides, b = 2 * std::numbers::pi * (k + 1) / sides;
    region.push_back({{0, 0}, {10 * std::cos(a), 10 * std::sin(a)}, {10 * std::cos(b), 10 * std::sin(b)}});
  }
  return region;
}

TEST(PrincipalAxis, TheLongAxisWithItsFirstComponentPositiveElseTheFallback) {
  const Vec2 fallback{0.25, -7};
  const double c30 = std::cos(std::numbers::pi / 6);
  struct Case {
    const char* what;
    FaceRegion2d region;
    Vec2 axis;
  };
  const Case cases[] = {
      {"a 40 x 20 rectangle along u", rectangle(-20, -10, 20, 10), {1, 0}},
      {"the same off the origin", rectangle(100, 50, 140, 70), {1, 0}},
      {"turned by 30 degrees", turned(rectangle(-20, -10, 20, 10), 30), {c30, 0.5}},
      {"turned by 120 degrees: the sense that makes u positive", turned(rectangle(-20, -10, 20, 10), 120), {0.5, -c30}},
      {"a square", rectangle(0, 0, 10, 10), fallback},
      {"a 64-gon", polygon(64), fallback},
      {"no triangles", {}, fallback},
      {"triangles without area", {{{0, 0}, {1, 1}, {2, 2}}, {{3, 0}, {3, 0}, {5, 1}}}, fallback},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Vec2 axis = principal_axis(c.region, fallback);
    EXPECT_NEAR(axis.x, c.axis.x, 1e-15);
    EXPECT_NEAR(axis.y, c.axis.y, 1e-15);
  }
  // Along v the axis points either way, as rounding leaves the product moment's sign.
  const Vec2 along_v = principal_axis(rectangle(-10, -20, 10, 20), fallback);
  EXPECT_NEAR(along_v.x, 0, 1e-15);
  EXPECT_NEAR(std::abs(along_v.y), 1, 1e-15);
}

TEST(QuadLoop, FourLinesHeadToTailInTheOrderGiven) {
  const std::vector<CurveGeometry> loop = quad_loop({-1, 0}, {1, 0}, {2, 3}, {-2, 3});
  ASSERT_EQ(loop.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(loop[i].kind, CurveGeometryKind::line);
    EXPECT_TRUE(loop[i].forward);
    EXPECT_EQ(loop[i].end, loop[(i + 1) % 4].start);
  }
  EXPECT_EQ(loop[0].start, (Vec2{-1, 0}));
  EXPECT_EQ(loop[3].end, (Vec2{-1, 0}));
}

TEST(DovetailSizes, TheDefaultsAndTheirCrossSections) {
  const DovetailSizes s = dovetail_sizes(10, 5, 15, 0.2);
  EXPECT_DOUBLE_EQ(s.tan, 0.2679491924311227);
  EXPECT_DOUBLE_EQ(s.side_offset, 0.20705523608201662);
  EXPECT_DOUBLE_EQ(s.wall, 2.5);
  EXPECT_DOUBLE_EQ(s.socket_half, 6.600391036723854);
  EXPECT_DOUBLE_EQ(s.needed, 9.100391036723854);
  EXPECT_DOUBLE_EQ(s.top_width, 12.679491924311227);
  EXPECT_DOUBLE_EQ(dovetail_sizes(10, 1, 15, 0.2).wall, 1.2);

  const PlaneFrame section{{1, 2, 3}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
  // The key from half-width 4.866 half a millimetre below the plane to 6.340 at its depth; the
  // socket's sides moved out by the clearance, its top raised by it, its bottom where the key's is.
  const struct {
    double grow;
    double bottom;
    double top;
    double height;
  } sections[] = {{0, 4.866025403784438, 6.339745962155614, 5}, {0.2, 5.073080639866455, 6.600391036723854, 5.2}};
  for (const auto& expected : sections) {
    const SketchRegion region = dovetail_profile(s, section, expected.grow);
    EXPECT_EQ(region.frame, section);
    EXPECT_TRUE(region.holes.empty());
    ASSERT_EQ(region.outer.size(), 4u);
    EXPECT_NEAR(region.outer[0].start.x, -expected.bottom, 1e-12);
    EXPECT_EQ(region.outer[0].start.y, -0.5);
    EXPECT_NEAR(region.outer[1].start.x, expected.bottom, 1e-12);
    EXPECT_NEAR(region.outer[2].start.x, expected.top, 1e-12);
    EXPECT_NEAR(region.outer[2].start.y, expected.height, 1e-12);
    EXPECT_NEAR(region.outer[3].start.x, -expected.top, 1e-12);
  }
}

constexpr double kNeeded = 9.100391036723854;

TEST(PlaceDovetailKey, TheMiddleLineOfMostRoomWinsAndTheEarlierOfTwoEqual) {
  // 40 along the slide, 20 across: the two lines nearest the middle, 0.078125 either side, tie at
  // 9.921875; the lower across value is visited first and stays.
  const FaceRegion2d face = rectangle(-20, -10, 20, 10);
  const KeyPlacement placed = place_dovetail_key(face, face, {1, 0}, kNeeded, kNeeded);
  EXPECT_EQ(placed.status, KeyStatus::placed);
  EXPECT_EQ(placed.room, 9.921875);
  EXPECT_EQ(placed.base.x, 0);
  EXPECT_EQ(placed.base.y, -0.078125);
  EXPECT_EQ(placed.from, -20);
  EXPECT_EQ(placed.to, 20);

  // Reversed, the search mirrors: from and to swap and change sign.
  const KeyPlacement back = place_dovetail_key(face, face, {-1, 0}, kNeeded, kNeeded);
  EXPECT_EQ(back.status, KeyStatus::placed);
  EXPECT_EQ(back.room, 9.921875);
  EXPECT_EQ(back.from, -20);
  EXPECT_EQ(back.to, 20);
  EXPECT_EQ(std::abs(back.base.y), 0.078125);

  // Only 15 across: the best room, 7.44140625, is short of what the socket needs.
  const FaceRegion2d narrow = rectangle(-20, -7.5, 20, 7.5);
  const KeyPlacement tight = place_dovetail_key(narrow, narrow, {1, 0}, kNeeded, kNeeded);
  EXPECT_EQ(tight.status, KeyStatus::too_narrow);
  EXPECT_EQ(tight.room, 7.44140625);
  EXPECT_EQ(tight.from, 0);
  EXPECT_EQ(tight.to, 0);

  // Across the narrow face its 15 mm stretch is shorter than twice the margin: nothing is measured.
  const KeyPlacement short_run = place_dovetail_key(narrow, narrow, {0, 1}, kNeeded, kNeeded);
  EXPECT_EQ(short_run.status, KeyStatus::too_narrow);
  EXPECT_EQ(short_run.room, 0);
}

TEST(PlaceDovetailKey, RegionsThatDoNotOverlapOrCrossTwice) {
  const FaceRegion2d face = rectangle(0, 0, 40, 20);
  struct Case {
    const char* what;
    FaceRegion2d first;
    FaceRegion2d second;
    KeyStatus status;
  };
  // Two blocks one behind the other along the slide: every line crosses the overlap twice, in
  // stretches of 18 mm with 10 mm each side, and none is measured.
  FaceRegion2d parted = rectangle(0, 0, 18, 20);
  const FaceRegion2d behind = rectangle(22, 0, 40, 20);
  parted.insert(parted.end(), behind.begin(), behind.end());
  const Case cases[] = {
      {"no first region", {}, face, KeyStatus::no_overlap},
      {"no second region", face, {}, KeyStatus::no_overlap},
      {"side by side across", face, rectangle(0, 20, 40, 40), KeyStatus::no_overlap},
      {"end to end along", face, rectangle(40, 0, 80, 20), KeyStatus::no_overlap},
      // Their ranges overlap both ways, their triangles nowhere.
      {"two triangles apart across a diagonal", {{{0, 0}, {10, 0}, {0, 10}}}, {{{10, 10}, {10, 4}, {4, 10}}},
       KeyStatus::no_overlap},
      {"every line crossing twice", parted, face, KeyStatus::too_narrow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KeyPlacement placement = place_dovetail_key(c.first, c.second, {1, 0}, 3.5, 1);
    EXPECT_EQ(placement.status, c.status);
    EXPECT_EQ(placement.room, 0);
  }
}

TEST(PlaceDovetailKey, TheEndsFollowTheEdgesAndTheMarginsKeepTheRoomOffThem) {
  // A face whose near end is a slope: the line's start is where it crosses the slope, not at the
  // station, and the slope (an end segment) does not count against its room.
  const FaceRegion2d sloped = {{{0, 0}, {40, 0}, {40, 20}}, {{0, 0}, {40, 20}, {4, 20}}};
  const KeyPlacement placed = place_dovetail_key(sloped, sloped, {1, 0}, 2, 3);
  ASSERT_EQ(placed.status, KeyStatus::placed);
  const double across = placed.base.y;
  EXPECT_NEAR(placed.from, across / 20 * 4, 1e-12);
  EXPECT_EQ(placed.to, 40);
  EXPECT_NEAR(placed.room, std::min(across, 20 - across), 1e-12);
}

TEST(RegionIndex, AnswersAsThePlainScanDoes) {
  // A fan with slivers, holes of nothing between its blades, and points on its edges and corners.
  FaceRegion2d region;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coordinate(-30, 30);
  for (int i = 0; i < 300; ++i) {
    const Vec2 a{coordinate(rng), coordinate(rng)};
    const Vec2 b{a.x + coordinate(rng) / 10, a.y + coordinate(rng) / 10};
    region.push_back({a, b, {b.x + 1e-7, b.y + coordinate(rng) / 10}});
  }
  const RegionIndex index(region);
  for (int i = 0; i < 20000; ++i) {
    const Vec2 p = i % 4 == 0 ? region[i % region.size()].b : Vec2{coordinate(rng) * 1.2, coordinate(rng) * 1.2};
    ASSERT_EQ(index.contains(p), region_contains(region, p)) << p.x << ", " << p.y;
  }
  EXPECT_FALSE(RegionIndex(FaceRegion2d{}).contains({0, 0}));
  // A region of one line's width has a grid of one column.
  const FaceRegion2d flat = {{{0, 0}, {0, 0}, {0, 5}}};
  EXPECT_FALSE(RegionIndex(flat).contains({0, 1}));
}

}  // namespace
}  // namespace kelvo::feature
