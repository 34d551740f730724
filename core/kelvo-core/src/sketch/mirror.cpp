/*
 * Copies a sketch curve across the line through two points. Points, circles, lines and ellipses
 * need only their leading points reflected, while arcs also need new angles and splines new fit
 * points, tangents and curvature signs. mirror_curve makes these changes on a copy of the record,
 * then passes source and copy to add_curve_copy, whose result it returns.
 */
#include "sketch/mirror.hpp"

#include <cmath>

#include "curve_copy.hpp"
#include "sketch/curve_evaluation.hpp"
#include "curve_tool_math.hpp"
#include "sketch/spline.hpp"

namespace kelvo::sketch {
namespace {

// Squared, so two points count as different from 1e-6 apart.
constexpr double kShortestAxisSquared = 1e-12;

Vec2 reflect_vector(Vec2 v, Vec2 d) {
  const double u = 2.0 * (v.x * d.x + v.y * d.y) / (d.x * d.x + d.y * d.y);
  return tools::clean_point(u * d.x - v.x, u * d.y - v.y);
}

void reflect_pairs(std::vector<double>& values, std::size_t pairs, Vec2 a, Vec2 b) {
  for (std::size_t i = 0; i < pairs; ++i) {
    const Vec2 image = reflect_point({values[2 * i], values[2 * i + 1]}, a, b);
    values[2 * i] = image.x;
    values[2 * i + 1] = image.y;
  }
}

}  // namespace

bool points2_differ(Vec2 a, Vec2 b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  return dx * dx + dy * dy >= kShortestAxisSquared;
}

Vec2 reflect_point(Vec2 point, Vec2 a, Vec2 b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double px = point.x - a.x, py = point.y - a.y;
  // Twice the projection onto the axis: with a (0,0), b (1,1) and point (2,0), u is 2 and the
  // image (0,2). The points a and b must differ, or this divides by zero.
  const double u = 2.0 * (px * dx + py * dy) / (dx * dx + dy * dy);
  return tools::clean_point(a.x + u * dx - px, a.y + u * dy - py);
}

std::optional<std::uint64_t> mirror_curve(Sketch& sketch, std::uint64_t curve, Vec2 a, Vec2 b) {
  const SketchCurve* found = sketch.find_curve(curve);
  if (!found || !tools::has_layout(*found)) return std::nullopt;
  const SketchCurve source = *found;  // the adders may move the curve list
  SketchCurve shape = source;
  auto& p = shape.params;
  switch (source.kind) {
    case CurveKind::point:
    case CurveKind::circle: reflect_pairs(p, 1, a, b); break;
    case CurveKind::line: reflect_pairs(p, 2, a, b); break;
    case CurveKind::ellipse: reflect_pairs(p, 2, a, b); break;
    case CurveKind::arc: {
      // A reflection reverses the sense of travel, and every arc runs counter-clockwise: the copy
      // runs from the image of the old end to the image of the old start.
      reflect_pairs(p, 1, a, b);
      // A direction at angle t reflects to 2 * axis - t. Across a vertical axis (pi/2), an arc
      // from 0 to pi/2 starts at pi - pi/2 = pi/2 and, keeping its sweep, ends at pi.
      const double axis = std::atan2(b.y - a.y, b.x - a.x);
      const ArcView before{source};
      const ArcView after{p};
      const double start = tools::angle_from_zero(2.0 * axis - before.end_angle());
      after.end_angle() = start + (before.end_angle() - before.start_angle());
      after.start_angle() = start;
      break;
    }
    case CurveKind::spline: {
      reflect_pairs(p, spline_pole_count(source), a, b);
      SplineData& data = *shape.spline;
      reflect_pairs(data.fit_points, data.fit_points.size() / 2, a, b);
      const Vec2 axis{b.x - a.x, b.y - a.y};
      for (FitTangent& handle : data.fit_tangents) {
        // A tangent has no position, so only the axis direction matters.
        handle.tangent = reflect_vector(handle.tangent, axis);
        // A reflection turns left into right.
        if (handle.curvature) handle.curvature = positive_zero(-*handle.curvature);
      }
      break;
    }
  }
  return add_curve_copy(sketch, source, shape);
}

}  // namespace kelvo::sketch
