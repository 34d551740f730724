// feature.press_pull: moves faces of one solid body along their own normals while the neighbouring
// faces stretch or shrink to stay joined.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/session/pending_work.hpp"
#include "bus/command/document_slot.hpp"
#include "direct_edit_commands.hpp"
#include "document/document.hpp"
#include "kernel/press_pull.hpp"
#include "modelling/direct_edit_frame.hpp"
#include "modelling/feature_preview.hpp"
#include "modelling/geometry_arguments.hpp"

namespace kelvo::bus {
namespace feature_press_pull_detail {

// The pair of refusals press_pull_faces hands to resolve_solid_faces_operand, one for a body with
// no exact geometry and one for a wire. The select in the first message picks the noun from the
// representation, so a mesh body reads "a mesh body" and a kind not listed reads "non-exact".
constexpr RepresentationRefusals press_pull_refusals{
    {"not_exact.press_pull",
     "{id} is a {representation, select, mesh {mesh} subdiv {subdiv} field {field} other {non-exact}} body - it holds "
     "no exact faces or edges. A press-pull edits a SOLID body's faces."},
    {"wire_body.press_pull",
     "{id} is a wire body - curves with no faces and no enclosed material. A press-pull edits a SOLID body's faces, "
     "and a curve has none."}};
// Passed to refuse_face_edit_failure along with the kernel's error. The body's name and id go with
// it, because the message has a placeholder for each.
constexpr Refusal press_cannot_close{
    ErrorCode::result_invalid, "body_edit.neighbouring_faces_stretch_far",
    "The neighbouring faces cannot stretch far enough to close {name} ({body}) at that distance.",
    "Use a smaller distance or press different faces \u2014 no side wall is invented to cover the gap. To add "
    "material WITH walls, feature.extrude the face's own profile."};

// Direction is kept apart from length so that the distance argument can stay positive.
// press_pull_faces turns the choice into a sign just before the kernel call.
enum class PressSide : std::uint8_t { front, back };

// The schema built in feature_press_pull and the reads in press_pull_faces both go through this
// struct, so a field's name, limits and default are stated once. A field added here must also be
// listed in object_schema to be offered to callers.
struct PressPullArguments {
  TextListField faces{"faces",
                      "Faces of ONE solid body to move together, e.g. [\"fc:1.2\"] - all by the same distance. "
                      "query.tree at depth 3 lists a body's faces. For different distances, send one "
                      "feature.press_pull per distance.",
                      true, {.min_items = 1, .max_items = 1000}};
  ChoiceField<PressSide> side{"side",
                              "Which way the faces move. \"front\" (the default) is along the faces' own normals - OUT "
                              "of a solid, growing it; \"back\" presses into the body, removing material.",
                              {{"front", PressSide::front}, {"back", PressSide::back}},
                              PressSide::front};
  // The handler negates this value for "back" without looking at its sign, so it depends on the
  // positive schema. A distance of -2 with "back" would become +2 and move the faces outward.
  NumberField distance{"distance",
                       positive_length_schema("How far the faces move, in mm, always positive - which way is `side`, "
                                              "not a sign. A distance the neighbouring faces cannot take is refused."),
                       true};
  SchemaField group{"group", group_schema()};
  FlagField preview = body_preview_field();
};

// Resolves the faces to one body and a list of face indices, asks the kernel for a new solid, and
// hands that solid to commit_solid_edit together with its history. The stored body is read through
// a const reference, and each refusal returns before the commit.
Outcome press_pull_faces(Context& context) {
  const PressPullArguments& fields = argument_fields<PressPullArguments>();
  doc::Document& document = *context.document_slot().document;
  FaceEditOperand operand;
  // The pointer is null when the argument was not sent. An empty array then stands in for it, so
  // the resolver receives a list in either case and decides what to answer.
  const json* faces = fields.faces.find(context.args);
  if (std::optional<Outcome> refusal = resolve_solid_faces_operand(context, faces ? *faces : json::array(),
                                                                   "a press-pull", press_pull_refusals, operand)) {
    return std::move(*refusal);
  }
  const double distance = fields.distance.read(context.args);
  // The kernel takes one signed number: a distance of 2.5 stays 2.5 for "front" and becomes -2.5
  // for "back".
  const double signed_distance = fields.side.read(context.args) == PressSide::back ? -distance : distance;
  // Dereferenced only after the resolver returned no refusal, since that is when operand has been
  // filled in.
  const doc::Body& body = *operand.body;
  kernel::KernelError error;
  kernel::CombineHistory history;
  const kernel::Solid result =
      kernel::press_pull(body.brep_solid(), operand.face_indices, signed_distance, error, history);
  // Must come before the commit, which has no error parameter and would take the result as it
  // stands.
  if (error.reports_failure()) return refuse_face_edit_failure(error, press_cannot_close, body.name, operand.body_id);
  return commit_solid_edit(context, document, operand, result, history,
                           {.shape_word = "press_pull", .label = "Press Pull " + body.name});
}

}  // namespace feature_press_pull_detail

// Ties the argument fields to the handler. press_pull_faces follows the document pointer without a
// null check of its own, so needs_document has to stay true for this command.
CommandDef feature_press_pull() {
  using namespace feature_press_pull_detail;
  const PressPullArguments& fields = argument_fields<PressPullArguments>();
  return {
      .name = "feature.press_pull",
      .summary =
          "Press or pull faces of a SOLID body - the direct edit also called offset face. Name faces of ONE body in "
          "`faces` and a `distance` in mm; `side` \"front\" (the default) moves them along their own normals - a "
          "solid's normals point OUT, so front GROWS the body and \"back\" presses in, removing material. The "
          "neighbouring faces stretch or shrink along their own surfaces to stay joined; no new side wall is ever "
          "invented, and a press the neighbours cannot close is refused (to add material WITH walls, feature.extrude "
          "on the face's profile is the door). The body keeps its ID and name and the pressed faces keep theirs; a "
          "press that severs the body keeps every piece, the largest by volume keeping the ID.",
      .schema = object_schema({fields.faces, fields.side, fields.distance, fields.group, fields.preview}),
      .handler = press_pull_faces,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .beside = beside_when_large,
  };
}

}  // namespace kelvo::bus
