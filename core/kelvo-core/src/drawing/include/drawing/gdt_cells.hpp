#pragma once
// What a GD&T symbol prints, as the sheet draws it: the symbol in words (kind, characteristic and
// modifiers by their wire words, as the view geometry answers them) and the texts of its row of
// boxes. The view geometry answers these cells for every symbol and the sheet draws the same
// ones, so a frame reads the same on the screen, in a PDF and in a DXF.
#include <string>
#include <string_view>
#include <vector>

#include "kelvo/geometry.hpp"

namespace kelvo::drawing {

// The height of a frame's row of boxes on the sheet, in mm, and the side of its narrowest box:
// what prints and what the sheet checks for overlaps are one box.
constexpr double kGdtBoxHeight = 6.4;

struct SceneDatumRef {
  std::string label;
  std::string modifier = "none";
  bool missing = false;  // no datum symbol of the drawing carries the letter

  bool operator==(const SceneDatumRef&) const = default;
};

// One symbol of a view. Words it does not know print as nothing (modifiers) or "?" (the
// characteristic), never as a refusal: it is read from a reply, not from a client.
struct SceneGdt {
  std::string kind = "frame";  // "frame" or "datum"
  std::string label;           // a datum's letter
  std::string characteristic = "flatness";
  double tolerance = 0.0;  // zone width, millimetres
  bool diameter = false;
  std::string modifier = "none";
  std::vector<SceneDatumRef> datums;  // primary first
  double x = 0.0;  // lower-left corner of the boxes, view millimetres
  double y = 0.0;
  std::vector<Vec2> points;  // where the leaders end, view millimetres
  bool dangling = false;

  bool operator==(const SceneGdt&) const = default;
};

// The one Unicode character a characteristic's wire word prints as; "?" for any other word.
std::string_view gdt_characteristic_symbol(std::string_view characteristic);
// The zone width as the shortest decimal that reads back to the same double, never with an
// exponent and whatever the process's locale; "0" for zero and for a value that is not finite.
std::string gdt_tolerance_text(double tolerance);
// A datum: its letter. Any other kind: the characteristic's symbol, the tolerance cell (⌀ when
// cylindrical, the width, then Ⓜ or Ⓛ), then one cell per datum reference (its letter, then Ⓜ or
// Ⓛ).
std::vector<std::string> gdt_cells(const SceneGdt& symbol);

}  // namespace kelvo::drawing
