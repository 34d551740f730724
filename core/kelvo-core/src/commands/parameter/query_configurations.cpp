// query.configurations: every saved configuration, compared with the parameters now.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "parameter_commands.hpp"

namespace kelvo::bus {
namespace query_configurations_detail {

// The parameters are read once, so every row is judged against the same list. Suppressed
// configurations are listed too, since the loop filters by command alone, and a document without
// configurations gives an empty array.
Outcome list_configurations(Context& context) {
  DocumentSlot& slot = context.document_slot();
  const ParameterRecords records = parameter_records(*slot.document);
  json rows = json::array();
  for (const doc::Feature& feature : slot.document->features()) {
    // The text must match the command name under which configurations are recorded; a mismatch
    // would silently leave them out.
    if (feature.command == "feature.configuration") rows.push_back(configuration_row(feature, records));
  }
  return Outcome::success({{"configurations", std::move(rows)}});
}

}  // namespace query_configurations_detail

// The handler dereferences the slot's document without a check, so `needs_document` has to stay
// set. Switching configuration is left to param.set_many, which lets this command remain
// read-only.
CommandDef query_configurations() {
  using namespace query_configurations_detail;
  return {
      .name = "query.configurations",
      .summary =
          "Every configuration saved with feature.configuration, compared with the parameters NOW. One row per "
          "configuration in timeline order: featureId, name, suppressed, and inputs - for each parameter it names, "
          "the expression it sets, the value that expression has in the configuration, and current, the parameter's "
          "expression in the document now (null when the parameter is gone). active is true when every expression "
          "the configuration sets is exactly the parameter's current expression - the part is in that "
          "configuration; two configurations that agree on what they set can both be active. usable is false, with "
          "reason saying why, when a parameter it names is gone or its values no longer evaluate. To switch to a "
          "configuration, send param.set_many with its inputs (name and expression of each).",
      .schema = object_schema({}),
      .readOnly = true,
      .handler = list_configurations,
      .command_class = CommandClass::other,
      .needs_document = true,
      .road = Road::records,
  };
}

}  // namespace kelvo::bus
