#pragma once
// Carries the provenance names of two operands' faces and edges through a boolean onto its result.
#include <string>
#include <vector>

#include "kernel/lineage.hpp"

namespace kelvo::feature {

// One name list per face and one per edge, in the shape's face and edge order.
struct ElementNameLists {
  std::vector<std::vector<std::string>> faces;
  std::vector<std::vector<std::string>> edges;

  bool operator==(const ElementNameLists&) const = default;
};

// The names of every face and edge of the result that `history` describes: each element gathers
// the names of the operand elements it came from, and an edge made where faces met also gathers
// those faces' names, so a later feature can find it by either face. Each list is sorted by bytes
// without repeats; an index past an operand's lists contributes nothing.
ElementNameLists map_history_names(const ElementNameLists& first, const ElementNameLists& second,
                                   const kernel::CombineHistory& history);

}  // namespace kelvo::feature
