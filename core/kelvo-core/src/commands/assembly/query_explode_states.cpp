// query.explode_states: every explode state of the document with the rows whose bodies still exist.
#include "assembly/assembly_graph.hpp"
#include "assembly_shared.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/document.hpp"

namespace kelvo::bus {
namespace query_explode_states_detail {

// Walks states and rows in the order the document stores them and keeps that order in the reply.
// The document is held by const reference, so leaving rows out of the answer can't remove them
// from the state.
Outcome list_explode_states(Context& context) {
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document();
  const doc::Document& document = *slot.document;
  json states = json::array();
  for (const doc::ExplodeState& state : document.explode_states()) {
    // Started anew for each state. One whose bodies are all gone is still listed, with an empty
    // array, so the client can see that the state exists.
    json offsets = json::array();
    for (const doc::ExplodeOffset& row : state.offsets) {
      // A row outlives its body, so that undoing the body's deletion draws it where it was.
      const doc::Body* body = document.find(doc::BodyNumber{row.body.value});
      // With rows for bd:4 and bd:9 and bd:9 deleted, the reply holds one entry, for bd:4; the row
      // for bd:9 comes back into it once that body exists again.
      if (!body) continue;
      // Starts from the shared body reference, so rows identify bodies in the common form, and
      // adds the offset to it.
      json entry = body_reference_json(*body);
      entry["offset"] = {{"x", row.offset.x}, {"y", row.offset.y}, {"z", row.offset.z}};
      offsets.push_back(std::move(entry));
    }
    states.push_back({{"id", doc::id_text(state)}, {"name", state.name}, {"offsets", std::move(offsets)}});
  }
  return Outcome::success({{"explodeStates", std::move(states)}});
}

}  // namespace query_explode_states_detail

// Takes no arguments, hence the empty schema.
CommandDef query_explode_states() {
  using namespace query_explode_states_detail;
  return {
      .name = "query.explode_states",
      .summary = "Every explode state this document holds, in the order they were made, each naming the bodies it "
                 "offsets and by how much. A body with no row here is drawn where it lives. Each row also names the "
                 "component placement its body is filed in, or null when the body is loose, so a client can group an "
                 "explosion by part without a second call. The offsets are millimetres in the document's own axes, "
                 "and each one is also the trail line from a part's home position to where the state draws it.",
      .schema = object_schema({}),
      .readOnly = true,
      .handler = list_explode_states,
      .command_class = CommandClass::other,
  };
}

}  // namespace kelvo::bus
