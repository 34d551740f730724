/*
 * Runs the hidden-line algorithm and turns the 3-D edges it finds into 2-D curves through
 * project_edge. The computation has to be complete before an extractor built on it is asked for
 * edges. Collectors append to the caller's lists and stop with false at the first real error,
 * while an edge seen edge-on is skipped or replaced by a segment.
 */
#include "hidden_lines/hlr_edges.hpp"

#include <HLRAlgo_Projector.hxx>
#include <Standard_ConstructionError.hxx>
#include <gp_Ax2.hxx>

#include <algorithm>

#include "curves/curve_index.hpp"
#include "kernel/planar_curves.hpp"
#include "kernel/region.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_checks.hpp"

namespace kelvo::kernel {

namespace {

bool collect_hlr_compound(const HlrContext& context, const TopoDS_Shape& compound,
                          std::vector<Curve2d>& curves, std::vector<Curve2d>* alternates) {
  // The extractor answers with a null shape when it has no edges of the requested kind, which is
  // no failure.
  if (compound.IsNull()) return true;
  const PlaneFrame plane{context.basis.origin, context.basis.x, context.basis.y, {}};
  for (TopExp_Explorer explorer(compound, TopAbs_EDGE); explorer.More(); explorer.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(explorer.Current());
    Curve2d curve;
    if (project_edge(context.basis, edge, curve, context.error)) {
      curves.push_back(std::move(curve));
      continue;
    }
    if (context.error.kind != KernelError::Kind::degenerate) return false;
    // The context refers to the caller's error, so a skipped edge must not leave its mark there. A
    // stale degenerate kind would also make a later spline failure, which sets only a message,
    // look skippable.
    context.error = KernelError{};
    Curve2d segment;
    if (alternates != nullptr && edge_on_conic_segment(plane, edge, segment)) {
      alternates->push_back(std::move(segment));
    }
  }
  return true;
}

}  // namespace

Handle(HLRBRep_Algo)
    hidden_line_computation(const std::vector<TopoDS_Shape>& shapes, const PlaneFrame& frame) {
  gp_Dir normal;
  if (!unit_direction(frame.normal, normal)) {
    throw Standard_ConstructionError("the view's normal gives no direction");
  }
  Handle(HLRBRep_Algo) algorithm = new HLRBRep_Algo();
  // Zero asks for no isoparametric lines on the faces.
  for (const TopoDS_Shape& shape : shapes) algorithm->Add(shape, 0);
  // Only the viewing direction matters here. Edges are extracted in 3-D, and the context's basis
  // gives them their place in the plane.
  algorithm->Projector(HLRAlgo_Projector(gp_Ax2(gp_Pnt(0.0, 0.0, 0.0), normal)));
  // Update prepares the projected data that Hide needs to work out visibility, so the two cannot
  // be swapped.
  algorithm->Update();
  algorithm->Hide();
  return algorithm;
}

bool collect_hlr_edges(const HlrContext& context, const TopoDS_Shape& shape,
                       HLRBRep_TypeOfResultingEdge kind, std::vector<Curve2d>& curves,
                       std::vector<Curve2d>* alternates) {
  // The two flags ask for visible edges, in 3-D, of this shape alone.
  return collect_hlr_compound(
      context, context.extractor.CompoundOfEdges(shape, kind, Standard_True, Standard_True), curves,
      alternates);
}

bool collect_hlr_class_edges(const HlrContext& context, HLRBRep_TypeOfResultingEdge kind,
                             bool visible, std::vector<Curve2d>& curves,
                             std::vector<Curve2d>* alternates) {
  return collect_hlr_compound(
      context, context.extractor.CompoundOfEdges(kind, visible, Standard_True), curves, alternates);
}

bool collect_silhouette_edges(const HlrContext& context, const std::vector<TopoDS_Shape>& shapes,
                              ViewCurves& silhouette) {
  std::vector<Curve2d> outline;
  std::vector<Curve2d> segments;
  std::vector<Curve2d> smooth;
  for (const TopoDS_Shape& shape : shapes) {
    if (!collect_hlr_edges(context, shape, HLRBRep_Sharp, outline, &segments) ||
        !collect_hlr_edges(context, shape, HLRBRep_OutLine, outline, &segments) ||
        !collect_hlr_edges(context, shape, HLRBRep_Rg1Line, smooth, nullptr)) {
      return false;
    }
  }
  // Repeats are removed across all shapes together, since neighbouring shapes can share an edge.
  silhouette.visible = unique_curves(std::move(outline));
  SegmentIndex visible_lines(silhouette.visible);
  for (Curve2d& segment : unique_curves(std::move(segments))) {
    if (!visible_lines.holds(segment)) silhouette.visible.push_back(std::move(segment));
  }
  // Built after the segments are appended, so smooth curves are compared with them too.
  CurveIndex visible_curves(silhouette.visible);
  for (Curve2d& curve : unique_curves(std::move(smooth))) {
    if (!visible_curves.repeats(curve)) silhouette.tangent.push_back(std::move(curve));
  }
  return true;
}

}  // namespace kelvo::kernel
