#pragma once
// Where lines, circles and arcs meet, and where a point lies along one of them, in closed form on
// the exact parameters a sketch stores. Ellipses, splines and points are never intersected: the
// callers leave them out.
//
// A line's parameter runs from 0 at its start to 1 at its end, unbounded beyond; a circle's or
// arc's is the polar angle about its centre. A parameter difference times curve_scale is a
// distance along the curve in millimetres.
//
// "Bound" counts a curve only within its own extent (a line between its ends, an arc within its
// sweep, both inclusive); unbound, a line is its infinite line and an arc its full circle. The
// intersection routines append to a list the caller owns and never clear it.
#include <optional>
#include <vector>

#include "sketch/sketch.hpp"

namespace kelvo::sketch {

void intersect_line_line(const SketchCurve& a, const SketchCurve& b, bool bound_a, bool bound_b,
                         std::vector<Vec2>& points);
// The points come in the line's direction; a tangent point comes once.
void intersect_line_circle(const SketchCurve& line, const SketchCurve& circle, bool bound_line, bool bound_arc,
                           std::vector<Vec2>& points);
// The point left of the direction from a's centre to b's comes first; concentric circles give none.
void intersect_circle_circle(const SketchCurve& a, const SketchCurve& b, bool bound_a, bool bound_b,
                             std::vector<Vec2>& points);
// Either pair of lines, circles and arcs, in the argument order, each bound travelling with its
// curve; any other kind meets nothing.
void intersect_curves(const SketchCurve& first, const SketchCurve& second, bool bound_first, bool bound_second,
                      std::vector<Vec2>& points);

bool angle_on_arc(const SketchCurve& curve, double angle, bool bound);
// Into [base, base + 2pi).
double wrap_angle_from(double angle, double base);
// Unbounded: a line's projection parameter, a circle's angle in [0, 2pi), an arc's wrapped from its
// start angle (it may lie past the end angle). None on a line shorter than 1e-6 mm, within 1e-6
// mm of a centre, for a point that is not finite and for any other kind.
std::optional<double> param_on_curve(const SketchCurve& curve, Vec2 point);
// param_on_curve, bounded to the curve.
std::optional<double> param_within_curve(const SketchCurve& curve, Vec2 point);
Vec2 point_at_param(const SketchCurve& curve, double param);
// A line's length, a circle's or arc's radius.
double curve_scale(const SketchCurve& curve);

// The kinds every intersection and parameter here takes.
bool is_line_or_round(const SketchCurve& curve);
// Of those, the ones with two ends to cut, trim back or blend.
bool is_line_or_arc(const SketchCurve& curve);
// The bounds of a line's (0 to 1) or an arc's (its start and end angles) parameter.
double line_or_arc_lower(const SketchCurve& curve);
double line_or_arc_upper(const SketchCurve& curve);

}  // namespace kelvo::sketch
