// drawing.set_dimension: what a dimension measures, states or looks like, field by field.
#include "bus/command/command_def.hpp"
#include "bus/command/document_slot.hpp"
#include "dimension_fields.hpp"
#include "drawing/dimension_edits.hpp"
#include "drawing_replies.hpp"
#include "view_replies.hpp"

namespace kelvo::bus {
namespace drawing_set_dimension_detail {

// Registers the command that changes one dimension and carries out the change. The handler
// resolves the id to a stored record, packs the record's number and the parsed fields into a
// SetDimension request, runs the edit and turns its answer into the reply. Definition and handler
// share one set of field declarations through argument_fields.
struct DrawingSetDimensionArguments {
  IdField<doc::DrawingDimension> dimension{"dimension",
    "The dimension to change, e.g. \"dm:1\". A dimension ID is unique in the document, so there is no view to name "
    "beside it."};
  DimensionFields fields;
  // Listed in the schema so a call may carry it; set() does not look at it.
  SchemaField group = drawing_group_field();
};

Outcome set(Context& context) {
  const DrawingSetDimensionArguments& fields = argument_fields<DrawingSetDimensionArguments>();
  doc::Document& document = *context.document_slot().document;
  const Named<doc::DrawingDimension> dimension = named(fields.dimension, document, context.args);
  // Must come before the record is dereferenced below: an id that was refused ends the call here,
  // before any edit starts.
  if (dimension.refusal) return *dimension.refusal;
  // The request identifies the dimension by number rather than by the record found above, next to
  // whatever dimension_fields read from the arguments.
  const drawing::SetDimension request{doc::number_of(*dimension.record), dimension_fields(fields.fields, context.args)};
  // Handed to the face reader, which works while the edit runs, so it has to be declared outside
  // that call. The reply is built from the edit's answer.
  Outcome unread;
  return dimension_outcome(document, drawing::set_dimension(document, request, context.step<doc::StepOptions>(),
                                                            replay_unresolved_ids(context), face_reader(document, unread)));
}

}  // namespace drawing_set_dimension_detail

CommandDef drawing_set_dimension() {
  using namespace drawing_set_dimension_detail;
  // A field added to DimensionFields does not reach callers by itself: the schema below lists each
  // one by name.
  const DrawingSetDimensionArguments& f = argument_fields<DrawingSetDimensionArguments>();
  return {
      .name = "drawing.set_dimension",
      .summary =
          "Change a dimension - absolute values only, any subset of entities, kind, x, y, tolerance, precision and "
          "dualUnits. Absent fields are left exactly as they are, so a retry is always safe; send at least one. A "
          "kind changes alone within its family - aligned, horizontal, vertical, ordinate_x and ordinate_y among "
          "themselves, radial and diameter between themselves - and with new entities across families. entities "
          "are read exactly as drawing.add_dimension reads them, against the kind the dimension will have, and "
          "sending them reattaches a dangling dimension. A fit goes on a size only, so a dimension carrying one "
          "cannot turn radial, angular or ordinate unless another tolerance comes with the kind; one printing dual "
          "units cannot turn angular unless dualUnits false comes with it. precision null restores the default "
          "rendering. The number is never stored: query.view_geometry measures it on every read. Answers the "
          "dimension as it now is. " +
          std::string(placement_report) + "Undoable, and it changes no geometry.",
      .schema = object_schema({f.dimension, f.fields.entities, f.fields.kind, f.fields.x, f.fields.y,
                               f.fields.tolerance, f.fields.precision, f.fields.dualUnits, f.group}),
      .handler = set,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
