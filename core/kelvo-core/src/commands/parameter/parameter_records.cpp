// Which recorded operations stand on a parameter, the family's shared refusals and the labels of
// its steps.
#include <algorithm>
#include <map>
#include <set>

#include "bus/schema/arg_expressions.hpp"
#include "parameter_commands.hpp"
#include "document/naming.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::bus {
// An empty list and no list differ: empty means the record reads no parameter, nothing means its
// expressions could not be read. Callers must test for the second before using the names.
std::optional<std::vector<std::string>> parameters_read_by(const journal::Record& record) {
  if (const json* inputs = configuration_inputs(record)) {
    std::vector<std::string> names;
    // Keeps each name once, in order of first appearance. The where-used lists rely on this to
    // avoid entering a record twice.
    const auto add = [&names](std::string name) {
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    };
    for (const json& input : *inputs) {
      if (!input.is_object()) continue;
      const ParameterRowMembers& row = argument_fields<ParameterRowMembers>();
      // The name being set counts as used as well as those in its expression: `width` set to
      // "thickness * 2" gives width and thickness. It is added first, so it counts even when the
      // expression is not a string or cannot be read.
      add(parameter_row_text(input, row.name));
      const json* expression = row.expression.find(input);
      if (expression && !expression->is_string()) continue;
      expr::NameReferences read = expr::referenced_names(expression ? expression->get_ref<const std::string&>() : "");
      if (read.ok) std::for_each(read.names.begin(), read.names.end(), add);
    }
    return names;
  }
  if (!record.args.is_object()) return std::vector<std::string>{};
  auto expressions = record.args.find("expressions");
  if (expressions == record.args.end()) return std::vector<std::string>{};
  ExpressionNames read = expression_names(*expressions);
  // Stricter than the configuration branch above, where an unreadable expression only drops its
  // own names.
  if (!read.ok) return std::nullopt;
  return std::move(read.names);
}

// Results line up with `names` by position, and a name no record reads keeps an empty list. A
// record whose expressions cannot be read appears in no list.
std::vector<std::vector<OperationReference>> operations_using_parameters(const RecordList& timeline,
                                                                         const std::vector<std::string>& names) {
  std::vector<std::vector<OperationReference>> operations(names.size());
  // A name may be asked for twice: {a, b, a} gives a the places 0 and 2, and both lists are
  // filled. The keys are views into `names`, so that vector must not change while the map is in
  // use.
  std::map<std::string_view, std::vector<std::size_t>> places;
  for (std::size_t i = 0; i < names.size(); ++i) places[names[i]].push_back(i);
  for (const journal::Record& record : timeline) {
    const auto read = parameters_read_by(record);
    if (!read) continue;
    // Each name read is listed once, so a record joins each parameter's list at most once.
    for (const std::string& name : *read) {
      auto place = places.find(name);
      if (place == places.end()) continue;
      for (std::size_t at : place->second) operations[at].push_back({record.seq, record.command, record.feature});
    }
  }
  return operations;
}

RecordList records_in_force(const SlotState& slot) {
  RecordList records;
  if (!slot.document) return records;
  const doc::Document& document = *slot.document;
  std::set<std::uint64_t> applied;
  // Steps below the undo position are the applied ones. With five steps and position 3, the
  // operation numbers of the first three are collected, and records of the last two are left out.
  for (std::size_t i = 0; i < document.undo_position(); ++i) applied.insert(document.undo_steps()[i].operation_number);
  const RecordList& timeline = slot.timeline;
  for (std::size_t i = 0; i < timeline.size(); ++i) {
    if (timeline[i].replayNumber == 0 || applied.count(timeline[i].replayNumber) != 0) records.push_back(timeline.share(i));
  }
  // Held records follow those of the timeline and skip the test against applied steps.
  if (slot.rolled_back) {
    const RecordList& held = slot.rolled_back->held_records;
    for (std::size_t i = 0; i < held.size(); ++i) records.push_back(held.share(i));
  }
  return records;
}

// One name gives exactly one list, even for an empty timeline, so front() has an element to take.
std::vector<OperationReference> operations_using_parameter(const RecordList& timeline, std::string_view name) {
  return std::move(operations_using_parameters(timeline, {std::string(name)}).front());
}

// `featureId` is left out, not sent as 0, for a record that made no feature.
json operations_json(const std::vector<OperationReference>& operations) {
  json list = json::array();
  for (const OperationReference& operation : operations) {
    json row = {{"seq", operation.seq}, {"command", operation.command}};
    if (operation.feature != 0) row["featureId"] = naming::feature_id_of(operation.feature);
    list.push_back(std::move(row));
  }
  return list;
}

// The error code is the one the refusal carries; the overload below fixes it to invalid_argument.
Outcome refuse_invalid_argument(const Refusal& refusal, json args, json details) {
  return Outcome::failure(with_details(make_error(refusal, std::move(args)), std::move(details)));
}

Outcome refuse_invalid_argument(const MessageTemplate& message, const MessageTemplate& hint, json args, json details) {
  return Outcome::failure(
      with_details(make_error(ErrorCode::invalid_argument, message, hint, std::move(args)), std::move(details)));
}

Outcome unknown_parameter_refusal(std::string_view name) {
  static constexpr MessageTemplate message{"parameter_refusal.unknown",
                                           "There is no parameter called ''{name}'' in this document."};
  static constexpr MessageTemplate hint{
      "parameter_refusal.unknown.hint",
      "Call query.parameters to list the parameters this document holds, or param.create to make one."};
  return refuse_invalid_argument(message, hint, {{"name", name}}, nullptr);
}

// One name reads "Set parameter a", two "Set parameters a and b", three "Set parameters a, b and
// c". From four on, three are named and the rest counted: five give "a, b, c and 2 more".
std::string set_parameters_label(const json& rows) {
  std::vector<std::string> names;
  for (const json& row : rows) {
    names.push_back(parameter_row_text(row, argument_fields<ParameterRowMembers>().name));
  }
  if (names.size() == 1) return "Set parameter " + names[0];
  std::string label = "Set parameters ";
  if (names.size() > 3) {
    return label + names[0] + ", " + names[1] + ", " + names[2] + " and " + std::to_string(names.size() - 3) + " more";
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) label += i + 1 == names.size() ? " and " : ", ";
    label += names[i];
  }
  return label;
}

}  // namespace kelvo::bus
