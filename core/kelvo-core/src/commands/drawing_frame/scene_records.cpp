/*
 * Turns the dimension, annotation and gdt rows of a view's geometry reply into the typed records a
 * sheet scene holds. add_scene_records walks the three lists and appends one record per row to the
 * view, after whatever it already holds. The rows are read through the scene_json readers, so a
 * missing or mistyped member falls back to a default and never stops the sheet. Units come from
 * the caller and are stamped on dimensions only.
 */
#include "drawing_frame/scene_records.hpp"

#include <cmath>
#include <limits>

#include "scene_json.hpp"

namespace kelvo::drawing {

using namespace scene_json;

SceneDimension scene_dimension(const json& item, std::string_view units) {
  SceneDimension dimension;
  dimension.kind = text(item, "kind");
  dimension.x = number(item, "x");
  dimension.y = number(item, "y");
  dimension.points = points(item, "points");
  // Assigned only when the row holds a number, so a dimension without one keeps the record's
  // initial value instead of reading as a measured 0.
  if (const json* value = member(item, "value"); value != nullptr && value->is_number()) {
    dimension.value = value->get<double>();
  }
  dimension.dangling = flag(item, "dangling");
  // A missing tolerance reads as none.
  const json& tolerance = value_of(item, "tolerance");
  dimension.tolerance_type = text(tolerance, "type", "none");
  // A symmetric tolerance is stored as one number for both sides: a value of 0.1 gives upper 0.1
  // and lower -0.1. Other types take both limits as written, signs included, and a missing limit
  // is 0.
  if (dimension.tolerance_type == "symmetric") {
    dimension.upper = number(tolerance, "value");
    dimension.lower = -dimension.upper;
  } else {
    dimension.upper = number(tolerance, "upper");
    dimension.lower = number(tolerance, "lower");
  }
  dimension.designation = text(tolerance, "designation");
  // An integer, of a size a count of decimals can have; a fractional number is no precision.
  if (const json* precision = member(item, "precision"); precision != nullptr && precision->is_number_integer()) {
    constexpr auto lowest = std::numeric_limits<std::int32_t>::min();
    constexpr auto highest = std::numeric_limits<std::int32_t>::max();
    // The range is checked in 64 bits before narrowing: 4294967298 leaves the precision untouched,
    // where a bare cast would turn it into 2.
    if (precision->is_number_unsigned()) {
      if (precision->get<std::uint64_t>() <= static_cast<std::uint64_t>(highest)) {
        dimension.precision = static_cast<std::int32_t>(precision->get<std::uint64_t>());
      }
    } else if (const auto places = precision->get<std::int64_t>(); places >= lowest && places <= highest) {
      dimension.precision = static_cast<std::int32_t>(places);
    }
  }
  dimension.units = std::string(units);
  dimension.dual_units = flag(item, "dualUnits");
  return dimension;
}

SceneAnnotation scene_annotation(const json& item) {
  SceneAnnotation annotation;
  annotation.kind = text(item, "kind");
  annotation.text = text(item, "text");
  annotation.x = number(item, "x");
  annotation.y = number(item, "y");
  annotation.points = points(item, "points");
  annotation.dangling = flag(item, "dangling");
  return annotation;
}

SceneGdt scene_gdt(const json& item) {
  SceneGdt gdt;
  gdt.kind = text(item, "kind", "frame");
  gdt.label = text(item, "label");
  gdt.characteristic = text(item, "characteristic", "flatness");
  gdt.tolerance = number(item, "tolerance");
  gdt.diameter = flag(item, "diameter");
  gdt.modifier = text(item, "modifier", "none");
  // An entry that is no object still adds a datum with an empty label, so the count and order of
  // the datums are kept.
  for (const json& datum : list(item, "datums")) {
    gdt.datums.push_back({text(datum, "label"), text(datum, "modifier", "none"), flag(datum, "missing")});
  }
  gdt.x = number(item, "x");
  gdt.y = number(item, "y");
  gdt.points = points(item, "points");
  gdt.dangling = flag(item, "dangling");
  return gdt;
}

void add_scene_records(const json& reply, std::string_view units, SceneView& view) {
  for (const json& item : list(reply, "dimensions")) view.dimensions.push_back(scene_dimension(item, units));
  for (const json& item : list(reply, "annotations")) view.annotations.push_back(scene_annotation(item));
  for (const json& item : list(reply, "gdt")) view.gdt.push_back(scene_gdt(item));
}

}  // namespace kelvo::drawing
