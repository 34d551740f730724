/*
 * Turns one scene GD&T symbol into the strings printed in its boxes. A datum gives a single cell,
 * its label; any other kind gives the characteristic's glyph, the tolerance zone, then one cell
 * per datum reference in stored order. The helpers keep no state, and a word that does not parse
 * becomes "?" or no mark instead of an error.
 */
#include "drawing/gdt_cells.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>

#include "drawing/vocabulary.hpp"

namespace kelvo::drawing {
namespace gdt_cells_detail {

// By characteristic code, in the order of the enumeration.
constexpr std::array<std::string_view, 14> glyphs{"\u23E4", "\u23E5", "\u25CB", "\u232D", "\u2312", "\u2313", "\u2220",
                                                  "\u27C2", "\u2225", "\u2316", "\u25CE", "\u232F", "\u2197", "\u2330"};

constexpr std::string_view diameter_sign = "\u2300";

std::string_view modifier_mark(std::string_view modifier) {
  switch (parse_material_modifier(modifier).value_or(doc::MaterialModifier::none)) {
    case doc::MaterialModifier::mmc: return "\u24C2";
    case doc::MaterialModifier::lmc: return "\u24C1";
    default: return {};
  }
}

}  // namespace gdt_cells_detail

using namespace gdt_cells_detail;

std::string_view gdt_characteristic_symbol(std::string_view characteristic) {
  const std::optional<doc::GdtCharacteristic> code = parse_gdt_characteristic(characteristic);
  // The enumeration value is the index, so adding or reordering a characteristic means changing
  // the table with it.
  return code ? glyphs[static_cast<std::size_t>(*code)] : std::string_view("?");
}

std::string gdt_tolerance_text(double tolerance) {
  if (!std::isfinite(tolerance) || tolerance == 0.0) return "0";
  // Fixed notation: a drawing never prints 1e-05. The largest finite double needs 309 digits.
  std::array<char, 400> buffer{};
  // With no precision given, to_chars writes the shortest digits that read back as the same
  // double: 0.1 gives "0.1". It adds no terminator, so the text ends at written.ptr.
  const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), tolerance, std::chars_format::fixed);
  return std::string(buffer.data(), written.ptr);
}

std::vector<std::string> gdt_cells(const SceneGdt& symbol) {
  if (symbol.kind == "datum") return {symbol.label};
  std::vector<std::string> cells;
  cells.reserve(2 + symbol.datums.size());
  cells.emplace_back(gdt_characteristic_symbol(symbol.characteristic));
  std::string zone = symbol.diameter ? std::string(diameter_sign) : std::string();
  // With diameter set, tolerance 0.1 and modifier mmc, the cell reads "⌀0.1Ⓜ".
  zone += gdt_tolerance_text(symbol.tolerance);
  zone += modifier_mark(symbol.modifier);
  cells.push_back(std::move(zone));
  for (const SceneDatumRef& datum : symbol.datums) {
    cells.push_back(datum.label + std::string(modifier_mark(datum.modifier)));
  }
  return cells;
}

}  // namespace kelvo::drawing
