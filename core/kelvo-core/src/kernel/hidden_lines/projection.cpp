/*
 * Draws a face's or an edge's curves in a plane, and lays plane curves onto a sheet body so that
 * they split its faces. Both public functions refuse bad requests first, then run an `_unguarded`
 * worker inside run_guarded, whose handler turns a Standard_Failure into a message and an empty
 * result. Refusals travel in `error`, its kind telling callers apart cases such as degenerate and
 * no_effect. An imprint also fills a history linking the result to the sheet, left cleared when
 * the imprint is refused.
 */
#include "kernel/projection.hpp"

#include <BRepAlgoAPI_Splitter.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepProj_Projection.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>

#include "curves/curve_chain.hpp"
#include "hidden_lines/edge_projection.hpp"
#include "kernel/planar_curves.hpp"
#include "naming/lineage_capture.hpp"
#include "shape/occt_guard.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "shape/sub_shape.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kProjectWholeBody{
    "kernel.whole_body_no_single_projection_you",
    "A whole body has no single projection: what you want is its silhouette against that plane, "
    "which is not built yet. Project one face or one edge instead."};
constexpr MessageTemplate kProjectFaceEdgeOn{
    "kernel.face_seen_exactly_edge_none_edges",
    "That face is seen exactly edge-on, and none of its edges lands on the plane as more than a "
    "point or a line traced twice. Project it onto a plane it is not perpendicular to."};
// `{because}` is filled from failure_reason when Open CASCADE throws; kImprintRefused works the
// same way.
constexpr MessageTemplate kProjectRefused{"kernel.not_project",
                                          "The geometry kernel could not project that{because}"};
constexpr MessageTemplate kImprintNoSheet{
    "kernel.projection_needs_sheet_body_land_operand",
    "A projection needs a sheet body to land on and this operand has no geometry"};
constexpr MessageTemplate kImprintOnSolid{
    "kernel.projection_imprints_sheet_bodies_faces_no",
    "A projection imprints SHEET bodies — faces with no enclosed material — and this operand "
    "already holds a solid"};
// Goes out with kind no_effect, as kImprintNothingNew does, which sets both apart from a split
// that failed.
constexpr MessageTemplate kImprintMisses{"kernel.projection_lands_nowhere_sheet",
                                         "The projection lands nowhere on the sheet"};
constexpr MessageTemplate kImprintNotSplit{"kernel.not_imprint_projection",
                                           "The geometry kernel could not imprint that projection"};
constexpr MessageTemplate kImprintNothingNew{
    "kernel.projection_lands_only_along_existing_boundaries",
    "The projection lands only along existing boundaries and imprints nothing"};
constexpr MessageTemplate kImprintRefused{"kernel.refused_projection",
                                          "The geometry kernel refused that projection{because}"};

std::vector<Curve2d> project_shape_edges(const TopoDS_Shape& shape, const ProjectionBasis& basis,
                                         KernelError& error) {
  std::vector<Curve2d> curves;
  bool skipped = false;
  // The explorer visits an edge once per use, so a full cylinder's wall gives two circles and its
  // seam twice. Seen along the axis, both seam visits are degenerate and skipped, and the two
  // equal circles are reduced to one at the end.
  for (TopExp_Explorer explorer(shape, TopAbs_EDGE); explorer.More(); explorer.Next()) {
    Curve2d curve;
    if (project_edge(basis, TopoDS::Edge(explorer.Current()), curve, error)) {
      curves.push_back(std::move(curve));
    } else if (error.kind == KernelError::Kind::degenerate) {
      // One edge seen end-on must not fail the whole face, so its error is wiped; left in place,
      // it would come back alongside good curves.
      error = KernelError{};
      skipped = true;
    } else {
      // Any other failure drops the curves gathered so far and keeps project_edge's own error.
      return {};
    }
  }
  if (curves.empty()) {
    if (skipped) {
      // The loop cleared this kind with each skipped edge, so it is set again here.
      error.kind = KernelError::Kind::degenerate;
      error.set(kProjectFaceEdgeOn);
    } else {
      // Reached only when the shape has no edges at all.
      error.set(kFaceNoEdgesToProject);
    }
    return {};
  }
  // A face seen partly edge-on (a cylinder along its axis) draws its two end circles as one.
  return skipped ? unique_curves(std::move(curves)) : curves;
}

std::vector<Curve2d> project_to_plane_unguarded(const Solid& body, const SubShapeRef& ref,
                                                const PlaneFrame& frame, KernelError& error) {
  const TopoDS_Shape shape = resolve_sub_shape(body, ref, "that", error);
  if (shape.IsNull()) return {};
  const ProjectionBasis basis = projection_basis(frame);
  if (ref.kind != sub_shape_edge) return project_shape_edges(shape, basis, error);
  Curve2d curve;
  // With a single edge there is nothing to fall back on, so a degenerate projection is returned as
  // the failure.
  if (!project_edge(basis, TopoDS::Edge(shape), curve, error)) return {};
  return {std::move(curve)};
}

Solid imprint_unguarded(const Solid& sheet, const PlaneFrame& frame,
                        const std::vector<Curve2d>& curves, KernelError& error,
                        CombineHistory& history) {
  const TopoDS_Wire wire = chain_curves_to_wire(frame, curves, "curves", "projection", error);
  if (wire.IsNull()) return {};
  const TopoDS_Shape& target = occt_shape(sheet.shape);
  // The projection widens tolerances of the shape it lands on where it meets its vertices and
  // edges, and the sheet is shared with the states its document keeps: it lands on a copy of the
  // topology, and the split below, run without touching its operands, cuts the sheet itself.
  const TopoDS_Shape landing = BRepBuilderAPI_Copy(target, Standard_False, Standard_False).Shape();
  // The wire is swept both ways along the normal, so the sheet may lie on either side of the
  // plane, and a folded sheet can be met several times. Every wire found is gathered into one
  // compound for a single split.
  BRepProj_Projection projection(wire, landing, to_dir(frame.normal));
  BRep_Builder builder;
  TopoDS_Compound landed;
  builder.MakeCompound(landed);
  bool any = false;
  if (projection.IsDone()) {
    for (; projection.More(); projection.Next()) {
      builder.Add(landed, projection.Current());
      any = true;
    }
  }
  if (!any) {
    error.kind = KernelError::Kind::no_effect;
    error.set(kImprintMisses);
    return {};
  }
  BRepAlgoAPI_Splitter splitter;
  if (!run_splitter(splitter, target, landed)) {
    error.set(kImprintNotSplit);
    return {};
  }
  Solid result = wrap_shape(splitter.Shape());
  inherit_face_records(sheet.shape, result.shape);
  // A line across a square face cuts two of its sides in two and adds itself, taking 4 edges to 7.
  // One that coincides with existing edges leaves the count at 4 and is refused.
  if (result.shape.edge_count() <= sheet.shape.edge_count()) {
    error.kind = KernelError::Kind::no_effect;
    error.set(kImprintNothingNew);
    return {};
  }
  // Past the last refusal, the history is sized to the result, filled while the splitter is still
  // alive to be asked, and only then used to name the new edges; normalizing comes last, over
  // everything recorded.
  size_history_to(history, result.shape);
  capture_operand_history(splitter, sheet.shape, result.shape, history);
  name_new_edges_by_cut_faces(result.shape, history);
  normalize_combine_history(history);
  return result;
}

}  // namespace

std::vector<Curve2d> project_to_plane(const Solid& body, const SubShapeRef& ref,
                                      const PlaneFrame& frame, KernelError& error) {
  // Refused before resolving, since project_shape_edges would draw every edge of the body, not its
  // outline.
  if (ref.kind == sub_shape_body) {
    error.set(kProjectWholeBody);
    return {};
  }
  return run_guarded([&] { return project_to_plane_unguarded(body, ref, frame, error); },
                     [&](const Standard_Failure& failure) {
                       error.set(kProjectRefused, {{"because", failure_reason(failure)}});
                       return std::vector<Curve2d>{};
                     });
}

Solid imprint_projection(const Solid& sheet, const PlaneFrame& frame,
                         const std::vector<Curve2d>& curves, KernelError& error,
                         CombineHistory& history) {
  // Cleared before any check, so that a refusal never leaves entries from an earlier call.
  history = CombineHistory{};
  if (occt_shape(sheet.shape).IsNull() || sheet.shape.face_count() == 0) {
    error.set(kImprintNoSheet);
    return {};
  }
  if (sheet.shape.solidity() != Solidity::sheet) {
    error.set(kImprintOnSolid);
    return {};
  }
  return run_guarded([&] { return imprint_unguarded(sheet, frame, curves, error, history); },
                     [&](const Standard_Failure& failure) {
                       // A throw can come when the history is partly filled, so it is emptied
                       // again to match the empty result.
                       history = CombineHistory{};
                       error.set(kImprintRefused, {{"because", failure_reason(failure)}});
                       return Solid{};
                     });
}

}  // namespace kelvo::kernel
