#pragma once
// Reading a spline curve's parameter list and evaluating it: the rational B-spline point with its
// first and second derivatives. With n poles and k distinct knots the list holds the poles as x, y
// pairs at 0 .. 2n - 1, the weights at 2n .. 3n - 1, the knots at 3n .. 3n + k - 1, then the start
// and end point.
#include <cstddef>
#include <span>
#include <vector>

#include "sketch/sketch.hpp"

namespace kelvo::sketch {

// 0 without spline data or with a list too short to hold the knots and ends.
std::size_t spline_pole_count(const SketchCurve& curve);
// The number of distinct knots: the length of the multiplicity list, 0 without spline data.
std::size_t spline_knot_count(const SketchCurve& curve);
// params[3n + i] and params[2n + i]. Both throw out_of_range past the end of the list; neither
// checks i against k or n.
double spline_knot(const SketchCurve& curve, std::size_t i);
double spline_weight(const SketchCurve& curve, std::size_t i);

// Every distinct knot repeated by its multiplicity; a periodic spline's list is extended by the
// knots of one period on each side, so that every span of the period has its control points.
// Empty when the data cannot make a knot list, including a multiplicity outside 1 ..
// kMaxSplineDegree + 1, which no checked spline has.
std::vector<double> spline_flat_knots(const SketchCurve& curve);

// A control point times its weight, and the weight.
struct HomogeneousPoint {
  double x = 0.0;
  double y = 0.0;
  double w = 0.0;
};
// The point at u of the degree-`degree` curve over the first `count` control points and the knot
// list. Throws invalid_argument when the lists are too short for the count and degree.
HomogeneousPoint de_boor(std::span<const HomogeneousPoint> points, std::size_t count, int degree,
                         std::span<const double> knots, double u);

struct SplineEvaluation {
  Vec2 point;
  Vec2 first;   // d/du
  Vec2 second;  // d2/du2
};
// u is clamped to the knot range. All zeros when the data do not make a spline or a weight sum is
// zero. A periodic spline wraps its poles; its knot range is one period.
SplineEvaluation spline_evaluate(const SketchCurve& curve, double u);
// The same over the curve's spline_flat_knots, worked out once by a caller that samples one curve
// many times.
SplineEvaluation spline_evaluate(const SketchCurve& curve, std::span<const double> flat_knots, double u);

}  // namespace kelvo::sketch
