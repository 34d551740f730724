#pragma once
// One sketch holding a curve of every kind the constraint rules tell apart, and short spellings of
// constraints and their point operands.
#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

#include "sketch/sketch.hpp"

namespace kelvo::sketch::test {

// Curve numbers of the sketch below; its own number is 4, so curve 3's id is cu:4.3.
enum FixtureCurve : std::uint64_t {
  kPoint = 0,
  kLine = 1,
  kOtherLine = 2,
  kCircle = 3,
  kArc = 4,
  kEllipse = 5,
  kCubic = 6,  // open, degree 3
  kClosedSpline = 7,
  kCenterline = 8,
  kOtherArc = 9,
  kOtherEllipse = 10,
  kStraightSpline = 11,  // open, degree 1
  kOtherCircle = 12,
};

inline Sketch sketch_of_every_kind() {
  Sketch sketch(4, "Kinds", Support{});
  sketch.add_point(5, 5, false);
  sketch.add_line(0, 0, 10, 0, false);
  sketch.add_line(0, 5, 10, 5, false);
  sketch.add_circle(20, 0, 3, false);
  sketch.add_arc(30, 0, 2, 0, std::numbers::pi / 2, false);
  sketch.add_ellipse(40, 0, 42, 0, 1, false);
  sketch.add_spline({{0, 10}, {3, 14}, {6, 9}, {9, 12}}, {1, 1, 1, 1}, {0, 1}, {4, 4}, 3, false, false, {}, {}, {});
  sketch.add_spline({{0, 0}, {4, 0}, {5, 3}, {2, 5}, {-1, 3}}, {1, 1, 1, 1, 1}, {0, 1, 2, 3, 4, 5}, {1, 1, 1, 1, 1, 1},
                    3, true, false, {}, {}, {});
  sketch.add_line(0, -10, 10, -10, false);
  sketch.set_centerline(kCenterline, true);
  sketch.add_arc(30, 10, 2, 0, std::numbers::pi, false);
  sketch.add_ellipse(40, 10, 43, 10, 2, false);
  sketch.add_spline({{0, 20}, {5, 25}}, {1, 1}, {0, 1}, {2, 2}, 1, false, false, {}, {}, {});
  sketch.add_circle(20, 10, 4, false);
  return sketch;
}

inline PointRef start_of(std::uint64_t curve) { return {curve, PointSelector::start}; }
inline PointRef end_of(std::uint64_t curve) { return {curve, PointSelector::end}; }
inline PointRef center_of(std::uint64_t curve) { return {curve, PointSelector::center}; }

inline SketchConstraint make_constraint(ConstraintKind kind, std::vector<PointRef> points,
                                        std::vector<std::uint64_t> curves, double value = 0.0, bool driving = true) {
  SketchConstraint made;
  made.kind = kind;
  made.points = std::move(points);
  made.curves = std::move(curves);
  made.value = value;
  made.driving = driving;
  return made;
}

}  // namespace kelvo::sketch::test
