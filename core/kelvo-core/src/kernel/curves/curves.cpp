/*
 * Sketch segments are checked and turned into 2-D Open CASCADE curves, and finished edges are
 * tested for their curve type and for how they meet at a point. Conversion picks a builder by the
 * segment's kind, and each builder returns null for input it refuses, before any curve is made
 * from it. The smoothness test rests on the directions in which each edge leaves the shared point.
 * Nothing here keeps state or catches exceptions.
 */
#include "curves/curves.hpp"

#include <BRepAdaptor_Curve.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom2d_Ellipse.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <gp_Ax22d.hxx>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace kelvo::kernel {

namespace {

constexpr double kMinimumSize = 1e-6;  // mm: shorter lines and smaller radii are degenerate
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// About 2.2e-308, so only a derivative of practically zero length is turned away.
constexpr double kSmallestNormal = std::numeric_limits<double>::min();
constexpr double kPointTolerance = 1e-7;

bool finite(const Vec2& v) { return std::isfinite(v[0]) && std::isfinite(v[1]); }

bool values_all_finite(const std::vector<double>& values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

bool usable_arc_angle(double angle) {
  return std::isfinite(angle) && std::fabs(angle) <= kMaximumArcAngle;
}

// The second axis is the first turned a quarter turn counter-clockwise, which keeps the frame
// right-handed; with a mirrored frame, angles on circles and ellipses would run clockwise.
gp_Ax22d axes_at(const Vec2& centre, double cos_rotation, double sin_rotation) {
  return gp_Ax22d(gp_Pnt2d(centre[0], centre[1]), gp_Dir2d(cos_rotation, sin_rotation),
                  gp_Dir2d(-sin_rotation, cos_rotation));
}

Handle(Geom2d_Curve) line_segment(const Curve2d& curve) {
  if (!finite(curve.start) || !finite(curve.end)) return nullptr;
  const double dx = curve.end[0] - curve.start[0];
  const double dy = curve.end[1] - curve.start[1];
  const double length = std::hypot(dx, dy);
  // Finite ends can still lie so far apart that their difference overflows to infinity, hence the
  // second test on the length.
  if (!(length >= kMinimumSize) || !std::isfinite(length)) return nullptr;
  Handle(Geom2d_Line) line =
      new Geom2d_Line(gp_Pnt2d(curve.start[0], curve.start[1]), gp_Dir2d(dx, dy));
  // A Geom2d_Line is parametrised by distance, so the trim runs from 0 to the length: from (0, 0)
  // to (3, 4) it is 0 to 5.
  return new Geom2d_TrimmedCurve(line, 0.0, length, Standard_True, Standard_True);
}

Handle(Geom2d_Circle) full_circle(const Curve2d& curve) {
  if (!finite(curve.center) || !std::isfinite(curve.radius) || curve.radius < kMinimumSize) {
    return nullptr;
  }
  return new Geom2d_Circle(axes_at(curve.center, 1.0, 0.0), curve.radius);
}

// The sweep runs counter-clockwise from the start angle to the end angle: a sweep that is not
// positive gains whole turns until it is (in one step: a remainder never loops), and no arc
// sweeps more than one turn, so an arc whose end equals its start is a full circle.
Handle(Geom2d_Curve) circular_arc(const Curve2d& curve) {
  if (!usable_arc_angle(curve.start_angle) || !usable_arc_angle(curve.end_angle)) return nullptr;
  Handle(Geom2d_Circle) circle = full_circle(curve);
  if (circle.IsNull()) return nullptr;
  double sweep = curve.end_angle - curve.start_angle;
  // From 5 pi to 0 the sweep is -5 pi; the remainder is -pi, and one added turn gives pi. From 350
  // to 10 degrees, -340 becomes 20.
  if (sweep <= 0.0) sweep = std::fmod(sweep, kTwoPi) + kTwoPi;
  // A forward sweep beyond one turn is capped, not reduced: from 0 to 5 pi gives a full circle,
  // not a half.
  sweep = std::min(sweep, kTwoPi);
  return new Geom2d_TrimmedCurve(circle, curve.start_angle, curve.start_angle + sweep,
                                 Standard_True, Standard_True);
}

Handle(Geom2d_Curve) full_ellipse(const Curve2d& curve) {
  if (!finite(curve.center) || !std::isfinite(curve.radius) ||
      !std::isfinite(curve.minor_radius) || !std::isfinite(curve.rotation)) {
    return nullptr;
  }
  // The major radius needs no minimum of its own, since it may not be below the minor one. Equal
  // radii pass; radius 5 with minor radius 7 is refused, as Geom2d_Ellipse would raise on it.
  if (curve.minor_radius < kMinimumSize || curve.minor_radius > curve.radius) return nullptr;
  return new Geom2d_Ellipse(
      axes_at(curve.center, std::cos(curve.rotation), std::sin(curve.rotation)), curve.radius,
      curve.minor_radius);
}

Handle(Geom2d_Curve) bspline(const Curve2d& curve) {
  const std::size_t pole_count = curve.poles.size() / 2;
  // Poles are stored flat as x, y pairs, so 8 numbers make 4 poles and need 4 weights. These
  // length checks must come before the copying loops, which index all the lists without testing. A
  // cubic on those poles could have knots 0 and 1 with multiplicities 4 and 4.
  if (curve.poles.size() % 2 != 0 || pole_count < 2 || curve.weights.size() != pole_count ||
      curve.knots.size() != curve.multiplicities.size() || curve.knots.size() < 2 ||
      curve.degree == 0) {
    return nullptr;
  }
  if (!values_all_finite(curve.poles) || !values_all_finite(curve.weights) || !values_all_finite(curve.knots)) {
    return nullptr;
  }
  // Open CASCADE counts in int; the degree's own limits are its to check.
  constexpr std::size_t kLargestInt = std::numeric_limits<int>::max();
  if (pole_count > kLargestInt || curve.knots.size() > kLargestInt ||
      curve.degree > kLargestInt) {
    return nullptr;
  }
  const int poles_n = static_cast<int>(pole_count);
  const int knots_n = static_cast<int>(curve.knots.size());
  TColgp_Array1OfPnt2d poles(1, poles_n);
  TColStd_Array1OfReal weights(1, poles_n);
  for (int i = 0; i < poles_n; ++i) {
    // The Open CASCADE arrays count from 1: the pole at i = 2 is read from values 4 and 5 and
    // stored in slot 3.
    poles.SetValue(i + 1, gp_Pnt2d(curve.poles[2 * i], curve.poles[2 * i + 1]));
    weights.SetValue(i + 1, curve.weights[i]);
  }
  TColStd_Array1OfReal knots(1, knots_n);
  TColStd_Array1OfInteger multiplicities(1, knots_n);
  for (int i = 0; i < knots_n; ++i) {
    knots.SetValue(i + 1, curve.knots[i]);
    multiplicities.SetValue(i + 1, curve.multiplicities[i]);
  }
  return new Geom2d_BSplineCurve(poles, weights, knots, multiplicities,
                                 static_cast<int>(curve.degree), curve.periodic);
}

// Adds the direction of a derivative whose length is usable.
void add_direction(std::vector<gp_Dir>& directions, const gp_Vec& derivative, bool reversed) {
  // An end where the curve's speed vanishes has no direction to give, and gp_Dir raises on a zero
  // vector; such an end is left out.
  if (derivative.Magnitude() <= kSmallestNormal) return;
  gp_Dir direction(derivative);
  if (reversed) direction.Reverse();
  directions.push_back(direction);
}

}  // namespace

Handle(Geom2d_Curve) spline_to_geom2d(const Curve2d& curve) {
  switch (curve.kind) {
    case Curve2dKind::line: return line_segment(curve);
    case Curve2dKind::circle: return full_circle(curve);
    case Curve2dKind::arc: return circular_arc(curve);
    case Curve2dKind::ellipse: return full_ellipse(curve);
    case Curve2dKind::spline: return bspline(curve);
  }
  // Reached only when the kind holds a value outside the enumerators above.
  return nullptr;
}

std::string edge_curve_kind(const TopoDS_Edge& edge) {
  const BRepAdaptor_Curve adaptor(edge);
  switch (adaptor.GetType()) {
    case GeomAbs_Line: return "line";
    case GeomAbs_Circle: return "circle";
    case GeomAbs_Ellipse: return "ellipse";
    case GeomAbs_BezierCurve:
    case GeomAbs_BSplineCurve: return "bspline";
    default: return "other";
  }
}

std::vector<gp_Dir> edge_directions_at(const TopoDS_Edge& edge, const gp_Pnt& point) {
  std::vector<gp_Dir> directions;
  // A degenerated edge has collapsed to a point and has no 3-D curve to take a direction from.
  if (BRep_Tool::Degenerated(edge)) return directions;
  const BRepAdaptor_Curve adaptor(edge);
  const double first = adaptor.FirstParameter();
  const double last = adaptor.LastParameter();
  if (!(first < last)) return directions;
  gp_Pnt at;
  gp_Vec derivative;
  adaptor.D1(first, at, derivative);
  if (at.Distance(point) <= kPointTolerance) add_direction(directions, derivative, false);
  adaptor.D1(last, at, derivative);
  // Derivatives point towards growing parameter: into the edge at its first end but out of it at
  // its last, hence the reversal. For an edge from x = 0 to x = 10, the direction leaving the far
  // end is -x. The adaptor ignores the edge's orientation, so a reversed edge gives the same
  // result.
  if (at.Distance(point) <= kPointTolerance) add_direction(directions, derivative, true);
  return directions;
}

bool edges_continue_smoothly(const TopoDS_Edge& first, const TopoDS_Edge& second,
                             const gp_Pnt& point, double tolerance) {
  const std::vector<gp_Dir> leaving_first = edge_directions_at(first, point);
  const std::vector<gp_Dir> leaving_second = edge_directions_at(second, point);
  const double half_turn = std::numbers::pi;
  for (const gp_Dir& p : leaving_first) {
    for (const gp_Dir& q : leaving_second) {
      // Both directions point away from the shared point, so a straight continuation has an angle
      // of pi between them and a deviation of 0, while a right-angled corner deviates by pi / 2.
      // If either edge has no direction at the point, no pair is tried and the answer is false.
      if (tolerance >= half_turn - p.Angle(q)) return true;
    }
  }
  return false;
}

}  // namespace kelvo::kernel
