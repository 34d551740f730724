// feature.untrim: removes the holes of a sheet body's faces, the interior loops no other face of
// the body fills. Each untrimmed face keeps its id; the edges round its holes retire.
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
#include "kernel/split.hpp"
#include "modelling/direct_edit_frame.hpp"

namespace kelvo::bus {
namespace feature_untrim_detail {

// Given to find_sheet_operand, which handles these cases along with its own check that the body is
// a sheet, so untrim_sheet has no solid test of its own.
constexpr RepresentationRefusals untrim_refusals{
    {"not_exact.untrim",
     "{id} is a {representation, select, mesh {mesh} subdiv {subdiv} field {field} other {non-exact}} body - it holds "
     "no exact faces or edges. An untrim works on SHEET bodies."},
    {"wire_body.untrim",
     "{id} is a wire body - curves with no faces and no enclosed material. An untrim works on SHEET bodies, and a "
     "curve has no faces to work on."}};
// Raised for a face whose owner exists but is a different body; an owner the document does not
// know is answered differently.
constexpr Refusal face_of_other_body{ErrorCode::invalid_argument, "body_edit.face_belongs_untrim_about",
                                     "Face {face} belongs to {owner}, and this untrim is about {body}.",
                                     "Send one feature.untrim per body."};
// {seams} is "yes" or "no" and selects the sentence. The first tells a caller who can see an inner
// loop why it does not count as a hole; the second says there is no such loop.
constexpr Refusal face_has_no_hole{
    ErrorCode::invalid_argument, "body_edit.untrim_face_has_no_hole",
    "{seams, select, yes {{face} has no hole \u2014 its interior loops are seams shared with the body's other faces, "
    "which another face already fills.} other {{face} has no interior loop \u2014 there is nothing to untrim on it.}}",
    "An untrim removes the holes INSIDE a face; a boundary another face of the body shares is a seam and is kept. "
    "Leave `faces` out to untrim every face that has a hole."};
// Belongs to the call without `faces`. When faces are named, the first one lacking a hole is
// refused by its own id.
constexpr Refusal no_hole_anywhere{
    ErrorCode::nothing_to_meet, "body_edit.interior_boundary_anywhere_nothing",
    "{name} ({body}) has no interior boundary anywhere \u2014 there is nothing to untrim.",
    "An untrim removes the holes inside a sheet's faces. To cut one, feature.trim with a profile fence is the door the "
    "other way."};

struct UntrimArguments {
  TextField body{"body", "The SHEET body, e.g. \"bd:1\" - its query.tree row carries \"sheet\": true.",
                 {.required = true}};
  // Optional, and leaving it out differs from sending an empty list: absence means every face with
  // a hole, while min_items asks a list that is sent to name at least one.
  IdsField<TextListField, EditedFaceIds> faces{
      "faces",
      "Which faces to untrim, e.g. [\"fc:1.0\"] - each must belong to `body` and hold at least one "
      "interior loop. Left out, every face with one is untrimmed.",
      false,
      {.min_items = 1, .max_items = 1000}};
  SchemaField group{"group", group_schema()};
};

// The faces `faces` names, each of the body and holding a hole, in the order named; the first
// refusal met ends the walk.
std::optional<Outcome> named_faces(const Context& context, const doc::Body& body, const json& faces,
                                   std::vector<std::uint64_t>& indices) {
  const kernel::Shape& shape = body.brep_solid().shape;
  for (const json& element : faces) {
    // Entries are read singly so that a malformed id is refused at its own place in the walk,
    // after the entries before it have passed.
    const SentId sent = argument_fields<UntrimArguments>().faces.read_entry(element);
    if (sent.refusal) return sent.refusal;
    const std::string& text = sent.text;
    const std::optional<doc::EntityId>& id = sent.id;
    // The owner number inside the face id is rewritten as a body id, so it can be compared with
    // body.id as text: "fc:1.0" has owner 1 and gives "bd:1".
    const std::string owner = doc::format_entity_id(doc::make_entity_id(doc::EntityKind::body, *id->owner));
    if (owner != body.id) {
      // An unknown owner is checked first. Otherwise a face of a body that does not exist would
      // bring the advice to send a separate call for that body.
      if (std::optional<Outcome> refusal = unknown_body_refusal(context.document_slot(), text, owner)) return refusal;
      return Outcome::failure(face_of_other_body, {{"face", text}, {"owner", owner}, {"body", body.id}},
                              {text, owner, body.id});
    }
    std::uint64_t index = 0;
    // The index written in the id is not used on the shape directly; resolve_body_face turns it
    // into the index that the shape queries and the kernel call below work with.
    if (std::optional<Outcome> refusal = resolve_body_face(body, body.id, text, id->index, index)) return refusal;
    // Duplicates are compared by resolved index and not by text, so two spellings of one face are
    // caught too. The linear search stays small: 1000 faces need at most 499,500 comparisons.
    if (std::find(indices.begin(), indices.end(), index) != indices.end()) return refuse_face_named_twice(text);
    // A hole is an interior loop that no other face fills, so this count can be 0 while
    // inner_loop_count is 1. Such a face is refused with seams "yes"; with both counts at 0 it is
    // "no".
    if (shape.face_hole_count(index) == 0) {
      return Outcome::failure(face_has_no_hole,
                              {{"seams", shape.inner_loop_count(index) > 0 ? "yes" : "no"}, {"face", text}}, {text});
    }
    // Reached after all checks on the entry, so indices holds distinct faces of this body that
    // have at least one hole. On a refusal it may be partly filled, and the caller then returns
    // without using it.
    indices.push_back(index);
  }
  return std::nullopt;
}

// Gathers face indices by one of two routes, named or found, and hands them to the kernel in one
// call. Both routes end with a list that is not empty or with a refusal, and the document is first
// changed in commit_sheet_edit.
Outcome untrim_sheet(Context& context) {
  const UntrimArguments& fields = argument_fields<UntrimArguments>();
  doc::Document& document = *context.document_slot().document;
  Outcome refusal;
  const doc::Body* body =
      find_sheet_operand(document, fields.body.read(context.args), "an untrim", untrim_refusals, refusal);
  if (!body) return refusal;
  const kernel::Shape& shape = body->brep_solid().shape;
  std::vector<std::uint64_t> faces;
  // A null pointer means the argument was left out, which is what selects the search over the
  // whole body.
  if (const json* named = fields.faces.find(context.args)) {
    if (std::optional<Outcome> refused = named_faces(context, *body, *named, faces)) return std::move(*refused);
  } else {
    // Seam-only faces are passed over silently here, though naming one is refused. Hole counts of
    // 0, 2 and 1 on three faces give the list 1, 2.
    for (std::uint64_t f = 0; f < shape.face_count(); ++f) {
      if (shape.face_hole_count(f) > 0) faces.push_back(f);
    }
    // Without this test a body with no holes would go to the kernel with an empty list, and the
    // caller would miss the message that says why nothing happened.
    if (faces.empty()) return Outcome::failure(no_hole_anywhere, {{"name", body->name}, {"body", body->id}}, {body->id});
  }
  kernel::KernelError error;
  kernel::CombineHistory history;
  const kernel::Solid result = kernel::untrim(shape, faces, error, history);
  // Holes were confirmed before the call, so a failure at this point concerns the geometry work
  // itself and gets the shared kernel wording.
  if (error.reports_failure()) return refuse_kernel_error(error);
  // The history is passed on with the result so that the commit can match the faces that remain to
  // their old ids and see which edges are gone.
  return commit_sheet_edit(context, document, *body, result, history, "Untrim " + body->name);
}

}  // namespace feature_untrim_detail

// Registers untrim_sheet with the same field objects it reads from. The handler uses the slot's
// document without a null test and so depends on needs_document.
CommandDef feature_untrim() {
  using namespace feature_untrim_detail;
  const UntrimArguments& fields = argument_fields<UntrimArguments>();
  return {
      .name = "feature.untrim",
      .summary =
          "Remove the interior boundaries (holes) of a SHEET body's faces. Name the body and, optionally, which of "
          "its faces in `faces` - left out, every face that has an interior loop is untrimmed. Each untrimmed face "
          "keeps its ID; the holes' edges retire. A loop another face of the body fills (an imprinted seam) is not a "
          "hole and is kept. The OUTER boundary is never touched - only loops inside a face are removable, because an "
          "outer boundary's natural extension is unbounded for a flat face and this build refuses to invent a bound. "
          "A face with no interior loop, named, is refused by name; a body with none anywhere is refused whole. "
          "Solids are refused - a solid's holes belong to the features that cut them.",
      .schema = object_schema({fields.body, fields.faces, fields.group}),
      .handler = untrim_sheet,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
