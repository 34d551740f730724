/*
 * Answers geometric questions about one stored curve: its named points, radius, ellipse axes,
 * bounds and the way it would continue past an end. The curve's kind decides how its flat
 * parameter list is read, mostly through the views. Ellipses are stored as centre, focus and minor
 * radius, so ellipse_params derives the axes that the bounds need, and ellipse_params_from_axes
 * goes the other way. Bounds accumulate: each curve is folded into the caller's box by add_point.
 */
#include "sketch/curve_evaluation.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "curve_tool_math.hpp"
#include "plot/curves.hpp"
#include "signed_zero.hpp"
#include "sketch/curve_views.hpp"
#include "sketch/spline.hpp"

namespace kelvo::sketch {
namespace {

// A short list reads as zeros rather than past its end: readers answer for any record.
double param_or_zero(const SketchCurve& curve, std::size_t i) {
  return i < curve.params.size() ? curve.params[i] : 0.0;
}
Vec2 param_pair_or_zero(const SketchCurve& curve, std::size_t i) {
  return {param_or_zero(curve, i), param_or_zero(curve, i + 1)};
}

}  // namespace

Vec2 curve_end_point(const SketchCurve& curve, PointSelector which) {
  const PaddedParams padded{curve.params};
  switch (curve.kind) {
    case CurveKind::point: return PointView{padded}.at();
    case CurveKind::circle: return CircleView{padded}.center();
    case CurveKind::ellipse: return EllipseView{padded}.center();
    // A selector other than start gives the line's end, whereas an arc below falls back to its
    // start.
    case CurveKind::line: return LineView{padded}.point(which != PointSelector::start);
    case CurveKind::arc:
      if (which == PointSelector::center) return ArcView{padded}.center();
      return ArcView{padded}.point(which == PointSelector::end);
    case CurveKind::spline: {
      // The stored end points follow the poles, weights and knots: with 4 poles and 2 knots the
      // start is at 14 and 15, the end at 16 and 17.
      const std::size_t ends = 3 * spline_pole_count(curve) + spline_knot_count(curve);
      return param_pair_or_zero(curve, which == PointSelector::end ? ends + 2 : ends);
    }
  }
  return {};
}

double curve_radius(const SketchCurve& curve) {
  // Other kinds answer 0, an ellipse included. Arcs are read through CircleView too, so both kinds
  // must keep the radius in the same place.
  if (curve.kind != CurveKind::circle && curve.kind != CurveKind::arc) return 0.0;
  const PaddedParams padded{curve.params};
  return CircleView{padded}.radius();
}

EllipseParams ellipse_params(const SketchCurve& curve) {
  const PaddedParams padded{curve.params};
  const EllipseView ellipse{padded};
  const double cx = ellipse.center().x;
  const double cy = ellipse.center().y;
  const double fx = ellipse.focus().x;
  const double fy = ellipse.focus().y;
  const double b = ellipse.minor_radius();
  const double focal = std::hypot(fx - cx, fy - cy);
  // A focus on the centre gives no direction, so the rotation is 0. Otherwise it is brought into
  // [0, pi), as half a turn leaves the ellipse unchanged. The upward loop must run first: a tiny
  // negative angle plus pi can round to pi itself, which the second loop takes to 0.
  double rotation = focal != 0.0 ? std::atan2(fy - cy, fx - cx) : 0.0;
  while (rotation < 0.0) rotation += std::numbers::pi;
  while (rotation >= std::numbers::pi) rotation -= std::numbers::pi;
  // The major radius follows from the other two: a focus 3 from the centre and a minor radius of 4
  // give 5.
  return {cx, cy, std::hypot(b, focal), b, positive_zero(rotation)};
}

std::array<double, 5> ellipse_params_from_axes(Vec2 centre, double major, double minor, double rotation) {
  // Axes 5 and 4 put the focus 3 from the centre. A major radius below the minor is clamped to a
  // focal distance of 0, which reads back as a circle of the minor radius.
  const double focal = std::sqrt(std::max(major * major - minor * minor, 0.0));
  return {positive_zero(centre.x), positive_zero(centre.y), positive_zero(centre.x + focal * std::cos(rotation)),
          positive_zero(centre.y + focal * std::sin(rotation)), positive_zero(minor)};
}

Vec2 curve_param_point(const SketchCurve& curve, std::size_t i) {
  // Halving the size leaves out an odd last number. The check covers the whole list, so an index
  // past a spline's poles pairs up weights or knots instead of throwing.
  if (i >= curve.params.size() / 2) {
    throw std::out_of_range("kelvo::sketch::curve_param_point: point " + std::to_string(i) + " of a list of " +
                            std::to_string(curve.params.size()) + " parameters");
  }
  return {curve.params[2 * i], curve.params[2 * i + 1]};
}

void add_point(Bounds2& bounds, double x, double y) {
  // The first point becomes both corners, so the numbers in a box not yet valid never enter the
  // minimum or maximum.
  if (!bounds.valid) {
    bounds = {x, y, x, y, true};
    return;
  }
  bounds.min_x = std::min(bounds.min_x, x);
  bounds.min_y = std::min(bounds.min_y, y);
  bounds.max_x = std::max(bounds.max_x, x);
  bounds.max_y = std::max(bounds.max_y, y);
}

void add_curve_bounds(const SketchCurve& curve, Bounds2& bounds) {
  const PaddedParams padded{curve.params};
  switch (curve.kind) {
    case CurveKind::point: {
      const Vec2 p = PointView{padded}.at();
      add_point(bounds, p.x, p.y);
      return;
    }
    case CurveKind::line: {
      const Vec2 a = LineView{padded}.start();
      const Vec2 b = LineView{padded}.end();
      add_point(bounds, a.x, a.y);
      add_point(bounds, b.x, b.y);
      return;
    }
    case CurveKind::circle: {
      const double cx = CircleView{padded}.center().x, cy = CircleView{padded}.center().y;
      const double r = CircleView{padded}.radius();
      // Two opposite corners are enough: centre (1,2) and radius 3 give (-2,-1) and (4,5).
      add_point(bounds, cx - r, cy - r);
      add_point(bounds, cx + r, cy + r);
      return;
    }
    case CurveKind::arc: {
      const ArcView arc{padded};
      // From the angles rather than the stored ends, which a caller may not have kept in step.
      plot::PageBox box;
      plot::add_arc_bounds(box, arc.center(), arc.radius(), arc.start_angle(), arc.end_angle());
      add_point(bounds, box.min_x, box.min_y);
      add_point(bounds, box.max_x, box.max_y);
      return;
    }
    case CurveKind::ellipse: {
      const EllipseParams e = ellipse_params(curve);
      plot::PageBox box;
      plot::add_ellipse_bounds(box, {e.cx, e.cy}, e.major, e.minor, e.rotation);
      add_point(bounds, box.min_x, box.min_y);
      add_point(bounds, box.max_x, box.max_y);
      return;
    }
    case CurveKind::spline: {
      const std::size_t n = spline_pole_count(curve);
      const SplineView spline{curve};
      // With positive weights a spline stays inside the hull of its poles, so this box holds the
      // curve but may be larger than it.
      for (std::size_t i = 0; i < n; ++i) add_point(bounds, spline.pole(i).x, spline.pole(i).y);
      return;
    }
  }
}

Bounds2 curves_bounds(const std::vector<SketchCurve>& curves) {
  Bounds2 bounds;
  for (const SketchCurve& curve : curves) add_curve_bounds(curve, bounds);
  return bounds;
}

// The direction points out of the curve at the named end and is not normalised: a line gives its
// full length, an arc a unit vector and a spline the gap between two poles.
std::optional<CurveLeaving> continuation_from(const SketchCurve& curve, bool at_end) {
  if (curve.kind == CurveKind::line) {
    const LineView line{curve};
    const Vec2 start = line.start(), end = line.end();
    return CurveLeaving{line.point(at_end),
                        at_end ? Vec2{end.x - start.x, end.y - start.y} : Vec2{start.x - end.x, start.y - end.y}};
  }
  if (curve.kind == CurveKind::arc) {
    const ArcView arc{curve};
    const double angle = arc.angle(at_end);
    const double ex = std::cos(angle);
    const double ey = std::sin(angle);
    // Counterclockwise travel leaves the end along (-sin, cos); at the start the outward way is
    // the reverse.
    return CurveLeaving{{arc.center().x + arc.radius() * ex, arc.center().y + arc.radius() * ey},
                        at_end ? Vec2{-ey, ex} : Vec2{ey, -ex}};
  }
  if (curve.kind == CurveKind::spline) {
    const std::size_t poles = spline_pole_count(curve);
    if (poles < 2 || curve.params.size() < 4) return std::nullopt;
    const SplineView spline{curve};
    const Vec2 named = at_end ? spline.pole(poles - 1) : spline.pole(0);
    // Poles lying on the end pole give no direction, so the search moves inwards to the first that
    // differs. If none does, the result is empty.
    for (std::size_t k = 1; k < poles; ++k) {
      const Vec2 other = at_end ? spline.pole(poles - 1 - k) : spline.pole(k);
      if (other.x != named.x || other.y != named.y) {
        return CurveLeaving{at_end ? spline.end() : spline.start(), {named.x - other.x, named.y - other.y}};
      }
    }
  }
  return std::nullopt;
}

}  // namespace kelvo::sketch
