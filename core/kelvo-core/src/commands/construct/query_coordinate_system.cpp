// query.coordinate_system: one user coordinate system's frame exactly as stored.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/refusals.hpp"
#include "construction_geometry.hpp"
#include "modelling/record_json.hpp"

namespace kelvo::bus {
namespace query_coordinate_system_detail {

// One field definition serves the published schema and the lookup, so a renamed argument changes
// in both at once.
struct QueryCoordinateSystemArguments {
  IdField<doc::CoordinateSystem> system_id{"coordinateSystemId", "Coordinate system entity ID, e.g. \"cs:1\"."};
};

// A failed lookup ends in its refusal; otherwise the stored record is turned to JSON and returned
// with its visibility flag.
Outcome describe_coordinate_system(Context& context) {
  const DocumentSlot& slot = context.document_slot();
  const auto system =
      argument_fields<QueryCoordinateSystemArguments>().system_id.resolve(*slot.document, context.args);
  if (system.refusal) return std::move(*system.refusal);
  // Only the record is passed to the JSON builder, unlike the axis and point queries, since a
  // stored frame has no source reference to check against the document.
  return queried_reply(doc::coordinate_system_to_json(*system.record), system.record->visible);
}

}  // namespace query_coordinate_system_detail

// describe_coordinate_system dereferences the slot's document untested, so needs_document must
// stay set.
CommandDef query_coordinate_system() {
  using namespace query_coordinate_system_detail;
  return {
      .name = "query.coordinate_system",
      .summary =
          "One user coordinate system: its frame - origin, xAxis, yAxis and normal (+Z) - exactly as stored, plus its "
          "name and whether it is shown. The frame object is spelled exactly as a sketch's, so a client that draws one "
          "draws this.",
      .schema = object_schema({argument_fields<QueryCoordinateSystemArguments>().system_id}),
      .readOnly = true,
      .handler = describe_coordinate_system,
      .command_class = CommandClass::other,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
