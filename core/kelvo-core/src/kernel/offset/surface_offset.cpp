/*
 * Moves a sheet body, or chosen faces of any body, by a signed distance and answers with a new
 * sheet. The request is checked first; then a private copy is offset, with chosen faces sewn into
 * one surface beforehand. A curvature guard turns down distances that would fold the surface, and
 * the shape of what remains picks one of two Open CASCADE builders. The result must exist, pass
 * the validity check and still be a sheet. Each refusal here records its message in the error and
 * gives back an empty Solid.
 */
#include "kernel/surface_offset.hpp"

#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepLProp_SLProps.hxx>
#include <BRepOffsetAPI_MakeOffsetShape.hxx>
#include <BRepOffset_MakeSimpleOffset.hxx>

#include <algorithm>
#include <cmath>
#include <limits>

#include "kernel/kernel.hpp"
#include "offset/offset_skin.hpp"
#include "shape/library_turn.hpp"
#include "shape/occt_guard.hpp"
#include "shape/shape_impl.hpp"
#include "shape/stop_progress.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kOffsetWithoutFaces{
    "kernel.offset_needs_body_faces_offset_operand",
    "An offset needs a body with faces to offset from and this operand has no geometry"};
constexpr MessageTemplate kOffsetWholeBodyNotSheet{
    "kernel.whole_body_offset_starts_sheet_body",
    "A whole-body offset starts from a SHEET body \u2014 faces with no enclosed material. To "
    "offset part of a solid's skin, name the faces themselves."};
constexpr MessageTemplate kOffsetFaceOutOfRange{"kernel.offset_asked_face_body_not_hold",
                                          "An offset was asked for a face this body does not hold"};
constexpr MessageTemplate kOffsetNotAssembled{
    "kernel.not_assemble_faces_surface_offset",
    "The geometry kernel could not assemble those faces into one surface to offset"};
constexpr MessageTemplate kOffsetReachesCentre{
    "kernel.distance_reaches_passes_surface_centre_curvature",
    "That distance reaches or passes the surface's own centre of curvature \u2014 the offset "
    "would collapse to a line or turn itself inside out. Offset less than the tightest radius "
    "this surface curves through, or offset the other way."};
constexpr MessageTemplate kOffsetJoinedNotDone{
    "kernel.distance_cannot_offset_faces_connected_surface",
    "That distance cannot be offset from these faces as one connected surface \u2014 the joined "
    "offset could not be constructed. Use a smaller distance, or offset the faces one call "
    "each."};
constexpr MessageTemplate kOffsetSimpleNotDone{
    "kernel.distance_cannot_offset_surface_offset_not",
    "That distance cannot be offset from this surface \u2014 the offset could not be "
    "constructed, likely where the surface curves tighter than the distance. Use a smaller "
    "distance."};
constexpr MessageTemplate kOffsetNothingAnswered{
    "kernel.distance_cannot_offset_surface_offsetter_answered",
    "That distance cannot be offset from this surface \u2014 the offsetter answered nothing. Use "
    "a smaller distance."};
constexpr MessageTemplate kOffsetInvalid{
    "kernel.offset_came_back_invalid_offset_surface",
    "That offset came back invalid \u2014 the offset surface likely crosses itself where the "
    "surface curves tighter than the distance. Use a smaller distance."};
constexpr MessageTemplate kOffsetClosedIntoSolid{
    "kernel.offset_closed_solid_offset_must_not",
    "That offset closed into a solid, which an offset must not \u2014 the answer was refused "
    "rather than mislabelled"};
constexpr MessageTemplate kOffsetRefused{"kernel.refused_offset",
                                         "The geometry kernel refused that offset{because}"};

// The curvature guard samples a 5 x 5 grid of each curved face's parameter box.
constexpr int kCurvatureGuardSteps = 4;
// Tolerance handed to BRepLProp_SLProps, below which it takes a derivative to be null and the
// normal or curvature there to be undefined.
constexpr double kCurvatureResolution = 1e-7;
// 1 - s d k at a sample: how much of the local radius is left after the offset.
constexpr double kSmallestRadiusLeft = 1e-7;

// Marks the failure as one of the result, which the refusals of a bad request in offset_surface do
// not do, and returns an empty Solid so that a caller can refuse in a single return statement.
Solid refuse_offset(KernelError& error, const MessageTemplate& refusal) {
  error.kind = KernelError::Kind::result_invalid;
  error.set(refusal);
  return {};
}

// The least share of a principal radius the offset leaves anywhere on the face's grid; +inf for a
// plane, a face without finite bounds, or one whose curvature is nowhere defined.
double least_radius_left(const TopoDS_Face& face, double distance) {
  // Standard_True limits the parameter range to the face's own bounds, so the grid covers the face
  // and not the whole underlying surface.
  const BRepAdaptor_Surface surface(face, Standard_True);
  if (surface.GetType() == GeomAbs_Plane) return std::numeric_limits<double>::infinity();
  const double u0 = surface.FirstUParameter(), u1 = surface.LastUParameter();
  const double v0 = surface.FirstVParameter(), v1 = surface.LastVParameter();
  double least = std::numeric_limits<double>::infinity();
  if (!std::isfinite(u0) || !std::isfinite(u1) || !std::isfinite(v0) || !std::isfinite(v1)) {
    return least;
  }
  // The adaptor's curvature follows the surface's own normal and ignores the face's orientation.
  // On a reversed face the two normals are opposite, so the sign is flipped to match an offset
  // measured along the face's normal.
  const double side = face.Orientation() == TopAbs_REVERSED ? -1.0 : 1.0;
  for (int i = 0; i <= kCurvatureGuardSteps; ++i) {
    for (int j = 0; j <= kCurvatureGuardSteps; ++j) {
      BRepLProp_SLProps properties(surface, u0 + (u1 - u0) * i / kCurvatureGuardSteps,
                                         v0 + (v1 - v0) * j / kCurvatureGuardSteps, 2,
                                         kCurvatureResolution);
      // Curvature has no value at a singular point such as the apex of a cone; that sample is left
      // out and the others decide.
      if (!properties.IsCurvatureDefined()) continue;
      for (const double k : {properties.MaxCurvature(), properties.MinCurvature()}) {
        // With k = 0.1 (radius 10, centre on the side the normal points to), a distance of 4
        // leaves 1 - 0.4 = 0.6, a distance of 10 leaves 0 and 12 leaves -0.2, which is inside out.
        // A distance of -4 leaves 1.4, as the radius grows.
        if (std::isfinite(k)) least = std::min(least, 1.0 - side * distance * k);
      }
    }
  }
  return least;
}

// One face at or below the limit is enough to refuse the whole surface. The infinity that
// least_radius_left gives for planes and unbounded faces is passed over, so those never cause a
// refusal here.
bool reaches_centre_of_curvature(const TopoDS_Shape& surface, double distance) {
  for (TopExp_Explorer it(surface, TopAbs_FACE); it.More(); it.Next()) {
    const double left = least_radius_left(TopoDS::Face(it.Current()), distance);
    if (std::isfinite(left) && left <= kSmallestRadiusLeft) return true;
  }
  return false;
}

// Two or more faces, some edge of which two different faces hold.
bool surface_is_connected(const TopoDS_Shape& surface) {
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(surface, TopAbs_FACE, faces);
  if (faces.Extent() < 2) return false;
  TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
  // The unique form lists a face once per edge even if the face uses that edge twice, as a
  // cylinder does with its seam. Without it a seam would look like a joint between two faces.
  TopExp::MapShapesAndUniqueAncestors(surface, TopAbs_EDGE, TopAbs_FACE, edge_faces);
  for (int i = 1; i <= edge_faces.Extent(); ++i) {
    if (edge_faces(i).Extent() > 1) return true;
  }
  return false;
}

}  // namespace

// An empty face list means the whole body, which must then be a sheet; otherwise the entries are
// zero-based face indexes. The sign of the distance picks the side, so only its magnitude goes
// through check_length.
Solid offset_surface(const Solid& body, const std::vector<std::uint64_t>& faces, double distance,
                     KernelError& error) {
  if (body.shape.solidity() == Solidity::no_faces) {
    error.set(kOffsetWithoutFaces);
    return {};
  }
  if (!check_length(std::abs(distance), "offset_distance", error)) return {};
  // Taken after the cheap checks and held until the function returns, so the copy, the sewing, the
  // offset and the validity check all run within one turn.
  const LibraryTurn turn("the surface offset", error);
  if (!turn.taken()) return {};
  return run_guarded(
      [&]() -> Solid {
        // The offset builders widen the tolerances of what they are given, in place, and the sewing
        // keeps the faces it did not have to mend: they get a copy of the body's own topology, which
        // the document, its undo history and other readers share.
        if (faces.empty() && !body.shape.is_sheet()) {
          error.set(kOffsetWholeBodyNotSheet);
          return {};
        }
        const Shape own = unshared_copy(body.shape);
        const Shape::Impl& operand = *own.impl();
        TopoDS_Shape surface;
        if (faces.empty()) {
          surface = operand.shape;
        } else {
          // Sewing makes neighbouring faces share their edges, which is what surface_is_connected
          // looks for below. The last flag keeps non-manifold joints off.
          BRepBuilderAPI_Sewing sewing(kOffsetTolerance, Standard_True, Standard_True, Standard_True,
                                       Standard_False);
          for (const std::uint64_t index : faces) {
            // The indexes were chosen on the caller's body but are looked up in the copy, so this
            // relies on the copy keeping the faces in the same order.
            if (index >= operand.faces.size()) {
              error.set(kOffsetFaceOutOfRange);
              return {};
            }
            sewing.Add(operand.faces[index]);
          }
          run_bounded("the sewing of the offset faces", [&](const Message_ProgressRange& range) { sewing.Perform(range); });
          surface = sewing.SewedShape();
          if (surface.IsNull()) return refuse_offset(error, kOffsetNotAssembled);
        }
        // Has to come before the builders, while the distance can still be refused with a message
        // that names the cause.
        if (reaches_centre_of_curvature(surface, distance)) {
          return refuse_offset(error, kOffsetReachesCentre);
        }
        TopoDS_Shape offset;
        // Faces that meet need their offsets extended or trimmed to meet again, which is the work
        // of the joined builder. A single face, or faces with no common edge, have no such joints
        // and take the simple offset.
        if (surface_is_connected(surface)) {
          BRepOffsetAPI_MakeOffsetShape joined;
          offset = offset_skin(joined, surface, distance);
          if (!joined.IsDone()) return refuse_offset(error, kOffsetJoinedNotDone);
        } else {
          BRepOffset_MakeSimpleOffset simple(surface, distance);
          simple.Perform();
          if (!simple.IsDone()) return refuse_offset(error, kOffsetSimpleNotDone);
          offset = simple.GetResultShape();
        }
        if (offset.IsNull()) return refuse_offset(error, kOffsetNothingAnswered);
        if (!BRepCheck_Analyzer(offset, Standard_True).IsValid()) {
          return refuse_offset(error, kOffsetInvalid);
        }
        Solid result = wrap_shape(offset);
        // wrap_shape has classified the shape by now; anything but a sheet is refused, because
        // callers such as thicken_middle go on to treat the answer as one.
        if (!result.shape.is_sheet()) return refuse_offset(error, kOffsetClosedIntoSolid);
        return result;
      },
      [&](const Standard_Failure& failure) {
        error.set(kOffsetRefused, {{"because", failure_reason(failure)}});
        return Solid{};
      });
}

}  // namespace kelvo::kernel
