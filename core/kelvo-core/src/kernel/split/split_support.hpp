#pragma once
// What the operations that divide bodies and sheets share: the plane they may be given in place of
// a tool, the lineage of their one operand, the sets faces are grouped into, and the test of a
// loop no other face meets. Kernel-private.
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Wire.hxx>

#include <cstddef>
#include <numeric>
#include <utility>
#include <vector>

#include "kelvo/message_template.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"
#include "naming/lineage_capture.hpp"
#include "shape/occt_guard.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

// The sentences of an operation given a plane: the body it would cut has no geometry, the plane
// has no direction, Open CASCADE refused (with {because}).
struct PlaneToolSentences {
  MessageTemplate no_body;
  MessageTemplate no_direction;
  MessageTemplate refused;
};

// The body has faces and holds a solid, and the tool has a shape; otherwise the first of these that
// fails is refused with its sentence.
inline bool solid_and_tool_ok(const Shape& body, const TopoDS_Shape& tool,
                              const MessageTemplate& no_body, const MessageTemplate& on_sheet,
                              const MessageTemplate& no_tool, KernelError& error) {
  if (occt_shape(body).IsNull() || body.face_count() == 0) {
    error.set(no_body);
    return false;
  }
  if (body.solidity() == Solidity::sheet) {
    error.set(on_sheet);
    return false;
  }
  if (tool.IsNull()) {
    error.set(no_tool);
    return false;
  }
  return true;
}

// `divide` run under a guard: a failure it raises empties the history, when there is one, and is
// recorded as the operation's refusal `refused`, with {because}.
template <class Divide>
Solid run_division(const MessageTemplate& refused, KernelError& error, CombineHistory* history,
                   Divide&& divide) {
  return run_guarded(std::forward<Divide>(divide), [&](const Standard_Failure& failure) {
    if (history != nullptr) *history = CombineHistory{};
    error.set(refused, {{"because", failure_reason(failure)}});
    return Solid{};
  });
}

// The body checked for faces, the plane turned into a face covering it, and `divide` run with that
// face. Failures raised while the face is built, or that `divide` lets through, are the operation's
// refusal. The history is emptied first.
template <class Divide>
Solid divide_with_plane(const Shape& body, const Vec3& point, const Vec3& normal,
                        const PlaneToolSentences& sentences, KernelError& error,
                        CombineHistory& history, Divide&& divide) {
  history = CombineHistory{};
  if (occt_shape(body).IsNull() || body.face_count() == 0) {
    error.set(sentences.no_body);
    return {};
  }
  return run_division(sentences.refused, error, &history, [&] {
    TopoDS_Face plane;
    if (!plane_face_covering_body(body, point, normal, plane)) {
      error.set(sentences.no_direction);
      return Solid{};
    }
    return divide(TopoDS_Shape(plane));
  });
}

// The whole lineage of a one-operand result into `history`: sized to the result, the operand's
// faces, edges and vertices modified or kept, edges made where faces were cut, vertices made where
// edges were cut, every list sorted without repeats.
void capture_division_history(BuilderHistory builder, const Shape& operand, const Shape& result,
                              CombineHistory& history);

// Disjoint sets over positions 0 to n - 1, each position its own set at the start.
class PositionSets {
 public:
  explicit PositionSets(std::size_t count) : parent_(count) {
    std::iota(parent_.begin(), parent_.end(), std::size_t{0});
  }
  // Halves the path on the way up.
  std::size_t root(std::size_t at) {
    while (parent_[at] != at) {
      parent_[at] = parent_[parent_[at]];
      at = parent_[at];
    }
    return at;
  }
  // The set of `other` joins the set of `anchor`, whose root stays the root.
  void join(std::size_t anchor, std::size_t other) { parent_[root(other)] = root(anchor); }

 private:
  std::vector<std::size_t> parent_;
};

// No edge of the loop borders a second face in the edge-to-faces map (an edge the map lacks
// counts as bordering none): nothing else of the sheet hangs on the loop.
bool loop_is_free(const TopoDS_Wire& wire,
                  const TopTools_IndexedDataMapOfShapeListOfShape& edge_faces);

}  // namespace kelvo::kernel
