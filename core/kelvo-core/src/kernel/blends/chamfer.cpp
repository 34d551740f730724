#include "kernel/chamfer.hpp"

#include <BRepFilletAPI_MakeChamfer.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>

#include "blends/blend_failure.hpp"
#include "blends/local_operation.hpp"
#include "naming/lineage_capture.hpp"
#include "shape/occt_guard.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kEdgeNotBetweenFaces{
    "kernel.edge_not_sit_between_two_faces",
    "Edge {edge} does not sit between two faces, so a chamfer has nothing to measure its second "
    "setback on. Chamfer an edge where two faces meet."};
constexpr MessageTemplate kSetbackTooLarge{
    "kernel.setback_too_large_around_edges_chamfer",
    "That setback is too large for the geometry around one of those edges — the chamfer would "
    "consume a face it has to sit on. Use a smaller setback, or chamfer fewer edges at once."};
constexpr MessageTemplate kChamferRefused{"kernel.refused_chamfer",
                                          "The geometry kernel refused that chamfer{because}"};

}  // namespace

Solid chamfer_setbacks(const Solid& body, const std::vector<SetbackChamfer>& chamfers,
                       KernelError& error, BlendHistory* history) {
  if (!check_chamfer_operands(body.shape, chamfers, kChamferBlend, error)) return {};
  return run_guarded(
      [&] {
        // The builder moves vertices and widens tolerances of the shape it is given, so it gets one
        // of its own: the body's elements are shared with undo images and other bodies.
        const Shape own = unshared_copy(body.shape);
        const Shape::Impl& operand = *own.impl();
        TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
        TopExp::MapShapesAndAncestors(operand.shape, TopAbs_EDGE, TopAbs_FACE, edge_faces);
        // Every edge is examined before any chamfer is attempted, in the caller's order.
        std::vector<std::uint64_t> first_faces;
        first_faces.reserve(chamfers.size());
        for (const SetbackChamfer& entry : chamfers) {
          const std::vector<std::uint64_t> faces =
              edge_face_indices(own, edge_faces, entry.edge);
          if (faces.size() < 2) {
            error.kind = KernelError::Kind::edge_not_between_faces;
            error.edge = entry.edge;
            error.set(kEdgeNotBetweenFaces, {{"edge", entry.edge}});
            return Solid{};
          }
          first_faces.push_back(faces.front());
        }
        BRepFilletAPI_MakeChamfer chamfer(operand.shape);
        for (std::size_t i = 0; i < chamfers.size(); ++i) {
          chamfer.Add(chamfers[i].setback1, chamfers[i].setback2, operand.edges[chamfers[i].edge],
                      operand.faces[first_faces[i]]);
        }
        if (blame_edge_left_out(chamfer, chamfers, operand.edges, "chamfer", error)) return Solid{};
        Solid result = build_local_operation(chamfer, kSetbackTooLarge, error);
        if (!result.empty() && history != nullptr) {
          capture_blend_history(chamfer, own, result.shape, *history);
        }
        return result;
      },
      [&](const Standard_Failure& failure) {
        if (!explain_blend_failure(failure, "chamfer", chamfers.size(), chamfers.front().edge,
                                   error)) {
          error.set(kChamferRefused, {{"because", failure_reason(failure)}});
        }
        return Solid{};
      });
}

Solid chamfer_setbacks_without_history(const Solid& body,
                                       const std::vector<SetbackChamfer>& chamfers,
                                       KernelError& error) {
  return chamfer_setbacks(body, chamfers, error, nullptr);
}

Solid chamfer_setbacks_with_history(const Solid& body, const std::vector<SetbackChamfer>& chamfers,
                                    KernelError& error, BlendHistory& history) {
  history = BlendHistory{};
  return chamfer_setbacks(body, chamfers, error, &history);
}

}  // namespace kelvo::kernel
