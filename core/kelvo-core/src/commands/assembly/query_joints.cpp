// query.joints: every joint of the document, as made, with the value and limits of each freedom.
#include "assembly_shared.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"

namespace kelvo::bus {
namespace query_joints_detail {

// The handler only reads: it takes the slot by const reference and leaves the building of the rows
// to joints_json.
Outcome list_joints(Context& context) {
  const DocumentSlot& slot = context.document_slot();
  // The success line dereferences the document pointer, so an empty slot has to be turned away
  // first. The definition below does not set needs_document, which makes this test the guard.
  if (!slot.document) return refuse_no_document_short();
  return Outcome::success({{"joints", joints_json(*slot.document)}});
}

}  // namespace query_joints_detail

// The summary spells out the order of each joint type's values, so it has to change together with
// what joints_json writes. The schema has no properties and forbids extra ones, which is why
// list_joints does not look at context.args.
CommandDef query_joints() {
  return {
      .name = "query.joints",
      .summary =
          "List every joint in the open document, in the order they were made: the two placements it joins (parent "
          "stays put, child is carried), its type, the two faces its origins were taken from (as face ids, not "
          "positions - measure a face for where it is now), the offset, angle and flip it was made with, and the "
          "value and limits of each degree of freedom in the order assembly.set_joint_value takes them: revolute "
          "[turn], slider [travel], cylindrical [turn, travel], pin_slot [turn, X travel], planar [X travel, Y travel, "
          "turn], ball [Z turn, Y turn, X turn], rigid []. Turns are degrees, travels millimetres; an unset bound is "
          "null. Takes no arguments and changes nothing.",
      .schema = {{"type", "object"}, {"properties", json::object()}, {"additionalProperties", false}},
      .readOnly = true,
      .handler = query_joints_detail::list_joints,
      .command_class = CommandClass::other,
      .road = Road::records,
  };
}

}  // namespace kelvo::bus
