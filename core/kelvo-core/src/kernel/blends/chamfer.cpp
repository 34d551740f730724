#include "kernel/chamfer.hpp"

#include <BRepFilletAPI_MakeChamfer.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>

#include "blends/blend_failure.hpp"
#include "blends/local_operation.hpp"
#include "naming/lineage_capture.hpp"
#include "shape/library_turn.hpp"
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

// Whether two edges of one tangent chain ask for one cut: the same setback on each side of the
// chain. A face both edges border stands on the same side for both; edges that share no face are
// matched only when both cuts are symmetric, since which side is which is not read off the chain.
bool same_cut(const SetbackChamfer& a, const std::vector<std::uint64_t>& a_faces, const SetbackChamfer& b,
              const std::vector<std::uint64_t>& b_faces) {
  if (a.setback1 == a.setback2 && b.setback1 == b.setback2) return a.setback1 == b.setback1;
  const bool same_side = a_faces[0] == b_faces[0] || a_faces[1] == b_faces[1];
  const bool other_side = a_faces[0] == b_faces[1] || a_faces[1] == b_faces[0];
  if (same_side) return a.setback1 == b.setback1 && a.setback2 == b.setback2;
  if (other_side) return a.setback1 == b.setback2 && a.setback2 == b.setback1;
  return false;
}

}  // namespace

Solid chamfer_setbacks(const Solid& body, const std::vector<SetbackChamfer>& chamfers,
                       KernelError& error, BlendHistory* history) {
  if (!check_chamfer_operands(body.shape, chamfers, kChamferBlend, error)) return {};
  const LibraryTurn turn("the chamfer", error);
  if (!turn.taken()) return {};
  return run_guarded(
      [&] {
        // The builder moves vertices and widens tolerances of the shape it is given, so it gets one
        // of its own: the body's elements are shared with undo images and other bodies.
        const Shape own = unshared_copy(body.shape);
        const Shape::Impl& operand = *own.impl();
        TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
        TopExp::MapShapesAndAncestors(operand.shape, TopAbs_EDGE, TopAbs_FACE, edge_faces);
        // Every edge is examined before any chamfer is attempted, in the caller's order.
        std::vector<std::vector<std::uint64_t>> sides;  // each edge's two faces, the first setback's first
        sides.reserve(chamfers.size());
        for (const SetbackChamfer& entry : chamfers) {
          std::vector<std::uint64_t> faces = edge_face_indices(own, edge_faces, entry.edge);
          if (faces.size() < 2) {
            error.kind = KernelError::Kind::edge_not_between_faces;
            error.edge = entry.edge;
            error.set(kEdgeNotBetweenFaces, {{"edge", entry.edge}});
            return Solid{};
          }
          sides.push_back(std::move(faces));
        }
        BRepFilletAPI_MakeChamfer chamfer(operand.shape);
        const auto same_setbacks = [&](std::size_t a, std::size_t b) {
          return same_cut(chamfers[a], sides[a], chamfers[b], sides[b]);
        };
        const auto add = [&](std::size_t i) {
          chamfer.Add(chamfers[i].setback1, chamfers[i].setback2, operand.edges[chamfers[i].edge],
                      operand.faces[sides[i].front()]);
        };
        if (!add_along_chains(chamfer, chamfers, operand.edges, same_setbacks, add, error)) return Solid{};
        if (blame_edge_left_out(chamfer, operand.shape, chamfers, operand.edges, "chamfer", error)) return Solid{};
        Solid result = build_local_operation(chamfer, "the chamfer", kSetbackTooLarge, error);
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
