// query.parameters: the where-used view of the document's parameters, both halves.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "parameter_commands.hpp"
#include "modelling/intent_notes.hpp"

namespace kelvo::bus {
namespace query_parameters_detail {

// Names, operation lists and JSON rows all come from the same `records` and are joined by index.
// Sorting or filtering one of them alone would attach uses and notes to the wrong parameter.
Outcome list_parameters(Context& context) {
  DocumentSlot& slot = context.document_slot();
  const ParameterRecords records = parameter_records(*slot.document);
  std::vector<std::string> names;
  for (const doc::DocumentParameter& record : records) names.push_back(record.name);
  // All names are looked up in one pass over the records. Using the records in force keeps undone
  // steps out and counts those behind the rollback marker.
  const auto operations = operations_using_parameters(records_in_force(slot), names);
  json rows = parameter_list_json(records);
  for (std::size_t i = 0; i < records.size(); ++i) {
    rows[i]["usedByOperations"] = operations_json(operations[i]);
    // The member is present only when a note exists; a reader must not expect a null.
    if (records[i].intent) rows[i]["intent"] = note_to_json(*records[i].intent, context);
  }
  return Outcome::success({{"parameters", std::move(rows)}, {"functions", expr::function_names()}});
}

}  // namespace query_parameters_detail

// Takes no arguments and relies on `needs_document`, because the handler dereferences the document
// unchecked.
CommandDef query_parameters() {
  using namespace query_parameters_detail;
  return {
      .name = "query.parameters",
      .summary =
          "Every user parameter this document holds, with its computed value, the names it refers to, the "
          "names that refer to it, and the recorded operations that stand on it - the where-used view, both "
          "halves - and the intent note, when somebody wrote down why the value is what it is "
          "(param.set_intent). Also lists every function the expression language has.",
      .schema = object_schema({}),
      .readOnly = true,
      .handler = list_parameters,
      .command_class = CommandClass::other,
      .needs_document = true,
      .road = Road::records,
  };
}

}  // namespace kelvo::bus
