#include <cmath>

#include "argument_members.hpp"
#include "drawing/dimension_references.hpp"
#include "drawing/gdt_edits.hpp"
#include "drawing/gdt_symbols.hpp"
#include "drawing/vocabulary.hpp"
#include "gdt_refusals.hpp"
#include "kelvo/entity_id.hpp"

namespace kelvo::drawing {
namespace gdt_readers_detail {

using namespace gdt_refusals;

constexpr Template bad_kind{"drawing_gdt.kind_datum_frame", "`kind` is not one of datum, frame."};
constexpr Template bad_kind_hint{
    "drawing_gdt.kind_datum_frame.hint",
    "A datum is the boxed letter on a leader ending in a triangle at the feature it names; a frame is the feature "
    "control frame - characteristic, tolerance and datum references in a row of boxes."};
constexpr Template bad_label{"drawing_gdt.label_not_datum_label", "`label` is not a datum label."};
constexpr Template bad_characteristic{"drawing_gdt.characteristic_unknown",
                                      "`characteristic` is not one of the fourteen."};
constexpr Template bad_characteristic_hint{
    "drawing_gdt.characteristic_unknown.hint",
    "It is one of {list} - ASME Y14.5 Table 3-1 and ISO 1101 Table 1, the same fourteen."};
constexpr Template bad_tolerance{"drawing_gdt.tolerance_positive_number", "`tolerance` is not a positive number."};
constexpr Template bad_tolerance_hint{
    "drawing_gdt.tolerance_positive_number.hint",
    "It is the width of the tolerance zone in millimetres - 0.05, 0.1, 0.25 - printed with no unit, as ISO 129 and "
    "ASME Y14.5 print every length on a sheet whose title block states the unit once."};
constexpr Template bad_diameter{"drawing_gdt.diameter_true_false", "`diameter` is not true or false."};
constexpr Template bad_diameter_hint{
    "drawing_gdt.diameter_true_false.hint",
    "true puts a \u2300 before the tolerance - a cylindrical zone, which only an axis characteristic can have "
    "(straightness of an axis, orientation, position, concentricity)."};
constexpr Template bad_modifier{"drawing_gdt.modifier_none_mmc_lmc", "`modifier` is not one of none, mmc, lmc."};
constexpr Template bad_modifier_hint{
    "drawing_gdt.modifier_none_mmc_lmc.hint",
    "mmc prints the circled M after the tolerance (maximum material condition), lmc the circled L; none prints "
    "neither. Only a feature of size takes one."};
constexpr Template datums_not_list{"drawing_gdt.datums_list", "`datums` is not a list."};
constexpr Template datums_not_list_hint{
    "drawing_gdt.datums_list.hint",
    "Send the datum references in the order they are read, primary first, each {example}: [{example2}, {example3}]. "
    "An empty list takes them all off."};
constexpr Template reference_not_object{"drawing_gdt.each_datum_reference_object",
                                        "Each datum reference is an object with a `label`."};
constexpr Template reference_not_object_hint{"drawing_gdt.each_datum_reference_object.hint",
                                             "e.g. {example} or {example2}."};
constexpr Template bad_reference_label{"drawing_gdt.reference_label_not_datum_label",
                                       "A datum reference's `label` is not a datum label."};
constexpr Template bad_reference_modifier{"drawing_gdt.datum_reference_modifier_none",
                                          "A datum reference's `modifier` is not one of none, mmc, lmc."};
constexpr Template bad_reference_modifier_hint{"drawing_gdt.datum_reference_modifier_none.hint",
                                               "mmc prints the circled M after the letter, lmc the circled L."};

constexpr Template entities_not_list{"drawing_annotation.entities_list", "`entities` is not a list."};
constexpr Template entities_not_list_hint{
    "drawing_annotation.entities_list.hint_2",
    "Send the corners this symbol points at, e.g. [\"vx:1.0\"] - exactly one for a datum, any number or none for a "
    "feature control frame."};
constexpr Template too_many_entities{
    "drawing_gdt.entities_names_corners_most",
    "`entities` names {count} corners, and the most one GD&T symbol may point at is {limit}."};
constexpr Template too_many_entities_hint{
    "drawing_gdt.entities_names_corners_most.hint",
    "Each corner is a leader drawn from the frame. Point at the few features the tolerance is read on, or draw a "
    "frame per feature."};
constexpr Template not_corner_id{"drawing_annotation.corner_id", "\"{id}\" is not a corner ID."};
constexpr Template not_corner_id_hint{
    "drawing_annotation.corner_id.hint_drawing_gdt",
    "A GD&T symbol points at corners - \"vx:<body>.<n>\", e.g. \"vx:1.0\". query.view_geometry lists every corner "
    "of the bodies a view draws, with the vx: that names each one; a datum on an axis or a dimension line is not "
    "built yet."};
constexpr Template unknown_corner{"entity.unknown_corner", "No corner {id} exists in this document."};
constexpr Template unknown_corner_hint{
    "entity.unknown_corner.hint_3",
    "Name a corner of a body this document holds. A symbol whose corner is removed LATER is kept and marked "
    "dangling; one that never existed is a typo."};

constexpr Template label_on_frame{"drawing_gdt.label_belongs_datum_feature",
                                  "`label` belongs to a datum, and this is a feature control frame."};
constexpr Template label_on_frame_hint{
    "drawing_gdt.label_belongs_datum_feature.hint",
    "A frame references datums by letter in `datums`; it has no letter of its own. Leave `label` out, or send "
    "`kind: \"datum\"` if a datum symbol is what you meant."};
constexpr Template frame_field_on_datum{"drawing_gdt.belongs_feature_control_frame",
                                        "`{sent}` belongs to a feature control frame, and this is a datum."};
constexpr Template frame_field_on_datum_hint{
    "drawing_gdt.belongs_feature_control_frame.hint",
    "A datum feature symbol is a letter on a corner and nothing else; the characteristic, the tolerance and the "
    "datum references are a FRAME's fields. Leave it out, or send `kind: \"frame\"` if a frame is what you meant."};

DrawingRefusal invalid(const Template& message, const Template& hint, MessageArgs args = {},
                       std::vector<std::string> entities = {}) {
  return DrawingRefusal{ErrorCode::invalid_argument, message, hint, std::move(args), std::move(entities)};
}

// The word a member names in a table, or the refusal when it is no text or names nothing.
template <typename Parse>
auto read_word(const json& value, Parse parse) -> decltype(parse(std::string_view())) {
  if (!value.is_string()) return std::nullopt;
  return parse(value.get_ref<const std::string&>());
}

std::optional<DrawingRefusal> read_datums(const json& value, std::vector<doc::DatumReference>& datums) {
  if (!value.is_array()) {
    return invalid(datums_not_list, datums_not_list_hint,
                   {{"example", "{label, modifier?}"},
                    {"example2", "{\"label\": \"A\"}"},
                    {"example3", "{\"label\": \"B\", \"modifier\": \"mmc\"}"}});
  }
  for (const json& element : value) {
    const json* label = argument_member(element, "label");
    if (label == nullptr) {
      return invalid(reference_not_object, reference_not_object_hint,
                     {{"example", "{\"label\": \"A\"}"}, {"example2", "{\"label\": \"B\", \"modifier\": \"mmc\"}"}});
    }
    if (!label->is_string() || !is_datum_label(label->get_ref<const std::string&>())) {
      return invalid(bad_reference_label, datum_label_hint);
    }
    doc::DatumReference reference{label->get<std::string>(), doc::MaterialModifier::none};
    if (const json* modifier = argument_member(element, "modifier")) {
      const auto parsed = read_word(*modifier, parse_material_modifier);
      if (!parsed) return invalid(bad_reference_modifier, bad_reference_modifier_hint);
      reference.modifier = *parsed;
    }
    datums.push_back(std::move(reference));
  }
  return std::nullopt;
}

std::optional<DrawingRefusal> read_fields(const json& args, GdtArguments& sent) {
  if (const json* kind = argument_member(args, "kind")) {
    sent.kind = read_word(*kind, parse_gdt_kind);
    if (!sent.kind) return invalid(bad_kind, bad_kind_hint);
  }
  if (const json* label = argument_member(args, "label")) {
    if (!label->is_string() || !is_datum_label(label->get_ref<const std::string&>())) {
      return invalid(bad_label, datum_label_hint);
    }
    sent.label = label->get<std::string>();
  }
  if (const json* characteristic = argument_member(args, "characteristic")) {
    sent.characteristic = read_word(*characteristic, parse_gdt_characteristic);
    if (!sent.characteristic) {
      return invalid(bad_characteristic, bad_characteristic_hint, {{"list", gdt_characteristic_list()}});
    }
  }
  if (const json* tolerance = argument_member(args, "tolerance")) {
    const double value = tolerance->is_number() ? tolerance->get<double>() : 0.0;
    if (!std::isfinite(value) || value <= 0.0) return invalid(bad_tolerance, bad_tolerance_hint);
    sent.tolerance = value;
  }
  if (const json* diameter = argument_member(args, "diameter")) {
    if (!diameter->is_boolean()) return invalid(bad_diameter, bad_diameter_hint);
    sent.diameter = diameter->get<bool>();
  }
  if (const json* modifier = argument_member(args, "modifier")) {
    sent.modifier = read_word(*modifier, parse_material_modifier);
    if (!sent.modifier) return invalid(bad_modifier, bad_modifier_hint);
  }
  if (const json* datums = argument_member(args, "datums")) {
    std::vector<doc::DatumReference> read;
    if (std::optional<DrawingRefusal> refusal = read_datums(*datums, read)) return refusal;
    sent.datums = std::move(read);
  }
  return std::nullopt;
}

}  // namespace gdt_readers_detail

using namespace gdt_readers_detail;

GdtArguments read_gdt_arguments(const json& args) {
  GdtArguments sent;
  if (std::optional<DrawingRefusal> refusal = read_fields(args, sent)) {
    GdtArguments refused;
    refused.refusal = std::move(refusal);
    return refused;
  }
  return sent;
}

GdtEntities read_gdt_entities(const doc::Document& document, const json& args) {
  GdtEntities read;
  const json* sent = argument_member(args, "entities");
  if (sent == nullptr) return read;
  if (!sent->is_array()) {
    read.refusal = invalid(entities_not_list, entities_not_list_hint);
    return read;
  }
  if (sent->size() > max_gdt_entities) {
    read.refusal = invalid(too_many_entities, too_many_entities_hint,
                           {{"count", sent->size()}, {"limit", max_gdt_entities}});
    return read;
  }
  // One vertex list per body however many of its corners the list names.
  ReferenceResolver resolver(document);
  std::vector<std::string> corners;
  for (const json& element : *sent) {
    std::string text = text_of(element);
    const std::optional<doc::EntityId> parsed = doc::parse_entity_id(text);
    if (!parsed || parsed->kind != doc::EntityKind::vertex) {
      std::vector<std::string> entities;
      if (parsed) entities.push_back(text);
      read.refusal = invalid(not_corner_id, not_corner_id_hint, {{"id", text}}, std::move(entities));
      return read;
    }
    if (!resolver.corner(text)) {
      read.refusal =
          DrawingRefusal{ErrorCode::unknown_entity, unknown_corner, unknown_corner_hint, {{"id", text}}, {text}};
      return read;
    }
    corners.push_back(std::move(text));
  }
  read.given = true;
  read.entities = std::move(corners);
  return read;
}

std::optional<DrawingRefusal> check_gdt_fields_for_kind(doc::GdtKind kind, const GdtArguments& sent) {
  if (kind != doc::GdtKind::datum) {
    if (sent.label) return invalid(label_on_frame, label_on_frame_hint);
    return std::nullopt;
  }
  const char* field = sent.characteristic ? "characteristic"
                      : sent.tolerance    ? "tolerance"
                      : sent.diameter     ? "diameter"
                      : sent.modifier     ? "modifier"
                      : sent.datums       ? "datums"
                                          : nullptr;
  if (field != nullptr) return invalid(frame_field_on_datum, frame_field_on_datum_hint, {{"sent", field}});
  return std::nullopt;
}

}  // namespace kelvo::drawing
