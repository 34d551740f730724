#include "curves/boundary_wire.hpp"

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Geom2dConvert.hxx>
#include <TopExp.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Vertex.hxx>

#include <algorithm>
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

// One curve's edge as the library makes it, and its vertices in the loop's direction.
struct LoopEdge {
  TopoDS_Edge edge;  // as made, forward
  bool forward = true;
  TopoDS_Vertex start;
  TopoDS_Vertex end;
};

// Ends nearer than this are taken for meant to meet; far above any vertex tolerance a chain keeps.
constexpr double kEndsNear = 1e-5;
constexpr double kLargestChainTolerance = 1e-6;

// Whether the library's wire builder joins these two ends: one lies within the other's tolerance.
bool ends_join(const TopoDS_Vertex& a, const TopoDS_Vertex& b) {
  const double gap = BRep_Tool::Pnt(a).Distance(BRep_Tool::Pnt(b));
  return gap < BRep_Tool::Tolerance(a) || gap < BRep_Tool::Tolerance(b);
}

// Whether the edges form a plain chain: each starts where the one before ends, by the library's
// wire builder's rule for joining ends, and no end comes near another end but at those joints
// and, when the last edge's end joins the first's start, there. `closed` then says which. The
// library's builder joins each new edge to the first vertex of the wire it finds near either end:
// in a plain chain that is always the joint's, and the chain can be joined without the search.
bool plain_chain(const std::vector<LoopEdge>& chain, bool& closed) {
  const std::size_t n = chain.size();
  for (const LoopEdge& link : chain) {
    for (const TopoDS_Vertex* vertex : {&link.start, &link.end}) {
      if (vertex->IsNull() || BRep_Tool::Tolerance(*vertex) > kLargestChainTolerance) return false;
    }
  }
  for (std::size_t i = 1; i < n; ++i) {
    if (!ends_join(chain[i - 1].end, chain[i].start)) return false;
  }
  closed = ends_join(chain[n - 1].end, chain[0].start);
  struct End {
    gp_Pnt point;
    std::size_t edge;
    bool start;
  };
  std::vector<End> ends;
  ends.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    ends.push_back({BRep_Tool::Pnt(chain[i].start), i, true});
    ends.push_back({BRep_Tool::Pnt(chain[i].end), i, false});
  }
  const auto joint = [&](const End& a, const End& b) {
    if (a.start == b.start) return false;
    const std::size_t starting = a.start ? a.edge : b.edge;
    const std::size_t ending = a.start ? b.edge : a.edge;
    return starting == ending + 1 || (closed && starting == 0 && ending + 1 == n);
  };
  std::sort(ends.begin(), ends.end(), [](const End& a, const End& b) { return a.point.X() < b.point.X(); });
  for (std::size_t i = 0; i < ends.size(); ++i) {
    for (std::size_t j = i + 1; j < ends.size() && ends[j].point.X() - ends[i].point.X() < kEndsNear; ++j) {
      if (ends[i].point.Distance(ends[j].point) < kEndsNear && !joint(ends[i], ends[j])) return false;
    }
  }
  return true;
}

// Joins a plain chain as the library's wire builder does, without its search of the whole wire
// for each new edge, which is quadratic in the edges: each joint's vertex in the wire moved and
// widened to cover the new edge's end as well, the new edge copied onto it.
TopoDS_Wire join_plain_chain(const std::vector<LoopEdge>& chain, bool closed,
                             std::vector<TopoDS_Shape>* edges) {
  BRep_Builder builder;
  TopoDS_Wire wire;
  builder.MakeWire(wire);
  const auto merge = [&builder](const TopoDS_Vertex& kept, const TopoDS_Vertex& joined) {
    const gp_Pnt p_kept = BRep_Tool::Pnt(kept), p_joined = BRep_Tool::Pnt(joined);
    const double gap = p_joined.Distance(p_kept);
    const double tolerance_kept = BRep_Tool::Tolerance(kept), tolerance_joined = BRep_Tool::Tolerance(joined);
    double widest = 0.5 * (tolerance_kept + tolerance_joined + gap);
    double weight_kept = 1.0, weight_joined = 0.0;
    if (widest > tolerance_kept && widest > tolerance_joined) {
      weight_kept = (widest - tolerance_joined) / gap;
      weight_joined = 1.0 - weight_kept;
    } else if (widest > tolerance_kept) {
      widest = tolerance_joined;
      weight_kept = 0.0;
      weight_joined = 1.0;
    } else {
      widest = tolerance_kept;
    }
    const gp_Pnt centre(weight_kept * p_kept.X() + weight_joined * p_joined.X(),
                        weight_kept * p_kept.Y() + weight_joined * p_joined.Y(),
                        weight_kept * p_kept.Z() + weight_joined * p_joined.Z());
    builder.UpdateVertex(kept, centre, widest);
  };
  const auto add = [&](TopoDS_Edge edge, bool forward) {
    if (!forward) edge.Reverse();
    builder.Add(wire, edge);
    if (edges != nullptr) edges->push_back(edge);
  };
  add(chain.front().edge, chain.front().forward);
  TopoDS_Vertex previous_end = chain.front().end;
  for (std::size_t i = 1; i < chain.size(); ++i) {
    const LoopEdge& next = chain[i];
    const bool closing = closed && i + 1 == chain.size();
    TopoDS_Edge copy = TopoDS::Edge(next.edge.EmptyCopied());
    for (TopoDS_Iterator vertices(next.edge); vertices.More(); vertices.Next()) {
      const TopoDS_Vertex& own = TopoDS::Vertex(vertices.Value());
      TopoDS_Vertex kept;
      if (own.IsSame(next.start)) {
        kept = previous_end;
      } else if (closing && own.IsSame(next.end)) {
        kept = chain.front().start;
      }
      if (kept.IsNull()) {
        builder.Add(copy, own);
        builder.Transfert(next.edge, copy, own, own);
        continue;
      }
      merge(kept, own);
      kept.Orientation(own.Orientation());
      builder.Add(copy, kept);
      builder.Transfert(next.edge, copy, own, kept);
    }
    add(copy, next.forward);
    previous_end = closing ? chain.front().start : next.end;
  }
  wire.Closed(closed);
  return wire;
}

// The one builder behind both wires: `pcurve_of` gives each curve's geometry in the surface's
// parameter plane. A loop of curves that follow each other is joined directly, as the library's
// wire builder would join it; anything else (a gap, a pinch, a curve without geometry) is left to
// that builder, whose answer and refusals are the contract.
template <class PcurveOf>
TopoDS_Wire build_boundary_wire(const std::vector<Curve2d>& loop,
                                const Handle(Geom_Surface)& surface, KernelError& error,
                                std::vector<TopoDS_Shape>* edges, const WireSentences& sentences,
                                PcurveOf&& pcurve_of) {
  if (loop.size() >= 2) {
    std::vector<LoopEdge> chain;
    chain.reserve(loop.size());
    for (const Curve2d& curve : loop) {
      const Handle(Geom2d_Curve) pcurve = pcurve_of(curve);
      if (pcurve.IsNull()) break;
      BRepBuilderAPI_MakeEdge edge(pcurve, surface, pcurve->FirstParameter(), pcurve->LastParameter());
      if (!edge.IsDone()) break;
      LoopEdge& made = chain.emplace_back();
      made.edge = edge.Edge();
      made.forward = curve.forward;
      TopoDS_Vertex first, last;
      TopExp::Vertices(made.edge, first, last);
      made.start = curve.forward ? first : last;
      made.end = curve.forward ? last : first;
    }
    bool closed = false;
    if (chain.size() == loop.size() && plain_chain(chain, closed)) {
      return join_plain_chain(chain, closed, edges);
    }
  }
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
