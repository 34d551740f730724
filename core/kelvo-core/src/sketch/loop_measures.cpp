/*
 * Measures the steps of a closed loop in two ways: exact or integrated moments (signed area and
 * the area's first moments in x and y), and a polygon of sampled points. The moments are boundary
 * integrals taken along each step, so the steps' results add up to the loop's. Each step puts its
 * starting point but not its end into the polygon, because the next step supplies it; steps must
 * therefore be appended in walking order. The polygon functions then join the last vertex to the
 * first and answer questions of box, interior point, containment and crossing.
 */
#include "loop_measures.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "sketch/curve_evaluation.hpp"
#include "curve_tool_math.hpp"
#include "gauss_legendre.hpp"
#include "sketch/spline.hpp"

namespace kelvo::sketch {
namespace {

constexpr double kMeasureTurn = 2.0 * std::numbers::pi;
constexpr double kClosedArcSweep = 6.283185307178586;  // a full turn less 1e-12
// At 64 chords a turn the polygon strays from a circle by at most about 0.12 % of its radius.
constexpr std::size_t kLoopSegmentsPerTurn = 64;
constexpr std::size_t kLoopSamplesPerSpan = 16;

// Integrates (x dy - y dx)/2, x² dy/2 and -y² dx/2 along the segment. From (2, 0) to (2, 3) this
// gives area 3, sx 6 and sy 0; swapping the ends flips every sign.
LoopMoments line_moments(Vec2 p0, Vec2 p1) {
  const double dx = p1.x - p0.x;
  const double dy = p1.y - p0.y;
  return {(p0.x * p1.y - p1.x * p0.y) / 2.0, 0.5 * dy * (p0.x * p0.x + p0.x * dx + dx * dx / 3.0),
          -0.5 * dx * (p0.y * p0.y + p0.y * dy + dy * dy / 3.0)};
}

// The circle about (cx, cy) of radius r from angle a to angle b, in closed form.
LoopMoments circular_moments(double cx, double cy, double r, double a, double b) {
  // Antiderivative of (cx + r cos t)² cos t; the factor r/2 is applied in the return.
  const auto f = [&](double t) {
    const double s = std::sin(t);
    return cx * cx * s + 2.0 * cx * r * (t / 2.0 + std::sin(2.0 * t) / 4.0) + r * r * (s - s * s * s / 3.0);
  };
  // The same for (cy + r sin t)² sin t; its sign already includes the minus of -y² dx/2.
  const auto g = [&](double t) {
    const double c = std::cos(t);
    return -cy * cy * c + 2.0 * cy * r * (t / 2.0 - std::sin(2.0 * t) / 4.0) + r * r * (c * c * c / 3.0 - c);
  };
  return {0.5 * (cy * r * (std::cos(a) - std::cos(b)) + cx * r * (std::sin(b) - std::sin(a)) + (b - a) * r * r),
          (r / 2.0) * (f(b) - f(a)), (r / 2.0) * (g(b) - g(a))};
}

// Integrates span by span, since a spline is smooth only between neighbouring knots and a
// quadrature across a knot would lose accuracy. The result is for rising u; the caller negates it
// for a backward walk.
LoopMoments spline_moments(const SketchCurve& curve) {
  const std::size_t knots = spline_knot_count(curve);
  LoopMoments total;
  if (knots < 2) return total;
  for (std::size_t k = 1; k < knots; ++k) {
    total += integrate_gauss_legendre(spline_knot(curve, k - 1), spline_knot(curve, k), [&](double u) {
      const SplineEvaluation e = spline_evaluate(curve, u);
      const Vec2 p = e.point;
      const Vec2 d = e.first;
      return LoopMoments{0.5 * (p.x * d.y - p.y * d.x), 0.5 * p.x * p.x * d.y, -0.5 * p.y * p.y * d.x};
    });
  }
  return total;
}

// The angle an arc or circle step starts at and its signed sweep in walking direction.
struct AngularRun {
  double from = 0.0;
  double sweep = 0.0;
};
// A backward walk starts at the far end with a negative sweep: an arc from 0 to π/2 becomes from
// π/2, sweep -π/2.
AngularRun angular_run(const SketchCurve& curve, bool forward) {
  if (curve.kind == CurveKind::circle) return forward ? AngularRun{0.0, kMeasureTurn} : AngularRun{kMeasureTurn, -kMeasureTurn};
  const PaddedParams padded{curve.params};
  const double a0 = ArcView{padded}.start_angle();
  const double sweep = arc_sweep(a0, ArcView{padded}.end_angle());
  return forward ? AngularRun{a0, sweep} : AngularRun{a0 + sweep, -sweep};
}

void append_circular(double cx, double cy, double r, const AngularRun& run, std::vector<Vec2>& polygon) {
  // Chords in proportion to the sweep, at least two: a quarter turn gets 16, a full circle 64. The
  // end point is left out.
  auto count = static_cast<std::size_t>(std::ceil(std::abs(run.sweep) / kMeasureTurn * kLoopSegmentsPerTurn));
  if (count < 3) count = 2;
  for (std::size_t i = 0; i < count; ++i) {
    const double t = run.from + static_cast<double>(i) * run.sweep / static_cast<double>(count);
    polygon.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
  }
}

}  // namespace

// Differences within 1e-12 of a full turn or above it are settled here and capped at 2π; the rest,
// including negative ones, go to tools::arc_sweep.
double arc_sweep(double start_angle, double end_angle) {
  const double difference = end_angle - start_angle;
  if (difference >= kClosedArcSweep) return std::min(difference, kMeasureTurn);
  return tools::arc_sweep(start_angle, end_angle);
}

// Uses the same threshold as arc_sweep. Equal angles have difference 0 and are not a full turn.
bool arc_is_full_turn(double start_angle, double end_angle) { return end_angle - start_angle >= kClosedArcSweep; }

LoopMoments step_moments(const SketchCurve& curve, bool forward) {
  const PaddedParams padded{curve.params};
  switch (curve.kind) {
    case CurveKind::line: {
      const Vec2 start = LineView{padded}.start();
      const Vec2 end = LineView{padded}.end();
      return forward ? line_moments(start, end) : line_moments(end, start);
    }
    case CurveKind::circle:
    case CurveKind::arc: {
      const AngularRun run = angular_run(curve, forward);
      // Arcs are read through CircleView too, so both kinds must keep centre and radius in the
      // same parameters.
      const CircleView circle{padded};
      return circular_moments(circle.center().x, circle.center().y, circle.radius(), run.from, run.from + run.sweep);
    }
    case CurveKind::ellipse: {
      const EllipseParams e = ellipse_params(curve);
      const double a = std::numbers::pi * e.major * e.minor;
      return {a, a * e.cx, a * e.cy};
    }
    case CurveKind::spline: {
      const LoopMoments m = spline_moments(curve);
      return forward ? m : m.negated();
    }
    default: return {};
  }
}

void append_step_polygon(const SketchCurve& curve, bool forward, std::vector<Vec2>& polygon) {
  const PaddedParams padded{curve.params};
  switch (curve.kind) {
    case CurveKind::line:
      polygon.push_back(LineView{padded}.point(!forward));
      return;
    case CurveKind::circle:
    case CurveKind::arc:
      append_circular(CircleView{padded}.center().x, CircleView{padded}.center().y, CircleView{padded}.radius(),
                      angular_run(curve, forward), polygon);
      return;
    case CurveKind::ellipse: {
      const EllipseParams e = ellipse_params(curve);
      const double c = std::cos(e.rotation), s = std::sin(e.rotation);
      for (std::size_t i = 0; i < kLoopSegmentsPerTurn; ++i) {
        const double t = static_cast<double>(i) * kMeasureTurn / static_cast<double>(kLoopSegmentsPerTurn);
        polygon.push_back(ellipse_point(e, c, s, t));
      }
      return;
    }
    case CurveKind::spline: {
      const std::size_t knots = spline_knot_count(curve);
      // Four distinct knots give 48 samples, spread evenly over the whole knot range and not per
      // span, so a short span may get fewer than 16.
      const std::size_t count = knots < 2 ? 2 : kLoopSamplesPerSpan * (knots - 1);
      const double first = knots > 0 ? spline_knot(curve, 0) : 0.0;
      const double last = knots > 0 ? spline_knot(curve, knots - 1) : 0.0;
      const double u0 = forward ? first : last;
      const double u1 = forward ? last : first;
      for (std::size_t i = 0; i < count; ++i) {
        polygon.push_back(spline_evaluate(curve, u0 + static_cast<double>(i) * (u1 - u0) / static_cast<double>(count))
                              .point);
      }
      return;
    }
    default: return;
  }
}

PolygonBox polygon_box(const std::vector<Vec2>& polygon) {
  if (polygon.empty()) return {};
  // Seeded from the first vertex, so the box is right wherever the polygon lies; an empty polygon
  // has already returned the default box.
  PolygonBox box{polygon[0].x, polygon[0].y, polygon[0].x, polygon[0].y};
  for (const Vec2& p : polygon) {
    box.min_x = std::min(box.min_x, p.x);
    box.min_y = std::min(box.min_y, p.y);
    box.max_x = std::max(box.max_x, p.x);
    box.max_y = std::max(box.max_y, p.y);
  }
  return box;
}

// Crosses the polygon with a horizontal line and takes the middle of the first stretch inside it.
// For the square from (0, 0) to (2, 2) the level is 1.0346, the crossings are 0 and 2, and the
// point is (1, 1.0346).
Vec2 loop_interior_point(const std::vector<Vec2>& polygon, const PolygonBox& box, const LoopMoments& moments) {
  if (polygon.size() >= 3) {
    // Off the middle, so that a line through the middle of a symmetric loop, where its vertices
    // usually sit, is not the one crossed.
    const double level = box.min_y + 0.5173 * (box.max_y - box.min_y);
    std::vector<double> crossings;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
      const Vec2 a = polygon[i == 0 ? polygon.size() - 1 : i - 1];
      const Vec2 b = polygon[i];
      // Counting a vertex on the level as below it leaves out horizontal edges, so the division is
      // never by zero.
      if ((a.y > level) != (b.y > level)) crossings.push_back(a.x + (level - a.y) * (b.x - a.x) / (b.y - a.y));
    }
    if (crossings.size() >= 2) {
      // Only the two leftmost crossings matter: left of the first is outside, between them is
      // inside.
      std::partial_sort(crossings.begin(), crossings.begin() + 2, crossings.end());
      return {(crossings[0] + crossings[1]) / 2.0, level};
    }
  }
  // The centroid, for a polygon that is too short or has no height. The area must not be zero; its
  // sign cancels, so walking direction does not matter.
  return {moments.sx / moments.a, moments.sy / moments.a};
}

// Even-odd test: each edge crossed to the right of the point toggles the answer, so walking
// direction is irrelevant.
bool polygon_holds_point(const std::vector<Vec2>& polygon, Vec2 point) {
  bool inside = false;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const Vec2 a = polygon[i == 0 ? polygon.size() - 1 : i - 1];
    const Vec2 b = polygon[i];
    // The height test must come first, as it keeps horizontal edges from the division. It also
    // counts a vertex at the point's height consistently for both its edges.
    if ((a.y > point.y) != (b.y > point.y) && point.x < a.x + (point.y - a.y) * (b.x - a.x) / (b.y - a.y)) {
      inside = !inside;
    }
  }
  return inside;
}

namespace {

struct PolygonEdge {
  Vec2 a;
  Vec2 b;
};

// Compares the edge's own box, borders included, so a diagonal edge may pass without touching.
// That is enough for a filter ahead of the exact test.
bool polygon_edge_meets_box(const PolygonEdge& e, const PolygonBox& box) {
  return std::max(e.a.x, e.b.x) >= box.min_x && std::min(e.a.x, e.b.x) <= box.max_x &&
         std::max(e.a.y, e.b.y) >= box.min_y && std::min(e.a.y, e.b.y) <= box.max_y;
}

// Only edges that reach into the other polygon's box can cross one of its edges: a proper
// crossing lies inside both edges, so inside both boxes. Skipping the rest changes no answer.
std::vector<PolygonEdge> polygon_edges_meeting(const std::vector<Vec2>& polygon, const PolygonBox& box) {
  std::vector<PolygonEdge> edges;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const PolygonEdge e{polygon[i == 0 ? polygon.size() - 1 : i - 1], polygon[i]};
    if (polygon_edge_meets_box(e, box)) edges.push_back(e);
  }
  return edges;
}

// Twice the signed area of triangle a, b, c: positive when c lies left of the direction from a to
// b, zero when the three are in line.
double edge_side(Vec2 a, Vec2 b, Vec2 c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

// Zero counts as neither side, so edges that only touch, share an end or overlap in line do not
// cross.
bool strictly_either_side(double first, double second) {
  return (first > 0.0 && second < 0.0) || (first < 0.0 && second > 0.0);
}

}  // namespace

// True only for a proper crossing of two edges; a polygon wholly inside the other gives false.
// Each box must enclose its own polygon, or edges that cross could be filtered out.
bool polygons_cross(const std::vector<Vec2>& first, const PolygonBox& first_box, const std::vector<Vec2>& second,
                    const PolygonBox& second_box) {
  const std::vector<PolygonEdge> mine = polygon_edges_meeting(first, second_box);
  if (mine.empty()) return false;
  const std::vector<PolygonEdge> theirs = polygon_edges_meeting(second, first_box);
  for (const PolygonEdge& p : mine) {
    const PolygonBox p_box{std::min(p.a.x, p.b.x), std::min(p.a.y, p.b.y), std::max(p.a.x, p.b.x),
                           std::max(p.a.y, p.b.y)};
    for (const PolygonEdge& q : theirs) {
      if (!polygon_edge_meets_box(q, p_box)) continue;
      // Both tests are needed: the first alone only shows that q crosses the endless line through
      // p. Edges (0, 0)-(2, 2) and (0, 2)-(2, 0) give 4 and -4, then -4 and 4, so they cross.
      if (strictly_either_side(edge_side(p.a, p.b, q.a), edge_side(p.a, p.b, q.b)) &&
          strictly_either_side(edge_side(q.a, q.b, p.a), edge_side(q.a, q.b, p.b))) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace kelvo::sketch
