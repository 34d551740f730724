#pragma once
// Where each face, edge and vertex of a kernel result came from, as plain positions in the inputs'
// canonical element lists. The document's naming steps carry face, edge and vertex names across an
// edit with these records. No Open CASCADE here.
//
// Every record has one entry per result element of its kind, in the result's canonical order. The
// operation that builds the result owns its record: it sizes each list to the result before
// capturing, the captures only append, and the operation normalises the lists afterwards (sorted
// ascending, no repeats). An entry whose lists are all empty is an element with no traceable origin.
#include <cstdint>
#include <vector>

namespace kelvo::kernel {

// Positions in one input's canonical face, edge or vertex list.
using IndexList = std::vector<std::uint64_t>;
// One index list per result element.
using IndexLists = std::vector<IndexList>;
// One input position per result element, or the caller's "none" value.
using PositionTable = std::vector<std::uint64_t>;

// The origins of one result element in the first and in the second operand.
struct CombineOrigins {
  IndexList first;
  IndexList second;

  bool operator==(const CombineOrigins&) const = default;
};

// The lineage of a two-operand operation. The "from" lists hold what a result edge (vertex) was
// generated from: the operand faces (edges) whose meeting made it. Single-operand operations fill
// only `first`.
struct CombineHistory {
  std::vector<CombineOrigins> faces;
  std::vector<CombineOrigins> edges;
  std::vector<CombineOrigins> edges_from_faces;
  std::vector<CombineOrigins> vertices;
  std::vector<CombineOrigins> vertices_from_edges;

  bool operator==(const CombineHistory&) const = default;
};

// The origins of one element of a body cut by tagged tools (a thread): positions in the body's
// lists, and the tags of the tools the element is an image of.
struct TaggedOrigins {
  IndexList first;
  std::vector<std::uint8_t> tags;

  bool operator==(const TaggedOrigins&) const = default;
};

// The five aspects of CombineHistory, for a body and its tagged tools.
struct TaggedHistory {
  std::vector<TaggedOrigins> faces;
  std::vector<TaggedOrigins> edges;
  std::vector<TaggedOrigins> edges_from_faces;
  std::vector<TaggedOrigins> vertices;
  std::vector<TaggedOrigins> vertices_from_edges;

  bool operator==(const TaggedHistory&) const = default;
};

// Fillets and chamfers. A round (or chamfer) face has an empty `faces` entry and lists the edge it
// replaced in `faces_from_edges`; a blended edge is listed in no `edges` entry.
struct BlendHistory {
  IndexLists faces;
  IndexLists edges;
  IndexLists faces_from_edges;  // one entry per result face
  IndexLists vertices;

  bool operator==(const BlendHistory&) const = default;
};

// Drafts: per result face, edge and vertex, the body's elements it is the tapered (or kept) image
// of, and the body's faces the draft actually tilted (tangent neighbours included), ascending.
struct DraftHistory {
  IndexLists faces;
  IndexLists edges;
  IndexLists vertices;
  IndexList tapered;

  bool operator==(const DraftHistory&) const = default;
};

// Thickening, shells and hollows: per kind, what a result element was modified from (or kept as),
// then what it was generated from.
struct OffsetHistory {
  IndexLists faces;
  IndexLists faces_generated;
  IndexLists edges;
  IndexLists edges_generated;
  IndexLists vertices;
  IndexLists vertices_generated;

  bool operator==(const OffsetHistory&) const = default;
};
// The same six lists as the shells, the thickening and the identity of an unchanged body name them.
using ElementHistory = OffsetHistory;

// The origin of one result element of a feature built from a profile: the numbers of the profile
// curves it came from (sorted, no repeats) and whether it lies on the start or end cap. No origins
// and both flags false means nothing was recorded for the element.
struct ElementOrigins {
  IndexList origins;
  bool at_start = false;
  bool at_end = false;

  bool operator==(const ElementOrigins&) const = default;
};

struct NamingHistory {
  std::vector<ElementOrigins> faces;
  std::vector<ElementOrigins> edges;
  std::vector<ElementOrigins> vertices;

  bool operator==(const NamingHistory&) const = default;
};

// Sort the list ascending and drop repeats, in place.
void normalize_index_list(IndexList& list);
// The same for every index list.
void normalize_index_list_vector(IndexLists& lists);
// The same for both lists of every entry of one CombineHistory aspect.
void normalize_index_lists(std::vector<CombineOrigins>& aspect);
// The same for every aspect of the record.
void normalize_combine_history(CombineHistory& history);
// The same for `first` and for `tags` of every entry of one TaggedHistory aspect, independently.
void normalize_tagged_index_lists(std::vector<TaggedOrigins>& aspect);

}  // namespace kelvo::kernel
