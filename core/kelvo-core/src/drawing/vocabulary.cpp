/*
 * Translates the drawing enumerations to and from their words, sorts dimension kinds into groups,
 * and describes the columns of the hole and bend tables. Each enumeration has one constant table,
 * and its name and parse functions both go through it, so the two directions cannot drift apart.
 * The directions treat bad input differently: an unknown code becomes the table's fallback word,
 * while an unknown word gives an empty result that the caller has to handle.
 */
#include "drawing/vocabulary.hpp"

#include <array>
#include <cstddef>

namespace kelvo::drawing {
namespace vocabulary_detail {

// The words of an enumeration in code order; a code past the end reads as `fallback`.
template <typename Enum, std::size_t N>
struct WordTable {
  // A word's position is its enumerator's code, so the words have to stand in the enumeration's
  // order. Swapping two would silently change what both directions mean. Too many words for N does
  // not compile, but too few does and leaves the remaining codes with empty words.
  std::array<std::string_view, N> words;
  Enum fallback;

  std::string_view name(Enum value) const {
    // A negative code turns into a very large unsigned number here, so the single comparison with
    // N catches it too.
    const auto code = static_cast<std::size_t>(value);
    return code < N ? words[code] : words[static_cast<std::size_t>(fallback)];
  }
  std::optional<Enum> parse(std::string_view word) const {
    // An exact, case-sensitive match: "iso" is found and "ISO" is not. The index of the match is
    // the code, so "angular" among the dimension kinds gives 5.
    for (std::size_t code = 0; code < N; ++code) {
      if (words[code] == word) return static_cast<Enum>(code);
    }
    return std::nullopt;
  }
};

using doc::AnnotationKind;
using doc::DimensionKind;
using doc::DraftingStandard;
using doc::GdtCharacteristic;
using doc::GdtKind;
using doc::MaterialModifier;
using doc::ProjectionAngle;
using doc::ProjectionSide;
using doc::TableGrowth;
using doc::ToleranceKind;
using doc::ViewDirection;

// A code of 9 would read as "iso", which parses back to iso, so a value out of range does not
// survive a round trip through its word.
constexpr WordTable<DraftingStandard, 2> standards{{"iso", "asme"}, DraftingStandard::iso};
constexpr WordTable<ProjectionAngle, 2> projections{{"first", "third"}, ProjectionAngle::first};
constexpr WordTable<AnnotationKind, 8> annotation_kinds{
    {"note", "centre_mark", "centreline", "surface_finish", "weld", "callout", "balloon", "bend_callout"},
    AnnotationKind::note};
constexpr WordTable<DimensionKind, 8> dimension_kinds{
    {"aligned", "horizontal", "vertical", "radial", "diameter", "angular", "ordinate_x", "ordinate_y"},
    DimensionKind::aligned};
constexpr WordTable<ToleranceKind, 5> tolerance_kinds{{"none", "symmetric", "deviation", "limits", "fit"},
                                                      ToleranceKind::none};
// The fallback is a separate choice and need not be the first word: here it is flatness, code 1,
// while code 0 is straightness. The sides below likewise fall back to right, not left.
constexpr WordTable<GdtCharacteristic, 14> characteristics{
    {"straightness", "flatness", "circularity", "cylindricity", "profile_line", "profile_surface", "angularity",
     "perpendicularity", "parallelism", "position", "concentricity", "symmetry", "circular_runout", "total_runout"},
    GdtCharacteristic::flatness};
constexpr WordTable<GdtKind, 2> gdt_kinds{{"datum", "frame"}, GdtKind::frame};
constexpr WordTable<MaterialModifier, 3> modifiers{{"none", "mmc", "lmc"}, MaterialModifier::none};
constexpr WordTable<ViewDirection, 7> directions{
    {"front", "back", "left", "right", "top", "bottom", "isometric"}, ViewDirection::front};
constexpr WordTable<ProjectionSide, 4> sides{{"left", "right", "above", "below"}, ProjectionSide::right};
constexpr WordTable<TableGrowth, 2> growths{{"up", "down"}, TableGrowth::up};

// The first entry of each row is the key that hole_table_column_keys hands out, and the order of
// the rows is the order of those keys. The bend columns work the same way.
constexpr std::array<TableColumn, 4> hole_columns{{
    {"hole", "HOLE", 14.0},
    {"x", "X", 20.0},
    {"y", "Y", 20.0},
    {"size", "SIZE", 50.0},
}};
constexpr std::array<TableColumn, 5> bend_columns{{
    {"bend", "BEND", 14.0},
    {"direction", "DIR", 16.0},
    {"angle", "ANGLE", 20.0},
    {"radius", "RADIUS", 20.0},
    {"allowance", "ALLOWANCE", 26.0},
}};

// Builds strings that own their text, in column order, so the result does not depend on the span
// it was made from.
std::vector<std::string> keys_of(std::span<const TableColumn> columns) {
  std::vector<std::string> keys;
  for (const TableColumn& column : columns) keys.emplace_back(column.key);
  return keys;
}

}  // namespace vocabulary_detail

using namespace vocabulary_detail;

std::string_view drafting_standard_name(doc::DraftingStandard standard) { return standards.name(standard); }
std::optional<doc::DraftingStandard> parse_drafting_standard(std::string_view word) { return standards.parse(word); }
std::string_view projection_angle_name(doc::ProjectionAngle projection) { return projections.name(projection); }
std::optional<doc::ProjectionAngle> parse_projection_angle(std::string_view word) { return projections.parse(word); }
std::string_view annotation_kind_name(doc::AnnotationKind kind) { return annotation_kinds.name(kind); }
std::optional<doc::AnnotationKind> parse_annotation_kind(std::string_view word) { return annotation_kinds.parse(word); }
std::string_view dimension_kind_name(doc::DimensionKind kind) { return dimension_kinds.name(kind); }
std::optional<doc::DimensionKind> parse_dimension_kind(std::string_view word) { return dimension_kinds.parse(word); }
std::string_view tolerance_kind_name(doc::ToleranceKind kind) { return tolerance_kinds.name(kind); }
std::optional<doc::ToleranceKind> parse_tolerance_kind(std::string_view word) { return tolerance_kinds.parse(word); }
std::string_view gdt_characteristic_name(doc::GdtCharacteristic characteristic) {
  return characteristics.name(characteristic);
}
std::optional<doc::GdtCharacteristic> parse_gdt_characteristic(std::string_view word) {
  return characteristics.parse(word);
}
std::string_view gdt_kind_name(doc::GdtKind kind) { return gdt_kinds.name(kind); }
std::optional<doc::GdtKind> parse_gdt_kind(std::string_view word) { return gdt_kinds.parse(word); }
std::string_view material_modifier_name(doc::MaterialModifier modifier) { return modifiers.name(modifier); }
std::optional<doc::MaterialModifier> parse_material_modifier(std::string_view word) { return modifiers.parse(word); }
std::string_view view_direction_name(doc::ViewDirection direction) { return directions.name(direction); }
std::optional<doc::ViewDirection> parse_view_direction(std::string_view word) { return directions.parse(word); }
std::string_view projection_side_name(doc::ProjectionSide side) { return sides.name(side); }
std::optional<doc::ProjectionSide> parse_projection_side(std::string_view word) { return sides.parse(word); }
std::string_view table_growth_name(doc::TableGrowth growth) { return growths.name(growth); }
std::optional<doc::TableGrowth> parse_up_down(std::string_view word) { return growths.parse(word); }

// Groups kinds by what they measure: radial and diameter give 1, angular gives 2, and the rest
// give 0, so aligned, horizontal, vertical and both ordinates share a class. A new kind falls into
// 0 unless one of the two tests is taught about it.
int dimension_measure_class(doc::DimensionKind kind) {
  if (is_radial_dimension(kind)) return 1;
  if (is_angular_dimension(kind)) return 2;
  return 0;
}
bool is_angular_dimension(doc::DimensionKind kind) { return kind == doc::DimensionKind::angular; }
bool is_radial_dimension(doc::DimensionKind kind) {
  return kind == doc::DimensionKind::radial || kind == doc::DimensionKind::diameter;
}
bool is_ordinate_dimension(doc::DimensionKind kind) {
  return kind == doc::DimensionKind::ordinate_x || kind == doc::DimensionKind::ordinate_y;
}

double table_row_height() { return 8.0; }

// The spans look straight into the constant tables above, which last as long as the program, so
// callers may keep them.
std::span<const TableColumn> hole_table_columns() { return hole_columns; }
std::span<const TableColumn> bend_table_columns() { return bend_columns; }

const std::vector<std::string>& hole_table_column_keys() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // and later calls do no work. The language makes this first initialisation happen once even when
  // several threads arrive together.
  static const std::vector<std::string> keys = keys_of(hole_columns);
  return keys;
}
const std::vector<std::string>& bend_table_column_keys() {
  static const std::vector<std::string> keys = keys_of(bend_columns);
  return keys;
}

}  // namespace kelvo::drawing
