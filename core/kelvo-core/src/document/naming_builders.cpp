/*
 * Turns the element histories the geometry kernel reports into the Step objects that
 * apply_naming_step consumes. Entry i of a step describes element i of the new solid: its origins
 * are old element numbers looked up by position, and its seeds are texts that tell fresh names
 * apart. Histories with one operand go through name_sub_shapes, combine histories through one
 * builder per element kind, and moved bodies through deferred_transform_step. Combine histories
 * can first be cut down to one lump, or folded from two steps into one. The steps carry an
 * order_key function that measures the solid when called, so building a step measures nothing.
 */
#include "document/naming_builders.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "document/body.hpp"
#include "kernel/kernel_error.hpp"

namespace kelvo::naming {

namespace {

// The result becomes the shape_class of an edge's key, which comes before length and position.
// Changing a value can reorder edges that share a name stem and so hand them different counters.
// Curves not listed share class 4 and are still separated by length and centroid.
std::int32_t curve_class(const std::string& curve) {
  if (curve == "line") return 0;
  if (curve == "circle") return 1;
  if (curve == "ellipse") return 2;
  if (curve == "bspline") return 3;
  return 4;
}

// An index past the end gets the default key. After a failed vertex measurement the list is empty,
// so every vertex gets that same key: name_group then marks the members of a group as tied and its
// stable sort leaves them in index order.
OrderKey key_at(const std::vector<OrderKey>& keys, std::uint64_t index) {
  return index < keys.size() ? keys[index] : OrderKey{};
}

// The signatures of one kind, with the vertex list measured at most once.
class Signatures {
public:
  Signatures(kernel::Solid solid, ElementKind kind) : solid_(std::move(solid)), kind_(kind) {}

  OrderKey operator()(std::uint64_t index) {
    switch (kind_) {
      case ElementKind::edge: return edge_signature(solid_, index);
      case ElementKind::vertex:
        // The optional tells "not measured yet" from "measured, but empty", so a failed
        // measurement is not repeated for each vertex.
        if (!vertex_keys_) vertex_keys_ = vertex_order_keys(solid_);
        return key_at(*vertex_keys_, index);
      default: return face_signature(solid_, index);
    }
  }

private:
  kernel::Solid solid_;
  ElementKind kind_;
  std::optional<std::vector<OrderKey>> vertex_keys_;
};

// Keeps the first appearance of each text. The order does not matter to the final name, since
// working_records sorts the seeds.
void add_seed(std::vector<std::string>& seeds, const std::string& text) {
  if (std::find(seeds.begin(), seeds.end(), text) == seeds.end()) seeds.push_back(text);
}

// Translates positions in the old element list into the numbers of the naming table. Positions
// past the end are dropped, so the result can be shorter than the input: positions {0, 5} with old
// numbers {12, 13} give {12}. Repeats may remain; working_records removes them, along with numbers
// that are no longer live.
std::vector<std::uint64_t> numbers_at(const std::vector<std::uint64_t>& positions,
                                      const RunList<std::uint64_t>& old_numbers) {
  std::vector<std::uint64_t> numbers;
  for (std::uint64_t position : positions) {
    if (position < old_numbers.size()) numbers.push_back(old_numbers[position]);
  }
  return numbers;
}

// One row of the table can hold several texts, and all of them become seeds of the element.
void add_seeds_from(std::vector<std::string>& seeds, const std::vector<std::uint64_t>& positions,
                    const SeedTable& table) {
  for (std::uint64_t position : positions) {
    if (position >= table.size()) continue;
    for (const std::string& text : table[position]) add_seed(seeds, text);
  }
}

// Leaves order_key unset; the caller has to attach it, or elements sharing a stem are ordered by
// the keys already in their entries.
Step empty_step(std::uint64_t feature, ElementKind kind) {
  Step step;
  step.feature_id = feature_id_of(feature);
  step.kind = kind;
  return step;
}

// The static empty list lets a short history be read by reference without a copy. A missing origin
// slot therefore gives a step without entries, and a missing seed slot gives entries without
// seeds.
const IndexLists& slot(const SlotHistory& history, std::size_t index) {
  static const IndexLists none;
  return index < history.size() ? history[index] : none;
}

const kernel::CombineOrigins& entry_or_empty(const std::vector<kernel::CombineOrigins>& list,
                                             std::uint64_t index) {
  static const kernel::CombineOrigins none;
  return index < list.size() ? list[index] : none;
}

void append(std::vector<std::uint64_t>& to, const std::vector<std::uint64_t>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

// The origins of step one's elements at `indices`, followed by `extra` (step two's tool
// elements) shifted past tool 1's.
kernel::CombineOrigins lift(const std::vector<kernel::CombineOrigins>& list,
                            const std::vector<std::uint64_t>& indices, std::uint64_t offset,
                            const std::vector<std::uint64_t>& extra) {
  // Indices refer to step one's result and are replaced by what step one made those elements from.
  // With offset 6, index 3 whose origins are first {0} and second {4}, and extra {2}, the result
  // is first {0} and second {4, 8}. Repeats are kept.
  kernel::CombineOrigins lifted;
  for (std::uint64_t index : indices) {
    if (index >= list.size()) continue;
    append(lifted.first, list[index].first);
    append(lifted.second, list[index].second);
  }
  for (std::uint64_t index : extra) lifted.second.push_back(offset + index);
  return lifted;
}

// Elements and the elements that made them (edges from faces, vertices from edges), composed.
void compose_kind(const std::vector<kernel::CombineOrigins>& first_elements,
                  const std::vector<kernel::CombineOrigins>& first_from,
                  const std::vector<kernel::CombineOrigins>& first_makers,
                  const std::vector<kernel::CombineOrigins>& second_elements,
                  const std::vector<kernel::CombineOrigins>& second_from, std::uint64_t element_offset,
                  std::uint64_t maker_offset, std::vector<kernel::CombineOrigins>& elements,
                  std::vector<kernel::CombineOrigins>& from) {
  for (std::size_t i = 0; i < second_elements.size(); ++i) {
    const kernel::CombineOrigins& element = second_elements[i];
    elements.push_back(lift(first_elements, element.first, element_offset, element.second));
    // Makers named by step two are elements of step one's result, so they are traced back through
    // the maker kind's own list and shifted by the maker offset. A missing entry becomes an empty
    // one, which keeps `from` parallel to `elements`.
    kernel::CombineOrigins made = i < second_from.size()
                                      ? lift(first_makers, second_from[i].first, maker_offset, second_from[i].second)
                                      : kernel::CombineOrigins{};
    // An edge created in step one and merely carried through step two has no element origins and
    // no makers in step two. Its makers are found here: if step one made edge 5 from faces first
    // {1} and second {2}, an element descending from edge 5 gets those faces too.
    for (std::uint64_t index : element.first) {
      if (index >= first_from.size()) continue;
      append(made.first, first_from[index].first);
      append(made.second, first_from[index].second);
    }
    from.push_back(std::move(made));
  }
}

void sort_unique_numbers(std::vector<std::uint64_t>& numbers) {
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
}

}  // namespace

// ---- Signatures ---------------------------------------------------------------------------------

OrderKey face_signature(const kernel::Solid& solid, std::uint64_t face) {
  kernel::KernelError error;
  const kernel::Face measured = kernel::face_at(solid.shape, face, error);
  // A failed measurement yields the default key instead of an error, so naming still completes;
  // elements that fail alike compare equal and are marked as ties when they share a stem.
  if (error.reports_failure()) return {};
  return {measured.surface == "plane" ? 0 : 1, measured.area, measured.centroid[0], measured.centroid[1],
          measured.centroid[2]};
}

// Built like a face key, with length in place of area and the curve kind as the shape class.
OrderKey edge_signature(const kernel::Solid& solid, std::uint64_t edge) {
  kernel::KernelError error;
  const kernel::EdgeMeasure measured = kernel::edge_length_and_centroid(solid.shape, edge, error);
  if (error.reports_failure()) return {};
  return {curve_class(measured.curve), measured.length, measured.centroid[0], measured.centroid[1],
          measured.centroid[2]};
}

// One kernel call returns all corners. Class and measure are zero for each, so position alone
// orders vertices. A failure returns an empty list, which key_at answers with default keys.
std::vector<OrderKey> vertex_order_keys(const kernel::Solid& solid) {
  kernel::KernelError error;
  const std::vector<kernel::VertexInfo> corners = kernel::vertices(solid.shape, error);
  if (error.reports_failure()) return {};
  std::vector<OrderKey> keys;
  keys.reserve(corners.size());
  for (const kernel::VertexInfo& corner : corners) {
    keys.push_back({0, 0.0, corner.position[0], corner.position[1], corner.position[2]});
  }
  return keys;
}

// The function holds its own Solid object rather than the caller's reference, so it can be called
// after this argument is gone. Copies of the function share one Signatures through the pointer,
// and with it the measured vertex list.
std::function<OrderKey(std::uint64_t)> signature_measure(const kernel::Solid& solid, ElementKind kind) {
  auto signatures = std::make_shared<Signatures>(solid, kind);
  return [signatures](std::uint64_t index) { return (*signatures)(index); };
}

// ---- Element lists of a body --------------------------------------------------------------------

std::uint64_t element_count(const doc::Body& body, ElementKind kind) {
  // Faces are counted from their names, which works for any representation; edges and vertices
  // need a boundary shape and count as zero without one.
  if (kind == ElementKind::face) return body.face_names.size();
  if (body.representation != "brep" || !body.shape) return 0;
  return kind == ElementKind::edge ? body.shape->shape.edge_count() : body.shape->shape.vertex_count();
}

// Ids come in index order, so the list can be looked up by position, as name_sub_shapes does with
// its seed texts.
std::vector<std::string> element_ids(const doc::Body& body, ElementKind kind) {
  const std::uint64_t count = element_count(body, kind);
  std::vector<std::string> ids;
  ids.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    ids.push_back(kind == ElementKind::edge     ? body.edge_id(i)
                  : kind == ElementKind::vertex ? body.vertex_id(i)
                                                : body.face_id(i));
  }
  return ids;
}

// ---- Single-operand histories ---------------------------------------------------------------------

Step name_sub_shapes(std::uint64_t feature, const kernel::Solid& solid, ElementKind kind,
                     const IndexLists& origin_lists, const IndexLists& seed_lists,
                     const RunList<std::uint64_t>& old_numbers,
                     const std::vector<std::string>& seed_texts) {
  Step step = empty_step(feature, kind);
  step.order_key = signature_measure(solid, kind);
  step.entries.reserve(origin_lists.size());
  // The origin lists decide how many entries there are, and their order must match the solid's
  // elements, because the entry index is what order_key later measures. With old numbers {10, 11,
  // 12}, an origin list {0, 2} gives origins 10 and 12; if both are live and no other element
  // shares them, the element counts as merged and keeps number 10.
  for (std::size_t i = 0; i < origin_lists.size(); ++i) {
    StepEntry& entry = step.entries.emplace_back();
    entry.origins = numbers_at(origin_lists[i], old_numbers);
    // Seed lists may be shorter than the origin lists or absent; the remaining elements simply
    // have no seeds.
    if (i < seed_lists.size()) {
      for (std::uint64_t position : seed_lists[i]) {
        if (position < seed_texts.size()) add_seed(entry.seeds, seed_texts[position]);
      }
    }
  }
  return step;
}

// Slot 2 lists old edges, which cannot be origins because origins are numbers in the face table.
// Their ids go in as seeds instead, so a face without face origins is named after its edges:
// feature id, "/f", the ids in brackets, then "#0".
Step name_blend_faces(std::uint64_t feature, const kernel::Solid& solid, const SlotHistory& history,
                      const RunList<std::uint64_t>& old_numbers,
                      const std::vector<std::string>& old_edge_ids) {
  return name_sub_shapes(feature, solid, ElementKind::face, slot(history, 0), slot(history, 2), old_numbers,
                         old_edge_ids);
}

// Edges get no seeds, so those without a live origin share one stem and are told apart by counters
// handed out in key order.
Step name_blend_edges(std::uint64_t feature, const kernel::Solid& solid, const SlotHistory& history,
                      const RunList<std::uint64_t>& old_numbers) {
  return name_sub_shapes(feature, solid, ElementKind::edge, slot(history, 1), {}, old_numbers, {});
}

Step name_blend_vertices(std::uint64_t feature, const kernel::Solid& solid, const SlotHistory& history,
                         const RunList<std::uint64_t>& old_numbers) {
  return name_sub_shapes(feature, solid, ElementKind::vertex, slot(history, 3), {}, old_numbers, {});
}

Step name_draft_faces(std::uint64_t feature, const kernel::Solid& solid, const SlotHistory& history,
                      const RunList<std::uint64_t>& old_numbers) {
  return name_sub_shapes(feature, solid, ElementKind::face, slot(history, 0), {}, old_numbers, {});
}

// Vertex origins sit in slot 2 here but in slot 3 of a blend history, so slot numbers cannot be
// carried over from one operation to another.
Step name_draft_vertices(std::uint64_t feature, const kernel::Solid& solid, const SlotHistory& history,
                         const RunList<std::uint64_t>& old_numbers) {
  return name_sub_shapes(feature, solid, ElementKind::vertex, slot(history, 2), {}, old_numbers, {});
}

// Offset histories hold slots in pairs, origins followed by seeds: 0 and 1 for faces, 2 and 3 for
// edges, 4 and 5 for vertices. The seed texts are ids of the same kind as the elements. They do
// not affect an element that keeps its old name.
Step name_offset_faces(std::uint64_t feature, const kernel::Solid& solid, const SlotHistory& history,
                       const RunList<std::uint64_t>& old_numbers,
                       const std::vector<std::string>& old_face_ids) {
  return name_sub_shapes(feature, solid, ElementKind::face, slot(history, 0), slot(history, 1), old_numbers,
                         old_face_ids);
}

Step name_offset_edges(std::uint64_t feature, const kernel::Solid& solid, const SlotHistory& history,
                       const RunList<std::uint64_t>& old_numbers,
                       const std::vector<std::string>& old_edge_ids) {
  return name_sub_shapes(feature, solid, ElementKind::edge, slot(history, 2), slot(history, 3), old_numbers,
                         old_edge_ids);
}

Step name_offset_vertices(std::uint64_t feature, const kernel::Solid& solid, const SlotHistory& history,
                          const RunList<std::uint64_t>& old_numbers,
                          const std::vector<std::string>& old_vertex_ids) {
  return name_sub_shapes(feature, solid, ElementKind::vertex, slot(history, 4), slot(history, 5), old_numbers,
                         old_vertex_ids);
}

// ---- Combine histories -----------------------------------------------------------------------------

Step name_faces(std::uint64_t feature, const kernel::Solid& solid, const kernel::CombineHistory& history,
                const RunList<std::uint64_t>& old_numbers, const SeedTable& face_seeds) {
  Step step = empty_step(feature, ElementKind::face);
  step.entries.reserve(history.faces.size());
  for (std::size_t i = 0; i < history.faces.size(); ++i) {
    StepEntry& entry = step.entries.emplace_back();
    // The two operands are treated differently: elements of the first pass on their numbers,
    // elements of the second contribute texts. A face that comes from the second operand alone
    // thus has no origins and gets a fresh name carrying its seeds.
    entry.origins = numbers_at(history.faces[i].first, old_numbers);
    add_seeds_from(entry.seeds, history.faces[i].second, face_seeds);
  }
  step.order_key = signature_measure(solid, ElementKind::face);
  return step;
}

// An edge where two faces meet may descend from no old edge, so the faces that made it are added
// as seeds from both operands. Without them such edges would share a stem and differ by counter
// alone.
Step name_edges(std::uint64_t feature, const kernel::Solid& solid, const kernel::CombineHistory& history,
                const RunList<std::uint64_t>& old_numbers, const SeedTable& edge_seeds,
                const SeedTable& first_faces, const SeedTable& second_faces) {
  Step step = empty_step(feature, ElementKind::edge);
  step.entries.reserve(history.edges.size());
  for (std::size_t i = 0; i < history.edges.size(); ++i) {
    StepEntry& entry = step.entries.emplace_back();
    entry.origins = numbers_at(history.edges[i].first, old_numbers);
    add_seeds_from(entry.seeds, history.edges[i].second, edge_seeds);
    if (i < history.edges_from_faces.size()) {
      add_seeds_from(entry.seeds, history.edges_from_faces[i].first, first_faces);
      add_seeds_from(entry.seeds, history.edges_from_faces[i].second, second_faces);
    }
  }
  step.order_key = signature_measure(solid, ElementKind::edge);
  return step;
}

// Follows the pattern of name_edges one dimension down: the edges that meet at a vertex seed its
// name.
Step name_vertices(std::uint64_t feature, const kernel::Solid& solid, const kernel::CombineHistory& history,
                   const RunList<std::uint64_t>& old_numbers, const SeedTable& vertex_seeds,
                   const SeedTable& first_edges, const SeedTable& second_edges) {
  Step step = empty_step(feature, ElementKind::vertex);
  step.entries.reserve(history.vertices.size());
  for (std::size_t i = 0; i < history.vertices.size(); ++i) {
    StepEntry& entry = step.entries.emplace_back();
    entry.origins = numbers_at(history.vertices[i].first, old_numbers);
    add_seeds_from(entry.seeds, history.vertices[i].second, vertex_seeds);
    if (i < history.vertices_from_edges.size()) {
      add_seeds_from(entry.seeds, history.vertices_from_edges[i].first, first_edges);
      add_seeds_from(entry.seeds, history.vertices_from_edges[i].second, second_edges);
    }
  }
  step.order_key = signature_measure(solid, ElementKind::vertex);
  return step;
}

// ---- Moved bodies ---------------------------------------------------------------------------------

Step deferred_transform_step(std::uint64_t feature, const kernel::Solid& solid, ElementKind kind,
                             const std::vector<std::uint64_t>& sources,
                             const RunList<std::uint64_t>& old_numbers) {
  Step step = empty_step(feature, kind);
  step.entries.reserve(sources.size());
  for (std::uint64_t source : sources) {
    StepEntry& entry = step.entries.emplace_back();
    // Each element has at most one origin. If no other element shares that live origin, the
    // element keeps its number and name, and is never measured. Two elements with one source count
    // as pieces, get fresh names and are measured to order them. A source out of range leaves the
    // entry without origins, so it is named as new.
    if (source < old_numbers.size()) entry.origins.push_back(old_numbers[source]);
  }
  step.order_key = signature_measure(solid, kind);
  return step;
}

// The source lists are indexed by kind: 0 for faces, 1 for edges, 2 for vertices.
Step deferred_transform_faces(std::uint64_t feature, const kernel::Solid& solid, const MoveSources& sources,
                              const RunList<std::uint64_t>& old_numbers) {
  return deferred_transform_step(feature, solid, ElementKind::face, sources[0], old_numbers);
}

Step deferred_transform_edges(std::uint64_t feature, const kernel::Solid& solid, const MoveSources& sources,
                              const RunList<std::uint64_t>& old_numbers) {
  return deferred_transform_step(feature, solid, ElementKind::edge, sources[1], old_numbers);
}

Step deferred_transform_vertices(std::uint64_t feature, const kernel::Solid& solid, const MoveSources& sources,
                                 const RunList<std::uint64_t>& old_numbers) {
  return deferred_transform_step(feature, solid, ElementKind::vertex, sources[2], old_numbers);
}

// ---- Operations on combine histories ---------------------------------------------------------------

kernel::CombineHistory history_from_combine(const kernel::CombineHistory& whole, const kernel::LumpOrigins& lump) {
  // Entries follow the order of the lump's lists, so entry i of the slice belongs to the lump's
  // element i. The positions inside an entry still refer to the whole operands, so the same old
  // numbers and seed tables fit every slice. Indices out of range become empty entries, which
  // keeps the parallel lists aligned.
  kernel::CombineHistory slice;
  for (std::uint64_t face : lump.faces) slice.faces.push_back(entry_or_empty(whole.faces, face));
  for (std::uint64_t edge : lump.edges) {
    slice.edges.push_back(entry_or_empty(whole.edges, edge));
    slice.edges_from_faces.push_back(entry_or_empty(whole.edges_from_faces, edge));
  }
  for (std::uint64_t vertex : lump.vertices) {
    slice.vertices.push_back(entry_or_empty(whole.vertices, vertex));
    slice.vertices_from_edges.push_back(entry_or_empty(whole.vertices_from_edges, vertex));
  }
  return slice;
}

// Folds two combines in a row into one whose second operand is tool 1's elements followed by tool
// 2's. Seed tables used with the result must be laid out the same way, and the offsets must equal
// tool 1's element counts: with 6 faces in tool 1, face 2 of tool 2 becomes position 8.
kernel::CombineHistory compose_combine_histories(const kernel::CombineHistory& first_step,
                                                 const kernel::CombineHistory& second_step,
                                                 const ToolOffsets& offsets) {
  kernel::CombineHistory composed;
  for (const kernel::CombineOrigins& face : second_step.faces) {
    kernel::CombineOrigins lifted = lift(first_step.faces, face.first, offsets.faces, face.second);
    // Two step-one faces merged in step two can share an origin, so repeats are removed here. Edge
    // and vertex lists may keep repeats, which the naming builders and working_records drop later.
    sort_unique_numbers(lifted.first);
    sort_unique_numbers(lifted.second);
    composed.faces.push_back(std::move(lifted));
  }
  compose_kind(first_step.edges, first_step.edges_from_faces, first_step.faces, second_step.edges,
               second_step.edges_from_faces, offsets.edges, offsets.faces, composed.edges,
               composed.edges_from_faces);
  // Edges are the makers of vertices, so step one's edges and the edge offset take the places that
  // faces had in the call above.
  compose_kind(first_step.vertices, first_step.vertices_from_edges, first_step.edges, second_step.vertices,
               second_step.vertices_from_edges, offsets.vertices, offsets.edges, composed.vertices,
               composed.vertices_from_edges);
  return composed;
}

}  // namespace kelvo::naming
