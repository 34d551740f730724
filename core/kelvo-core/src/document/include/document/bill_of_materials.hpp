#pragma once
// The parts list of a document, worked out afresh from its components and placements on every
// call: one row per component definition, in document order, never one per placement.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document/record_numbers.hpp"
#include "document/timeline.hpp"

namespace kelvo::doc {

class Document;

// The definition's 1-based position among the definitions not excluded from the parts list, in
// document order; nothing when it is excluded or not in the document. Setting or clearing the
// flag on one definition renumbers every one after it.
std::optional<std::uint64_t> bom_item_number(const Document& document, std::uint64_t component);

struct BomRow {
  ComponentNumber component;
  std::uint64_t item = 0;
  std::string name;
  std::uint64_t quantity = 0;
  PartMetadata metadata;
  std::vector<BomRow> children;  // structured rows only

  bool operator==(const BomRow&) const = default;
};

struct BomExclusion {
  ComponentNumber component;
  std::string name;

  bool operator==(const BomExclusion&) const = default;
};

// The rows in document order; structured rows also carry `children`, the next level of the
// placement tree, where a row's quantity counts the definition's placements inside all instances
// of its parent row together. An excluded definition makes no row and its placements' children
// are passed up to its level.
std::vector<BomRow> bom_rows(const Document& document, bool structured);

// Every definition excluded from the parts list, in document order.
std::vector<BomExclusion> bom_excluded(const Document& document);

}  // namespace kelvo::doc
