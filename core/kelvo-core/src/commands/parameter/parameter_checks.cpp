// What every change of the parameter list passes before anything is stored: a name an expression
// can refer to, a whole list that evaluates, and rows that each name one parameter once.
#include <functional>
#include <set>

#include "bus/command/arguments.hpp"
#include "parameter_commands.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::bus {
namespace parameter_checks_detail {

// Holds the checks that the parameter commands run on a proposed change, along with the helpers
// that describe, read and install rows of names and expressions. Each check returns nothing when
// the input passes, or a finished refusal that the caller can return as it is. They work on names,
// rows and candidate lists handed to them and store nothing themselves. For rows the order is
// check_parameter_rows, then install_row_expressions, then check_parameter_table on the result.
constexpr std::size_t kParameterNameLimit = 64;

constexpr Refusal parameter_name_too_long{
    ErrorCode::invalid_argument, "parameter_refusal.name_too_long", "`{field}` is {length} characters long.",
    "A parameter name is at most {maximum} characters. It is something you type inside an expression, so length is "
    "a cost rather than a description."};
constexpr Refusal parameter_name_reserved{
    ErrorCode::invalid_argument, "parameter_refusal.name_reserved",
    "''{name}'' is a word the expression language already means.",
    "Every function name and 'pi' are reserved, so that a name inside an expression can never mean two things. Pick "
    "another name."};
constexpr Refusal parameter_name_unusable{
    ErrorCode::invalid_argument, "parameter_refusal.name_not_referenceable",
    "`{field}` is not a name an expression could refer to.",
    "Start with a letter or '_' and use only letters, digits and '_' after that. Names are case-sensitive and ASCII."};
// Used when the failure can be tied to one parameter; the template after it serves when it cannot.
constexpr MessageTemplate parameter_unusable_named{"parameter.unusable_named",
                                                   "The expression for ''{parameter}'' cannot be used: {reason}."};
constexpr MessageTemplate parameter_unusable{"parameter.unusable", "That expression cannot be used: {reason}."};
constexpr Refusal row_named_twice{ErrorCode::invalid_argument, "parameter_refusal.row_named_twice",
                                  "''{name}'' is named twice.",
                                  "Name each parameter once - every row sets one parameter."};
constexpr Refusal row_expression_blank{ErrorCode::invalid_argument, "parameter_refusal.row_expression_blank",
                                       "The expression for ''{name}'' is blank.",
                                       "Send the expression it should be set to, e.g. \"40\" or \"width * 2\"."};

}  // namespace parameter_checks_detail

// A missing member and one that is not a string both read as empty. A row whose expression is the
// number 40 rather than "40" is therefore treated as blank.
std::string parameter_row_text(const json& row, const SchemaField& member) {
  const json* found = member.find(row);
  return found != nullptr && found->is_string() ? found->get<std::string>() : std::string();
}

// One definition serves both the row schema and the reading of rows, so the member names cannot
// drift apart. Both members are required.
ParameterRowMembers::ParameterRowMembers()
    : name{"name", parameter_name_schema("A parameter of this document, by name."), true},
      expression{"expression", expression_schema(), true} {}

// The tests run from the most specific reason to the most general. `pi` is made of ordinary
// letters, so it has to be caught as reserved before its form is considered. The limit is
// inclusive: a size of 64 passes and 65 is refused. `field` is the argument to blame, such as
// "name" or "newName".
std::optional<Outcome> check_parameter_name(std::string_view name, std::string_view field) {
  using namespace parameter_checks_detail;
  if (name.size() > kParameterNameLimit) {
    return refuse_invalid_argument(parameter_name_too_long,
                                   {{"field", field}, {"length", name.size()}, {"maximum", kParameterNameLimit}},
                                   nullptr);
  }
  if (expr::is_reserved_name(name)) {
    return refuse_invalid_argument(parameter_name_reserved, {{"name", name}}, nullptr);
  }
  if (expr::is_referenceable_name(name)) return std::nullopt;
  return refuse_invalid_argument(parameter_name_unusable, {{"field", field}}, nullptr);
}

// Picks advice by kind of failure. Syntax leaves the switch for the general advice at the end,
// which also answers a value that matches no case. With no default label, a compiler can warn when
// a new kind is added without a case.
MessageTemplate unusable_hint(expr::FailureKind kind) {
  switch (kind) {
    case expr::FailureKind::unknownName:
      return {"parameter.unusable.hint.unknown_name",
              "Every name in an expression must be a parameter of this document. Call query.parameters to see which "
              "names exist, or create the one you meant first."};
    case expr::FailureKind::unknownFunction:
      return {"parameter.unusable.hint.unknown_function",
              "Call query.parameters - its 'functions' list is every function this core has."};
    case expr::FailureKind::wrongArity:
      return {"parameter.unusable.hint.wrong_arity",
              "Check how many arguments that function takes; query.parameters lists every function this core has."};
    case expr::FailureKind::notFinite:
      return {"parameter.unusable.hint.not_finite",
              "Change the numbers so the result is a finite one. A parameter never holds an infinity."};
    case expr::FailureKind::domain:
      return {"parameter.unusable.hint.domain", "Change the argument to one that function is defined for."};
    case expr::FailureKind::circular:
      return {"parameter.unusable.hint.circular",
              "Break the loop: one of those parameters has to be written without referring to the others."};
    case expr::FailureKind::syntax:
      break;
  }
  return {"parameter.unusable.hint.syntax",
          "Write an ordinary arithmetic expression - numbers, parameter names, + - * / ^, brackets and the functions "
          "query.parameters lists."};
}

// Evaluates the complete list, because a change to one parameter can break another. If `r` is `1 /
// w` and `w` is set to 0, the refusal names `r`, where the evaluation failed, and not `w`.
// `subject` is the parameter being edited, or empty when there is no single one.
std::optional<Outcome> check_parameter_table(const ParameterRecords& candidate, std::string_view subject) {
  using namespace parameter_checks_detail;
  const expr::TableEvaluation evaluation = expr::evaluate_all(parameter_table(candidate));
  if (evaluation.ok) return std::nullopt;
  const expr::ExpressionError& failure = evaluation.error;
  std::string chosen;
  // Any member of a loop could be blamed, so the edited one is preferred. With `a` as `b`, setting
  // `b` to `a` names `b` even if the evaluator stopped at `a`.
  if (failure.kind == expr::FailureKind::circular && !subject.empty()) {
    chosen = std::string(subject);
  } else if (evaluation.index < candidate.size()) {
    // The index is tested first because a failure may not point at a record; `chosen` then stays
    // empty and the unnamed message is used.
    chosen = candidate[evaluation.index].name;
  }
  // `details` carries the failure as data, with its kind and position, while `args` fills the
  // placeholders of the message.
  json details = {{"reason", expr::failure_kind_word(failure.kind)}, {"position", failure.position}};
  json args = {{"reason", failure.reason.to_message()}};
  if (!chosen.empty()) {
    details["parameter"] = chosen;
    args["parameter"] = chosen;
  }
  if (!failure.name.empty()) details["name"] = failure.name;
  return refuse_invalid_argument(chosen.empty() ? parameter_unusable : parameter_unusable_named,
                                 unusable_hint(failure.kind), std::move(args), std::move(details));
}

// Adds the zero-based position of the failing row, so the third row is reported as 2. Some
// refusals arrive with null details, so an object is put in place before the key is set; existing
// object details are kept.
Outcome refusal_for_input(Outcome refusal, std::size_t index) {
  json& details = refusal.error.details;
  if (!details.is_object()) details = json::object();
  details["input"] = index;
  return refusal;
}

// Bounds the list to between 1 and 100 rows. The item schema comes from the same members that
// check_parameter_rows reads.
json parameter_rows_schema(std::string description) {
  return {{"type", "array"},
          {"minItems", 1},
          {"maxItems", 100},
          {"items",
           [] {
             const ParameterRowMembers& row = argument_fields<ParameterRowMembers>();
             return object_schema({row.name, row.expression});
           }()},
          {"description", std::move(description)}};
}

// Stops at the first row that fails, testing for an unknown name, then a repeated one, then a
// blank expression. The caller supplies `known`, which decides what names exist.
std::optional<Outcome> check_parameter_rows(const json& rows, const std::function<bool(std::string_view)>& known) {
  using namespace parameter_checks_detail;
  std::set<std::string> seen;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ParameterRowMembers& row = argument_fields<ParameterRowMembers>();
    const std::string name = parameter_row_text(rows[i], row.name);
    if (!known(name)) return refusal_for_input(unknown_parameter_refusal(name), i);
    // The insertion reports whether the name was new. Two rows naming `w` at positions 0 and 1 are
    // refused at 1.
    if (!seen.insert(name).second) {
      return refusal_for_input(refuse_invalid_argument(row_named_twice, {{"name", name}}, nullptr), i);
    }
    if (is_blank_text(parameter_row_text(rows[i], row.expression))) {
      return refusal_for_input(refuse_invalid_argument(row_expression_blank, {{"name", name}}, nullptr), i);
    }
  }
  return std::nullopt;
}

// Works on a copy and changes expressions only, so names, kinds and order stay as they were. It
// also tolerates unchecked rows: one that is not an object is skipped, and if a name occurs twice
// the later row wins.
ParameterRecords install_row_expressions(const ParameterRecords& records, const json& rows,
                                         std::optional<std::string>* unknown) {
  ParameterRecords installed = records;
  for (const json& row : rows) {
    if (!row.is_object()) continue;
    const ParameterRowMembers& members = argument_fields<ParameterRowMembers>();
    const std::string name = parameter_row_text(row, members.name);
    bool matched = false;
    for (doc::DocumentParameter& record : installed) {
      if (record.name != name) continue;
      record.expression = parameter_row_text(row, members.expression);
      matched = true;
    }
    // Keeps the first name that matched no record and ignores later ones. Callers that pass no
    // pointer get such rows dropped silently.
    if (!matched && unknown && !*unknown) *unknown = name;
  }
  return installed;
}

}  // namespace kelvo::bus
