// feature.thicken: gives a sheet body a wall's thickness; the body becomes a solid in place and the
// sheet's own faces keep their ids when the wall goes to one side.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "kernel/thicken.hpp"
#include "modelling/body_edit_support.hpp"
#include "modelling/direct_edit_frame.hpp"
#include "modelling/feature_preview.hpp"
#include "modelling/geometry_arguments.hpp"

namespace kelvo::bus {
namespace feature_thicken_detail {

// The select clause words the message by the body's representation: a mesh body reads "is a mesh
// body", and a value outside the three named reads "is a non-exact body".
constexpr MessageTemplate not_exact_thicken{
    "not_exact.thicken",
    "{id} is a {representation, select, mesh {mesh} subdiv {subdiv} field {field} other {non-exact}} body - it holds "
    "no exact faces or edges. A thicken gives a SHEET body its thickness."};
constexpr MessageTemplate wire_thicken{"wire_body.thicken",
                                       "{id} is a wire body - curves with no faces and no enclosed material. A thicken "
                                       "gives a SHEET body its thickness, and a curve has no faces to thicken."};
// {body} is filled with the text the caller sent, so the answer speaks of the body in the caller's
// own words.
constexpr Refusal already_solid{
    ErrorCode::invalid_argument, "body_edit.already_solid_thicken_gives",
    "{body} is already a solid \u2014 thicken gives a SHEET body its thickness, and this body has enclosed material.",
    "A sheet's tree row carries \"sheet\": true (a surface extrude makes one). To put a wall on a solid, feature.shell "
    "opens it at chosen faces and feature.hollow seals a void inside it."};
// One wording covers both causes because the kernel reports them under the single kind
// result_invalid, which thicken_sheet tests for by itself.
constexpr Refusal wall_not_built{
    ErrorCode::result_invalid, "body_edit.thickness_built_sheet_wall",
    "That thickness cannot be built on this sheet \u2014 the wall would cross itself where the surface curves tighter "
    "than the thickness, or the answer enclosed no material.",
    "Use a thinner wall."};
// Handed to commit_offset_edit for the case where the wall was built but the document would not
// take it.
constexpr Refusal thicken_record_refused{
    ErrorCode::kernel_op_failed, "body_edit.document_refused_record_thicken",
    "The document refused to record that thicken.",
    "Call query.tree and try again \u2014 the body this feature was about is no longer in the document."};

// front and back share one kernel call and differ in the sign of the thickness; middle goes to a
// separate call that returns no history.
enum class ThickenSide : std::uint8_t { front, back, middle };

// The schema in feature_thicken and the reads in thicken_sheet go through this one description, so
// a change to a name, default or limit here reaches both.
struct ThickenArguments {
  TextField body{"body",
                 "The sheet body to thicken, e.g. \"bd:1\". query.tree lists this document's bodies, and a sheet's row "
                 "carries \"sheet\": true. One body per call \u2014 a thicken edits the body it was given.",
                 {.required = true}};
  ChoiceField<ThickenSide> side{
      "side",
      "Which side of the sheet the material goes on. \"front\" (the default) lays the wall on the side the sheet's "
      "face normals point to; \"back\" lays it on the other; \"middle\" straddles \u2014 half the thickness each side "
      "of where the sheet stood. Which way a surface faces depends on how it was made: a surface extrude or sweep of a "
      "CLOSED profile (a tube) faces INWARD, so front thickens toward the axis; a revolve or a loft of open curves "
      "faces OUTWARD, so front grows the envelope. If unsure, thicken and measure, or feature.flip_normal first. A "
      "middle thicken offsets both skins, so unlike front and back NO face of the sheet survives into the answer and "
      "every face ID is newly minted. A CLOSED sheet (a full-turn revolve's torus skin) or a sheet of several shells "
      "(a two-tube bore skin) thickens too, into a hollow solid, with every face ID newly minted.",
      {{"front", ThickenSide::front}, {"back", ThickenSide::back}, {"middle", ThickenSide::middle}},
      ThickenSide::front};
  // The positive rule leaves the sign free to carry the side inside thicken_sheet. A negative
  // value let through with "back" would be negated again and put the wall on the front.
  NumberField thickness{"thickness",
                        positive_length_schema("Wall thickness in mm, always positive - which side of the sheet it "
                                               "goes on is `side`, not a sign. A thickness the geometry cannot take is "
                                               "RESULT_INVALID."),
                        true};
  SchemaField group{"group", group_schema()};
  FlagField preview = body_preview_field();
};

// A middle wall traces nothing to the sheet: one empty entry per element of the result.
kernel::ElementHistory untraced_history(const kernel::Shape& result) {
  // Entries are matched to the result by index, so both lists of each kind are sized from the
  // result's own counts. A wall with 6 faces, 12 edges and 8 vertices gets 6, 12 and 8 entries in
  // each pair, all without a source in the sheet.
  kernel::ElementHistory history;
  history.faces.resize(result.face_count());
  history.faces_generated.resize(result.face_count());
  history.edges.resize(result.edge_count());
  history.edges_generated.resize(result.edge_count());
  history.vertices.resize(result.vertex_count());
  history.vertices_generated.resize(result.vertex_count());
  return history;
}

// Checks the operand, builds the wall into a local result, then either previews or commits it. The
// body is read through const pointers up to the commit, so a return before that leaves the
// document as it was.
Outcome thicken_sheet(Context& context) {
  const ThickenArguments& fields = argument_fields<ThickenArguments>();
  doc::Document& document = *context.document_slot().document;
  const std::string text = fields.body.read(context.args);
  Outcome refusal;
  // A null body means find_body_operand has already filled refusal, which is then returned
  // unchanged.
  const doc::Body* body = find_body_operand(document, text, refusal);
  if (!body) return refusal;
  const kernel::Solid* solid = body->find_brep_solid();
  if (!solid) return refuse_not_exact(*body, not_exact_thicken, json::object());
  // Asked before the sheet test, so a body of bare curves gets the wire wording and the test below
  // has bodies with faces to judge.
  if (solid->shape.solidity() == kernel::Solidity::no_faces) {
    return invalid_argument_for_entity(text, wire_thicken, wire_body_hint, json::object());
  }
  if (!solid->shape.is_sheet()) return Outcome::failure(already_solid, {{"body", text}}, {text});

  const double thickness = fields.thickness.read(context.args);
  const ThickenSide side = fields.side.read(context.args);
  // The kernel calls report through error and not by their return value, so result must not be
  // used until error has been looked at.
  kernel::KernelError error;
  kernel::ElementHistory history;
  kernel::Solid result;
  // The middle call has no history parameter, so an empty history is made here to give the commit
  // the same inputs on either path. It is sized from the result, hence the wait until the call is
  // known to have succeeded.
  if (side == ThickenSide::middle) {
    result = kernel::thicken_middle(solid->shape, thickness, error);
    if (!error.reports_failure()) history = untraced_history(result.shape);
  } else {
    // The side becomes a sign: a thickness of 2 is passed as 2 for front and as -2 for back.
    result = kernel::thicken_with_history(solid->shape, side == ThickenSide::back ? -thickness : thickness, error,
                                          history);
  }
  // This has to stand ahead of the general failure test, which would otherwise answer with the
  // kernel's wording and lose the advice to use a thinner wall. The kind counts only together with
  // reports_failure.
  if (error.kind == kernel::KernelError::Kind::result_invalid && error.reports_failure()) {
    return Outcome::failure(wall_not_built, json::object(), {text});
  }
  if (error.reports_failure()) return refuse_kernel_error(error);
  // The preview comes after the kernel work, so its bounds are those of the real wall, and a
  // thickness that cannot be built is refused in a preview just as in a real run. Returning here
  // skips the commit.
  if (preview_requested(context.args)) return preview_reply(text, result.bounds());
  // The history goes along with the result because it is what ties new faces, edges and vertices
  // to those of the sheet. A body named "Skin" is recorded under the label "Thicken Skin".
  return commit_offset_edit(context, document, *body, result, history, "Thicken " + body->name,
                            thicken_record_refused);
}

}  // namespace feature_thicken_detail

// Ties the argument description to its handler. thicken_sheet dereferences the slot's document
// without a null test, so needs_document has to stay true.
CommandDef feature_thicken() {
  using namespace feature_thicken_detail;
  const ThickenArguments& fields = argument_fields<ThickenArguments>();
  return {
      .name = "feature.thicken",
      .summary =
          "Give a SHEET body - a surface with no enclosed material - a wall's worth of thickness, and it "
          "becomes a SOLID: same ID, same name, same place in the tree, the sheet flag simply gone, and volume, mass "
          "properties and the combine all reachable again. The sheet's own faces keep their IDs. This is the inverse "
          "door to feature.shell and feature.hollow, which start from solids; thicken starts from a sheet - a surface "
          "extrude's ribbon or tube, or an imported open shell - and a solid body is refused.",
      .schema = object_schema({fields.body, fields.side, fields.thickness, fields.group, fields.preview}),
      .handler = thicken_sheet,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
