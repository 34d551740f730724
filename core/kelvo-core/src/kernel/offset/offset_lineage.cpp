/*
 * Traces each face, edge and vertex of an offset result back to the input elements it came from,
 * as lists of input indices. A thickened sheet is recorded in one pass, from the builder's answers
 * and then from shared geometry. A staged result first gets its stage lists, which are then
 * carried through the closing boolean, and a body of several pieces has each piece's lists
 * translated onto the whole. The tracing steps only append, so target lists must be sized
 * beforehand; too short a list throws rather than being written past its end.
 */
#include "offset/offset_lineage.hpp"

#include <Standard_ProgramError.hxx>

#include <algorithm>
#include <map>

#include "shape/shape_checks.hpp"

namespace kelvo::kernel {

namespace {

// Appends without looking for duplicates, so an index can land twice in one list. `from` must be a
// different list from `to`: a vector cannot insert its own range.
void append_indices(IndexList& to, const IndexList& from) {
  to.insert(to.end(), from.begin(), from.end());
}

// The empty list is static, so the returned reference outlives the call even when k is past the
// end.
const IndexList& stage_entry(const IndexLists& lists, std::size_t k) {
  static const IndexList none;
  return k < lists.size() ? lists[k] : none;
}

// Longer lists pass; only missing entries throw. The exception is a Standard_Failure, so the guard
// that handles the builders' failures handles this one too.
void require_stage_entries(const IndexLists& lists, std::size_t count) {
  if (lists.size() < count) {
    throw Standard_ProgramError("a lineage list has fewer entries than the result has elements");
  }
}

// Result element k gets every input whose stored geometry (keyed by `geometry_of`) is its own. The
// map is keyed by object identity, so its order never reaches a list.
template <class GeometryOf>
void match_by_shared_geometry(SubShapeList inputs, SubShapeList results, IndexLists& matches,
                       GeometryOf&& geometry_of) {
  require_stage_entries(matches, results.size());
  // Inputs sharing one geometry are grouped: if inputs 0 and 3 lie on the same surface object, its
  // entry is {0, 3}, and each result element on that surface receives both.
  std::map<const Standard_Transient*, IndexList> sharing;
  for (std::size_t j = 0; j < inputs.size(); ++j) {
    const auto geometry = geometry_of(inputs[j]);
    if (!geometry.IsNull()) sharing[geometry.get()].push_back(j);
  }
  if (sharing.empty()) return;
  for (std::size_t k = 0; k < results.size(); ++k) {
    const auto geometry = geometry_of(results[k]);
    if (geometry.IsNull()) continue;
    const auto found = sharing.find(geometry.get());
    if (found != sharing.end()) append_indices(matches[k], found->second);
  }
}

}  // namespace

void match_faces_by_surface(SubShapeList inputs, SubShapeList results, IndexLists& matches) {
  match_by_shared_geometry(inputs, results, matches,
                    [](const TopoDS_Shape& face) { return face_surface(TopoDS::Face(face)); });
}

void match_edges_by_curve(SubShapeList inputs, SubShapeList results, IndexLists& matches) {
  match_by_shared_geometry(inputs, results, matches,
                    [](const TopoDS_Shape& edge) { return edge_curve(TopoDS::Edge(edge)); });
}

void capture_thicken_history(BuilderHistory builder, const Shape& input, const Shape& result,
                             OffsetHistory& history) {
  // Sizing comes first because it also empties the lists; run after a capture, it would discard
  // what was traced.
  size_offset_history(history, result);
  capture_modified_and_generated(builder, faces_of(input), faces_of(result), history.faces,
                                 history.faces_generated);
  capture_modified_and_generated(builder, edges_of(input), edges_of(result), history.edges,
                                 history.edges_generated);
  // What the builder reported as generated keeps that reading; elsewhere the shared geometry names
  // the element's source.
  const auto add_matches = [](const IndexLists& matches, const IndexLists& generated,
                              IndexLists& images) {
    // This reads the generated lists, so the builder's answers must already be in them. An element
    // listed as both modified and matched takes the same index twice here.
    for (std::size_t k = 0; k < matches.size(); ++k) {
      if (generated[k].empty()) append_indices(images[k], matches[k]);
    }
  };
  IndexLists face_matches(result.face_count());
  match_faces_by_surface(faces_of(input), faces_of(result), face_matches);
  add_matches(face_matches, history.faces_generated, history.faces);
  IndexLists edge_matches(result.edge_count());
  match_edges_by_curve(edges_of(input), edges_of(result), edge_matches);
  add_matches(edge_matches, history.edges_generated, history.edges);
  // Vertices get the builder's answers alone, with no match by geometry.
  capture_modified_and_generated(builder, vertices_of(input), vertices_of(result),
                                 history.vertices, history.vertices_generated);
  normalize_offset_history(history);
}

StageLists capture_stage_history(const std::optional<BuilderHistory>& builder,
                                 SubShapeList inputs, SubShapeList results) {
  StageLists stage{IndexLists(results.size()), IndexLists(results.size())};
  if (builder) {
    capture_modified_and_generated(*builder, inputs, results, stage.images, stage.generated);
    return stage;
  }
  // Pairing is by position, so both lists must be in the same order. With 3 inputs and 5 results,
  // entries 0 to 2 become {0}, {1}, {2} and the last two stay empty.
  for (std::size_t i = 0; i < std::min(results.size(), inputs.size()); ++i) {
    stage.images[i].push_back(i);
  }
  return stage;
}

void capture_offset_history(BuilderHistory final_builder, SubShapeList intermediate,
                            SubShapeList final_elements, const IndexLists& images,
                            const IndexLists& generated, IndexLists& final_images,
                            IndexLists& final_generated) {
  require_stage_entries(final_images, final_elements.size());
  require_stage_entries(final_generated, final_elements.size());
  if (intermediate.empty() || final_elements.empty()) return;
  const ShapePositionIndex index(final_elements);
  for (std::size_t k = 0; k < intermediate.size(); ++k) {
    // An intermediate element past the stage's lists carries nothing, yet its landing images still
    // tell that the builder did not keep it.
    const IndexList& a = stage_entry(images, k);
    const IndexList& b = stage_entry(generated, k);
    bool landed = false;
    const auto carry = [&](const TopTools_ListOfShape& outputs, IndexLists& images_into) {
      // With a = {2} and b = {5}, a modified output at position 7 adds 2 to final_images[7] and 5
      // to final_generated[7]; a generated output at position 9 adds both 2 and 5 to
      // final_generated[9].
      for (const TopoDS_Shape& output : outputs) {
        const std::size_t p = index.position_of(output);
        // An output absent from the final elements does not count as landed, so the element itself
        // is still looked up below.
        if (p == index.none()) continue;
        append_indices(images_into[p], a);
        append_indices(final_generated[p], b);
        landed = true;
      }
    };
    carry(final_builder.modified(intermediate[k]), final_images);
    carry(final_builder.generated(intermediate[k]), final_generated);
    if (landed) continue;
    const std::size_t p = index.position_of(intermediate[k]);
    if (p == index.none()) continue;
    append_indices(final_images[p], a);
    append_indices(final_generated[p], b);
  }
}

void remap_stage_lists(SubShapeList piece, const IndexLists& images, const IndexLists& generated,
                       const std::vector<std::uint64_t>& table, std::uint64_t limit,
                       const ShapePositionIndex& target, IndexLists& target_images,
                       IndexLists& target_generated) {
  // none() doubles as the number of target elements, one past the last valid position.
  require_stage_entries(target_images, target.none());
  require_stage_entries(target_generated, target.none());
  if (piece.empty() || target.none() == 0) return;
  const auto translate = [&](const IndexList& from, IndexList& into) {
    for (const std::uint64_t x : from) {
      // With table {4, 9} and limit 6, index 0 becomes 4, while 1 (translated to 9) and 2 (past
      // the table) are dropped.
      if (x < table.size() && table[x] < limit) into.push_back(table[x]);
    }
  };
  // The target is a canonical list, each sub-shape once: one lookup per piece element finds the one
  // target element it can be.
  for (std::size_t l = 0; l < piece.size(); ++l) {
    const std::size_t j = target.position_of(piece[l]);
    if (j == target.none()) continue;
    translate(stage_entry(images, l), target_images[j]);
    translate(stage_entry(generated, l), target_generated[j]);
  }
}

void size_offset_history(OffsetHistory& history, const Shape& result) {
  for (const OffsetKind& kind : kOffsetKinds) {
    const std::size_t count = kind.elements(result).size();
    (history.*kind.images).assign(count, {});
    (history.*kind.generated).assign(count, {});
  }
}

void normalize_offset_history(OffsetHistory& history) {
  for (const OffsetKind& kind : kOffsetKinds) {
    normalize_index_list_vector(history.*kind.images);
    normalize_index_list_vector(history.*kind.generated);
  }
}

}  // namespace kelvo::kernel
