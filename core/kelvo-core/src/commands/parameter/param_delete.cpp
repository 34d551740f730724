// param.delete: a parameter nothing refers to leaves the list; the others keep their order.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "parameter_commands.hpp"

namespace kelvo::bus {
namespace param_delete_detail {

// Takes a parameter out of the list once two lookups, one over the other parameters' expressions
// and one over the operations in force, both come back empty. If either finds something, the call
// ends in a refusal that carries both lists. Otherwise the list is rebuilt without the record and
// stored as one step. There is no evaluation before storing, because no remaining expression
// mentions the removed name.
struct DeleteArguments {
  TextField name{"name", "The parameter to remove, by name.", {.required = true}};
  SchemaField group{"group", group_schema()};
};

// `which` selects the sentence and the two counts select singular or plural. With `which` as
// "both", one parameter and two operations, the end reads "1 parameter refers and 2 operations
// refer to it."
constexpr Refusal delete_referred{
    ErrorCode::invalid_argument, "parameter_refusal.delete_referred",
    "''{name}'' cannot be deleted: {which, select, both {{parameters, plural, one {# parameter refers} other {# "
    "parameters refer}} and {operations, plural, one {# operation refers} other {# operations refer}}} parameters "
    "{{parameters, plural, one {# parameter refers} other {# parameters refer}}} other {{operations, plural, one {# "
    "operation refers} other {# operations refer}}}} to it.",
    "Change or delete those expressions first. query.parameters reports both lists on each parameter's row - "
    "'usedBy' for the parameters and 'usedByOperations' for the operations."};

Outcome delete_parameter(Context& context) {
  DocumentSlot& slot = context.document_slot();
  const std::string name = argument_fields<DeleteArguments>().name.find(context.args).value_or("");
  if (!slot.document->find_parameter(name)) return unknown_parameter_refusal(name);
  // The table searched below is built from this same copy, so the indexes it returns can be used
  // directly on `records`.
  const ParameterRecords records = parameter_records(*slot.document);
  json used_by = json::array();
  for (std::size_t index : expr::parameters_referencing(parameter_table(records), name)) {
    used_by.push_back(records[index].name);
  }
  const std::vector<OperationReference> operations = operations_using_parameter(records_in_force(slot), name);
  if (!used_by.empty() || !operations.empty()) {
    // At least one list is non-empty here, so an empty `operations` means parameters alone and an
    // empty `used_by` means operations alone. Three parameters and no operations give
    // "parameters".
    const char* which = operations.empty() ? "parameters" : used_by.empty() ? "operations" : "both";
    // The counts have to be taken before `used_by` is moved into the details of the refusal.
    json args = {{"name", name}, {"which", which}, {"parameters", used_by.size()}, {"operations", operations.size()}};
    return refuse_invalid_argument(delete_referred, std::move(args),
                                   {{"usedBy", std::move(used_by)}, {"usedByOperations", operations_json(operations)}});
  }
  // Copying all but the named record keeps the others in their existing order.
  ParameterRecords candidate;
  for (const doc::DocumentParameter& record : records) {
    if (record.name != name) candidate.push_back(record);
  }
  Event changed =
      record_parameters(context, std::move(candidate),
                        context.step<doc::ParameterStep>("Delete parameter " + name));
  return Outcome::success({{"name", name}}, {std::move(changed)});
}

}  // namespace param_delete_detail

CommandDef param_delete() {
  using namespace param_delete_detail;
  const DeleteArguments& fields = argument_fields<DeleteArguments>();
  json schema = object_schema({fields.name, fields.group});
  return {
      .name = "param.delete",
      .summary =
          "Remove a parameter. Refused when another parameter's expression refers to it, or when a recorded "
          "operation stands on it, naming which of each - deleting it would leave an expression nobody can "
          "read. query.parameters answers both lists before you try. Undoable.",
      .schema = std::move(schema),
      .handler = delete_parameter,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
