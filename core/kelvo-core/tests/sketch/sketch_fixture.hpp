#pragma once
// Splines the sketch tests share, each a real sketch curve made by the sketch's own adder, and
// the text of what an action throws.
#include <cstdint>
#include <string>
#include <vector>

#include "sketch/sketch.hpp"

namespace kelvo::sketch::test {

// What the action threw as `Exception`, or "nothing thrown".
template <typename Exception, typename Action>
std::string thrown_by(Action&& action) {
  try {
    action();
  } catch (const Exception& error) {
    return error.what();
  }
  return "nothing thrown";
}

inline SketchCurve make_spline(const std::vector<Vec2>& poles, const std::vector<double>& weights,
                               const std::vector<double>& knots, std::vector<std::int32_t> multiplicities,
                               std::int32_t degree, bool periodic) {
  Sketch sketch(1, "Splines", Support{});
  sketch.add_spline(poles, weights, knots, std::move(multiplicities), degree, periodic, false, {}, {}, {});
  return sketch.curves.back();
}

// Degree 3, seven poles, unequal weights and a double interior knot: rational, and only C1 at
// knot 2.
inline SketchCurve rational_open_cubic() {
  return make_spline({{0, 0}, {1, 2}, {3, 3}, {4, 1}, {6, 0}, {7, 2}, {9, 3}}, {1, 2, 0.5, 1.5, 1, 3, 1},
                     {0, 1, 2, 3}, {4, 1, 2, 4}, 3, false);
}

// Degree 3, five poles wrapped round, knots 0 .. 5.
inline SketchCurve periodic_cubic() {
  return make_spline({{0, 0}, {4, 0}, {5, 3}, {2, 5}, {-1, 3}}, {1, 1, 1, 1, 1}, {0, 1, 2, 3, 4, 5},
                     {1, 1, 1, 1, 1, 1}, 3, true);
}

// Degree 2, four poles wrapped round, rational, with a double knot at 1 and uneven spacing.
inline SketchCurve rational_periodic_quadratic() {
  return make_spline({{0, 0}, {3, -1}, {4, 2}, {1, 3}}, {1, 0.5, 2, 1}, {0, 1, 2.5, 3}, {1, 2, 1, 1}, 2, true);
}

}  // namespace kelvo::sketch::test
