// query.section_states: every saved cutting plane of the document, in the order made.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "display_state_arguments.hpp"
#include "document/document.hpp"
#include "document/organisation.hpp"

namespace kelvo::bus {
namespace query_section_states_detail {

// States come out in the order section_states() holds them, each written by section_state_json.
// The handler only reads, as the readOnly mark below promises.
Outcome list_section_states(Context& context) {
  DocumentSlot& slot = context.document_slot();
  // With no document there is nothing to loop over, and the dereference below would be undefined.
  // This refusal differs from an empty list, which means an open document with no section states.
  if (!slot.document) return refuse_no_document();
  // An explicit array, because a default JSON value would be answered as null when nothing is
  // saved.
  json states = json::array();
  for (const doc::SectionState& state : slot.document->section_states()) states.push_back(section_state_json(state));
  return Outcome::success({{"sectionStates", std::move(states)}});
}

}  // namespace query_section_states_detail

// The empty object_schema matches a handler that reads no arguments.
CommandDef query_section_states() {
  using namespace query_section_states_detail;
  return {
      .name = "query.section_states",
      .summary = "Every section state this document holds, in the order they were made, each giving its cutting "
                 "plane as a point on the plane and a unit normal - millimetres in the document's own axes, the normal "
                 "pointing at the material the cut removes. Nothing here says which state is showing: that belongs to "
                 "whoever is looking, exactly as a camera does.",
      .schema = object_schema({}),
      .readOnly = true,
      .handler = list_section_states,
      .command_class = CommandClass::other,
      .road = Road::records,
  };
}

}  // namespace kelvo::bus
