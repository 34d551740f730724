// query.point: one construction point read back with the present state of the element it came from.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/refusals.hpp"
#include "construction_geometry.hpp"
#include "modelling/record_json.hpp"

namespace kelvo::bus {
namespace query_point_detail {

// Shared by the schema and the handler, which keeps the argument name and its description in one
// place.
struct QueryPointArguments {
  IdField<doc::ConstructionPoint> point_id{"pointId", "Construction point entity ID, e.g. \"pt:1\"."};
};

// Looks the id up in the current document and returns either the lookup's refusal or the point as
// JSON with its visibility flag.
Outcome describe_point(Context& context) {
  const DocumentSlot& slot = context.document_slot();
  const auto point = argument_fields<QueryPointArguments>().point_id.resolve(*slot.document, context.args);
  if (point.refusal) return std::move(*point.refusal);
  // The document is needed beside the record to report whether the source edge or face still
  // resolves; the position itself is the stored one.
  return queried_reply(doc::construction_point_to_json(*point.record, *slot.document), point.record->visible);
}

}  // namespace query_point_detail

// Keep needs_document set, because describe_point dereferences the slot's document with no test
// before it.
CommandDef query_point() {
  using namespace query_point_detail;
  return {
      .name = "query.point",
      .summary =
          "One construction point: where it is, and what it was built from. entityIssue is null while the edge or face "
          "the point was built from still resolves, and carries a code plus any candidates when an edit split or "
          "consumed it; the point keeps its stored position either way.",
      .schema = object_schema({argument_fields<QueryPointArguments>().point_id}),
      .readOnly = true,
      .handler = describe_point,
      .command_class = CommandClass::other,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
