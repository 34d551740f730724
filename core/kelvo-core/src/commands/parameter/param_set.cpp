// param.set: a parameter's expression, kind or name; a rename rewrites every reference to it.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "bus/session/pending_work.hpp"
#include "parameter_commands.hpp"
#include "parameter_kinds.hpp"

namespace kelvo::bus {
namespace param_set_detail {

// Edits one parameter by changing a copy of the whole list, evaluating that copy, and handing it
// to commit_set, which commits it and shapes the reply. A rename also passes every expression in
// the copy through a rewrite before evaluation. Refusal can come from the arguments, from the
// evaluation, or from the commit when the part cannot be rebuilt with the new values. The order
// matters: the record takes its new name first, then the references follow, then the list is
// judged.
struct SetArguments {
  TextField name{"name", "The parameter to change, by name.", {.required = true}};
  TextField expression{"expression", kExpressionDescription};
  SchemaField kind{"kind", parameter_kind_schema(false)};
  TextField new_name{"newName", std::string("Rename it to this. Every expression that referred to the old "
                                                        "name is rewritten to the new one, in the same step, so "
                                                        "nothing breaks. Same rules as `name`. Omit it to leave the "
                                                        "name alone.")};
  SchemaField group{"group", group_schema()};
};

constexpr Refusal set_nothing{ErrorCode::invalid_argument, "parameter_refusal.set_nothing",
                              "param.set was given nothing to change.",
                              "Send at least one of `expression`, `kind` or `newName` beside `name`."};
// The intent text appears only when `hasIntent` is "yes". The space that parts it from the failure
// text sits inside that branch, so nothing trails when there is no intent.
constexpr MessageTemplate set_rebuild_failed{
    "parameter.set.rebuild_failed",
    "''{name}'' cannot be changed to that: the part could not be rebuilt from it. {failure}{hasIntent, select, yes { "
    "{intent}} other {}}"};
constexpr MessageTemplate set_rebuild_failed_hint{
    "parameter.set.rebuild_failed.hint",
    "Nothing was changed. Pick a value the features that stand on this parameter can be built at; query.parameters' "
    "'usedByOperations' on this parameter's row, and the timeline, say which they are."};

// Needs the whole list even for one row, because a parameter's value can depend on the others. If
// no record has the name, the reply holds `changed` alone.
json row_named(const ParameterRecords& records, std::string_view name, bool changed) {
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].name != name) continue;
    json row = parameter_json(records, parameter_values(records), i);
    row["changed"] = changed;
    return row;
  }
  return {{"changed", changed}};
}

// Takes both names because the commit may store nothing. The reply row is then looked up under the
// old name, and under `target` when the change went in. The failure message also uses the old
// name, the one the caller sent.
Outcome commit_set(Context& context, const std::string& name, const std::string& target, ParameterRecords candidate,
                   doc::ParameterStep step) {
  ParameterCommit commit = commit_parameters(context, *context.registry, std::move(candidate), std::move(step),
                                             {set_rebuild_failed, set_rebuild_failed_hint, {{"name", name}}});
  if (commit.refusal) return std::move(*commit.refusal);
  // Read after the commit, so the row shows what is stored and not what was asked for.
  const ParameterRecords stored = parameter_records(*context.document_slot().document);
  Outcome outcome =
      Outcome::success(row_named(stored, commit.changed ? target : name, commit.changed), std::move(commit.events));
  // A call that changed nothing leaves no record in the timeline, as it leaves no undo step.
  outcome.unrecorded = !commit.changed;
  return outcome;
}

Outcome set_parameter(Context& context) {
  DocumentSlot& slot = context.document_slot();
  const SetArguments& fields = argument_fields<SetArguments>();
  const json& args = context.args;
  const std::string name = fields.name.find(args).value_or("");
  const doc::DocumentParameter* found = slot.document->find_parameter(name);
  if (!found) return unknown_parameter_refusal(name);
  const bool has_expression = fields.expression.present(args);
  const bool has_new_name = fields.new_name.present(args);
  // Presence is tested, not content. `group` is not counted, so a call with just `name` and
  // `group` is refused as having nothing to change.
  if (!has_expression && !fields.kind.present(args) && !has_new_name) {
    return refuse_invalid_argument(set_nothing, json::object(), nullptr);
  }
  std::string target = name;
  if (has_new_name) {
    target = fields.new_name.find(args).value_or("");
    if (std::optional<Outcome> refusal = check_parameter_name(target, "newName")) return std::move(*refusal);
    // Renaming a parameter to its own name must not be refused as taken, hence the first test.
    // With `name` and `newName` both "wall", `renames` is false below and no reference is
    // rewritten.
    if (target != name && slot.document->find_parameter(target)) return refuse_name_taken(target, true);
  }

  ParameterRecords candidate = parameter_records(*slot.document);
  // Edits the first match and stops, relying on names being unique in the list. An omitted
  // expression or kind keeps the value the record already has.
  for (doc::DocumentParameter& record : candidate) {
    if (record.name != name) continue;
    record.name = target;
    if (has_expression) record.expression = fields.expression.find(args).value_or("");
    record.kind = read_kind_argument(fields.kind.find(args), record.kind);
    break;
  }
  const bool renames = target != name;
  if (renames) {
    // The record already has its new name, but other expressions may still use the old one.
    // Renaming `wall` to `skin` with `rib` as `wall * 2` gives `skin * 2`; without this step the
    // evaluation would meet an unknown name. The results are matched to the candidate by index, so
    // the candidate's order must not change in between.
    const auto renamed = expr::rename_in_parameters(parameter_table(candidate), name, target);
    for (std::size_t i = 0; i < candidate.size(); ++i) candidate[i].expression = renamed[i].expression;
  }
  // The candidate holds the new name by now, so a loop has to be reported under `target`.
  if (std::optional<Outcome> refusal = check_parameter_table(candidate, target)) return std::move(*refusal);

  doc::ParameterStep step = context.step<doc::ParameterStep>(renames ? "Rename parameter " + name + " to " + target
                                                                     : "Set parameter " + name);
  // The step carries the two names only for a real rename; a plain set leaves both fields at their
  // defaults.
  if (renames) {
    step.rename_from = name;
    step.rename_to = target;
  }
  return commit_set(context, name, target, std::move(candidate), std::move(step));
}

}  // namespace param_set_detail

CommandDef param_set() {
  using namespace param_set_detail;
  const SetArguments& fields = argument_fields<SetArguments>();
  json schema = object_schema({fields.name, fields.expression, fields.kind, fields.new_name, fields.group});
  return {
      .name = "param.set",
      .summary =
          "Change a parameter's expression, its kind, or its name. Renaming rewrites every other expression "
          "that referred to it, so no reference is ever left dangling. The whole set is evaluated before "
          "anything is stored. Undoable.",
      .schema = std::move(schema),
      .handler = set_parameter,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
