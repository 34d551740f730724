// feature.offset: a new sheet body at a distance from a surface, either a whole sheet body or faces
// of one body (a solid's included). The source is never changed.
#include <algorithm>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/refusals.hpp"
#include "direct_edit_commands.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "kernel/surface_offset.hpp"
#include "modelling/body_edit_support.hpp"
#include "modelling/direct_edit_frame.hpp"
#include "modelling/geometry_arguments.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {
namespace feature_offset_detail {

// Both operand refusals, the one for two operands and the one for none, share this hint, so it has
// to name both ways of giving a surface.
constexpr MessageTemplate operand_hint{
    "surface_offset_operand.hint",
    "Name a SHEET body in `body` to offset its whole surface, or faces of one body (a solid's included) in `faces`."};
constexpr MessageTemplate both_operands{"surface_offset_operand.both",
                                        "Both `body` and `faces` were given, and an offset takes exactly one operand."};
constexpr MessageTemplate no_operand{"surface_offset_operand.neither",
                                     "An offset needs an operand, and neither `body` nor `faces` was given."};
constexpr MessageTemplate not_exact_offset{
    "not_exact.offset",
    "{id} is a {representation, select, mesh {mesh} subdiv {subdiv} field {field} other {non-exact}} body - it holds "
    "no exact faces or edges. An offset starts from a SHEET body's faces."};
constexpr MessageTemplate wire_offset{"wire_body.offset",
                                      "{id} is a wire body - curves with no faces and no enclosed material. An offset "
                                      "starts from a SHEET body's faces, and a curve has none."};
constexpr Refusal solid_whole_body{
    ErrorCode::invalid_argument, "body_edit.solid_whole_body_offset",
    "{source} is a solid \u2014 a whole-body offset starts from a SHEET body, and this one has enclosed material.",
    "Name the faces you want in `faces` \u2014 offsetting a solid's faces into a new sheet is that arm's job. A "
    "sheet's tree row carries \"sheet\": true. To wall a whole solid, feature.shell and feature.hollow are the "
    "solid-side doors."};
constexpr Refusal face_of_other_body{ErrorCode::invalid_argument, "body_edit.face_belongs_offset_other",
                                     "Face {face} belongs to {owner}, and this offset's other faces belong to {source}.",
                                     "One offset reads one body's surface \u2014 send one feature.offset per body."};
constexpr MessageTemplate offset_refused_hint{
    "body_edit.offset_sheet_refused.hint",
    "query.measure on a face reports its surface kind and, where it has one, its radius \u2014 an offset must stay "
    "inside the tightest radius the picked surface curves through."};

enum class OffsetSide : std::uint8_t { front, back };

// The same field objects build the schema in feature_offset and read the arguments in
// offset_surface, so a bound or default changed here reaches both. Neither `body` nor `faces` can
// be marked required on its own, because exactly one of them must be present; offset_surface
// checks that rule itself.
struct OffsetArguments {
  TextField body{"body",
                 "A SHEET body to offset whole, e.g. \"bd:1\" - its query.tree row carries \"sheet\": true. Exactly "
                 "one of `body` and `faces`. A solid here is refused - name its faces in `faces` instead."};
  IdsField<TextListField, EditedFaceIds> faces{
      "faces",
      "Faces of ONE body to offset together, e.g. [\"fc:1.2\"] - any body's, a solid's included. "
      "Adjacent picks offset as one connected surface. Exactly one of `body` and `faces`. query.tree "
      "at depth 3 lists a body's faces.",
      false,
      {.min_items = 1, .max_items = 1000}};
  ChoiceField<OffsetSide> side{"side",
                               "Which way the new sheet lands. \"front\" (the default) is the side the faces' normals "
                               "point to; \"back\" is the other. A solid's face normals point out of the solid.",
                               {{"front", OffsetSide::front}, {"back", OffsetSide::back}},
                               OffsetSide::front};
  // The sender gives a positive length only. offset_surface applies the sign from `side`, so the
  // kernel is the first place that sees a negative distance.
  NumberField distance{
      "distance",
      positive_length_schema(
          "How far from the source surface the new sheet lands, in mm, always positive - which side is `side`, not a "
          "sign. A zero offset is a copy, and query.copy / feature.paste is the copy door. A distance the surface "
          "cannot take (curvature tighter than the distance) is RESULT_INVALID."),
      true};
  SchemaField group{"group", group_schema()};
};

// The surface an offset starts from: a body, and its faces named (none: all of a sheet).
struct OffsetSource {
  // Points into the document and is not owned here. It stays null until an operand has been
  // resolved, and named_faces reads null as "no face taken yet".
  const doc::Body* body = nullptr;
  // Positions in the body's shape, as resolve_body_face gives them, not the numbers written in the
  // ids.
  std::vector<std::uint64_t> faces;
};

// Returns nothing on success, with source.body set and source.faces left empty, which is how the
// whole sheet is asked for. The checks run from the general to the particular: the body exists, it
// holds exact geometry, it has faces, it is a sheet. Each refusal can therefore assume the earlier
// ones passed.
std::optional<Outcome> whole_sheet(const doc::Document& document, const std::string& text, OffsetSource& source) {
  Outcome refusal;
  const doc::Body* body = find_body_operand(document, text, refusal);
  if (!body) return refusal;
  const kernel::Solid* solid = body->find_brep_solid();
  if (!solid) return refuse_not_exact(*body, not_exact_offset, json::object());
  // Tested ahead of is_sheet so that a body of bare curves is told it has no faces, instead of
  // reaching the next refusal, which speaks of enclosed material.
  if (solid->shape.solidity() == kernel::Solidity::no_faces) {
    return invalid_argument_for_entity(text, wire_offset, wire_body_hint, json::object());
  }
  if (!solid->shape.is_sheet()) return Outcome::failure(solid_whole_body, {{"source", text}}, {text});
  source.body = body;
  return std::nullopt;
}

// Resolves the entries in the order sent and stops at the first refusal. A solid's faces are
// accepted as readily as a sheet's, so there is no sheet test here as there is in whole_sheet.
std::optional<Outcome> named_faces(const Context& context, const json& faces, OffsetSource& source) {
  const DocumentSlot& slot = context.document_slot();
  for (const json& element : faces) {
    const SentId sent = argument_fields<OffsetArguments>().faces.read_entry(element);
    if (sent.refusal) return sent.refusal;
    const std::string& text = sent.text;
    const std::optional<doc::EntityId>& id = sent.id;
    // The owner is read out of the face id itself: "fc:1.2" gives "bd:1". Reading it without a
    // check rests on read_entry having refused text that is not such an id.
    const std::string owner = doc::format_entity_id(doc::make_entity_id(doc::EntityKind::body, *id->owner));
    // The first face fixes the body for the whole list, and later faces are only compared with it.
    if (!source.body) {
      source.body = slot.document->find(doc::BodyNumber{*id->owner});
      if (!source.body) return refuse_missing_body(owner, {text, owner});
    } else if (owner != source.body->id) {
      // A body the document does not know is reported as that before the mismatch is. With
      // "fc:1.2" first and "fc:3.0" next, a missing bd:3 gets the unknown-body refusal, while a
      // live one gets the refusal for mixing two bodies.
      if (std::optional<Outcome> refusal = unknown_body_refusal(slot, text, owner)) return refusal;
      return Outcome::failure(face_of_other_body, {{"face", text}, {"owner", owner}, {"source", source.body->id}},
                              {text, owner, source.body->id});
    }
    std::uint64_t index = 0;
    if (std::optional<Outcome> refusal = resolve_body_face(*source.body, source.body->id, text, id->index, index)) {
      return refusal;
    }
    // Compares resolved positions rather than text, so two spellings that lead to one face still
    // count as a repeat.
    if (std::find(source.faces.begin(), source.faces.end(), index) != source.faces.end()) {
      return refuse_face_named_twice(text);
    }
    source.faces.push_back(index);
  }
  return std::nullopt;
}

// Settles which operand was given, resolves it, then calls the kernel and adds the result. A body
// is added only by the last statement, so a refused offset leaves no new body behind.
Outcome offset_surface(Context& context) {
  const OffsetArguments& fields = argument_fields<OffsetArguments>();
  doc::Document& document = *context.document_slot().document;
  const json* faces = fields.faces.find(context.args);
  const bool body_given = fields.body.present(context.args);
  // The two flags are equal exactly when both operands or neither were given. With only `body`
  // sent this compares true with false and goes on; body_given then tells the two bad cases apart.
  if (body_given == (faces != nullptr)) {
    return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument,
                                                     body_given ? both_operands : no_operand, operand_hint, {}, {}));
  }
  OffsetSource source;
  std::optional<Outcome> refusal = body_given ? whole_sheet(document, fields.body.read(context.args), source)
                                              : named_faces(context, *faces, source);
  if (refusal) return std::move(*refusal);
  // Reached with a null body only when `faces` was an empty list: the loop in named_faces never
  // ran, so it neither refused nor set a body. Without this check the kernel call below would read
  // through null.
  if (!source.body) return refuse_not_face_id("");
  const double distance = fields.distance.read(context.args);
  // The side becomes a sign: 2 mm on "back" is passed as -2, and on "front" as 2.
  const double signed_distance = fields.side.read(context.args) == OffsetSide::back ? -distance : distance;
  kernel::KernelError error;
  kernel::Solid result = kernel::offset_surface(source.body->brep_solid(), source.faces, signed_distance, error);
  // A result the kernel calls invalid gets its own hint about curvature and names the source body.
  // The remaining failures take the general refusal below, so this narrower test has to come
  // first.
  if (error.kind == kernel::KernelError::Kind::result_invalid && error.reports_failure()) {
    return refuse_kernel_error_with(error, ErrorCode::result_invalid, offset_refused_hint, {source.body->id});
  }
  if (error.reports_failure()) return refuse_kernel_error(error);
  return add_built_body(context, {.base_name = "offset",
                                  .built = std::move(result),
                                  .feature = doc::FeatureNumber{document.next_entity_number()},
                                  .source_body = doc::BodyNumber{source.body->number}});
}

}  // namespace feature_offset_detail

CommandDef feature_offset() {
  using namespace feature_offset_detail;
  const OffsetArguments& fields = argument_fields<OffsetArguments>();
  // The handler dereferences the slot's document without testing it, which relies on
  // needs_document being set here.
  return {
      .name = "feature.offset",
      .summary =
          "Offset a surface into a NEW sheet body. Name a SHEET body in `body` to offset its whole surface, or faces "
          "of ONE body in `faces` - a solid's faces work too, which is how a solid's skin becomes a surface to model "
          "with. The new sheet lands `distance` mm along the face normals (side \"front\", the default) or against "
          "them (\"back\"); the source body is never touched and the answer is always a sheet of its own - "
          "feature.thicken gives it material, feature.stitch joins it to other sheets.",
      .schema = object_schema({fields.body, fields.faces, fields.side, fields.distance, fields.group}),
      .handler = offset_surface,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
