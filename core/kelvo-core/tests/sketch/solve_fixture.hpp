#pragma once
// Constraints added the way the commands add them (checked by the sketch's own rules first), and
// the readings the solving tests compare.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "constraint_fixture.hpp"
#include "sketch/curve_evaluation.hpp"
#include "sketch/sketch.hpp"
#include "sketch/sketch_error.hpp"
#include "sketch/spline.hpp"

namespace kelvo::sketch::test {

inline std::uint64_t constrain(Sketch& sketch, ConstraintKind kind, std::vector<PointRef> points,
                               std::vector<std::uint64_t> curves, double value = 0.0, bool driving = true) {
  std::uint64_t number = 0;
  const SketchError refusal =
      sketch.add_constraint(make_constraint(kind, std::move(points), std::move(curves), value, driving), number);
  EXPECT_EQ(refusal.code, "") << refusal.message;
  return number;
}

inline const SketchCurve& curve_of(const Sketch& sketch, std::uint64_t number) { return *sketch.find_curve(number); }

inline double distance_between(Vec2 a, Vec2 b) { return std::hypot(b.x - a.x, b.y - a.y); }

// The signed curvature of a spline walked away from the end named: forward from its start,
// backward from its end.
inline double spline_end_curvature(const SketchCurve& spline, PointSelector at) {
  const std::size_t knots = spline_knot_count(spline);
  const double u = at == PointSelector::start ? spline_knot(spline, 0) : spline_knot(spline, knots - 1);
  const SplineEvaluation e = spline_evaluate(spline, u);
  const double speed = std::hypot(e.first.x, e.first.y);
  const double k = (e.first.x * e.second.y - e.first.y * e.second.x) / (speed * speed * speed);
  return at == PointSelector::start ? k : -k;
}

}  // namespace kelvo::sketch::test
