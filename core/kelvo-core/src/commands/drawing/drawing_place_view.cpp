// drawing.place_view: a base view of the model on a sheet.
#include "bus/command/command_def.hpp"
#include "bus/command/document_slot.hpp"
#include "drawing_replies.hpp"
#include "view_replies.hpp"

namespace kelvo::bus {
namespace drawing_place_view_detail {

// Places a base view of the model on a sheet. The handler turns the JSON arguments into a
// drawing::PlaceView request: it first resolves the sheet, then the bodies, and returns the first
// refusal it meets, so the edit is not reached with an unresolved ID. The request then goes to
// drawing::place_view, and view_outcome makes the reply from its result and the document. The
// definition lists the same fields in its schema.
struct DrawingPlaceViewArguments {
  // Carries five of the arguments: sheet, name, x, y and scale.
  SheetPlaceFields place = sheet_place_fields();
  // The last argument is the value that read returns when the caller sends no direction. The text
  // promises front as well, so the two have to be changed together.
  ChoiceField<doc::ViewDirection> direction = view_direction_field(
      "Which way the view looks. front looks along +Y with +X to the right and +Z up; the other five are the remaining "
      "orthographic directions, and isometric is the three-quarter picture with +Z drawn up the page. Left out, "
      "front.",
      doc::ViewDirection::front);
  TextListField bodies{"bodies",
                       "The bodies to draw, e.g. [\"bd:1\"]. Left out or empty, every SOLID body in the document - "
                       "which keeps being true as the part grows. Every body named must be a solid: hidden-line "
                       "removal needs an inside and an outside."};
  // The JSON key is the string, hiddenLines, and not the member's name. Renaming the member leaves
  // the command as it is; changing the string breaks callers.
  BoolField hidden_lines{"hiddenLines",
                         "Whether the edges the solid hides are drawn dashed. Left out, false. query.view_geometry "
                         "answers both sets of curves either way - this says which the drawing draws.",
                         false};
  // The closing false is what the handler gets when the key is absent, and it has to agree with
  // the wording above it.
  BoolField tangent_edges{
      "tangentEdges",
      "Whether the smooth join where a fillet runs out into the face it blends into is drawn, as a thin continuous "
      "line. Left out, false - ISO 128 and ASME Y14.2 both suppress it, because it puts a line on the print where a "
      "machinist's hand finds no corner. Some shops want them; that is what this is for. query.view_geometry answers "
      "the tangent curves either way.",
      false};
  // Takes part in the schema, but the handler below does not read it.
  SchemaField group = drawing_group_field();
};

Outcome place(Context& context) {
  const DrawingPlaceViewArguments& fields = argument_fields<DrawingPlaceViewArguments>();
  const json& args = context.args;
  // The pointer is dereferenced with no check, so a document has to be open by now. The definition
  // below states that need with needs_document.
  doc::Document& document = *context.document_slot().document;
  const Named<doc::Sheet> sheet = named(fields.place.sheet, document, args, missing_ids::sheet_for_view);
  // Must come before the request is built, since that dereferences sheet.record. It also settles
  // which refusal wins: with a bad sheet and a bad body in one call, the caller hears about the
  // sheet.
  if (sheet.refusal) return *sheet.refusal;
  // Not const, because the body numbers are moved out of it below.
  ViewBodies bodies = view_bodies(fields.bodies, document, args);
  if (bodies.refusal) return *bodies.refusal;
  // Absent arguments are settled here in two ways. A missing name becomes an empty string and
  // missing bodies an empty list, while x and y are passed on as found: a missing x must not turn
  // into 0, which is a real position at the sheet's left edge. The fields fetched with read fall
  // back on their own defaults. After this statement bodies.numbers has been moved from and should
  // not be used again.
  const drawing::PlaceView request{.sheet = doc::number_of(*sheet.record),
                                   .name = fields.place.name.find(args).value_or(""),
                                   .bodies = std::move(bodies.numbers).value_or(std::vector<doc::BodyNumber>{}),
                                   .direction = fields.direction.read(args),
                                   .x = fields.place.x.find(args),
                                   .y = fields.place.y.find(args),
                                   .scale = view_scale(fields.place.scale, args),
                                   .hidden_lines = fields.hidden_lines.read(args),
                                   .tangent_edges = fields.tangent_edges.read(args)};
  // A thread's face the sheet's reading cannot read only leaves that callout's words out of what the
  // reply weighs.
  Outcome unread;
  // unread is a named local so that it outlives the face reader during the edit. It is not looked
  // at afterwards: the reply is made from the document and the result of place_view alone.
  return view_outcome(document,
                      drawing::place_view(document, request, context.step<doc::StepOptions>(), face_reader(document, unread)));
}

}  // namespace drawing_place_view_detail

CommandDef drawing_place_view() {
  using namespace drawing_place_view_detail;
  const DrawingPlaceViewArguments& fields = argument_fields<DrawingPlaceViewArguments>();
  // The schema further down names its ten fields one by one, five of them from fields.place. A
  // member added to the struct is not offered to callers until it is added to that list too.
  return {
      .name = "drawing.place_view",
      .summary =
          "Put a view of the model on a drawing sheet - the picture a shop reads the part from. Say which sheet, which "
          "direction to look from (front, back, left, right, top, bottom or isometric; left out, front), and which "
          "bodies to draw - leave bodies out for every solid body in the document, which is what a view of the whole "
          "part wants and which keeps including bodies you add later. x and y put it on the page in millimetres from "
          "the sheet's lower-left corner; left out, the middle of the sheet - or, where something already stands "
          "there, the place nearest it where the view and the room for its dimensions and caption clear everything "
          "on the sheet and the corner kept for the title block; with no such place left, the middle all the same, "
          "and the reply's overlaps names what it prints over. scale is the drawn length over the model "
          "length and defaults to the SHEET's, so changing the sheet's scale still moves every view that did not "
          "choose its own. hiddenLines says whether the edges the solid hides are drawn dashed; left out, they are "
          "not. tangentEdges says whether the smooth join where a fillet runs out into the face it blends into is "
          "drawn thin; left out, it is not, which is what ISO 128 and ASME Y14.2 ask for. THE PICTURE IS NOT STORED: "
          "the view records what to draw and query.view_geometry works out the curves each time it is asked, so "
          "editing the model updates the drawing with nothing to regenerate. " +
          std::string(placement_report) + std::string(layout_report) + "Undoable, and it is not a modelling "
          "step: it adds nothing to the timeline and changes no geometry, no mass and no export.",
      .schema =
          object_schema({fields.place.sheet, fields.place.name, fields.direction, fields.bodies, fields.place.x,
                         fields.place.y, fields.place.scale, fields.hidden_lines, fields.tangent_edges, fields.group}),
      .handler = place,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
