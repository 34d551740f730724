#include "measure/closed_form_measures.hpp"

#include <BRep_Tool.hxx>
#include <ElCLib.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <Geom_Line.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>

#include <algorithm>
#include <cmath>
#include <limits>

#include "shape/topology.hpp"

namespace kelvo::kernel {

namespace {

// Relative rounding of sums of a few hundred products, with a wide margin: the integration and
// the closed form agree far closer than this on straight geometry.
constexpr double kRelativeRounding = 1e-12;
// Beyond this the closed form is not trusted at all.
constexpr double kLargestError = 1e-7;

// The line an edge lies on and the ends of the edge along it, located; nothing for any other curve.
bool straight_ends(const TopoDS_Edge& edge, gp_Pnt& first_end, gp_Pnt& last_end) {
  if (BRep_Tool::Degenerated(edge)) return false;
  TopLoc_Location location;
  double first = 0.0, last = 0.0;
  Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, location, first, last);
  if (curve.IsNull()) return false;
  if (const Handle(Geom_TrimmedCurve) trimmed = Handle(Geom_TrimmedCurve)::DownCast(curve)) {
    curve = trimmed->BasisCurve();
  }
  const Handle(Geom_Line) line = Handle(Geom_Line)::DownCast(curve);
  if (line.IsNull()) return false;
  first_end = ElCLib::Value(first, line->Lin());
  last_end = ElCLib::Value(last, line->Lin());
  if (!location.IsIdentity()) {
    first_end.Transform(location.Transformation());
    last_end.Transform(location.Transformation());
  }
  return true;
}

double magnitude(const gp_Pnt& point) { return point.XYZ().Modulus(); }

}  // namespace

std::optional<ClosedFormMeasure> straight_face_measure(const TopoDS_Face& face, const gp_Pln& plane) {
  const gp_Ax3& axes = plane.Position();
  const gp_Pnt origin = axes.Location();
  const gp_Vec x_axis(axes.XDirection());
  const gp_Vec y_axis(axes.YDirection());
  // Twice the signed area and its first moments, about the plane's own origin. The sums do not
  // depend on the order the edges come in, only on each running the way the face walks it.
  double twice_area = 0.0, moment_u = 0.0, moment_v = 0.0;
  // How far the edges' ends stand off their vertices, summed: the loops close only within that.
  double gaps = 0.0;
  double reach = 0.0;  // from the plane's origin
  double world_reach = magnitude(origin);
  for (TopExp_Explorer explorer(face, TopAbs_EDGE); explorer.More(); explorer.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(explorer.Current());
    const TopAbs_Orientation orientation = edge.Orientation();
    if (orientation != TopAbs_FORWARD && orientation != TopAbs_REVERSED) return std::nullopt;
    gp_Pnt a, b;
    if (!straight_ends(edge, a, b)) return std::nullopt;
    TopoDS_Vertex at_first, at_last;
    TopExp::Vertices(edge, at_first, at_last);
    if (at_first.IsNull() || at_last.IsNull()) return std::nullopt;
    gaps += a.Distance(BRep_Tool::Pnt(at_first)) + b.Distance(BRep_Tool::Pnt(at_last));
    if (orientation == TopAbs_REVERSED) std::swap(a, b);
    const gp_Vec from_a(origin, a), from_b(origin, b);
    const double u0 = from_a.Dot(x_axis), v0 = from_a.Dot(y_axis);
    const double u1 = from_b.Dot(x_axis), v1 = from_b.Dot(y_axis);
    const double cross = u0 * v1 - u1 * v0;
    twice_area += cross;
    moment_u += (u0 + u1) * cross;
    moment_v += (v0 + v1) * cross;
    reach = std::max({reach, from_a.Magnitude(), from_b.Magnitude()});
    world_reach = std::max({world_reach, magnitude(a), magnitude(b)});
  }
  const double area = std::fabs(twice_area) / 2.0;
  if (!(area > 0.0) || !std::isfinite(twice_area)) return std::nullopt;
  ClosedFormMeasure measure;
  measure.size = area;
  measure.centre = origin.Translated(x_axis * (moment_u / (3.0 * twice_area)) +
                                     y_axis * (moment_v / (3.0 * twice_area)));
  measure.size_error = kRelativeRounding * (reach * reach + 1.0) + gaps * (reach + 1.0);
  measure.centre_error = measure.size_error * (reach + world_reach + 1.0) / area +
                         kRelativeRounding * (reach * reach * reach / area + world_reach + 1.0);
  if (!(measure.size_error < kLargestError) || !(measure.centre_error < kLargestError)) return std::nullopt;
  return measure;
}

std::optional<ClosedFormMeasure> cylinder_face_measure(const TopoDS_Face& face, const gp_Cylinder& cylinder) {
  // The boundary's corners in the surface's parameters (angle u, height v), its shoelace area
  // there, and the box they span.
  double twice_area = 0.0;
  double u_low = std::numeric_limits<double>::infinity(), u_high = -u_low, v_low = u_low, v_high = -u_low;
  for (TopExp_Explorer explorer(face, TopAbs_EDGE); explorer.More(); explorer.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(explorer.Current());
    const TopAbs_Orientation orientation = edge.Orientation();
    if (orientation != TopAbs_FORWARD && orientation != TopAbs_REVERSED) return std::nullopt;
    double first = 0.0, last = 0.0;
    Handle(Geom2d_Curve) curve = BRep_Tool::CurveOnSurface(edge, face, first, last);
    if (curve.IsNull()) return std::nullopt;
    if (const Handle(Geom2d_TrimmedCurve) trimmed = Handle(Geom2d_TrimmedCurve)::DownCast(curve)) {
      curve = trimmed->BasisCurve();
    }
    const Handle(Geom2d_Line) line = Handle(Geom2d_Line)::DownCast(curve);
    if (line.IsNull()) return std::nullopt;
    const gp_Dir2d& along = line->Direction();
    if (along.X() != 0.0 && along.Y() != 0.0) return std::nullopt;  // neither angle nor height fixed
    gp_Pnt2d a = line->Value(first), b = line->Value(last);
    if (orientation == TopAbs_REVERSED) std::swap(a, b);
    twice_area += a.X() * b.Y() - b.X() * a.Y();
    for (const gp_Pnt2d& corner : {a, b}) {
      u_low = std::min(u_low, corner.X());
      u_high = std::max(u_high, corner.X());
      v_low = std::min(v_low, corner.Y());
      v_high = std::max(v_high, corner.Y());
    }
  }
  const double box = (u_high - u_low) * (v_high - v_low);
  if (!(box > 0.0) || !std::isfinite(box)) return std::nullopt;
  // Iso-lines that enclose exactly the box they span are that box's boundary.
  const double scale = (std::fabs(u_low) + std::fabs(u_high) + 1.0) * (std::fabs(v_low) + std::fabs(v_high) + 1.0);
  if (!(std::fabs(std::fabs(twice_area) / 2.0 - box) <= kRelativeRounding * scale)) return std::nullopt;
  const gp_Ax3& axes = cylinder.Position();
  const double radius = cylinder.Radius();
  const double turn = u_high - u_low;
  const gp_Vec radial = gp_Vec(axes.XDirection()) * ((std::sin(u_high) - std::sin(u_low)) / turn) -
                        gp_Vec(axes.YDirection()) * ((std::cos(u_high) - std::cos(u_low)) / turn);
  ClosedFormMeasure measure;
  measure.size = radius * box;
  measure.centre = axes.Location().Translated(radial * radius + gp_Vec(axes.Direction()) * ((v_low + v_high) / 2.0));
  const double reach = magnitude(axes.Location()) + radius + std::max(std::fabs(v_low), std::fabs(v_high)) + 1.0;
  measure.size_error = kRelativeRounding * (measure.size + radius * scale + 1.0);
  measure.centre_error = kRelativeRounding * reach * (1.0 + scale / box);
  if (!(measure.size_error < kLargestError) || !(measure.centre_error < kLargestError)) return std::nullopt;
  return measure;
}

std::optional<ClosedFormMeasure> straight_edge_measure(const TopoDS_Edge& edge) {
  gp_Pnt a, b;
  if (!straight_ends(edge, a, b)) return std::nullopt;
  ClosedFormMeasure measure;
  measure.size = a.Distance(b);
  measure.centre = gp_Pnt((a.XYZ() + b.XYZ()) / 2.0);
  const double reach = std::max(magnitude(a), magnitude(b)) + 1.0;
  measure.size_error = kRelativeRounding * reach;
  measure.centre_error = kRelativeRounding * reach;
  if (!std::isfinite(measure.size) || !(measure.size > 0.0)) return std::nullopt;
  return measure;
}

bool order_key_settled(double value, double error) {
  return std::isfinite(value) && order_key_units(value - error) == order_key_units(value + error);
}

}  // namespace kelvo::kernel
