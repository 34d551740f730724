#pragma once
// Curves written as an SVG 1.1 document in millimetres, y up on the page. Every curve is
// written exactly or the whole drawing is refused: a spline SVG cannot carry (above cubic, with
// weights, or with knots that describe no curve) is never approximated.
#include <string>
#include <vector>

#include "kelvo/reason.hpp"
#include "plot/curves.hpp"

namespace kelvo::plot {

struct SvgFailure {
  Reason reason;
  bool names_curve = false;  // the refusal is about one curve rather than the whole drawing
};

// The document text, or empty text with `failure` filled.
std::string write_curves_svg(const std::vector<Curve>& curves, SvgFailure& failure);

// One Bezier segment per knot span of the clamped, single-span form of the spline: each holds
// degree + 1 points, and consecutive segments share their end and start. Empty when the knots and
// poles describe no curve. The weights are not read.
std::vector<std::vector<Vec2>> spline_bezier_segments(const Spline& spline);

// Boehm's single knot insertion of `u` into `knots` and `poles`.
void insert_knot(std::vector<double>& knots, std::vector<Vec2>& poles, int degree, double u);

// The shortest text that reads back to the same double, fixed unless the exponent form is strictly
// shorter ("1e-04", "1e+05"); either zero is "0".
std::string svg_number(double value);

}  // namespace kelvo::plot
