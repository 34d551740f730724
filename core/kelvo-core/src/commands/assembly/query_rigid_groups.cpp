// query.rigid_groups: every rigid group of the document with the placements it welds.
#include "assembly_shared.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"

namespace kelvo::bus {
namespace query_rigid_groups_detail {

// The whole list comes from rigid_groups_json, so its order and the shape of a group are decided
// there. The slot is held by const reference because nothing is changed.
Outcome list_rigid_groups(Context& context) {
  const DocumentSlot& slot = context.document_slot();
  // Has to precede the dereference on the next line; needs_document is not set below.
  if (!slot.document) return refuse_no_document_short();
  return Outcome::success({{"rigidGroups", rigid_groups_json(*slot.document)}});
}

}  // namespace query_rigid_groups_detail

// The empty schema forbids extra properties, and list_rigid_groups accordingly reads no arguments.
CommandDef query_rigid_groups() {
  return {
      .name = "query.rigid_groups",
      .summary = "List every rigid group in the open document, in the order they were made, each with the placements "
                 "it welds into one movable unit (in the document's placement order) and the feature that made it. "
                 "A placement is in at most one group. Takes no arguments and changes nothing.",
      .schema = {{"type", "object"}, {"properties", json::object()}, {"additionalProperties", false}},
      .readOnly = true,
      .handler = query_rigid_groups_detail::list_rigid_groups,
      .command_class = CommandClass::other,
      .road = Road::records,
  };
}

}  // namespace kelvo::bus
