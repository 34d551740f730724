// drawing.auxiliary_view: a view folded off one already on the sheet to look square at a face it
// sees on edge.
#include "bus/command/command_def.hpp"
#include "bus/command/document_slot.hpp"
#include "drawing_replies.hpp"
#include "view_replies.hpp"

namespace kelvo::bus {
namespace drawing_auxiliary_view_detail {

// Folds a new view off an existing one so that it looks squarely at a chosen planar face.
// Arguments shared with other child views are read together by read_child, while face and offset,
// which are particular to this command, are read by the handler itself. Both parts form the
// request for drawing::auxiliary_view. During that edit the face reader may fill in a refusal of
// its own, so the reply is made from two sources: the edit's answer and that refusal.
struct DrawingAuxiliaryViewArguments {
  IdField<doc::View> view{"view",
                          "The view to fold off, e.g. \"vw:1\" - a base view or a projected view that sees the face on "
                          "edge; the new view lands on the same sheet, aligned to it."};
  // The required flag is set explicitly here because the view's direction comes from this face,
  // and there is no default to fall back on.
  TextField face{"face",
                 "The planar face to look square at, \"fc:<body>.<face>\", e.g. \"fc:1.6\" - on a body the view "
                 "draws, and seen as a line in it. query.measure says what a face is and which way it faces.",
                 {.required = true}};
  NumberField offset{"offset",
                     "Millimetres on the page from the parent's place to this view's, along the face's direction, "
                     "greater than zero. Left out, the two pictures are spaced so the rooms for their dimensions and "
                     "captions just clear, the parent and the views along its lines moving as one, where they were "
                     "placed by default, to room that holds them all; failing that, further along the face's "
                     "direction past what stands in the new view's room while the page lasts - where nothing clears, "
                     "the reply's overlaps names what it lands on."};
  TextField name{"name",
                 "What to call it - the tag printed beside the viewing arrow on the parent and the caption under this "
                 "view. Left out, View<n> counting within this sheet. doc.rename can change it."};
  TextListField bodies{"bodies",
                       "The bodies to draw. Left out, the same ones the parent draws. An empty list means every solid "
                       "body in the document."};
  SchemaField scale = nullable_scale_field(
      "The drawn length over the model length, greater than zero. Left out or null, the parent's, and it keeps "
      "following the parent.");
  // The quoted name is the JSON key that callers send; the member name exists only in C++.
  // Renaming the member is a local matter, but changing the string changes the command's
  // interface.
  BoolField hidden_lines{"hiddenLines",
                         "Whether the edges the solid hides are drawn dashed. Left out, whatever the "
                         "parent uses."};
  BoolField tangent_edges{"tangentEdges",
                          "Whether the smooth join where a fillet runs out into the face it blends into is drawn, as a "
                          "thin continuous line. Left out, whatever the parent uses."};
  SchemaField group = drawing_group_field();
};

Outcome fold(Context& context) {
  doc::Document& document = *context.document_slot().document;
  // Declared ahead of the edit because the reader writes to it, and handed on to the reply at the
  // end. In the annotation, balloon, dimension and symbol commands the matching Outcome is not
  // passed on.
  Outcome face_refusal;
  // The face reader fills the refusal while the edit runs, so the edit runs first.
  const DrawingAuxiliaryViewArguments& fields = argument_fields<DrawingAuxiliaryViewArguments>();
  const json& args = context.args;
  // The six fields are matched by position. hidden_lines and tangent_edges have the same type, so
  // swapping them would still compile and would quietly exchange the two settings.
  ChildRead read = read_child(
      {fields.view, fields.name, fields.bodies, fields.scale, fields.hidden_lines, fields.tangent_edges}, document, args);
  // The child is moved out of `read` in the next statement, so a refusal has to be dealt with
  // first.
  if (read.refusal) return *read.refusal;
  // read is left non-const so that its child can be moved into the request. face and offset come
  // straight from the arguments, as read_child is not given them.
  const drawing::AuxiliaryView request{std::move(read.child), fields.face.find(args), fields.offset.find(args)};
  // The answer is kept in its own variable on purpose. Were this call nested inside view_outcome,
  // C++ would not fix the order in which the arguments are evaluated, and face_refusal could be
  // moved away before the reader had written to it.
  const drawing::ViewAnswer answer = drawing::auxiliary_view(document, request, context.step<doc::StepOptions>(),
                                                             face_reader(document, face_refusal));
  // Both results go in together, so view_outcome can report a face that could not be read as well
  // as a refusal by the edit itself. face_refusal is not used again after the move.
  return view_outcome(document, answer, std::move(face_refusal));
}

}  // namespace drawing_auxiliary_view_detail

// The schema lists the members directly, including those that read_child consumes. A field added
// for all child views therefore needs an entry here as well as a place in the braces passed to
// read_child.
CommandDef drawing_auxiliary_view() {
  using namespace drawing_auxiliary_view_detail;
  const DrawingAuxiliaryViewArguments& fields = argument_fields<DrawingAuxiliaryViewArguments>();
  return {
      .name = "drawing.auxiliary_view",
      .summary =
          "Fold an auxiliary view off a view already on the sheet, about a planar face that view sees on edge - the "
          "way a print shows the true shape of a chamfer, a drafted wall or an angled cut that no front, side or top "
          "view sees square on. The new view looks straight at the face, so the face is drawn true-shape, and it is "
          "aligned to the view it is folded off along the face's own direction on that view's paper: on a "
          "third-angle drawing it sits on the side the face looks toward, on a first-angle drawing on the opposite "
          "side, offset millimetres away along that line. The hinge is worked out from the face ONCE and stored "
          "(query.drawings answers it as auxiliary.angle, degrees counter-clockwise from the parent's paper-right). "
          "Nothing projects off an auxiliary, and an auxiliary of a section or a detail is refused. " +
          std::string(placement_report) + std::string(layout_report) + "Undoable, and it "
          "is not a modelling step - no geometry, no mass and no export changes.",
      .schema = object_schema({fields.view, fields.face, fields.offset, fields.name, fields.bodies, fields.scale,
                               fields.hidden_lines, fields.tangent_edges, fields.group}),
      .handler = fold,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
