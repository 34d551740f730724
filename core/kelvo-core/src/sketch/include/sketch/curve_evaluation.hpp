#pragma once
// Small pure readers of a curve record that every part of the sketch layer shares, so that one
// convention holds everywhere: a curve's named points, its radius, an ellipse's axes, and boxes.
// The spline readers are in spline.hpp. None of them changes a curve.
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

#include "sketch/sketch.hpp"

namespace kelvo::sketch {

// A line's center is its end; a spline's center is its start (a spline has no centre, and its
// start is where a constraint on it would hold). Any unknown kind gives (0, 0).
Vec2 curve_end_point(const SketchCurve& curve, PointSelector which);
// r of a circle or an arc, 0 for any other kind.
double curve_radius(const SketchCurve& curve);

// Where a curve drawn on from this one leaves its start (at_end false) or its end, and the
// direction it leaves in, away from the curve.
struct CurveLeaving {
  Vec2 location;
  Vec2 direction;

  bool operator==(const CurveLeaving&) const = default;
};
// Nothing where the curve has no direction there: a point, a circle, an ellipse, a spline whose
// poles all coincide.
std::optional<CurveLeaving> continuation_from(const SketchCurve& curve, bool at_end);

struct EllipseParams {
  double cx = 0.0;
  double cy = 0.0;
  double major = 0.0;
  double minor = 0.0;
  double rotation = 0.0;  // the major axis's direction, in [0, pi): an axis has no sense

  bool operator==(const EllipseParams&) const = default;
};
EllipseParams ellipse_params(const SketchCurve& curve);
// The point at eccentric angle t; the rotation's cosine and sine come in so that a loop over t
// works them out once.
inline Vec2 ellipse_point(const EllipseParams& e, double cos_rotation, double sin_rotation, double t) {
  const double u = e.major * std::cos(t), v = e.minor * std::sin(t);
  return {e.cx + u * cos_rotation - v * sin_rotation, e.cy + u * sin_rotation + v * cos_rotation};
}
// The stored parameters cx, cy, fx, fy, b of an ellipse with these axes. With b >= a the focus
// falls on the centre and the ellipse is a circle of radius b.
std::array<double, 5> ellipse_params_from_axes(Vec2 centre, double major, double minor, double rotation);

// (params[2i], params[2i + 1]); throws out_of_range past the list.
Vec2 curve_param_point(const SketchCurve& curve, std::size_t i);

// An axis-aligned box; empty (not valid) until the first point goes in.
struct Bounds2 {
  double min_x = 0.0;
  double min_y = 0.0;
  double max_x = 0.0;
  double max_y = 0.0;
  bool valid = false;

  bool operator==(const Bounds2&) const = default;
};
void add_point(Bounds2& bounds, double x, double y);
// Arcs by their extreme points inside the sweep, ellipses exactly, splines by their control
// polygon (which holds the curve).
void add_curve_bounds(const SketchCurve& curve, Bounds2& bounds);
Bounds2 curves_bounds(const std::vector<SketchCurve>& curves);

}  // namespace kelvo::sketch
