// feature.delete_face: removes faces of one solid body and lets their neighbours grow over the
// openings.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/session/pending_work.hpp"
#include "direct_edit_commands.hpp"
#include "document/document.hpp"
#include "kernel/face_removal.hpp"
#include "modelling/direct_edit_frame.hpp"

namespace kelvo::bus {
namespace feature_delete_face_detail {

// Both texts go to resolve_solid_faces_operand, which picks one when the body has no solid faces
// to edit. In the first, the select turns the representation into a word: mesh reads "is a mesh
// body", and a value with no branch of its own falls to "non-exact".
constexpr RepresentationRefusals delete_face_refusals{
    {"not_exact.delete_face",
     "{id} is a {representation, select, mesh {mesh} subdiv {subdiv} field {field} other {non-exact}} body - it holds "
     "no exact faces or edges. A face removal edits a SOLID body's faces."},
    {"wire_body.delete_face",
     "{id} is a wire body - curves with no faces and no enclosed material. A face removal edits a SOLID body's faces, "
     "and a curve has none."}};
// Raised before the kernel is called, so name and body come straight from the resolved operand.
constexpr Refusal removal_names_every_face{
    ErrorCode::result_invalid, "body_edit.removal_names_every_face",
    "That removal names every face of {name} ({body}) \u2014 there would be no body left.",
    "Remove fewer faces, or feature.combine with \"cut\" to remove the body's material deliberately."};
// Handed to refuse_face_edit_failure together with the body's name and ID, after the kernel has
// reported that the removal failed.
constexpr Refusal removal_cannot_close{
    ErrorCode::result_invalid, "body_edit.neighbouring_faces_stretch_far_2",
    "The neighbouring faces cannot stretch far enough to close the opening that removal would leave in {name} "
    "({body}).",
    "Remove different faces \u2014 no side wall is invented to cover the gap. A face whose neighbours cannot reach "
    "each other (a plain box's Top, say) is not removable; feature.combine with \"cut\" removes material with walls."};

struct DeleteFaceArguments {
  // The limits accept 1 to 1000 entries. Whether those entries amount to the whole body depends on
  // its face count, so delete_faces checks that itself.
  TextListField faces{"faces",
                      "Faces of ONE solid body to remove, e.g. [\"fc:1.6\"] - a fillet's blend face, a hole's wall, a "
                      "boss's sides. query.tree at depth 3 lists a body's faces. Removing every face is refused - "
                      "there would be no body left.",
                      true, {.min_items = 1, .max_items = 1000}};
  // Declared so that the schema accepts it; delete_faces does not read it directly.
  SchemaField group{"group", group_schema()};
};

// Resolves the faces to one body, rejects a removal of all of them, lets the kernel compute a new
// solid, and commits that solid with its history. Each stage returns its refusal at once, so the
// commit is reached only with a valid operand and a kernel result that reported no failure.
Outcome delete_faces(Context& context) {
  const DeleteFaceArguments& fields = argument_fields<DeleteFaceArguments>();
  doc::Document& document = *context.document_slot().document;
  FaceEditOperand operand;
  // A missing list gives a null pointer, which the next call replaces with an empty array so that
  // nothing dereferences null.
  const json* faces = fields.faces.find(context.args);
  // Fills operand on success. The refusal has to return first, because the body pointer and face
  // indices are used without further checks below.
  if (std::optional<Outcome> refusal = resolve_solid_faces_operand(context, faces ? *faces : json::array(),
                                                                   "a face removal", delete_face_refusals, operand)) {
    return std::move(*refusal);
  }
  const doc::Body& body = *operand.body;
  const kernel::Solid& solid = body.brep_solid();
  // For a box with six faces, six indices stop here while five go on to the kernel, which may
  // still find that the opening cannot close.
  if (operand.face_indices.size() >= solid.shape.face_count()) {
    return Outcome::failure(removal_names_every_face, {{"name", body.name}, {"body", operand.body_id}},
                            {operand.body_id});
  }
  kernel::KernelError error;
  kernel::CombineHistory history;
  // The kernel reports through error and fills history beside the returned solid; the commit needs
  // both solid and history from this same call.
  const kernel::Solid result = kernel::remove_faces_with_history(solid, operand.face_indices, error, history);
  if (error.reports_failure()) return refuse_face_edit_failure(error, removal_cannot_close, body.name, operand.body_id);
  // The operand still describes the body as it was before the removal, and result carries the new
  // shape. A body named Bracket gets the label "Delete Face Bracket".
  return commit_solid_edit(context, document, operand, result, history,
                           {.shape_word = "delete_face", .label = "Delete Face " + body.name});
}

}  // namespace feature_delete_face_detail

CommandDef feature_delete_face() {
  using namespace feature_delete_face_detail;
  // The handler reads its arguments through the same field declarations, so the published schema
  // and the parsing cannot drift apart.
  const DeleteFaceArguments& fields = argument_fields<DeleteFaceArguments>();
  return {
      .name = "feature.delete_face",
      .summary =
          "Remove faces from a SOLID body and heal the openings - the direct edit that defeatures a part. Name faces "
          "of ONE body in `faces`; the neighbouring faces stretch along their own surfaces to close each opening, so "
          "a fillet, a boss or a hole's wall vanishes as if it had never been cut - the natural way to simplify an "
          "IMPORTED body that has no feature to suppress (on a native body, feature.suppress is the parametric door "
          "and keeps the feature recoverable). No new side wall is ever invented: an opening the neighbours cannot "
          "close is refused (a plain box's Top has nothing to close it, for example). The body keeps its ID and "
          "name; a removal that severs the body keeps every piece, the largest by volume keeping the ID.",
      .schema = object_schema({fields.faces, fields.group}),
      .handler = delete_faces,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .beside = beside_when_live,
  };
}

}  // namespace kelvo::bus
