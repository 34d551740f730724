/*
 * Turns expressions supplied in place of numeric arguments into numbers, and looks after those
 * expressions while a recipe is replayed or its parameters renamed. Resolving a command's
 * arguments builds a name lookup from the document's parameters, or from the replay's table first,
 * then splits each dotted key into steps, walks a copy of the arguments to the slot and writes the
 * evaluated value there. A failure hands back the arguments as they came, with a kind that picks
 * the hint the caller reads. The remaining functions read or rewrite the recorded expressions and
 * configuration inputs without evaluating anything.
 */
#include "bus/schema/arg_expressions.hpp"

#include <algorithm>
#include <type_traits>

#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "expr/parameters.hpp"

namespace kelvo::bus {

namespace arg_expressions_detail {

// Braced names in these texts are filled from the message arguments by render_message, so the keys
// passed where a template is used have to match its placeholders: not_text needs both "key" and
// "type".
constexpr MessageTemplate not_an_object{"argument_path.not_an_object",
                                        "expressions must be an object of path-to-expression pairs"};
constexpr MessageTemplate not_text{"argument_path.not_text",
                                   "an expression must be text - \"{key}\" holds type {type}"};
constexpr MessageTemplate arguments_not_an_object{
    "argument_path.arguments_not_an_object",
    "these arguments are not an object, so no path can name anything in them"};
constexpr MessageTemplate not_a_path{
    "argument_path.not_a_path",
    "\"{key}\" is not a path - write the argument's name, with a dot between each step and a number for a list "
    "position (extent.end.distance, edges.0.radius)"};
// Wraps a reason made elsewhere, either a step failure from follow_steps or an evaluation error.
// With two edges, the key edges.4.radius gives: "edges.4.radius": "4" is past the end of a list of
// 2, and so on.
constexpr MessageTemplate at_key{"argument_path.at_key", "\"{key}\": {reason}"};
constexpr MessageTemplate position_past_end{
    "argument_path.position_past_end",
    "\"{key}\": position {last} is past the end of a list of {size} - send the list entry before naming it"};
constexpr MessageTemplate last_has_no_fields{
    "argument_path.last_has_no_fields",
    "\"{key}\": \"{last}\" would have to be set inside a value of type {type}, which has no fields"};
constexpr MessageTemplate not_a_number{"argument_path.not_a_number",
                                       "\"{key}\" is of type {type}, and an expression can only supply a number"};
constexpr MessageTemplate step_past_end{
    "argument_path.step_past_end",
    "\"{segment}\" is past the end of a list of {size} - send the list entry before naming it"};
constexpr MessageTemplate no_such_step{
    "argument_path.no_such_step",
    "There is no \"{segment}\" in these arguments - an expression may supply a value, but not the object it sits in"};
constexpr MessageTemplate step_has_no_fields{
    "argument_path.step_has_no_fields",
    "\"{segment}\" would have to be looked up inside a value of type {type}, which has no fields"};

// Both limits are inclusive: a path of 16 steps and a step of 64 characters pass, one more of
// either makes split_argument_path refuse the whole path.
constexpr std::size_t max_steps = 16;
constexpr std::size_t max_step_length = 64;

// Nine digits at most keeps the value under one billion, so the std::stoul calls that follow this
// test cannot overflow. Leading zeros are refused to give each position one spelling: "0" and "10"
// pass, "01" does not.
bool is_list_position(std::string_view step) {
  if (step.empty() || step.size() > 9) return false;
  if (step.size() > 1 && step[0] == '0') return false;
  return std::all_of(step.begin(), step.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Carries the caller's untouched arguments in the result, never a half-filled copy. The template's
// id, text and arguments travel beside the rendered message, so a later step can check that they
// still produce that same text.
ExpressionApplication failure(const json& args, ExpressionApplication::Kind kind, std::string path, const MessageTemplate& message,
                              json message_args) {
  ExpressionApplication result;
  result.args = args;
  result.kind = kind;
  result.path = std::move(path);
  result.messageId = std::string(message.id);
  result.message_template = std::string(message.text);
  result.messageArgs = std::move(message_args);
  result.message = render_message(message.text, result.messageArgs);
  return result;
}

// The keys in byte order, or the failure of a malformed object.
std::optional<ExpressionApplication> check_expression_object(const json& args, const json& expressions) {
  if (!expressions.is_object()) return failure(args, ExpressionApplication::Kind::path, "", not_an_object, json::object());
  // Checks the type of every value before any is used, because the callers then read each one with
  // get_ref as a string, which throws on any other type.
  for (const auto& [key, value] : expressions.items()) {
    if (!value.is_string()) {
      return failure(args, ExpressionApplication::Kind::path, key, not_text, {{"key", key}, {"type", value.type_name()}});
    }
  }
  return std::nullopt;
}

// Follows every step but the last; the container the last step is placed in, or a step failure.
json* follow_steps(json& top, const std::vector<std::string>& steps, Reason& why) {
  json* current = &top;
  // Stops one short of the end, so a path of a single step such as "distance" runs no iteration
  // and yields the top object itself. For "extent.end.distance" it returns the object held at
  // extent.end.
  for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
    const std::string& step = steps[i];
    // A numeric step is a position only inside a list. Inside an object the same step falls
    // through to the member lookup, so "0" can also name a member called "0".
    if (is_list_position(step) && current->is_array()) {
      const std::size_t position = std::stoul(step);
      if (position >= current->size()) {
        why.set(step_past_end.id, step_past_end.text, {{"segment", step}, {"size", current->size()}});
        return nullptr;
      }
      current = &(*current)[position];
    } else if (!current->is_object()) {
      why.set(step_has_no_fields.id, step_has_no_fields.text, {{"segment", step}, {"type", current->type_name()}});
      return nullptr;
    } else {
      auto member = current->find(step);
      if (member == current->end()) {
        why.set(no_such_step.id, no_such_step.text, {{"segment", step}});
        return nullptr;
      }
      current = &*member;
    }
  }
  return current;
}

}  // namespace arg_expressions_detail

json expressions_schema() {
  return {{"type", "object"},
          {"description",
           "Numeric arguments supplied as expressions instead of numbers, so the part follows a parameter for ever "
           "after. Each key is a dotted path to one numeric slot of these arguments (e.g. \"extent.end.distance\", "
           "or \"edges.0.radius\" for a list), and each value is an expression over this document's parameters - the "
           "same language param.create takes. The value is written into that slot before the arguments are "
           "checked, so it must satisfy the same rules a literal number would, and the slot it names may be absent. "
           "The expression is what is recorded, never the number it produced, so changing the parameter with "
           "param.set rebuilds the part."}};
}

// An empty result means the text is not a path, since a valid one has at least one step.
// "edges.0.radius" gives three steps; "", "a..b", "a." and "a-b" all give none.
std::vector<std::string> split_argument_path(std::string_view text) {
  using namespace arg_expressions_detail;
  std::vector<std::string> steps;
  if (text.empty() || text.back() == '.') return {};
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t dot = text.find('.', start);
    std::string_view step = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (step.empty() || step.size() > max_step_length) return {};
    for (char c : step) {
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return {};
    }
    // A step made of digits alone has to be a usable list position, so "007" and a ten-digit
    // number are refused here. A step that mixes digits with letters, such as "2d", is an ordinary
    // name.
    const bool digits = std::all_of(step.begin(), step.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits && !is_list_position(step)) return {};
    steps.emplace_back(step);
    if (steps.size() > max_steps) return {};
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return steps;
}

// All or nothing: values gather in a copy that is returned once every expression has succeeded,
// and the first failure ends the loop and returns the original arguments. The result still holds
// its "expressions" member next to the numbers written.
ExpressionApplication apply_expressions(const json& args, const json& expressions, const expr::Lookup& lookup) {
  using namespace arg_expressions_detail;
  if (auto malformed = check_expression_object(args, expressions)) return std::move(*malformed);
  // Comes before the object test below, so an empty set of expressions succeeds whatever type the
  // arguments have.
  if (expressions.empty()) {
    ExpressionApplication result;
    result.ok = true;
    result.args = args;
    return result;
  }
  if (!args.is_object()) {
    return failure(args, ExpressionApplication::Kind::target, expressions.begin().key(), arguments_not_an_object,
                   json::object());
  }
  // The expressions may themselves sit inside args, as they do when resolve_argument_expressions
  // calls this. Writing to a separate copy keeps the loop from changing the object it iterates
  // over.
  json copy = args;
  for (const auto& [key, text] : expressions.items()) {
    const std::vector<std::string> steps = split_argument_path(key);
    if (steps.empty()) return failure(args, ExpressionApplication::Kind::path, key, not_a_path, {{"key", key}});
    Reason why;
    json* container = follow_steps(copy, steps, why);
    if (!container) {
      return failure(args, ExpressionApplication::Kind::target, key, at_key, {{"key", key}, {"reason", why.to_message()}});
    }
    const std::string& last = steps.back();
    // Stays null when the last step names a member its object does not have yet; that member is
    // created below once a value exists. A list position gets no such allowance, since filling one
    // past the end would leave a gap or grow the list.
    json* slot = nullptr;
    if (is_list_position(last) && container->is_array()) {
      const std::size_t position = std::stoul(last);
      if (position >= container->size()) {
        return failure(args, ExpressionApplication::Kind::target, key, position_past_end,
                       {{"key", key}, {"last", last}, {"size", container->size()}});
      }
      slot = &(*container)[position];
    } else if (container->is_object()) {
      auto member = container->find(last);
      if (member != container->end()) slot = &*member;
    } else {
      return failure(args, ExpressionApplication::Kind::target, key, last_has_no_fields,
                     {{"key", key}, {"last", last}, {"type", container->type_name()}});
    }
    // An existing slot has to hold a number already. An explicit null is refused as well, while a
    // missing member is accepted.
    if (slot && !slot->is_number()) {
      return failure(args, ExpressionApplication::Kind::target, key, not_a_number, {{"key", key}, {"type", slot->type_name()}});
    }
    expr::Evaluation evaluation = expr::evaluate(text.get_ref<const std::string&>(), lookup);
    if (!evaluation.ok) {
      ExpressionApplication result = failure(args, ExpressionApplication::Kind::expression, key, at_key,
                                             {{"key", key}, {"reason", evaluation.error.reason.to_message()}});
      result.error = std::move(evaluation.error);
      return result;
    }
    if (slot) *slot = evaluation.value;
    else (*container)[last] = evaluation.value;
  }
  ExpressionApplication result;
  result.ok = true;
  result.args = std::move(copy);
  return result;
}

namespace arg_expressions_detail {

// Takes any range of document parameters, so the replay's table and the document's own go through
// the same conversion.
std::vector<expr::Parameter> expression_table(const auto& parameters) {
  std::vector<expr::Parameter> table;
  for (const doc::DocumentParameter& parameter : parameters) table.push_back({parameter.name, parameter.expression});
  return table;
}

// A name is followed forward through the renames (an expression older than the table it is read
// against), then backward: a rename rewrites every record of the recipe, so a record replayed
// before the rename asks for the later name while the parameter still carries the earlier one.
// Each direction ends after as many hops as there are renames, so a cycle of renames ends too.
expr::Lookup following_renames(expr::Lookup inner, const std::vector<std::pair<std::string, std::string>>& renames) {
  // With renames a to b and b to c, a request for "a" against a table holding only "c" tries a, b,
  // then c: three lookups for two renames, which is why the hop count runs up to and including the
  // size. A request for "c" against a table holding only "a" takes the same road backward.
  if (renames.empty()) return inner;
  return [inner = std::move(inner), renames](std::string_view name) -> std::optional<double> {
    const auto follow = [&](bool forward) -> std::optional<double> {
      std::string current(name);
      for (std::size_t hop = 0; hop <= renames.size(); ++hop) {
        if (std::optional<double> value = inner(current)) return value;
        // Searches from the newest rename, so when one name was renamed twice, a to b and later a
        // to c, the request follows the later one to c.
        auto rename = std::find_if(renames.rbegin(), renames.rend(), [&](const auto& pair) {
          return (forward ? pair.first : pair.second) == current;
        });
        if (rename == renames.rend()) return std::nullopt;
        current = forward ? rename->second : rename->first;
      }
      return std::nullopt;
    };
    // The first hop of the forward pass asks for the name as written, so a parameter that still
    // carries it wins over anything a rename leads to.
    if (std::optional<double> value = follow(true)) return value;
    return follow(false);
  };
}

}  // namespace arg_expressions_detail

using namespace arg_expressions_detail;

expr::Lookup replay_table_lookup(const ReplayContext& replay) {
  if (replay.parameters.empty()) return [](std::string_view) -> std::optional<double> { return std::nullopt; };
  return following_renames(expr::table_lookup(expression_table(replay.parameters)), replay.renames);
}

// Without a replay this reads the document's own parameters with no renames. A slot that holds no
// document gives an empty table, so every name is then unknown and an expression that uses one
// cannot find its value.
expr::Lookup expression_lookup(const DocumentSlot& slot, const ReplayContext* replay) {
  static const std::vector<std::pair<std::string, std::string>> no_renames;
  const auto& renames = replay ? replay->renames : no_renames;
  expr::Lookup own = following_renames(
      expr::table_lookup(slot.document ? expression_table(slot.document->parameters()) : std::vector<expr::Parameter>{}),
      renames);
  // The document's lookup alone is enough when the replay brings no table and nothing wants the
  // reads. If reads are wanted, the combined lookup is built even with an empty table, because it
  // is the one that records them.
  if (!replay || (replay->parameters.empty() && !replay->reads)) return own;
  // The table a replay is seeded with decides. Only a record whose step was undone, then
  // discarded for good, can name a parameter it lacks (one deleted since): that record reads the
  // one the document held at its place in the recipe.
  return [seeded = replay_table_lookup(*replay), own = std::move(own),
          reads = replay->reads](std::string_view name) -> std::optional<double> {
    const std::optional<double> value = seeded(name);
    // If the seeded table has width 5 and the document has width 7, the answer is 5 and the
    // document is not asked. A name neither table has is still recorded, with both values empty.
    const std::optional<double> used = value ? value : own(name);
    if (reads) reads->push_back({std::string(name), value, used});
    return used;
  };
}

ArgsResolution resolve_argument_expressions(json args, const DocumentSlot& slot, std::string_view command,
                                            const ReplayContext* replay) {
  ArgsResolution resolution;
  // Arguments can carry a file's bytes: they are moved, never copied, when no expression asks more.
  if (!args.is_object() || !args.contains("expressions")) {
    resolution.args = std::move(args);
    return resolution;
  }
  // Kept as a copy because args has to stay whole while its "expressions" member is being read,
  // and because a failure returns the arguments as they were sent.
  resolution.args = args;
  ExpressionApplication applied = apply_expressions(args, args["expressions"], expression_lookup(slot, replay));
  if (applied.ok) {
    resolution.args = std::move(applied.args);
    return resolution;
  }
  resolution.ok = false;
  Error& error = resolution.error;
  error.code = ErrorCode::invalid_argument;
  error.message = applied.message;
  json message_args = json::object();
  // The template id and its arguments are attached only when rendering them reproduces the message
  // exactly, so the mark never describes a different text from the one shown.
  if (!applied.messageId.empty() && applied.message == render_message(applied.message_template, applied.messageArgs)) {
    error.messageMark = TemplateMark{applied.messageId, applied.message};
    message_args = applied.messageArgs;
  }
  // Added after the message's own arguments because one set serves both texts: the target hint
  // below needs {command}, which the message templates do not use.
  message_args["command"] = std::string(command);
  // The hint for a failed evaluation is the default, and the two path kinds replace it below. It
  // has to be chosen before rendering, since the rendered text and its mark are both taken from
  // it.
  MessageTemplate hint{"argument_path.expression.hint",
                       "Write an ordinary arithmetic expression over this document's parameters - call "
                       "query.parameters for the names that exist and the functions this core has."};
  if (applied.kind == ExpressionApplication::Kind::path) {
    hint = {"argument_path.path.hint",
            "A key of `expressions` is a dotted path to one numeric argument, e.g. \"distance\" or "
            "\"extent.end.distance\", with each step a property name or a list index. Call query.commands for this "
            "command's schema to see the paths it has."};
  } else if (applied.kind == ExpressionApplication::Kind::target) {
    hint = {"argument_path.target.hint",
            "The path has to land on a numeric argument of {command}. Every step before the last must already be in "
            "the arguments you sent - a slot that is missing is filled in, but a container that is missing is not "
            "invented, because that is how a typo becomes an argument nobody reads."};
  }
  error.hint = render_message(hint.text, message_args);
  error.hintMark = TemplateMark{std::string(hint.id), error.hint};
  error.messageArgs = std::move(message_args);
  const char* reason = applied.kind == ExpressionApplication::Kind::path     ? "path"
                       : applied.kind == ExpressionApplication::Kind::target ? "target"
                                                                        : "expression";
  error.details = {{"path", applied.path}, {"reason", reason}};
  // A position, and a name where there is one, come from the expression evaluator, so they are
  // added for that kind alone. The path kinds never reach evaluation and have neither to give.
  if (applied.kind == ExpressionApplication::Kind::expression) {
    error.details["position"] = applied.error.position;
    if (!applied.error.name.empty()) error.details["name"] = applied.error.name;
  }
  return resolution;
}

// Collects each referenced name once, in the order first met: "w * 2" followed by "w + h" gives w,
// then h. Nothing is looked up, so the names need not exist as parameters.
ExpressionNames expression_names(const json& expressions) {
  using namespace arg_expressions_detail;
  ExpressionNames result;
  // The empty object stands in for the arguments, which this check only copies into its failure
  // result.
  if (auto malformed = check_expression_object(json::object(), expressions)) {
    result.error.reason.set(malformed->messageId, malformed->message_template,
                            message_arguments_from_json(malformed->messageArgs));
    if (malformed->messageId == not_text.id) result.error.name = malformed->path;
    return result;
  }
  for (const auto& [key, text] : expressions.items()) {
    expr::NameReferences references = expr::referenced_names(text.get_ref<const std::string&>());
    if (!references.ok) {
      // Drops the names gathered from earlier expressions, so a failed result never passes for a
      // complete list.
      result.names.clear();
      result.error = std::move(references.error);
      return result;
    }
    for (std::string& name : references.names) {
      if (std::find(result.names.begin(), result.names.end(), name) == result.names.end()) {
        result.names.push_back(std::move(name));
      }
    }
  }
  result.ok = true;
  return result;
}

// Rewrites the expression texts and leaves the path keys alone, since those name arguments rather
// than parameters. A new name that expressions could not refer to, or one equal to the old, leaves
// everything as it was.
json rename_in_expressions(const json& expressions, std::string_view old_name, std::string_view new_name) {
  if (!expr::is_referenceable_name(new_name) || old_name == new_name || !expressions.is_object()) return expressions;
  json renamed = json::object();
  for (const auto& [key, text] : expressions.items()) {
    // One value that is not text returns the whole original, discarding the entries already
    // renamed, so the outcome is never a mix of old and new names.
    if (!text.is_string()) return expressions;
    renamed[key] = expr::rename_identifier(text.get_ref<const std::string&>(), old_name, new_name);
  }
  return renamed;
}

// An empty "expressions" object does not count, in line with apply_expressions, which leaves the
// arguments unchanged for one.
bool timeline_uses_expressions(const RecordList& timeline) {
  return std::any_of(timeline.begin(), timeline.end(), [](const journal::Record& record) {
    if (!record.args.is_object()) return false;
    auto expressions = record.args.find("expressions");
    return expressions != record.args.end() && expressions->is_object() && !expressions->empty();
  });
}

namespace arg_expressions_detail {

// One body serves both overloads below: a const record yields a pointer to const json, a mutable
// record a pointer through which its inputs can be edited in place. The pointer leads into the
// record's own arguments, so it must not outlive them.
template <typename RecordT>
auto* configuration_inputs_of(RecordT& record) {
  using Json = std::conditional_t<std::is_const_v<RecordT>, const json, json>;
  // A typed null keeps every return the same pointer type; a bare nullptr would make the deduced
  // return types disagree and fail to compile.
  Json* none = nullptr;
  if (!record.args.is_object()) return none;
  Json* holder = nullptr;
  if (record.command == "feature.configuration") {
    holder = &record.args;
  } else if (record.command == "feature.suppressed") {
    // A suppressed configuration keeps its inputs inside the suppressed record's own arguments.
    auto command = record.args.find("command");
    auto arguments = record.args.find("arguments");
    // Matches a suppressed record shaped like {"command": "feature.configuration", "arguments":
    // {"inputs": [...]}}. Comparing the json value directly means a "command" that is not text
    // simply fails to match.
    if (command != record.args.end() && *command == "feature.configuration" && arguments != record.args.end() &&
        arguments->is_object()) {
      holder = &*arguments;
    }
  }
  if (!holder) return none;
  auto inputs = holder->find("inputs");
  // An empty array is still returned, so null means there is no list of inputs at all, not that
  // the list has no entries.
  return inputs != holder->end() && inputs->is_array() ? &*inputs : none;
}

}  // namespace arg_expressions_detail

const json* configuration_inputs(const journal::Record& record) {
  return arg_expressions_detail::configuration_inputs_of(record);
}
json* configuration_inputs(journal::Record& record) { return arg_expressions_detail::configuration_inputs_of(record); }

// A configuration record counts as soon as it has an inputs array, even an empty one, whereas an
// "expressions" object has to hold at least one entry.
bool timeline_uses_parameters(const RecordList& timeline) {
  if (timeline_uses_expressions(timeline)) return true;
  return std::any_of(timeline.begin(), timeline.end(),
                     [](const journal::Record& record) { return configuration_inputs(record) != nullptr; });
}

}  // namespace kelvo::bus
