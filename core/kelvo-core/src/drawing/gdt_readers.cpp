/*
 * Checks what a caller sent for a GD&T symbol and passes it on in typed form, without changing the
 * document. One reader takes the plain fields, one takes the corner ids and resolves them against
 * the document, and the last decides whether the fields fit a kind. The first two report failure
 * through a `refusal` member that the caller must test first; an absent field stays absent, so an
 * edit can tell it from an empty one.
 */
#include <cmath>

#include "drawing/dimension_references.hpp"
#include "drawing/gdt_edits.hpp"
#include "drawing/gdt_symbols.hpp"
#include "drawing/vocabulary.hpp"
#include "gdt_refusals.hpp"
#include "kelvo/entity_id.hpp"
#include "shared_sentences.hpp"

namespace kelvo::drawing {
namespace gdt_readers_detail {

using namespace gdt_refusals;

constexpr Template bad_label{"drawing_gdt.label_not_datum_label", "`label` is not a datum label."};
constexpr Template bad_tolerance{"drawing_gdt.tolerance_positive_number", "`tolerance` is not a positive number."};
constexpr Template bad_tolerance_hint{
    "drawing_gdt.tolerance_positive_number.hint",
    "It is the width of the tolerance zone in millimetres - 0.05, 0.1, 0.25 - printed with no unit, as ISO 129 and "
    "ASME Y14.5 print every length on a sheet whose title block states the unit once."};
constexpr Template bad_reference_label{"drawing_gdt.reference_label_not_datum_label",
                                       "A datum reference's `label` is not a datum label."};

constexpr Template too_many_entities{
    "drawing_gdt.entities_names_corners_most",
    "`entities` names {count} corners, and the most one GD&T symbol may point at is {limit}."};
constexpr Template too_many_entities_hint{
    "drawing_gdt.entities_names_corners_most.hint",
    "Each corner is a leader drawn from the frame. Point at the few features the tolerance is read on, or draw a "
    "frame per feature."};
// Only the hint is specific to GD&T; the sentence it follows is kNotCornerId.
constexpr Template not_corner_id_hint{
    "drawing_annotation.corner_id.hint_drawing_gdt",
    "A GD&T symbol points at corners - \"vx:<body>.<n>\", e.g. \"vx:1.0\". query.view_geometry lists every corner "
    "of the bodies a view draws, with the vx: that names each one; a datum on an axis or a dimension line is not "
    "built yet."};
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

DrawingRefusal invalid(const Template& message, const Template& hint, MessageArguments args = {},
                       std::vector<std::string> entities = {}) {
  return DrawingRefusal{ErrorCode::invalid_argument, message, hint, std::move(args), std::move(entities)};
}

}  // namespace gdt_readers_detail

using namespace gdt_readers_detail;

// Checks each field by itself. Whether the fields suit the symbol's kind is left to
// check_gdt_fields_for_kind, and repeated or too many datum references pass through here
// untouched.
GdtArguments check_gdt_arguments(const GdtFields& sent) {
  GdtArguments read;
  // Answers with a fresh result, so fields already read are not handed out beside a refusal.
  const auto refuse = [](DrawingRefusal refusal) {
    GdtArguments refused;
    refused.refusal = std::move(refusal);
    return refused;
  };
  read.kind = sent.kind;
  if (sent.label && !is_datum_label(*sent.label)) return refuse(invalid(bad_label, datum_label_hint));
  read.label = sent.label;
  read.characteristic = sent.characteristic;
  // The finite test is needed as well as the comparison: NaN <= 0.0 is false, so NaN would
  // otherwise pass as a tolerance.
  if (sent.tolerance && (!std::isfinite(*sent.tolerance) || *sent.tolerance <= 0.0)) {
    return refuse(invalid(bad_tolerance, bad_tolerance_hint));
  }
  read.tolerance = sent.tolerance;
  read.diameter = sent.diameter;
  read.modifier = sent.modifier;
  // An empty list is kept as a set but empty value, which lets an edit take all references off a
  // frame. A reference sent without a modifier is stored with `none`.
  if (sent.datums) {
    std::vector<doc::DatumReference> datums;
    for (const DatumSent& datum : *sent.datums) {
      if (!is_datum_label(datum.label)) return refuse(invalid(bad_reference_label, datum_label_hint));
      datums.push_back({datum.label, datum.modifier.value_or(doc::MaterialModifier::none)});
    }
    read.datums = std::move(datums);
  }
  return read;
}

// Accepts the list as a whole or not at all: `given` and `entities` are filled only after the last
// id has passed. An absent list returns with `given` false, an empty one with `given` true and no
// entities. Ids are kept in the order and spelling sent, repeats included.
GdtEntities check_gdt_entities(const doc::Document& document, const std::optional<std::vector<std::string>>& sent) {
  GdtEntities read;
  if (!sent) return read;
  // Tested before the loop so that an overlong list costs no corner lookups.
  if (sent->size() > max_gdt_entities) {
    read.refusal = invalid(too_many_entities, too_many_entities_hint,
                           {{"count", sent->size()}, {"limit", max_gdt_entities}});
    return read;
  }
  // One vertex list per body however many of its corners the list names.
  ReferenceResolver resolver(document);
  for (const std::string& text : *sent) {
    const std::optional<doc::EntityId> parsed = doc::parse_entity_id(text);
    if (!parsed || parsed->kind != doc::EntityKind::vertex) {
      std::vector<std::string> entities;
      // Text that parses as an id of another kind, such as an edge, is listed as an entity of the
      // refusal; text that is no id at all appears only in the message.
      if (parsed) entities.push_back(text);
      read.refusal = invalid(kNotCornerId, not_corner_id_hint, {{"id", text}}, std::move(entities));
      return read;
    }
    // A well-formed corner id can still name nothing in this document. That gets its own error
    // code, unknown_entity, to set it apart from a malformed argument.
    if (!resolver.corner(text)) {
      read.refusal =
          DrawingRefusal{ErrorCode::unknown_entity, kUnknownCorner, unknown_corner_hint, {{"id", text}}, {text}};
      return read;
    }
  }
  read.given = true;
  read.entities = *sent;
  return read;
}

// `kind` must be the kind the symbol will have after the call, not merely the one sent. Only
// presence counts, so `diameter: false` or an empty `datums` is refused on a datum too.
std::optional<DrawingRefusal> check_gdt_fields_for_kind(doc::GdtKind kind, const GdtArguments& sent) {
  if (kind != doc::GdtKind::datum) {
    if (sent.label) return invalid(label_on_frame, label_on_frame_hint);
    return std::nullopt;
  }
  // Names just the first misplaced field in this order: with `tolerance` and `datums` both sent to
  // a datum, the refusal speaks of `tolerance`.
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
