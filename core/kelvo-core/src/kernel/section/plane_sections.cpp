/*
 * Reads two things from a body: the flat curves where a plane cuts it, and which of its edges are
 * seams. Both public functions do their Open CASCADE work inside run_guarded, which turns a
 * Standard_Failure into a message and an empty result. An empty vector can also mean that the
 * plane misses the body, so a caller has to look at `error` to tell the two apart.
 */
#include "kernel/plane_sections.hpp"

#include <BRepAlgoAPI_Section.hxx>
#include <BRep_Tool.hxx>
#include <Standard_ConstructionError.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Pln.hxx>

#include "hidden_lines/edge_projection.hpp"
#include "shape/occt_guard.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_impl.hpp"
#include "shape/sub_shape.hpp"
#include "shape/stop_progress.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kPlaneCutUnknown{
    "kernel.not_work_out_where_plane_cuts",
    "The geometry kernel could not work out where that plane cuts the body"};
constexpr MessageTemplate kNotSectioned{"kernel.not_section_body",
                                        "The geometry kernel could not section that body{because}"};
constexpr MessageTemplate kNoEdgesToRead{"kernel.body_no_solid_no_edges_read",
                                         "That body has no solid, so it has no edges to read"};
constexpr MessageTemplate kSeamsUnread{
    "kernel.not_read_seams", "The geometry kernel could not read that body's seams{because}"};

std::vector<Curve2d> section_curves(const TopoDS_Shape& shape, const PlaneFrame& frame,
                                    KernelError& error) {
  gp_Dir normal;
  if (!unit_direction(frame.normal, normal) || !all_finite(frame.origin)) {
    // Standard_ConstructionError is a Standard_Failure, so the handler in section_of catches this
    // and reports it as kNotSectioned.
    throw Standard_ConstructionError("the section plane gives no direction");
  }
  const ProjectionBasis basis = projection_basis(frame);
  // Standard_False holds the computation back: the options below must be set before Build runs,
  // and Build needs the progress range that bounds it.
  BRepAlgoAPI_Section section(shape, gp_Pln(to_pnt(frame.origin), normal), Standard_False);
  section.ComputePCurveOn1(Standard_False);
  section.Approximation(Standard_False);
  // The body is shared with the states its document keeps: a plane through its seam would
  // otherwise widen the tolerances of the seam and its vertices in place.
  section.SetNonDestructive(Standard_True);
  run_bounded("the section", [&](const Message_ProgressRange& range) { section.Build(range); });
  if (!section.IsDone()) {
    error.set(kPlaneCutUnknown);
    return {};
  }
  std::vector<Curve2d> curves;
  for (TopExp_Explorer explorer(section.Shape(), TopAbs_EDGE); explorer.More(); explorer.Next()) {
    Curve2d curve;
    if (project_edge(basis, TopoDS::Edge(explorer.Current()), curve, error)) {
      curves.push_back(std::move(curve));
      continue;
    }
    // An edge the plane holds only as a point, or as a line traced there and back.
    if (error.kind != KernelError::Kind::degenerate) return {};
    // Drops the report of the skipped edge, which would otherwise stay in `error` after a good
    // section. A failure of another kind has already returned, giving up the curves gathered so
    // far.
    error = KernelError{};
  }
  return curves;
}

}  // namespace

std::vector<Curve2d> section_of(const Solid& body, const PlaneFrame& frame, KernelError& error) {
  const TopoDS_Shape shape = resolve_sub_shape(body, SubShapeRef{}, "that", error);
  if (shape.IsNull()) return {};
  return run_guarded([&] { return section_curves(shape, frame, error); },
                     [&](const Standard_Failure& failure) {
                       error.set(kNotSectioned, {{"because", failure_reason(failure)}});
                       return std::vector<Curve2d>{};
                     });
}

// The result runs parallel to impl.edges: entry i speaks of edge i. A seam is an edge that one
// face meets on both sides, such as the line where a cylinder's side closes on itself.
std::vector<bool> seam_edges(const Shape& shape, KernelError& error) {
  if (occt_shape(shape).IsNull()) {
    error.set(kNoEdgesToRead);
    return {};
  }
  const Shape::Impl& impl = *shape.impl();
  return run_guarded(
      [&] {
        // Built once for the whole shape, so that an edge is tested against its own faces and not
        // against all of them.
        TopTools_IndexedDataMapOfShapeListOfShape faces_of_edge;
        TopExp::MapShapesAndAncestors(impl.shape, TopAbs_EDGE, TopAbs_FACE, faces_of_edge);
        std::vector<bool> seams(impl.edges.size(), false);
        for (std::size_t i = 0; i < impl.edges.size(); ++i) {
          const TopTools_ListOfShape* faces = faces_of_edge.Seek(impl.edges[i]);
          // An edge the map does not hold stays false.
          if (faces == nullptr) continue;
          for (const TopoDS_Shape& face : *faces) {
            // True when the edge has two curves in this face's parameter space, one for each side
            // of the closing line. One such face is enough, so the search stops.
            if (BRep_Tool::IsClosed(impl.edges[i], TopoDS::Face(face))) {
              seams[i] = true;
              break;
            }
          }
        }
        return seams;
      },
      [&](const Standard_Failure& failure) {
        error.set(kSeamsUnread, {{"because", failure_reason(failure)}});
        return std::vector<bool>{};
      });
}

}  // namespace kelvo::kernel
