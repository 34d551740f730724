/*
 * Grows a page box until it encloses a curve. add_curve_bounds picks the rule for the curve's kind
 * and feeds corner or extreme points to PageBox::add, the one place the box changes. Arcs and
 * ellipses first go through the angle helpers, which bring angles into a fixed range so that they
 * can be compared.
 */
#include "plot/curves.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kelvo::plot {
namespace curves_detail {

constexpr double kWholeTurn = 2.0 * std::numbers::pi;

// Counter-clockwise from a0 to a1, in (0, 2pi]: equal angles are a full turn.
double arc_sweep(double a0, double a1) {
  double sweep = std::fmod(a1 - a0, kWholeTurn);
  // fmod keeps the sign of its first argument: from 3pi/2 to pi/2 it gives -pi, which becomes pi
  // here.
  if (!(sweep > 0.0)) sweep += kWholeTurn;
  return sweep;
}

// Into [0, 2pi), +0 for zero.
double angle_from_zero(double angle) {
  double wrapped = std::fmod(angle, kWholeTurn);
  if (wrapped < 0.0) wrapped += kWholeTurn;
  // A tiny negative remainder rounds up to exactly 2pi after the addition, which is the angle 0.
  if (wrapped >= kWholeTurn) wrapped -= kWholeTurn;
  return wrapped == 0.0 ? 0.0 : wrapped;
}

}  // namespace curves_detail

using namespace curves_detail;

// Opposite axes describe the same ellipse, so the angle is folded into [0, pi): (0, -2) gives
// -pi/2, then pi/2. An axis of no length counts as unrotated.
double ellipse_rotation(Vec2 major_axis) {
  const double length = std::hypot(major_axis.x, major_axis.y);
  double rotation = length != 0.0 ? std::atan2(major_axis.y, major_axis.x) : 0.0;
  while (rotation < 0.0) rotation += std::numbers::pi;
  while (rotation >= std::numbers::pi) rotation -= std::numbers::pi;
  return rotation == 0.0 ? 0.0 : rotation;
}

void PageBox::add(double x, double y) {
  if (!valid) {
    *this = {x, y, x, y, true};
    return;
  }
  min_x = std::min(min_x, x);
  min_y = std::min(min_y, y);
  max_x = std::max(max_x, x);
  max_y = std::max(max_y, y);
}

void add_arc_bounds(PageBox& box, Vec2 center, double radius, double start_angle, double end_angle) {
  const double cx = center.x, cy = center.y, r = radius, a0 = start_angle;
  const double sweep = arc_sweep(a0, end_angle);
  box.add(cx + r * std::cos(a0), cy + r * std::sin(a0));
  box.add(cx + r * std::cos(a0 + sweep), cy + r * std::sin(a0 + sweep));
  for (int quarter = 0; quarter < 4; ++quarter) {
    const double angle = quarter * (std::numbers::pi / 2.0);
    // An extreme counts only when the sweep reaches it. From 45 to 135 degrees the sweep is 90,
    // and of the four directions only the top, 45 past the start, is added.
    if (angle_from_zero(angle - a0) <= sweep) box.add(cx + r * std::cos(angle), cy + r * std::sin(angle));
  }
}

void add_ellipse_bounds(PageBox& box, Vec2 center, double major, double minor, double rotation) {
  const double c = std::cos(rotation), s = std::sin(rotation);
  const double hx = std::hypot(major * c, minor * s);
  const double hy = std::hypot(major * s, minor * c);
  box.add(center.x - hx, center.y - hy);
  box.add(center.x + hx, center.y + hy);
}

void add_curve_bounds(const Curve& curve, PageBox& box) {
  switch (curve.kind) {
    case CurveKind::point: box.add(curve.start.x, curve.start.y); return;
    case CurveKind::line:
      box.add(curve.start.x, curve.start.y);
      box.add(curve.end.x, curve.end.y);
      return;
    case CurveKind::circle:
      box.add(curve.center.x - curve.radius, curve.center.y - curve.radius);
      box.add(curve.center.x + curve.radius, curve.center.y + curve.radius);
      return;
    case CurveKind::arc: add_arc_bounds(box, curve.center, curve.radius, curve.start_angle, curve.end_angle); return;
    case CurveKind::ellipse:
      add_ellipse_bounds(box, curve.center, curve.radius, curve.minor_radius, ellipse_rotation(curve.major_axis));
      return;
    case CurveKind::spline:
      if (curve.spline) {
        // With positive weights a spline stays within the hull of its poles, so this box encloses
        // it but may be larger.
        for (const Vec2& pole : curve.spline->poles) box.add(pole.x, pole.y);
      }
      return;
  }
}

}  // namespace kelvo::plot
