// doc.set_units: the unit a document's lengths are shown and typed in.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document_commands.hpp"

namespace kelvo::bus {
namespace doc_set_units_detail {

// The schema in doc_set_units and the read in change_units both go through this one struct, so the
// unit a caller may send and the unit the handler accepts are described once.
struct DocSetUnitsArguments {
  // There is no fallback and the field is required, so leaving units out does not quietly pick
  // one. The permitted names come from units_field.
  TextField units = units_field(
      "The unit to read this document in. The preference units.length is what a NEW document gets; this is what "
      "THIS one uses.",
      std::nullopt, true);
};

Outcome change_units(Context& context) {
  DocumentSlot& slot = context.document_slot();
  doc::Document& document = *slot.document;
  // The handler uses the slot's document without a null test and relies on needs_document in the
  // definition below.
  const bool changed = document.set_units(argument_fields<DocSetUnitsArguments>().units.read(context.args));
  // Built after set_units, so units() gives the unit now in force. This event goes out even when
  // set_units returned false; only the list event below depends on a change.
  std::vector<Event> events{
      Event{"document.units_changed", {{"documentId", document.id()}, {"units", document.units()}}}};
  if (changed) events.push_back(Event{"document.list_changed", json::object()});
  return Outcome::success({{"documentId", document.id()}, {"units", document.units()}, {"changed", changed}},
                          std::move(events));
}

}  // namespace doc_set_units_detail

CommandDef doc_set_units() {
  using namespace doc_set_units_detail;
  return {
      .name = "doc.set_units",
      .summary = "Change the unit this document's lengths are shown in and typed in. Storage is always millimetres, "
                 "so nothing about the geometry moves - only how a number is written for a person and read back from "
                 "them. Not undoable: it is a way of reading the drawing, not a change to it.",
      .schema = object_schema({argument_fields<DocSetUnitsArguments>().units}),
      .handler = change_units,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
