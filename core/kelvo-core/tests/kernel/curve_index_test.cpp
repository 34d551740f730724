#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "curves/curve_index.hpp"
#include "kernel/planar_curves.hpp"
#include "kernel/region.hpp"
#include "test_regions.hpp"

namespace kelvo::kernel {
namespace {

using test::circle_curve;
using test::line_curve;

// Points on a coarse lattice whose steps fall on the indexes' cell edges, nudged by less and by more
// than the 1e-6 within which curves repeat: the cases an index answers wrongly when a repeat lies
// across a cell edge or when it files a curve under too few cells.
class NearPoints {
 public:
  explicit NearPoints(unsigned seed) : random_(seed) {}

  double nudge() {
    const double nudges[] = {0.0, 4e-7, -4e-7, 9e-7, -9e-7, 3e-6, -3e-6};
    return nudges[pick(7)];
  }
  double coordinate() { return 1e-3 * (pick(7) - 3) + nudge(); }
  Vec2 point() { return {coordinate(), coordinate()}; }
  int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }

 private:
  std::mt19937 random_;
};

Curve2d spline_through(const Vec2& first, const Vec2& last) {
  Curve2d curve;
  curve.kind = Curve2dKind::spline;
  curve.degree = 1;
  curve.poles = {first.x, first.y, last.x, last.y};
  curve.weights = {1, 1};
  curve.knots = {0, 1};
  curve.multiplicities = {2, 2};
  return curve;
}

Curve2d near_curve(NearPoints& near) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  switch (near.pick(8)) {
    case 0: {
      const Vec2 a = near.point();
      const Vec2 b = near.point();
      return line_curve(a.x, a.y, b.x, b.y);
    }
    case 1: return circle_curve(near.coordinate(), near.coordinate(), 1.0 + 1e-6 * near.pick(3));
    case 2: return test::arc_curve(near.coordinate(), near.coordinate(), 2.0, 0.5 * near.pick(2), 1.0);
    case 3: return test::ellipse_curve(near.coordinate(), near.coordinate(), 3.0, 1.0, 0.0);
    case 4: return spline_through(near.point(), near.point());
    case 5: return line_curve(kNaN, 0.0, near.coordinate(), near.coordinate());
    case 6: {
      Curve2d too_few_poles = spline_through(near.point(), near.point());
      too_few_poles.poles.resize(2);
      return too_few_poles;
    }
    default: return line_curve(near.coordinate(), near.coordinate(), std::numeric_limits<double>::infinity(), 0.0);
  }
}

TEST(CurveIndex, AnswersAsAWalkOverTheWholeListWhileTheListGrows) {
  for (const unsigned seed : {1u, 2u, 3u}) {
    NearPoints near(seed);
    std::vector<Curve2d> kept;
    CurveIndex index(kept);
    int repeats = 0;
    for (int i = 0; i < 1500; ++i) {
      const Curve2d candidate = near_curve(near);
      const bool walked = std::any_of(kept.begin(), kept.end(),
                                      [&](const Curve2d& other) { return same_curve(other, candidate); });
      ASSERT_EQ(index.repeats(candidate), walked) << "seed " << seed << ", curve " << i;
      repeats += walked ? 1 : 0;
      if (!walked || near.pick(4) == 0) kept.push_back(candidate);
    }
    // The lattice is small enough that both answers come often.
    EXPECT_GT(repeats, 50);
    EXPECT_LT(repeats, 1400);
  }
}

TEST(CurveIndex, UniqueCurvesDropsARepeatAcrossACellEdgeAndKeepsANearMiss) {
  const Curve2d a = line_curve(1e-3 - 4e-7, 0, 5, 5);
  const Curve2d a_across = line_curve(5, 5, 1e-3 + 4e-7, 0);
  const Curve2d b = spline_through({-2e-3 + 4e-7, 1}, {3, 3});
  const Curve2d b_reversed = spline_through({3, 3}, {-2e-3 - 4e-7, 1});
  const Curve2d near_miss = circle_curve(1e-3 + 1.2e-6, 0, 1);
  const Curve2d circle = circle_curve(1e-3, 0, 1);
  EXPECT_EQ(unique_curves({a, b, a_across, circle, b_reversed, near_miss}),
            (std::vector<Curve2d>{a, b, circle, near_miss}));
}

TEST(SegmentIndex, AnswersAsAWalkOverTheWholeListWhileTheListGrows) {
  for (const unsigned seed : {4u, 5u, 6u}) {
    NearPoints near(seed);
    std::vector<Curve2d> lines;
    // Long segments the index cannot file cell by cell, among short ones.
    lines.push_back(line_curve(-1, 0, 1, 0));
    lines.push_back(line_curve(-1e-3, -1, 1e-3, 1));
    SegmentIndex index(lines);
    int held = 0;
    for (int i = 0; i < 1500; ++i) {
      Curve2d candidate = near_curve(near);
      // Pieces of the long segments, nudged off them by less and more than 1e-6.
      if (near.pick(3) == 0) {
        candidate = line_curve(100 * near.coordinate(), near.nudge(), 100 * near.coordinate(), near.nudge());
      }
      const bool walked = line_on_lines(candidate, lines);
      ASSERT_EQ(index.holds(candidate), walked) << "seed " << seed << ", curve " << i;
      held += walked ? 1 : 0;
      if (!walked) lines.push_back(candidate);
    }
    EXPECT_GT(held, 100);
  }
}

}  // namespace
}  // namespace kelvo::kernel
