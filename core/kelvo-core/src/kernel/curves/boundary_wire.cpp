#include "curves/boundary_wire.hpp"

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Geom2dConvert.hxx>
#include <TopExp.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>

#include <cmath>

#include "curves/curves.hpp"
#include "naming/origin_capture.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kDegenerateBoundaryCurve{
    "kernel.curve_region_boundary_degenerate_zero_length",
    "One curve on that region's boundary is degenerate — a zero-length line, a zero radius, or a "
    "spline whose control points and knots disagree"};
constexpr MessageTemplate kBoundaryEdgeNotBuilt{
    "kernel.not_build_edge_boundary", "The geometry kernel could not build an edge for that boundary"};
constexpr MessageTemplate kWrappedEdgeNotBuilt{
    "kernel.not_wrap_boundary_curve_onto_face",
    "The geometry kernel could not wrap one boundary curve onto the face"};
constexpr MessageTemplate kBoundaryGap{
    "kernel.boundary_not_join_up_curve_not",
    "That boundary does not join up — one curve does not meet the next. Close the gap in the "
    "sketch, or add a coincident constraint at the ends."};
constexpr MessageTemplate kWrappedBoundaryGap{
    "kernel.boundary_not_join_up_once_wrapped",
    "That boundary does not join up once wrapped — one curve does not meet the next. Close the "
    "gap in the sketch, or add a coincident constraint at the ends."};
constexpr MessageTemplate kBoundaryNotClosed{"kernel.boundary_not_close",
                                             "That boundary does not close"};

constexpr double kWrapAngularTolerance = 1e-12;
constexpr double kWrapRadiusTolerance = 1e-6;
constexpr double kOnWallTolerance = 1e-5;

struct WireSentences {
  const MessageTemplate& edge_not_built;
  const MessageTemplate& gap;
};

// The one builder behind both wires: `pcurve_of` gives each curve's geometry in the surface's
// parameter plane.
template <class PcurveOf>
TopoDS_Wire build_boundary_wire(const std::vector<Curve2d>& loop,
                                const Handle(Geom_Surface)& surface, KernelError& error,
                                std::vector<TopoDS_Shape>* edges, const WireSentences& sentences,
                                PcurveOf&& pcurve_of) {
  BRepBuilderAPI_MakeWire wire;
  for (const Curve2d& curve : loop) {
    const Handle(Geom2d_Curve) pcurve = pcurve_of(curve);
    if (pcurve.IsNull()) {
      error.set(kDegenerateBoundaryCurve);
      return {};
    }
    BRepBuilderAPI_MakeEdge edge(pcurve, surface, pcurve->FirstParameter(), pcurve->LastParameter());
    if (!edge.IsDone()) {
      error.set(sentences.edge_not_built);
      return {};
    }
    TopoDS_Edge made = edge.Edge();
    if (!curve.forward) made.Reverse();
    wire.Add(made);
    if (!wire.IsDone()) {
      error.set(sentences.gap);
      return {};
    }
    if (edges != nullptr) edges->push_back(wire.Edge());
  }
  if (!wire.IsDone()) {
    error.set(kBoundaryNotClosed);
    return {};
  }
  return wire.Wire();
}

}  // namespace

TopoDS_Wire make_boundary_wire(const std::vector<Curve2d>& loop,
                               const Handle(Geom_Surface)& surface, KernelError& error,
                               std::vector<TopoDS_Shape>* edges) {
  return build_boundary_wire(loop, surface, error, edges, {kBoundaryEdgeNotBuilt, kBoundaryGap},
                             [](const Curve2d& curve) { return spline_to_geom2d(curve); });
}

TopoDS_Wire make_wrapped_boundary_wire(const std::vector<Curve2d>& loop, const AffineMap2d& map,
                                       const Handle(Geom_Surface)& surface, KernelError& error,
                                       std::vector<TopoDS_Shape>& edges) {
  return build_boundary_wire(
      loop, surface, error, &edges, {kWrappedEdgeNotBuilt, kWrappedBoundaryGap},
      [&](const Curve2d& curve) -> Handle(Geom2d_Curve) { return mapped_pcurve(curve, map); });
}

Handle(Geom2d_BSplineCurve) mapped_pcurve(const Curve2d& curve, const AffineMap2d& map) {
  const Handle(Geom2d_Curve) geometry = spline_to_geom2d(curve);
  if (geometry.IsNull()) return nullptr;
  const Handle(Geom2d_BSplineCurve) converted =
      Geom2dConvert::CurveToBSplineCurve(geometry, Convert_TgtThetaOver2);
  if (converted.IsNull()) return nullptr;
  // A copy: the conversion may hand back the spline it was given.
  Handle(Geom2d_BSplineCurve) mapped = Handle(Geom2d_BSplineCurve)::DownCast(converted->Copy());
  for (int i = 1; i <= mapped->NbPoles(); ++i) {
    const gp_Pnt2d pole = mapped->Pole(i);
    mapped->SetPole(i, gp_Pnt2d(map.tx + map.axx * pole.X() + map.axy * pole.Y(),
                                map.ty + map.ayx * pole.X() + map.ayy * pole.Y()));
  }
  return mapped;
}

TopoDS_Wire make_wire_from_edges(const std::vector<TopoDS_Shape>& edges) {
  BRepBuilderAPI_MakeWire wire;
  for (const TopoDS_Shape& edge : edges) {
    if (edge.IsNull() || edge.ShapeType() != TopAbs_EDGE) return {};
    wire.Add(TopoDS::Edge(edge));
    if (!wire.IsDone()) return {};
  }
  return wire.IsDone() ? wire.Wire() : TopoDS_Wire();
}

bool wire_is_closed(const TopoDS_Wire& wire) {
  if (wire.IsNull()) return false;
  TopoDS_Vertex first, last;
  TopExp::Vertices(wire, first, last);
  return !first.IsNull() && !last.IsNull() && first.IsSame(last);
}

void capture_wrap_history(const Shape& result, const gp_Ax1& axis, double start_radius,
                          double end_radius, const std::vector<TopoDS_Shape>& profile_edges,
                          NamingHistory& history) {
  const SubShapeList faces = faces_of(result);
  history.faces.assign(faces.size(), {});
  history.edges.assign(result.edge_count(), {});
  history.vertices.assign(result.vertex_count(), {});
  std::vector<TopoDS_Vertex> midpoints;
  midpoints.reserve(profile_edges.size());
  for (const TopoDS_Shape& edge : profile_edges) {
    const BRepAdaptor_Curve curve(TopoDS::Edge(edge));
    const double middle = (curve.FirstParameter() + curve.LastParameter()) / 2.0;
    midpoints.push_back(BRepBuilderAPI_MakeVertex(curve.Value(middle)).Vertex());
  }
  for (std::size_t f = 0; f < faces.size(); ++f) {
    const TopoDS_Face& face = TopoDS::Face(faces[f]);
    ElementOrigins& entry = history.faces[f];
    const BRepAdaptor_Surface surface(face);
    if (surface.GetType() == GeomAbs_Cylinder) {
      const gp_Cylinder cylinder = surface.Cylinder();
      if (cylinder.Axis().IsCoaxial(axis, kWrapAngularTolerance, kWrapRadiusTolerance)) {
        if (std::fabs(cylinder.Radius() - start_radius) <= kWrapRadiusTolerance) {
          entry.at_start = true;
          continue;
        }
        if (std::fabs(cylinder.Radius() - end_radius) <= kWrapRadiusTolerance) {
          entry.at_end = true;
          continue;
        }
      }
    }
    // A midpoint outside the face's box (tolerances included) cannot lie on the face: a picture
    // with many curves is measured only against the walls near each curve.
    Bnd_Box near_face;
    BRepBndLib::Add(face, near_face, Standard_False);
    near_face.Enlarge(kOnWallTolerance);
    for (std::size_t j = 0; j < midpoints.size(); ++j) {
      if (near_face.IsOut(BRep_Tool::Pnt(midpoints[j]))) continue;
      BRepExtrema_DistShapeShape distance(midpoints[j], face, Extrema_ExtFlag_MINMAX,
                                          Extrema_ExtAlgo_Grad);
      if (distance.IsDone() && distance.Value() <= kOnWallTolerance) entry.origins.push_back(j);
    }
  }
  const TopoDS_Shape& shape = occt_shape(result);
  inherit_face_origins(faces, history.faces, shape, TopAbs_EDGE, edges_of(result), history.edges);
  inherit_face_origins(faces, history.faces, shape, TopAbs_VERTEX, vertices_of(result),
                       history.vertices);
}

}  // namespace kelvo::kernel
