/*
 * Holds a fixed table of drawing sheet formats and hands it out by constant reference, so callers
 * share one copy; nothing is looked up or converted here.
 */
#include "catalog/sheet_sizes.hpp"

namespace kelvo::catalog {

// The ANSI edges are the exact millimetre values of their inch definitions; nothing is rounded.
const std::vector<SheetSizeRow>& sheet_sizes() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid. The short edge comes first: 8.5 x 11 in is 8.5 * 25.4 = 215.9 by 279.4 mm.
  static const std::vector<SheetSizeRow> rows{
      {"iso-a4", "A4", "iso-a", 210, 297, "ISO 216:2007, A series"},
      {"iso-a3", "A3", "iso-a", 297, 420, "ISO 216:2007, A series"},
      {"iso-a2", "A2", "iso-a", 420, 594, "ISO 216:2007, A series"},
      {"iso-a1", "A1", "iso-a", 594, 841, "ISO 216:2007, A series"},
      {"iso-a0", "A0", "iso-a", 841, 1189, "ISO 216:2007, A series"},
      {"ansi-a", "ANSI A", "ansi", 215.9, 279.4, "ASME Y14.1-2020, 8.5 x 11 in"},
      {"ansi-b", "ANSI B", "ansi", 279.4, 431.8, "ASME Y14.1-2020, 11 x 17 in"},
      {"ansi-c", "ANSI C", "ansi", 431.8, 558.8, "ASME Y14.1-2020, 17 x 22 in"},
      {"ansi-d", "ANSI D", "ansi", 558.8, 863.6, "ASME Y14.1-2020, 22 x 34 in"},
      {"ansi-e", "ANSI E", "ansi", 863.6, 1117.6, "ASME Y14.1-2020, 34 x 44 in"},
  };
  return rows;
}

}  // namespace kelvo::catalog
