#pragma once
// The one word of every drawing enumeration, both ways, the dimension kinds' families and the
// fixed layouts of the drawing tables. Name
// functions never fail: a stored value outside its table reads as the table's fall-back word.
// Parse functions match whole words exactly, case and all, and leave refusing to their callers.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/drawing.hpp"

namespace kelvo::drawing {

std::string_view drafting_standard_name(doc::DraftingStandard standard);  // "iso" for any but asme
std::optional<doc::DraftingStandard> parse_drafting_standard(std::string_view word);
std::string_view projection_angle_name(doc::ProjectionAngle projection);  // "first" for any but third
std::optional<doc::ProjectionAngle> parse_projection_angle(std::string_view word);

std::string_view annotation_kind_name(doc::AnnotationKind kind);  // fall-back "note"
std::optional<doc::AnnotationKind> parse_annotation_kind(std::string_view word);
std::string_view dimension_kind_name(doc::DimensionKind kind);  // "aligned"
std::optional<doc::DimensionKind> parse_dimension_kind(std::string_view word);
std::string_view tolerance_kind_name(doc::ToleranceKind kind);  // "none"
std::optional<doc::ToleranceKind> parse_tolerance_kind(std::string_view word);
std::string_view gdt_characteristic_name(doc::GdtCharacteristic characteristic);  // "flatness"
std::optional<doc::GdtCharacteristic> parse_gdt_characteristic(std::string_view word);
std::string_view gdt_kind_name(doc::GdtKind kind);  // "frame" for any but datum
std::optional<doc::GdtKind> parse_gdt_kind(std::string_view word);
std::string_view material_modifier_name(doc::MaterialModifier modifier);  // "none"
std::optional<doc::MaterialModifier> parse_material_modifier(std::string_view word);
std::string_view view_direction_name(doc::ViewDirection direction);  // "front"
std::optional<doc::ViewDirection> parse_view_direction(std::string_view word);
std::string_view projection_side_name(doc::ProjectionSide side);  // "right"
std::optional<doc::ProjectionSide> parse_projection_side(std::string_view word);
std::string_view table_growth_name(doc::TableGrowth growth);  // "up" for any but down
std::optional<doc::TableGrowth> parse_up_down(std::string_view word);

// 1 a radius (radial, diameter), 2 an angle (angular), 0 a length (every other kind, unknown
// values included): what decides how many entities a dimension measures (1, 3 or 2).
int dimension_measure_class(doc::DimensionKind kind);
bool is_angular_dimension(doc::DimensionKind kind);
bool is_radial_dimension(doc::DimensionKind kind);
bool is_ordinate_dimension(doc::DimensionKind kind);

// The row height of every drawing table, header included, in paper millimetres.
double table_row_height();
// A detail view without a scale of its own draws at this many times its parent's.
inline constexpr double detail_scale_factor = 2.0;
// How far a chart row's tag stands off its landing, and the circle drawn at a hole chart's origin.
inline constexpr double table_tag_gap = 2.5;
inline constexpr double hole_table_origin_radius = 2.0;

// One printed column of a fixed table layout.
struct TableColumn {
  std::string_view key;
  std::string_view label;
  double width = 0.0;  // paper millimetres
};
std::span<const TableColumn> hole_table_columns();
std::span<const TableColumn> bend_table_columns();
// The column keys in print order, built once and shared for the life of the process.
const std::vector<std::string>& hole_table_column_keys();
const std::vector<std::string>& bend_table_column_keys();

}  // namespace kelvo::drawing
