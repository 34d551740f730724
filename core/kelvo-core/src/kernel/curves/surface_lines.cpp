#include "curves/surface_lines.hpp"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepLib.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <Geom_CylindricalSurface.hxx>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kelvo::kernel {

namespace {

constexpr double kSurfaceLineTolerance = 1e-5;
constexpr double kFullTurn = 2.0 * std::numbers::pi;

// With its default segment limit the approximation of a curve winding more than a few dozen turns
// comes back silently wrong (a far shorter curve within "tolerance"); allow enough pieces for
// every turn.
int surface_line_segments(double span_u) {
  const double turns = std::fabs(span_u) / kFullTurn;
  return static_cast<int>(std::max(30.0, std::ceil(16.0 * turns)));
}

}  // namespace

TopoDS_Edge line_edge_on_surface(const Handle(Geom_Surface) & surface, double start_u,
                                 double start_v, double span_u, double slope) {
  const Handle(Geom2d_Line) line =
      new Geom2d_Line(gp_Pnt2d(start_u, start_v), gp_Dir2d(1.0, slope));
  // The line's parameter is its length in the (u, v) plane.
  const Handle(Geom2d_TrimmedCurve) segment = new Geom2d_TrimmedCurve(
      line, 0.0, std::hypot(1.0, slope) * span_u, Standard_True, Standard_True);
  BRepBuilderAPI_MakeEdge make_edge(segment, surface);
  if (!make_edge.IsDone()) return {};
  TopoDS_Edge edge = make_edge.Edge();
  BRepLib::BuildCurves3d(edge, kSurfaceLineTolerance, GeomAbs_C1, 14,
                         surface_line_segments(span_u));
  return edge;
}

TopoDS_Edge line_edge_on_cylinder(const gp_Ax3& frame, double radius, double start_u,
                                  double start_v, double span_u, double slope) {
  return line_edge_on_surface(new Geom_CylindricalSurface(frame, radius), start_u, start_v, span_u,
                              slope);
}

}  // namespace kelvo::kernel
