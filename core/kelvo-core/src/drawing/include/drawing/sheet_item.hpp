#pragma once
// Something standing on a sheet, as a reply names what a placement lands over.
#include <string>
#include <vector>

namespace kelvo::drawing {

// Its id, and a view's name or what the item is ("title block", "parts list", "revision table",
// "hole table", "bend table").
struct SheetItem {
  std::string id;
  std::string name;
  bool operator==(const SheetItem&) const = default;
};

// A record placed where its caller left the place out, with what it covers there: nothing when
// the sheet had room for it.
template <typename Number>
struct Placed {
  Number record{};
  std::vector<SheetItem> overlaps;
};

}  // namespace kelvo::drawing
