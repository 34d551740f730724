// query.axis: one construction axis read back with the present state of the face it came from.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/refusals.hpp"
#include "construction_geometry.hpp"
#include "modelling/record_json.hpp"

namespace kelvo::bus {
namespace query_axis_detail {

// Both the schema and the handler take the field from argument_fields, so the advertised argument
// and the one read cannot drift apart.
struct QueryAxisArguments {
  IdField<doc::ConstructionAxis> axis_id{"axisId", "Construction axis entity ID, e.g. \"ax:1\"."};
};

// Resolves the id to a stored record, then hands back either the refusal or the record as JSON
// with its visibility flag.
Outcome describe_axis(Context& context) {
  const DocumentSlot& slot = context.document_slot();
  const auto axis = argument_fields<QueryAxisArguments>().axis_id.resolve(*slot.document, context.args);
  if (axis.refusal) return std::move(*axis.refusal);
  // The document goes along with the record because the reply also tells whether the source face
  // still resolves.
  return queried_reply(doc::construction_axis_to_json(*axis.record, *slot.document), axis.record->visible);
}

}  // namespace query_axis_detail

// needs_document has to stay true, as describe_axis dereferences the slot's document without a
// null test of its own.
CommandDef query_axis() {
  using namespace query_axis_detail;
  return {
      .name = "query.axis",
      .summary =
          "One construction axis: where it is, which way it runs, and what it was built from. The line is infinite - a "
          "point on it plus a unit direction - so a caller that wants to draw it picks its own length. cylinderIssue "
          "is null while the face the axis was built from still resolves, and carries a code plus any candidates when "
          "an edit split or consumed it; the axis keeps its stored line either way.",
      .schema = object_schema({argument_fields<QueryAxisArguments>().axis_id}),
      .readOnly = true,
      .handler = describe_axis,
      .command_class = CommandClass::other,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
