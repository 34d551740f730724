// query.selection: the shared selection of the caller's document, in its order.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"

namespace kelvo::bus {
namespace query_selection_detail {

// Hands out the ids as the slot holds them, in stored order and with no check here against the
// document. An empty selection comes back as an empty array, not as null or a missing key.
Outcome report_selection(Context& context) {
  return Outcome::success({{"entityIds", context.document_slot().selection}});
}

}  // namespace query_selection_detail

// The answer uses the same entityIds key as the result of select.set, so one reader serves both.
CommandDef query_selection() {
  using namespace query_selection_detail;
  return {
      .name = "query.selection",
      .summary = "The shared selection: which entities the human and any connected AI are pointing at, in order, in "
                 "the document this connection is on. Session state, not document state \u2014 it is never saved "
                 "and never undone.",
      .schema = object_schema({}),
      .readOnly = true,
      .handler = report_selection,
      .command_class = CommandClass::other,
      .road = Road::view,
  };
}

}  // namespace kelvo::bus
