#pragma once
// The standard drawing-sheet sizes. A vocabulary, not a dependency: a sheet stores its two lengths
// and never a reference to a row, and a size the table lacks is set by sending the two lengths.
#include <string>
#include <vector>

namespace kelvo::catalog {

// Two edges rather than a width and a height: which way round a sheet is drawn is the sheet's own.
struct SheetSizeRow {
  std::string id;      // "iso-a3"
  std::string label;   // "A3"
  std::string series;  // "iso-a" or "ansi"
  double shortEdge = 0.0;  // mm
  double longEdge = 0.0;   // mm
  std::string ref;
};

// The ten rows in their fixed order, built on the first call (safe from any thread). The first row
// is the size a sheet gets when none is named; an id resolves by exact equality.
const std::vector<SheetSizeRow>& sheet_sizes();

}  // namespace kelvo::catalog
