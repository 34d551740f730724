// drawing.add_dimension: a number of the part stated on a drawing view, measured afresh on every read.
#include "bus/command/command_def.hpp"
#include "bus/command/document_slot.hpp"
#include "dimension_fields.hpp"
#include "drawing/dimension_edits.hpp"
#include "drawing_replies.hpp"
#include "view_replies.hpp"

namespace kelvo::bus {
namespace drawing_add_dimension_detail {

// Puts one measured dimension on a drawing view. The handler resolves the view, turns the shared
// dimension fields into a drawing::AddDimension request and passes the edit's answer to
// dimension_outcome, which makes the reply. The definition builds its schema from the same
// argument struct, but sets the list of required arguments itself. No measured number passes
// through the handler: the request says what to measure and how to show it.
struct DrawingAddDimensionArguments {
  IdField<doc::View> view{"view",
    "The view to draw on, e.g. \"vw:1\". query.drawings lists every view this document holds; a flat-pattern view "
    "carries no dimension."};
  // The group covers entities, kind, text position, tolerance, precision and dual units. Unlike
  // the annotation command, x and y are part of it, so dimension_fields needs nothing but the
  // group and the arguments.
  DimensionFields dimension;
  SchemaField group = drawing_group_field();
};

// Resolving the view is the only check made here. Rules such as which kinds take two corners and
// which take one circular edge are not tested in this function, so a change to them belongs behind
// the calls it makes.
Outcome add(Context& context) {
  const DrawingAddDimensionArguments& fields = argument_fields<DrawingAddDimensionArguments>();
  // The pointer is dereferenced without a test, so a document has to be in the slot by now; the
  // definition states that need with needs_document.
  doc::Document& document = *context.document_slot().document;
  const Named<doc::View> view = named(fields.view, document, context.args);
  // Without a resolved view there is no record to take a number from, so the refusal goes back
  // before the request is built.
  if (view.refusal) return *view.refusal;
  const drawing::AddDimension request{doc::number_of(*view.record), dimension_fields(fields.dimension, context.args)};
  Outcome unread;
  // The ids left unresolved by a replay are gathered before the edit starts, because they are one
  // of its arguments. `unread` gives the face reader a place to write and is not returned from
  // here; the reply rests on the edit's answer.
  return dimension_outcome(document, drawing::add_dimension(document, request, context.step<doc::StepOptions>(),
                                                            replay_unresolved_ids(context), face_reader(document, unread)));
}

}  // namespace drawing_add_dimension_detail

CommandDef drawing_add_dimension() {
  using namespace drawing_add_dimension_detail;
  const DrawingAddDimensionArguments& fields = argument_fields<DrawingAddDimensionArguments>();
  // The schema is a named local so that its required list can be set before it is moved into the
  // definition. The group's fields are listed singly, and one missing from this list would not be
  // advertised.
  json schema = object_schema({fields.view, fields.dimension.entities, fields.dimension.kind, fields.dimension.x,
                               fields.dimension.y, fields.dimension.tolerance, fields.dimension.precision,
                               fields.dimension.dualUnits, fields.group});
  // Assigning replaces any required list already in the schema, so marking a field as required
  // elsewhere has no effect on this command unless its name is added here too. The two strings in
  // one pair of braces make the JSON array ["view", "entities"]; a call with just those two
  // arguments therefore meets the required list.
  schema["required"] = {"view", "entities"};
  return {
      .name = "drawing.add_dimension",
      .summary =
          "State one number of the part on a drawing view: the distance between two corners (aligned, or its "
          "horizontal or vertical part along the view's paper axes), a corner's signed coordinate from an origin "
          "corner (ordinate_x, ordinate_y), a circular edge's radius or diameter (radial, diameter), or the angle at "
          "a corner between two others in degrees (angular). A dimension names what it measures in the MODEL - "
          "corners \"vx:<body>.<n>\" and edges \"eg:<body>.<n>\" - and THE NUMBER IS NEVER STORED: "
          "query.view_geometry measures it afresh on every read, so an edit of the part moves the printed number "
          "with nothing to regenerate, and a corner that an edit removes leaves the dimension in place, marked "
          "dangling, until drawing.set_dimension names new entities. Linear kinds take two corners or one straight "
          "edge (its two ends); angular takes three corners with the apex first, or two straight edges that meet at "
          "a corner; radial and diameter one circular edge. tolerance says how far the part may miss: none, "
          "symmetric (\u00b1value), deviation (upper over lower, small, after the number), limits (the two limits "
          "instead of the number) or an ISO 286 fit such as H7, whose deviations are derived from the measured size "
          "on every read - a fit goes on a size only (aligned, horizontal, vertical, diameter). precision is the "
          "decimals printed (0 to 6; default up to two, trailing zeros dropped); dualUnits also prints the other "
          "unit system in brackets (not on an angle). x and y are where the text sits, in the view's own "
          "millimetres; left out, where it reads beside what it measures, clear of everything else on the sheet: its words "
          "clear of every other item's lines, arrows and words and its lines clear of every other item's words. Where "
          "no place is clear, dimensions on the view that were themselves placed by default may move to make room "
          "(never one whose place was given, here or by drawing.set_dimension): moved names them, and undo puts them "
          "back with it. Answers the dimension with its view, sheet and drawing. " +
          std::string(placement_report) + "Undoable, and it changes no "
          "geometry and adds nothing to the timeline.",
      .schema = std::move(schema),
      .handler = add,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
