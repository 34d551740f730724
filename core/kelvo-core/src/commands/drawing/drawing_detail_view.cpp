// drawing.detail_view: an enlarged circle of a view already on the sheet, placed where there is room.
#include "bus/command/command_def.hpp"
#include "bus/command/document_slot.hpp"
#include "drawing_replies.hpp"
#include "view_replies.hpp"

namespace kelvo::bus {
namespace drawing_detail_view_detail {

// Six of these fields are the ones read_child takes (view, name, bodies, scale, hiddenLines,
// tangentEdges). The window and the position are read separately by the handler, as they are what
// sets a detail apart.
struct DrawingDetailViewArguments {
  IdField<doc::View> view{"view",
                          "The view to enlarge a region of, e.g. \"vw:1\" - a base view, a projected view or a section "
                          "view; the detail circle is drawn on THIS view and the new one is placed on the same sheet."};
  // Given in the enlarged view's own millimetres, while x and y below are sheet millimetres. The
  // two must not be mixed: one picks what is enlarged, the other where the result is put.
  WindowField detail{
      "detail",
      "The window: the centre (x, y) and the radius of the circle to enlarge, on the view named above and in that "
      "view's own millimetres. Any subset; whatever is left out is defaulted - the centre to the middle of what that "
      "view draws, the radius to a quarter of its shorter span. The radius must be greater than zero."};
  // x and y are looked up separately, so a call may give one and leave the other to be chosen by
  // default.
  NumberField x{"x",
                "Millimetres from the sheet's lower-left corner to where the detail's model origin lands, exactly as a "
                "base view's x. Left out, the detail is put to the right of the view it enlarges with its circle "
                "level with the one on that view - or, where something already stands there, the nearest place on the sheet clear of every view's room, the title block and the tables with all their rows; with none left, that place all the same, and the reply's overlaps names what it covers."};
  NumberField y{"y", "Millimetres from the sheet's lower-left corner, upward."};
  TextField name{"name",
                 "What to call it - the tag printed beside the circle on the view it enlarges and the caption under "
                 "the detail. Left out, View<n> counting within this sheet. doc.rename can change it; a one-letter "
                 "name is what a print usually carries."};
  TextListField bodies{"bodies",
                       "The bodies to draw. Left out, the same ones the view it enlarges draws. An empty list means "
                       "every solid body in the document."};
  // Null and left out mean the same thing: follow the enlarged view. With that view at 0.5 the
  // detail is drawn at 1, and if the view is later set to 0.25 the detail goes to 0.5. A number
  // sent here is a scale of its own, not a factor on the other view's scale.
  SchemaField scale = nullable_scale_field(
      "The drawn length over the model length, greater than zero. Left out or null, twice the scale of the view it "
      "enlarges, and it keeps following that view.");
  BoolField hidden_lines{"hiddenLines",
                         "Whether the edges the solid hides are drawn dashed. Left out, whatever the view it enlarges "
                         "uses."};
  BoolField tangent_edges{"tangentEdges",
                          "Whether the smooth join where a fillet runs out into the face it blends into is drawn, as a "
                          "thin continuous line. Left out, whatever the view it enlarges uses."};
  SchemaField group = drawing_group_field();
};

// Works in two stages: read_child resolves the view and the settings shared with it, then
// detail_view gets those together with the window and position. A refusal from the first stage
// returns before the document is changed.
Outcome enlarge(Context& context) {
  const DrawingDetailViewArguments& fields = argument_fields<DrawingDetailViewArguments>();
  const json& args = context.args;
  doc::Document& document = *context.document_slot().document;
  // The braces are positional, so the fields must stay in the order read_child's parameter
  // expects.
  ChildRead read = read_child(
      {fields.view, fields.name, fields.bodies, fields.scale, fields.hidden_lines, fields.tangent_edges}, document, args);
  if (read.refusal) return *read.refusal;
  // The child is moved out, so read must not be used past this point; its refusal has already been
  // tested above. x and y go in as found, which lets detail_view tell a missing coordinate from
  // one given as 0.
  const drawing::DetailView request{std::move(read.child), fields.detail.read(args), fields.x.find(args),
                                    fields.y.find(args)};
  // A thread's face the sheet's reading cannot read only leaves that callout's words out of what the
  // reply weighs.
  Outcome unread;
  // The face reader is handed unread, a local that lives until the statement ends and is then
  // dropped, so nothing put in it reaches the caller. The refusal or success that is reported
  // comes from detail_view's result, turned into a reply by view_outcome.
  return view_outcome(document,
                      drawing::detail_view(document, request, context.step<doc::StepOptions>(), face_reader(document, unread)));
}

}  // namespace drawing_detail_view_detail

// The summary is joined from literals and two shared report texts. Those are wrapped in
// std::string so that + concatenates them; a change to either shared text also changes every other
// summary that includes it.
CommandDef drawing_detail_view() {
  using namespace drawing_detail_view_detail;
  const DrawingDetailViewArguments& fields = argument_fields<DrawingDetailViewArguments>();
  return {
      .name = "drawing.detail_view",
      .summary =
          "Enlarge one circular region of a view already on the sheet - a detail view, for what is too small to read "
          "at the view's own scale. It looks exactly where the view it enlarges looks and follows that view when it "
          "is turned, but it is PLACED rather than aligned: x and y put it anywhere on the sheet, as a base view is "
          "put, because both drafting standards let a detail sit wherever there is room and the detail's name is the "
          "link. Its scale, left out, is TWICE the scale of the view it enlarges, live - rescale that view and the "
          "detail follows. Nothing projects off a detail, and a detail of a detail is refused: enlarge the first "
          "one's window instead. " +
          std::string(placement_report) + std::string(layout_report) + "Undoable, and it is not a modelling step - a detail is a picture of the part, so no "
          "geometry, no mass and no export changes.",
      .schema = object_schema({fields.view, fields.detail, fields.x, fields.y, fields.name, fields.bodies, fields.scale,
                               fields.hidden_lines, fields.tangent_edges, fields.group}),
      .handler = enlarge,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
