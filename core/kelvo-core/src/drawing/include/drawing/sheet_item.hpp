#pragma once
// Something standing on a sheet, as a reply names what a placement lands over or leaves the page.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kelvo/entity_id.hpp"

namespace kelvo::drawing {

// The record an item of a sheet is, by kind and number: number 0 for room no record holds (the
// corner kept for a title block).
struct SheetRecord {
  doc::EntityKind kind = doc::EntityKind::drawing_view;
  std::uint64_t number = 0;

  template <doc::EntityKind Kind>
  static SheetRecord of(doc::RecordNumber<Kind> number) {
    return {Kind, number.value};
  }
  bool operator==(const SheetRecord&) const = default;
};

// Its record, and a view's name or what the item is ("title block", "parts list", "revision table",
// "hole table", "bend table", "dimension", an annotation's kind, "datum" or "frame").
struct SheetItem {
  SheetRecord record;
  std::string name;

  // The id a reply names it by.
  std::string id() const { return doc::format_entity_id(doc::make_entity_id(record.kind, record.number)); }
  bool operator==(const SheetItem&) const = default;
};

// How far an item reaches past each edge of its page, paper millimetres; 0 where it stays on it.
struct PastEdges {
  double left = 0.0;
  double right = 0.0;
  double bottom = 0.0;
  double top = 0.0;

  bool any() const { return left > 0.0 || right > 0.0 || bottom > 0.0 || top > 0.0; }
  bool operator==(const PastEdges&) const = default;
};
struct OffSheet {
  SheetItem item;
  PastEdges past;
  bool operator==(const OffSheet&) const = default;
};

// A record placed, with what it covers where it landed and what of it lies past the page: nothing
// when the sheet had room for it. Placed by default, what moved to make room for it (whose
// findings are counted with its own) and, where they are not all clear, the largest standard
// scale that would hold them.
template <typename Number>
struct Placed {
  Number record{};
  std::vector<SheetItem> overlaps;
  std::vector<OffSheet> off_sheet;
  std::vector<SheetItem> moved;
  std::optional<double> fits_at_scale;
};

}  // namespace kelvo::drawing
