#pragma once
// The builders of naming steps from what a kernel operation reports about its result, and the
// geometric signatures that order elements of equal lineage. The kernel measures; nothing here
// sees Open CASCADE.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/naming.hpp"
#include "kernel/naming_capture.hpp"
#include "kernel/solid.hpp"

namespace kelvo::doc {
struct Body;
}

namespace kelvo::naming {

// Per result element, the indices of the input elements it came from.
using IndexLists = std::vector<std::vector<std::uint64_t>>;
// A single-operand history: several slots of index lists (a blend has four, a draft three, an
// offset six); a missing slot reads as empty.
using SlotHistory = std::vector<IndexLists>;

// Each measures one element of the shape; a kernel failure gives the zero key.
OrderKey face_signature(const kernel::Solid& solid, std::uint64_t face);
OrderKey edge_signature(const kernel::Solid& solid, std::uint64_t edge);
// One key per vertex in vertex order; empty when the kernel cannot read the vertices.
std::vector<OrderKey> vertex_order_keys(const kernel::Solid& solid);
// The signature of element i of one kind, measured when asked; the vertex list is read at most
// once, and copies of the function share what was read.
std::function<OrderKey(std::uint64_t)> signature_measure(const kernel::Solid& solid, ElementKind kind);

// The elements of one kind of a body's current shape (faces by its face names, edges and
// vertices by its exact shape) and their ids, one per position.
std::uint64_t element_count(const doc::Body& body, ElementKind kind);
std::vector<std::string> element_ids(const doc::Body& body, ElementKind kind);

// The general builder: element i descends from the old numbers at the positions origin_lists[i]
// and is seeded by seed_texts at the positions seed_lists[i]; positions past a table are dropped.
Step name_sub_shapes(std::uint64_t feature, const kernel::Solid& solid, ElementKind kind,
                     const IndexLists& origin_lists, const IndexLists& seed_lists,
                     const RunList<std::uint64_t>& old_numbers,
                     const std::vector<std::string>& seed_texts);

// Fillets and chamfers (faces seeded by the old body's edge ids), drafts, and hollows, shells and
// thickenings (each kind seeded by the old body's ids of that kind).
Step name_blend_faces(std::uint64_t feature, const kernel::Solid& solid, const SlotHistory& history,
                      const RunList<std::uint64_t>& old_numbers,
                      const std::vector<std::string>& old_edge_ids);
Step name_blend_edges(std::uint64_t feature, const kernel::Solid& solid, const SlotHistory& history,
                      const RunList<std::uint64_t>& old_numbers);
Step name_blend_vertices(std::uint64_t feature, const kernel::Solid& solid, const SlotHistory& history,
                         const RunList<std::uint64_t>& old_numbers);
Step name_draft_faces(std::uint64_t feature, const kernel::Solid& solid, const SlotHistory& history,
                      const RunList<std::uint64_t>& old_numbers);
Step name_draft_vertices(std::uint64_t feature, const kernel::Solid& solid, const SlotHistory& history,
                         const RunList<std::uint64_t>& old_numbers);
Step name_offset_faces(std::uint64_t feature, const kernel::Solid& solid, const SlotHistory& history,
                       const RunList<std::uint64_t>& old_numbers,
                       const std::vector<std::string>& old_face_ids);
Step name_offset_edges(std::uint64_t feature, const kernel::Solid& solid, const SlotHistory& history,
                       const RunList<std::uint64_t>& old_numbers,
                       const std::vector<std::string>& old_edge_ids);
Step name_offset_vertices(std::uint64_t feature, const kernel::Solid& solid, const SlotHistory& history,
                          const RunList<std::uint64_t>& old_numbers,
                          const std::vector<std::string>& old_vertex_ids);

// Entry j of a seed table holds the texts of the second input's element j (or of the body's own
// element j, for the "from" tables).
using SeedTable = std::vector<std::vector<std::string>>;

// Steps from a combine-style history: origins through `first` and the old numbers, seeds from the
// tables for `second` and, for edges and vertices, for what they were generated from.
Step name_faces(std::uint64_t feature, const kernel::Solid& solid, const kernel::CombineHistory& history,
                const RunList<std::uint64_t>& old_numbers, const SeedTable& face_seeds);
Step name_edges(std::uint64_t feature, const kernel::Solid& solid, const kernel::CombineHistory& history,
                const RunList<std::uint64_t>& old_numbers, const SeedTable& edge_seeds,
                const SeedTable& first_faces, const SeedTable& second_faces);
Step name_vertices(std::uint64_t feature, const kernel::Solid& solid, const kernel::CombineHistory& history,
                   const RunList<std::uint64_t>& old_numbers, const SeedTable& vertex_seeds,
                   const SeedTable& first_edges, const SeedTable& second_edges);

// A moved or copied body: element i is the image of source element sources[i]. Nothing is
// measured until the naming asks; copies of the step share what was measured.
Step deferred_transform_step(std::uint64_t feature, const kernel::Solid& solid, ElementKind kind,
                             const std::vector<std::uint64_t>& sources,
                             const RunList<std::uint64_t>& old_numbers);
// The source indices of a moved shape: faces, edges, vertices.
using MoveSources = std::array<std::vector<std::uint64_t>, 3>;
Step deferred_transform_faces(std::uint64_t feature, const kernel::Solid& solid, const MoveSources& sources,
                              const RunList<std::uint64_t>& old_numbers);
Step deferred_transform_edges(std::uint64_t feature, const kernel::Solid& solid, const MoveSources& sources,
                              const RunList<std::uint64_t>& old_numbers);
Step deferred_transform_vertices(std::uint64_t feature, const kernel::Solid& solid, const MoveSources& sources,
                                 const RunList<std::uint64_t>& old_numbers);

// The slice of a whole result's history that describes one lump of it.
kernel::CombineHistory history_from_combine(const kernel::CombineHistory& whole, const kernel::LumpOrigins& lump);

// Two combines in a row (the body with tool 1, then that result with tool 2) as one: `first`
// indices refer to the old body, `second` to tool 1's elements followed by tool 2's, shifted by
// tool 1's face, edge and vertex counts.
struct ToolOffsets {
  std::uint64_t faces = 0;
  std::uint64_t edges = 0;
  std::uint64_t vertices = 0;
};
kernel::CombineHistory compose_combine_histories(const kernel::CombineHistory& first_step,
                                                 const kernel::CombineHistory& second_step,
                                                 const ToolOffsets& offsets);

}  // namespace kelvo::naming
