/*
 * Puts bodies side by side in one compound, without a boolean: nothing is intersected or merged,
 * and bodies that overlap stay overlapping. Both entry points turn away empty bodies first, then
 * build the compound under run_guarded, which turns an Open CASCADE failure into a recorded error
 * and an empty Solid. The two-body form also records where the result's faces and edges came from,
 * by looking them up in the operands. That lookup works because a compound refers to the shapes it
 * is given rather than to copies.
 */
#include "kernel/assembly.hpp"

#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>

#include <algorithm>

#include "naming/lineage_capture.hpp"
#include "shape/occt_guard.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kAssemblyNeedsTwoBodies{
    "kernel.assembly_needs_two_bodies_them_no",
    "An assembly needs two bodies and one of them has no geometry"};
constexpr MessageTemplate kNotAssembled{"kernel.two_bodies_not_assembled",
                                        "The two bodies could not be assembled into one"};
constexpr MessageTemplate kAssemblyRefused{"kernel.refused_assembly",
                                           "The geometry kernel refused that assembly{because}"};

// Each result element lists the operand elements that are it (same shape and location). The
// operands' lists hold each sub-shape once, so every list ends with at most one index.
void match_same_entities(SubShapeList first, SubShapeList second, SubShapeList result,
                         std::vector<CombineOrigins>& aspect) {
  aspect.assign(result.size(), {});
  const ShapePositionIndex in_first(first);
  const ShapePositionIndex in_second(second);
  for (std::size_t i = 0; i < result.size(); ++i) {
    // Both operands are asked, as an element they share has an origin in each. If result[i] is
    // element 4 of the first and absent from the second, aspect[i] ends as first {4}, second {}.
    const std::size_t k = in_first.position_of(result[i]);
    if (k != in_first.none()) aspect[i].first.push_back(k);
    const std::size_t m = in_second.position_of(result[i]);
    if (m != in_second.none()) aspect[i].second.push_back(m);
  }
}

// One compound of the shapes, wrapped; empty with `error` set when it cannot be. Open CASCADE
// failures pass to the caller's guard.
Solid wrapped_compound(const std::vector<const Shape*>& shapes, KernelError& error) {
  BRep_Builder builder;
  TopoDS_Compound compound;
  builder.MakeCompound(compound);
  // Add keeps the operand's own sub-shapes and placement; copying a shape before this step would
  // leave match_same_entities with nothing to find.
  for (const Shape* shape : shapes) builder.Add(compound, occt_shape(*shape));
  Solid result = wrap_shape(compound);
  if (!result.shape) {
    error.kind = KernelError::Kind::result_invalid;
    error.set(kNotAssembled);
    return Solid{};
  }
  return result;
}

}  // namespace

Solid assemble_bodies(const Solid& first, const Solid& second, KernelError& error,
                      CombineHistory& history) {
  if (first.empty() || second.empty()) {
    error.set(kAssemblyNeedsTwoBodies);
    return {};
  }
  return run_guarded(
      [&] {
        Solid result = wrapped_compound({&first.shape, &second.shape}, error);
        // Leaves before the history is touched, so on failure it still holds what the caller
        // passed in.
        if (result.empty()) return result;
        match_same_entities(faces_of(first.shape), faces_of(second.shape),
                            faces_of(result.shape), history.faces);
        match_same_entities(edges_of(first.shape), edges_of(second.shape),
                            edges_of(result.shape), history.edges);
        // A compound makes nothing new, and its vertices are not traced.
        history.edges_from_faces.assign(result.shape.edge_count(), {});
        // Sized to the result though the entries stay empty, so that indexing by a result vertex
        // stays in range.
        history.vertices.assign(result.shape.vertex_count(), {});
        history.vertices_from_edges.assign(result.shape.vertex_count(), {});
        return result;
      },
      [&](const Standard_Failure& failure) {
        error.set(kAssemblyRefused, {{"because", failure_reason(failure)}});
        return Solid{};
      });
}

Solid assemble_all(const std::vector<Solid>& bodies, KernelError& error) {
  // A list of no bodies or of one is refused with the same message as a body without geometry.
  if (bodies.size() < 2 ||
      std::any_of(bodies.begin(), bodies.end(), [](const Solid& body) { return body.empty(); })) {
    error.set(kAssemblyNeedsTwoBodies);
    return {};
  }
  return run_guarded(
      [&] {
        // Borrowed pointers into `bodies`, which outlives this call.
        std::vector<const Shape*> shapes;
        shapes.reserve(bodies.size());
        for (const Solid& body : bodies) shapes.push_back(&body.shape);
        return wrapped_compound(shapes, error);
      },
      [&](const Standard_Failure& failure) {
        error.set(kAssemblyRefused, {{"because", failure_reason(failure)}});
        return Solid{};
      });
}

}  // namespace kelvo::kernel
