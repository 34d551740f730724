/*
 * Small pieces the flange commands share: the text describing the stock, and the side of the
 * sketch plane as words and as a signed span.
 */
#include "sheet_metal_commands.hpp"

namespace kelvo::bus {

// The limits are prose in the description only; this schema itself enforces none of them.
json sheet_metal_stock_schema() {
  return {{"description",
           std::string("The stock the part is folded from, e.g. ") + kSheetMetalStockExample +
               ". thickness is how thick the wall is; the other three are the press-brake setup later bends read. "
               "Lengths in millimetres and greater than zero; kFactor strictly between 0 and 1 (0 the inside face, 1 "
               "the outside); relief.type rectangular, round or tear, a rectangular or round relief carrying a width "
               "and a depth greater than zero and a tear carrying neither. A query.sheet_metal_rules row works "
               "verbatim, its id, label, material, ref and source not stored. Required, and never null."}};
}

// With depth 10, front gives 0 to 10, back -10 to 0 and middle -5 to 5. For a positive depth
// `from` is the lower end.
SheetSpan sheet_side_span(SheetSide side, double depth) {
  switch (side) {
    case SheetSide::back:
      return {-depth, 0.0};
    case SheetSide::middle:
      return {-depth / 2, depth / 2};
    case SheetSide::front:
      // Front leaves the switch for the final return, so every path returns a span.
      break;
  }
  return {0.0, depth};
}

std::vector<ChoiceField<SheetSide>::Word> sheet_side_words() {
  return {{"front", SheetSide::front}, {"back", SheetSide::back}, {"middle", SheetSide::middle}};
}

}  // namespace kelvo::bus
