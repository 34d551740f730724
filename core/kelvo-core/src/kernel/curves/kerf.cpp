/*
 * Turns the boundary of one flat face into 2D curves moved half a kerf away from the face's
 * material. The entry point checks the kerf and the kind of reference, then runs the geometry work
 * under a guard that reports an Open CASCADE failure as an error with an empty result. Inside,
 * each loop of the face is laid on the frame's plane, offset, and projected edge by edge. The
 * curves of all loops land in one flat list, with nothing to mark where one loop ends and the next
 * begins.
 */
#include "kernel/kerf.hpp"

#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepTools.hxx>
#include <Geom_Plane.hxx>

#include <cmath>

#include "curves/curve_chain.hpp"
#include "curves/offset_wire.hpp"
#include "hidden_lines/edge_projection.hpp"
#include "region/region_face.hpp"
#include "shape/occt_guard.hpp"
#include "shape/shape_impl.hpp"
#include "shape/sub_shape.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kKerfNegative{"kernel.kerf_width_cut_cannot_negative",
                                        "A kerf is the width of the cut, so it cannot be negative"};
constexpr MessageTemplate kKerfNotFinite{"kernel.kerf_width_must_be_finite",
                                         "A kerf is the width of the cut, so it must be finite"};
constexpr MessageTemplate kKerfNotFace{
    "kernel.cutting_path_flat_face_boundary_only",
    "A cutting path is a flat face's boundary: only a face has an inside for the kerf to move "
    "away from"};
constexpr MessageTemplate kKerfFaceNotFlat{
    "kernel.face_not_flat_no_plane_kerf",
    "That face is not flat, so there is no plane for a kerf to be measured in"};
constexpr MessageTemplate kKerfClosesHole{"kernel.kerf_wide_closes_face_holes",
                                          "A kerf that wide closes one of that face's holes"};
constexpr MessageTemplate kKerfClosesOutline{
    "kernel.kerf_wide_closes_face_outline_itself",
    "A kerf that wide closes the face's own outline on itself"};
// The {because} slot is filled with the reason of the caught Open CASCADE failure.
constexpr MessageTemplate kKerfRefused{"kernel.not_offset",
                                       "The geometry kernel could not offset that{because}"};

// Sets the kind and the sentence together and hands back the empty list, so a refusal is one
// return statement at the call.
std::vector<Curve2d> refuse_kerf(const MessageTemplate& sentence, KernelError::Kind kind,
                                 KernelError& error) {
  error.kind = kind;
  error.set(sentence);
  return {};
}

std::vector<Curve2d> kerf_path_unguarded(const Solid& body, const SubShapeRef& ref,
                                         const PlaneFrame& frame, double kerf, KernelError& error) {
  const TopoDS_Shape shape = resolve_sub_shape(body, ref, "that", error);
  if (shape.IsNull()) return {};
  // Only the surface type is asked for, so False skips restricting the adaptor to the face's own
  // bounds.
  if (BRepAdaptor_Surface(TopoDS::Face(shape), Standard_False).GetType() != GeomAbs_Plane) {
    return refuse_kerf(kKerfFaceNotFlat, KernelError::Kind::invalid_argument, error);
  }
  // Laying a loop on a plane writes curves and tolerances into its edges, which are the body's
  // own: an export leaves the document's geometry as it was, so the loops of a copy are laid.
  const TopoDS_Face face = TopoDS::Face(BRepBuilderAPI_Copy(shape).Shape());
  const ProjectionBasis basis = projection_basis(frame);
  const Handle(Geom_Plane) plane = chain_plane(frame);
  // Taken from the copy, not from the body's face: IsSame below compares the underlying shape, and
  // the original's outer wire would match no loop of the copy, making the outline count as a hole.
  const TopoDS_Wire outer = BRepTools::OuterWire(face);
  std::vector<Curve2d> curves;
  for (TopExp_Explorer loops(face, TopAbs_WIRE); loops.More(); loops.Next()) {
    const TopoDS_Wire& loop = TopoDS::Wire(loops.Current());
    const bool hole = !loop.IsSame(outer);
    const TopoDS_Wire laid = make_face_on_surface(loop, plane);
    // Both signs move the loop away from the face's material.
    const std::vector<TopoDS_Wire> moved =
        offset_wire(laid, hole ? -kerf / 2.0 : kerf / 2.0, {}, 0);
    // For a kerf of 0.2 the outline was offset by 0.1 and a hole by -0.1. No wire back means the
    // offset failed or used the loop up, several mean it split; both count as closing. A zero kerf
    // gets the laid loop back and passes.
    if (moved.size() != 1) {
      error.kerf_hole = hole;
      return refuse_kerf(hole ? kKerfClosesHole : kKerfClosesOutline,
                         KernelError::Kind::kerf_closes, error);
    }
    for (TopExp_Explorer edges(moved.front(), TopAbs_EDGE); edges.More(); edges.Next()) {
      Curve2d curve;
      // One edge that cannot be projected discards the curves gathered so far: the answer is the
      // whole boundary or nothing.
      if (!project_edge(basis, TopoDS::Edge(edges.Current()), curve, error)) return {};
      curves.push_back(std::move(curve));
    }
  }
  if (curves.empty()) error.set(kFaceNoEdgesToProject);
  return curves;
}

}  // namespace

std::vector<Curve2d> kerf_path(const Solid& body, const SubShapeRef& ref, const PlaneFrame& frame,
                               double kerf, KernelError& error) {
  // NaN compares false with everything, so it needs its own test. Minus infinity also stops here,
  // which leaves only plus infinity for the next check.
  if (std::isnan(kerf) || kerf < 0.0) {
    return refuse_kerf(kKerfNegative, KernelError::Kind::invalid_argument, error);
  }
  if (!std::isfinite(kerf)) {
    return refuse_kerf(kKerfNotFinite, KernelError::Kind::invalid_argument, error);
  }
  if (ref.kind != sub_shape_face) {
    return refuse_kerf(kKerfNotFace, KernelError::Kind::invalid_argument, error);
  }
  return run_guarded([&] { return kerf_path_unguarded(body, ref, frame, kerf, error); },
                     [&](const Standard_Failure& failure) {
                       error.set(kKerfRefused, {{"because", failure_reason(failure)}});
                       return std::vector<Curve2d>{};
                     });
}

}  // namespace kelvo::kernel
