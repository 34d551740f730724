// drawing.project_view: an orthographic view folded off one already on the sheet.
#include "bus/command/command_def.hpp"
#include "bus/command/document_slot.hpp"
#include "drawing_replies.hpp"
#include "view_replies.hpp"

namespace kelvo::bus {
namespace drawing_project_view_detail {

// Adds a view projected from one already on a sheet. The handler leaves the reading of the
// arguments to read_projected, which gives back either a refusal or a finished request; a refusal
// ends the call before the edit. Otherwise drawing::project_view gets the request and view_outcome
// turns its result into the reply. The argument struct also feeds the schema in the definition, so
// the two are kept in step by hand only where the field list is written out.
struct DrawingProjectViewArguments {
  IdField<doc::View> view{"view",
                          "The view to project FROM, e.g. \"vw:1\". The new view is placed on the same sheet. "
                          "query.drawings lists every view this document holds."};
  // No default is passed here, unlike the direction of a base view, which falls back on front.
  ChoiceField<doc::ProjectionSide> side = projection_side_field(
      "Where the new view sits relative to the one it is projected from. In THIRD angle the view on the right is the "
      "one seen from the right; in FIRST angle it is the one seen from the left. The drawing's own projection setting "
      "decides which, so this says where it goes and never which way it looks.");
  // Supplies name, bodies, offset, scale and tangentEdges, which the schema below takes from it
  // one at a time, mixed in with the fields declared here.
  ProjectedFields shared = projected_fields();
  // Has no default on purpose of meaning: left out stands for the parent's setting. With false
  // given here, as in drawing.place_view, a call that omits the key could not be told from one
  // that sends false, and the child of a view with dashed hidden edges would lose them.
  BoolField hidden_lines{"hiddenLines",
                         "Whether the edges the solid hides are drawn dashed. Left out, whatever the view this one is "
                         "projected from uses."};
  SchemaField group = drawing_group_field();
};

Outcome project(Context& context) {
  const DrawingProjectViewArguments& fields = argument_fields<DrawingProjectViewArguments>();
  const json& args = context.args;
  doc::Document& document = *context.document_slot().document;
  // The parent, the side and the optional settings are read in one call, so the order in which bad
  // arguments are refused is decided in read_projected and not here.
  const ProjectedRead read =
      read_projected(fields.view, fields.side, fields.hidden_lines, fields.shared, document, args);
  // The request is used only past this point; a refusal goes back to the caller and the document
  // is not edited.
  if (read.refusal) return *read.refusal;
  // A reference into read and not a copy, valid because read is a local that lives until the
  // function returns.
  const drawing::ProjectView& request = read.request;
  // A thread's face the sheet's reading cannot read only leaves that callout's words out of what the
  // reply weighs.
  Outcome unread;
  // The step options come from the context and go to the edit with the request. What face_reader
  // leaves in unread does not enter the reply.
  return view_outcome(document,
                      drawing::project_view(document, request, context.step<doc::StepOptions>(), face_reader(document, unread)));
}

}  // namespace drawing_project_view_detail

CommandDef drawing_project_view() {
  using namespace drawing_project_view_detail;
  const DrawingProjectViewArguments& fields = argument_fields<DrawingProjectViewArguments>();
  return {
      .name = "drawing.project_view",
      .summary =
          "Fold a second view off one already on the sheet - the side, top or bottom view a print is arranged from. "
          "Say which view to project FROM and which side of it the new one sits on; which way it LOOKS follows from "
          "the drawing's projection angle, which is the whole difference between first-angle and third-angle "
          "drafting, so the side is the only thing there is to choose. offset is how far apart the two sit on the "
          "page; left out, they are spaced so the rooms for their dimensions and captions just clear, the parent and "
          "the views along its lines moving as one, where they were placed by default, to room that holds them all; "
          "failing that, further along the side past what stands in the new view's room while the page lasts - where "
          "nothing clears, the reply's overlaps names what it lands on. An isometric view projects nothing. "
          "THE CHILD IS LOCKED TO ITS PARENT: it draws the same bodies, at the same scale, aligned on the same line, "
          "and it follows when the parent is moved, turned or rescaled - so aiming a base view re-aims the whole "
          "arrangement with nothing to regenerate. " +
          std::string(placement_report) + std::string(layout_report) + "Undoable, and it is not a modelling step: it adds nothing to the "
          "timeline and changes no geometry, no mass and no export.",
      .schema = object_schema({fields.view, fields.side, fields.shared.name, fields.shared.bodies, fields.shared.offset,
                               fields.shared.scale, fields.hidden_lines, fields.shared.tangent_edges, fields.group}),
      .handler = project,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
