/*
 * Checks how a sketch's curves are split into closed regions and leftover open chains, with their
 * areas, centroids, nesting and lasting numbers. Each test fills a Sketch through its adders and
 * has sketch_profiles compute a fresh ProfileSet, which leaves the sketch unchanged;
 * remember_profiles is the step that stores profile numbers in it. Curves are numbered from 0 in
 * the order they are added, and expected boundaries and lists name those numbers, so putting a new
 * add call between existing ones shifts the expectations after it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "sketch/geometry_adders.hpp"
#include "sketch/profiles.hpp"
#include "sketch/projection.hpp"

namespace kelvo::sketch {
namespace {

constexpr double kProfilePi = std::numbers::pi;

using Ids = std::vector<std::uint64_t>;
using Steps = std::vector<BoundaryStep>;

// Four lines head to tail, counter-clockwise from (x, y).
void add_square(Sketch& sketch, double x, double y, double size) {
  // Takes four curve numbers in a row: bottom, right, top, left. Neighbouring lines compute their
  // shared corner with the same expression, so the ends meet exactly and no joining tolerance is
  // involved.
  sketch.add_line(x, y, x + size, y, false);
  sketch.add_line(x + size, y, x + size, y + size, false);
  sketch.add_line(x + size, y + size, x, y + size, false);
  sketch.add_line(x, y + size, x, y, false);
}

// Keeps the set's own order rather than sorting, so a comparison also checks the order of the
// profiles.
Ids numbers_of(const ProfileSet& set) {
  Ids numbers;
  for (const Profile& p : set.profiles) numbers.push_back(p.number);
  return numbers;
}

std::vector<Ids> curve_lists(const ProfileSet& set) {
  std::vector<Ids> lists;
  for (const Profile& p : set.profiles) lists.push_back(p.curve_ids);
  return lists;
}

TEST(Profiles, FourLinesRunCounterClockwiseWhicheverWayTheyWereDrawn) {
  using Line = std::array<double, 4>;
  // A boundary step is a curve number and whether the curve is walked the way it was drawn. The
  // walk starts with curve 0 and runs counter-clockwise, so in the clockwise case it takes curve 0
  // backwards from (0, 3) to (0, 0) and goes on with curve 3.
  const struct {
    const char* name;
    std::array<Line, 4> lines;
    Steps boundary;
  } cases[] = {
      {"head to tail",
       {{{0, 0, 4, 0}, {4, 0, 4, 3}, {4, 3, 0, 3}, {0, 3, 0, 0}}},
       {{0, true}, {1, true}, {2, true}, {3, true}}},
      {"all clockwise",
       {{{0, 0, 0, 3}, {0, 3, 4, 3}, {4, 3, 4, 0}, {4, 0, 0, 0}}},
       {{0, false}, {3, false}, {2, false}, {1, false}}},
      {"one turned round",
       {{{0, 0, 4, 0}, {4, 3, 4, 0}, {4, 3, 0, 3}, {0, 3, 0, 0}}},
       {{0, true}, {1, false}, {2, true}, {3, true}}},
  };
  for (const auto& c : cases) {
    Sketch sketch(1, "S", Support{});
    for (const Line& l : c.lines) sketch.add_line(l[0], l[1], l[2], l[3], false);
    const ProfileSet set = sketch_profiles(sketch);
    ASSERT_EQ(set.profiles.size(), 1u) << c.name;
    const Profile& p = set.profiles[0];
    EXPECT_EQ(p.boundary, c.boundary) << c.name;
    // The boundary keeps the order of the walk while curve_ids is ascending, so this list is the
    // same for all three drawings.
    EXPECT_EQ(p.curve_ids, (Ids{0, 1, 2, 3})) << c.name;
    EXPECT_EQ(p.depth, 0) << c.name;
    EXPECT_FALSE(p.parent) << c.name;
    EXPECT_DOUBLE_EQ(p.area, 12.0) << c.name;
    EXPECT_EQ(p.area, p.gross_area) << c.name;
    EXPECT_NEAR(p.centroid.x, 2.0, 1e-12) << c.name;
    EXPECT_NEAR(p.centroid.y, 1.5, 1e-12) << c.name;
    EXPECT_TRUE(set.open_chains.empty()) << c.name;
    EXPECT_EQ(set.curves_considered, 4u) << c.name;
  }
}

TEST(Profiles, ACircleInARectangleIsBothAHoleAndAProfile) {
  Sketch sketch(1, "S", Support{});
  add_square(sketch, 0, 0, 10);
  sketch.add_circle(5, 6, 2, false);
  const ProfileSet set = sketch_profiles(sketch);
  ASSERT_EQ(curve_lists(set), (std::vector<Ids>{{0, 1, 2, 3}, {4}}));
  const Profile& outer = set.profiles[0];
  const Profile& circle = set.profiles[1];
  // Holes name profile numbers, not curve numbers: the entry is the circle's profile, whose only
  // curve is 4.
  EXPECT_EQ(outer.holes, (Ids{circle.number}));
  // The net area takes the disc off, 100 - 12.57 = 87.43, while the gross area counts the outer
  // loop alone. The disc's moment comes off in the same way, which puts the centroid at a y of
  // about 4.86.
  EXPECT_NEAR(outer.area, 100.0 - 4.0 * kProfilePi, 1e-12);
  EXPECT_DOUBLE_EQ(outer.gross_area, 100.0);
  // The hole pulls the net centroid away from itself, below the middle.
  EXPECT_NEAR(outer.centroid.y, (100.0 * 5.0 - 4.0 * kProfilePi * 6.0) / (100.0 - 4.0 * kProfilePi), 1e-12);
  EXPECT_EQ(circle.depth, 1);
  EXPECT_EQ(circle.parent, outer.number);
  EXPECT_EQ(circle.boundary, (Steps{{4, true}}));
  EXPECT_NEAR(circle.area, 4.0 * kProfilePi, 1e-12);
  EXPECT_NEAR(circle.centroid.x, 5.0, 1e-12);
  EXPECT_NEAR(circle.centroid.y, 6.0, 1e-12);
}

TEST(Profiles, CurvedLoopsAreMeasuredExactly) {
  // A half disc of an arc and its diameter; an ellipse; a circle drawn as a closed rational spline.
  Sketch sketch(1, "S", Support{});
  // The arc runs from (2, 0) over the top to (-2, 0) and the line leads back, so two curves close
  // the loop. For radius 2 the area is 2 pi and the centroid lies 4r / (3 pi) = 8 / (3 pi) above
  // the diameter.
  sketch.add_arc(0, 0, 2, 0, kProfilePi, false);
  sketch.add_line(-2, 0, 2, 0, false);
  const std::array<double, 5> ellipse = {20, 0, 23, 0, 4};  // major 5, minor 4
  sketch.add_ellipse(ellipse[0], ellipse[1], ellipse[2], ellipse[3], ellipse[4], false);
  // Starting at 0.3 puts the seam away from the axes. The two ends are computed from different
  // angles, so they need to agree only up to rounding for the spline to count as closed.
  const RationalArc round = arc_to_rational_bspline({40, 1}, 3, 0.3, 0.3 + 2 * kProfilePi);
  CurveGeometry spline;
  spline.kind = CurveGeometryKind::spline;
  spline.degree = 2;
  // The record wants its poles as one flat list of x, y pairs, so each Vec2 is appended as two
  // numbers.
  for (const Vec2& pole : round.poles) spline.poles.insert(spline.poles.end(), {pole.x, pole.y});
  spline.weights = round.weights;
  spline.knots = round.knots;
  spline.multiplicities = round.multiplicities;
  ASSERT_TRUE(add_curve_geometry(sketch, spline, ""));

  const ProfileSet set = sketch_profiles(sketch);
  ASSERT_EQ(curve_lists(set), (std::vector<Ids>{{0, 1}, {2}, {3}}));
  EXPECT_NEAR(set.profiles[0].area, 2 * kProfilePi, 1e-12);
  EXPECT_NEAR(set.profiles[0].centroid.x, 0.0, 1e-12);
  EXPECT_NEAR(set.profiles[0].centroid.y, 8.0 / (3.0 * kProfilePi), 1e-12);
  EXPECT_NEAR(set.profiles[1].area, 20 * kProfilePi, 1e-12);
  EXPECT_NEAR(set.profiles[1].centroid.x, 20.0, 1e-12);
  EXPECT_NEAR(set.profiles[2].area, 9 * kProfilePi, 1e-11);
  EXPECT_NEAR(set.profiles[2].centroid.x, 40.0, 1e-11);
  EXPECT_NEAR(set.profiles[2].centroid.y, 1.0, 1e-11);
}

TEST(Profiles, CurvesThatCloseNothingBecomeOpenChains) {
  // Each chain lists its steps, then the points where it starts and ends. The stub is drawn from
  // (6, 6) towards the square, so its chain, which starts at (4, 4), walks it backwards.
  const struct {
    const char* name;
    std::vector<std::array<double, 4>> lines;
    std::size_t profiles;
    std::vector<OpenChain> chains;
  } cases[] = {
      // Crossing without a shared end is no loop.
      {"an X", {{0, 0, 2, 2}, {0, 2, 2, 0}}, 0, {{{{0, true}}, {0, 0}, {2, 2}}, {{{1, true}}, {0, 2}, {2, 0}}}},
      // The stub is pruned; its chain starts where it hangs from the square.
      {"a square with a stub",
       {{0, 0, 4, 0}, {4, 0, 4, 4}, {4, 4, 0, 4}, {0, 4, 0, 0}, {6, 6, 4, 4}},
       1,
       {{{{4, false}}, {4, 4}, {6, 6}}}},
      {"a gap of 5e-8 closes", {{0, 0, 4, 0}, {4, 0, 4, 4}, {4, 4, 0, 4}, {0, 4, 0, 5e-8}}, 1, {}},
      {"a gap of 2e-7 does not",
       {{0, 0, 4, 0}, {4, 0, 4, 4}, {4, 4, 0, 4}, {0, 4, 0, 2e-7}},
       0,
       {{{{0, true}, {1, true}, {2, true}, {3, true}}, {0, 0}, {0, 2e-7}}}},
  };
  for (const auto& c : cases) {
    Sketch sketch(1, "S", Support{});
    for (const auto& l : c.lines) sketch.add_line(l[0], l[1], l[2], l[3], false);
    const ProfileSet set = sketch_profiles(sketch);
    EXPECT_EQ(set.profiles.size(), c.profiles) << c.name;
    // Chains are compared exactly, end points included. In the last case the end has to come back
    // as 2e-7, not snapped to the nearby start.
    EXPECT_EQ(set.open_chains, c.chains) << c.name;
  }
}

TEST(Profiles, OnlyCurvesThatCanBoundAnAreaTakePart) {
  Sketch sketch(1, "S", Support{});
  add_square(sketch, 0, 0, 4);
  // Construction lines are left out even though these four would close a square.
  for (std::uint64_t i = 0; i < 4; ++i) sketch.set_construction(i, true);
  sketch.add_line(0, 0, 0, 9, false);
  // The square took numbers 0 to 3, so the line just added is 4.
  sketch.set_centerline(4, true);
  sketch.add_point(1, 1, false);
  // The twelve numbers would suit a spline of two poles, but without SplineData it has no degree
  // or multiplicities and is not considered.
  sketch.add_curve(CurveKind::spline, {0, 0, 1, 1, 1, 1, 0, 1, 0, 0, 1, 1}, false, std::nullopt);
  sketch.add_line(0, 0, std::numeric_limits<double>::quiet_NaN(), 4, false);
  sketch.add_circle(0, 0, std::numeric_limits<double>::infinity(), false);
  ProfileSet set = sketch_profiles(sketch);
  EXPECT_TRUE(set.profiles.empty());
  EXPECT_TRUE(set.open_chains.empty());
  EXPECT_EQ(set.curves_considered, 0u);

  // A loop of no area bounds nothing, and is no open chain either.
  sketch.add_circle(0, 0, 1e-7, false);
  set = sketch_profiles(sketch);
  EXPECT_TRUE(set.profiles.empty());
  EXPECT_TRUE(set.open_chains.empty());
  // Unlike the curves above, the tiny circle is counted as considered. It is its area, about
  // 3e-14, that keeps it from becoming a profile.
  EXPECT_EQ(set.curves_considered, 1u);
}

TEST(Profiles, ClosedCurvesByKind) {
  Sketch sketch(1, "S", Support{});
  sketch.add_circle(0, 0, 1, false);
  sketch.add_ellipse(0, 0, 1, 0, 1, false);
  // An arc is judged by its angle: 1e-13 short of a full turn is closed, 1e-11 short is not,
  // although that gap is far smaller than the 5e-8 allowed between the ends of the spline below.
  sketch.add_arc(0, 0, 1, 0, 2 * kProfilePi - 1e-13, false);
  sketch.add_arc(0, 0, 1, 0, 2 * kProfilePi - 1e-11, false);
  sketch.add_line(0, 0, 1, 0, false);
  sketch.add_point(0, 0, false);
  sketch.add_spline({{0, 0}, {1, 1}, {2, 0}, {0, 5e-8}}, {1, 1, 1, 1}, {0, 1}, {4, 4}, 3, false, false, {}, {}, {});
  sketch.add_spline({{0, 0}, {1, 1}, {2, 0}, {0, 2e-7}}, {1, 1, 1, 1}, {0, 1}, {4, 4}, 3, false, false, {}, {}, {});
  // Entries match the add calls above by position, so a new curve needs its entry at the same
  // place.
  const std::vector<bool> expected{true, true, true, false, false, false, true, false};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(curve_is_closed(sketch.curves[i]), expected[i]) << curve_kind_name(sketch.curves[i].kind) << " " << i;
  }
}

TEST(Profiles, ALoopJoinedToAnotherByALineWalksAroundItAndBack) {
  Sketch sketch(1, "S", Support{});
  add_square(sketch, 0, 0, 10);
  add_square(sketch, 3, 3, 4);
  sketch.add_line(0, 0, 3, 3, false);
  ProfileSet set = sketch_profiles(sketch);
  ASSERT_EQ(curve_lists(set), (std::vector<Ids>{{0, 1, 2, 3, 4, 5, 6, 7, 8, 8}, {4, 5, 6, 7}}));
  const Profile& ring = set.profiles[0];
  EXPECT_NEAR(ring.area, 84.0, 1e-12);
  EXPECT_NEAR(ring.gross_area, 84.0, 1e-12);
  EXPECT_TRUE(ring.holes.empty());
  EXPECT_EQ(set.profiles[1].depth, 0) << "the inner square lies in the ring's hole, not inside it";
  EXPECT_FALSE(set.profiles[1].parent);

  // Between two loops that stand apart the line bounds nothing, yet dangles from neither.
  Sketch apart(1, "S", Support{});
  add_square(apart, 0, 0, 2);
  add_square(apart, 5, 5, 2);
  apart.add_line(2, 2, 5, 5, false);
  set = sketch_profiles(apart);
  EXPECT_EQ(curve_lists(set), (std::vector<Ids>{{0, 1, 2, 3}, {4, 5, 6, 7}}));
  EXPECT_TRUE(set.open_chains.empty());

  // The circles meet at the single point (1, 0). Touching is not containing, so both must stay at
  // depth 0.
  Sketch touching(1, "S", Support{});
  touching.add_circle(0, 0, 1, false);
  touching.add_circle(2, 0, 1, false);
  set = sketch_profiles(touching);
  ASSERT_EQ(set.profiles.size(), 2u);
  EXPECT_EQ(set.profiles[0].depth + set.profiles[1].depth, 0);
}

// At the origin a line and an arc tangent to it leave in exactly the same direction; the arc bends
// left, so just off the vertex it lies counter-clockwise of the line. Ordered there by index alone,
// the walk would pass from the arc's face into the triangle below and find no region at all.
TEST(Profiles, CurvesLeavingAVertexTogetherAreOrderedByHowTheyBend) {
  // The triangle (0, 0), (10, 0), (5, 5) has area 25. The arc of radius 5 over a quarter turn cuts
  // off a segment of 12.5 * (pi / 2 - 1), about 7.13, which leaves about 17.87.
  const double lens = 25.0 - 12.5 * (kProfilePi / 2.0 - 1.0);  // the triangle less the arc's segment
  // Adding the arc first or last swaps its number with the line's at the shared vertex, so an
  // order by number could be right in only one of the two rounds.
  for (const bool arc_first : {true, false}) {
    Sketch sketch(1, "S", Support{});
    const auto add_arc = [&] { return sketch.add_arc(0, 5, 5, -kProfilePi / 2.0, 0, false); };
    // When the arc comes last, 99 merely fills the variable; bent below then takes the number the
    // late add returns.
    const std::uint64_t arc = arc_first ? add_arc() : 99;
    const std::uint64_t base = sketch.add_line(0, 0, 10, 0, false);
    const std::uint64_t side = sketch.add_line(10, 0, 5, 5, false);
    const std::uint64_t down = sketch.add_line(0, 0, 0, -5, false);
    const std::uint64_t back = sketch.add_line(0, -5, 10, 0, false);
    const std::uint64_t bent = arc_first ? arc : add_arc();
    const ProfileSet set = sketch_profiles(sketch);
    ASSERT_EQ(set.profiles.size(), 2u) << arc_first;
    // Which region comes first may change with the numbering, so each profile is recognised by its
    // curves. The expected list is sorted because the arc's number is the lowest in one round and
    // the highest in the other.
    for (const Profile& p : set.profiles) {
      Ids lens_curves{bent, base, side};
      std::sort(lens_curves.begin(), lens_curves.end());
      if (p.curve_ids == lens_curves) {
        EXPECT_NEAR(p.area, lens, 1e-12) << arc_first;
      } else {
        EXPECT_EQ(p.curve_ids, (Ids{base, down, back})) << arc_first;
        EXPECT_NEAR(p.area, 25.0, 1e-12) << arc_first;
      }
    }
  }
}

TEST(Profiles, NumbersFollowTheLoopsAcrossEdits) {
  Sketch sketch(1, "S", Support{});
  add_square(sketch, 0, 0, 2);
  add_square(sketch, 5, 0, 2);
  sketch.add_circle(20, 0, 1, false);
  ProfileSet set = sketch_profiles(sketch);
  EXPECT_EQ(numbers_of(set), (Ids{0, 1, 2})) << "fresh numbers are shown before they are remembered";
  EXPECT_TRUE(sketch.profile_numbers.empty());
  remember_profiles(sketch);
  EXPECT_EQ(numbers_of(sketch_profiles(sketch)), (Ids{0, 1, 2}));
  // This copy holds the three loops with their remembered numbers, and stands in for going back to
  // an earlier state at the end of the test.
  const Sketch before = sketch;

  std::vector<std::uint64_t> removed;
  // Curve 5 is the right side of the second square. Its other three lines become one open chain,
  // and the circle keeps number 2 instead of moving up to 1.
  sketch.delete_curves({5}, removed);
  set = sketch_profiles(sketch);
  EXPECT_EQ(curve_lists(set), (std::vector<Ids>{{0, 1, 2, 3}, {8}}));
  EXPECT_EQ(numbers_of(set), (Ids{0, 2}));
  ASSERT_EQ(set.open_chains.size(), 1u);

  // Closing the square again with a new line makes a new region, with the next number.
  sketch.add_line(7, 0, 7, 2, false);
  remember_profiles(sketch);
  set = sketch_profiles(sketch);
  EXPECT_EQ(curve_lists(set), (std::vector<Ids>{{0, 1, 2, 3}, {4, 6, 7, 9}, {8}}));
  // The new line is curve 9, so the loop's curves differ from those remembered for number 1. It
  // gets 3, and the numbers no longer rise along the list.
  EXPECT_EQ(numbers_of(set), (Ids{0, 3, 2}));
  EXPECT_EQ(sketch.next_profile_number, 4u);

  EXPECT_EQ(numbers_of(sketch_profiles(before)), (Ids{0, 1, 2})) << "the loop that comes back keeps its number";
  EXPECT_EQ(profile_id_text(sketch, 3), "pr:1.3");
  // The number is 2 to the power 53, and it is refused with an exception rather than written into
  // an id.
  EXPECT_THROW(profile_id_text(sketch, 9007199254740992ULL), std::invalid_argument);
}

}  // namespace
}  // namespace kelvo::sketch
