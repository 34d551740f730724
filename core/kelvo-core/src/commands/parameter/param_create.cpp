// param.create: a new user parameter at the end of the list.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "document/step_labels.hpp"
#include "parameter_commands.hpp"
#include "parameter_kinds.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::bus {
namespace param_create_detail {

// Appends one record to a copy of the document's parameter list and stores that copy only after
// the new name and the whole resulting list have passed their checks. The handler looks its
// arguments up through the same field objects that param_create() turns into the schema, so the
// two agree on names. Every refusal returns before record_parameters is called, which is why a
// refused call leaves the document as it was.
struct CreateArguments {
  TextField name{"name",
                 "What to call it, e.g. \"width\". It is typed inside expressions, so it must start with a "
                       "letter or '_', contain only letters, digits and '_', be at most 64 characters, and not be a "
                       "word the language already means (a function name, or 'pi'). Names are case-sensitive, and no "
                       "two parameters of one document may share one.",
                 {.required = true}};
  TextField expression{"expression", kExpressionDescription, {.required = true}};
  SchemaField kind{"kind", parameter_kind_schema(true)};
  SchemaField group{"group", group_schema()};
};


Outcome create_parameter(Context& context) {
  DocumentSlot& slot = context.document_slot();
  const CreateArguments& fields = argument_fields<CreateArguments>();
  const json& args = context.args;
  const std::string name = fields.name.find(args).value_or("");
  const std::string expression = fields.expression.find(args).value_or("");
  // A call that omits `kind` gets length.
  const doc::ParameterKind kind = read_kind_argument(fields.kind.find(args), doc::ParameterKind::length);
  if (std::optional<Outcome> refusal = check_parameter_name(name, "name")) return std::move(*refusal);
  // Looked up after the name check, so a malformed name is reported as malformed rather than as
  // taken.
  if (slot.document->find_parameter(name)) return refuse_name_taken(name, false);
  ParameterRecords candidate = parameter_records(*slot.document);
  // The new record joins the copy before evaluation, so its expression is judged beside the
  // parameters it refers to. It goes last, and the reply below depends on that position.
  candidate.push_back({name, expression, kind, std::nullopt});
  // Passing the name makes a loop be reported against the new parameter: creating `a` as `a + 1`
  // blames `a`.
  if (std::optional<Outcome> refusal = check_parameter_table(candidate, name)) return std::move(*refusal);
  Event changed = record_parameters(
      context, std::move(candidate),
      context.step<doc::ParameterStep>(doc::label_with_name(doc::step_label("history.label.create_parameter"), name)));
  // The candidate has been moved away, so the reply is built from the list the document now holds.
  // That list has at least the new record, which keeps size() - 1 in range.
  const ParameterRecords stored = parameter_records(*slot.document);
  return Outcome::success(parameter_json(stored, parameter_values(stored), stored.size() - 1), {std::move(changed)});
}

}  // namespace param_create_detail

CommandDef param_create() {
  using namespace param_create_detail;
  const CreateArguments& fields = argument_fields<CreateArguments>();
  json schema = object_schema({fields.name, fields.expression, fields.kind, fields.group});
  return {
      .name = "param.create",
      .summary =
          "Add a named user parameter to this document. Its expression may refer to other parameters by name, "
          "in any order. The whole set is evaluated before anything is stored, so a document never holds an "
          "expression that cannot be read. Undoable.",
      .schema = std::move(schema),
      .handler = create_parameter,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
