// param.set_many: several expressions in one step, judged together so values that only work
// together are accepted; what switching to a configuration sends.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "parameter_commands.hpp"

namespace kelvo::bus {
namespace param_set_many_detail {

// Replaces several expressions in one copy of the list, so that they are judged together and
// committed as one step. The rows are checked first, then installed, then the whole list is
// evaluated, and commit_parameters performs the last stage, where a failed rebuild can still
// refuse. Each stage returns its refusal before the next begins.
struct SetManyArguments {
  SchemaField inputs{"inputs",
                     parameter_rows_schema("Each parameter to change, by name, and its new expression - every row is "
                                           "installed together. Name each parameter once."),
                     true};
  SchemaField group{"group", group_schema()};
};

// Unlike the message for a single set, this names no parameter, since the failure may come from
// the rows in combination.
constexpr MessageTemplate set_many_rebuild_failed{
    "parameter.set_many.rebuild_failed",
    "Those values cannot be set: the part could not be rebuilt from them. {failure}{hasIntent, select, yes { "
    "{intent}} other {}}"};
constexpr MessageTemplate set_many_rebuild_failed_hint{
    "parameter.set_many.rebuild_failed.hint",
    "Nothing was changed. Pick values the features that stand on these parameters can be built at; "
    "query.parameters' 'usedByOperations' on each parameter's row, and the timeline, say which they are."};

Outcome set_many_parameters(Context& context) {
  const Registry& registry = *context.registry;
  DocumentSlot& slot = context.document_slot();
  const json* sent = argument_fields<SetManyArguments>().inputs.find(context.args);
  // Missing `inputs` reads as an empty list, which passes the row check and leaves the candidate
  // equal to the current list.
  const json rows = sent ? *sent : json::array();
  const doc::Document& document = *slot.document;
  // Lets the shared row check ask whether a name exists without depending on the document.
  const auto known = [&document](std::string_view name) { return document.find_parameter(name) != nullptr; };
  if (std::optional<Outcome> refusal = check_parameter_rows(rows, known)) return std::move(*refusal);
  // The row check has already established that each name exists, so the names of unmatched rows
  // are not asked for here.
  ParameterRecords candidate = install_row_expressions(parameter_records(*slot.document), rows);
  // Evaluation sees all new expressions at once. With `a` as `b` and `b` as 5, sending `a` as 5
  // and `b` as `a` works, although setting `b` first would make a loop. The empty subject leaves
  // the choice of which parameter to blame to the evaluator, as no single one is being edited.
  if (std::optional<Outcome> refusal = check_parameter_table(candidate, "")) return std::move(*refusal);
  doc::ParameterStep step = context.step<doc::ParameterStep>(set_parameters_label(rows));
  ParameterCommit commit = commit_parameters(context, registry, std::move(candidate), std::move(step),
                                             {set_many_rebuild_failed, set_many_rebuild_failed_hint});
  if (commit.refusal) return std::move(*commit.refusal);
  // The whole list is returned because parameters outside the rows can take new values through
  // their references.
  Outcome outcome = Outcome::success(
      {{"changed", commit.changed}, {"parameters", parameter_list_json(parameter_records(*slot.document))}},
      std::move(commit.events));
  // A call that changed nothing stays out of the timeline.
  outcome.unrecorded = !commit.changed;
  return outcome;
}

}  // namespace param_set_many_detail

CommandDef param_set_many() {
  using namespace param_set_many_detail;
  const SetManyArguments& fields = argument_fields<SetManyArguments>();
  json schema = object_schema({fields.inputs, fields.group});
  return {
      .name = "param.set_many",
      .summary =
          "Change several parameters' expressions at once, in ONE undoable step - what switching to a "
          "configuration is (send the inputs query.configurations lists for it), and how to set values that "
          "only work together, such as a smaller plate and a smaller hole pitch, where setting them one at a "
          "time with param.set would be refused part-way. The whole set is evaluated with every new "
          "expression in place, then the part is rebuilt once; if either fails nothing is changed. Names and "
          "kinds are not changed here - param.set renames. A call that changes nothing records no step.",
      .schema = std::move(schema),
      .handler = set_many_parameters,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
