/*
 * Support for commands that edit the constraints of an existing sketch. Ids sent by a caller are
 * checked one at a time against the sketch and gathered without repeats, and a finished edit is
 * stored together with its change event. Solver reports are turned into JSON in the units a caller
 * uses, and the expression recorded for an argument can be looked up by its path. Refusals name
 * the id as it was sent.
 */
#include "constraint_edit_support.hpp"

#include <algorithm>

#include "bus/command/arguments.hpp"
#include "bus/schema/arg_expressions.hpp"
#include "constraint_forms.hpp"
#include "kelvo/entity_id.hpp"
#include "modelling/entity_lookups.hpp"

namespace kelvo::bus {

namespace constraint_edit_support_detail {

constexpr Refusal not_constraint_id{
    ErrorCode::invalid_argument, "sketch.sketch_constraint_id",
    "\"{text}\" is not a sketch constraint ID.",
    "A sketch constraint ID looks like \"cn:1.0\" \u2014 constraint 0 of sketch 1. query.sketch returns them, and so "
    "does sketch.constrain in `constraintIds`."};
constexpr Refusal other_sketch_constraint{
    ErrorCode::invalid_argument, "sketch.constraint_belongs_different_sketch",
    "Constraint {text} belongs to a different sketch than {id}.",
    "A sketch's constraints only ever belong to that same sketch. Pass the constraints query.sketch reports for this "
    "one."};
constexpr Refusal no_such_constraint{
    ErrorCode::invalid_argument, "sketch.sketch_constraint",
    "This sketch has no constraint {text}.",
    "Call query.sketch for the constraints it actually holds; constraint IDs are never reused, so an ID from a removed "
    "constraint stays gone."};
constexpr Refusal constraint_named_twice{
    ErrorCode::invalid_argument, "sketch.constraints_names_twice",
    "`constraints` names {text} twice.",
    "Name each constraint at most once."};

// Keeps the order of the numbers and turns each into the id text callers use; no numbers gives an
// empty array.
json constraint_id_list(const sketch::Sketch& sketch, const std::vector<std::uint64_t>& numbers) {
  json ids = json::array();
  for (const std::uint64_t number : numbers) ids.push_back(constraint_id_text(sketch, number));
  return ids;
}

// A number the sketch does not hold answers false, so its measurement is passed on unconverted
// rather than failing the report.
bool measures_an_angle(const sketch::Sketch& sketch, std::uint64_t number) {
  const sketch::SketchConstraint* constraint = sketch.find_constraint(number);
  return constraint != nullptr && sketch::is_angular(constraint->kind);
}

}  // namespace constraint_edit_support_detail

// The sketch is needed beside the report because the report knows constraints only by number: the
// sketch supplies the id text and the kind that decides the unit.
json solve_report_to_json(const sketch::Sketch& sketch, const sketch::SolveReport& report) {
  using namespace constraint_edit_support_detail;
  json measurements = json::array();
  for (const sketch::Measurement& measured : report.measurements) {
    // Angular measurements arrive in radians and leave in degrees, so pi/2 is sent as 90. Lengths
    // must not be scaled, hence the test for each measurement.
    const double value =
        measures_an_angle(sketch, measured.constraint) ? measured.value * kDegreesPerRadian : measured.value;
    measurements.push_back({{"constraintId", constraint_id_text(sketch, measured.constraint)}, {"value", value}});
  }
  return {{"status", sketch::status_name(report.status)},
          {"dof", report.dof},
          {"conflicting", constraint_id_list(sketch, report.conflicting)},
          {"redundant", constraint_id_list(sketch, report.redundant)},
          {"measurements", std::move(measurements)},
          {"message", report.message}};
}

// Returns the expression text kept for one argument, or an empty string when the member is
// missing, is not an object, lacks the path or holds something other than text. Callers cannot
// tell these cases apart.
std::string expression_text_at(const json& args, std::string_view path) {
  // The member the registry adds to every recorded command.
  static const SchemaField expressions_field{"expressions", expressions_schema()};
  const json* expressions = expressions_field.find(args);
  if (!expressions || !expressions->is_object()) return {};
  // The whole dotted path is a single key of the object; it is not followed step by step.
  const auto text = expressions->find(path);
  return text != expressions->end() && text->is_string() ? text->get<std::string>() : std::string();
}

// For i = 2 this gives "constraints.2.value", with the position counted as in the sent list and
// not the constraint's own number.
std::string constraint_value_path(std::uint64_t i) { return "constraints." + std::to_string(i) + ".value"; }

// The flag is ignored: text that is no id at all and an id of another kind get the same refusal.
Outcome ConstraintIdWords::malformed(const std::string& text, bool) {
  return Outcome::failure(constraint_edit_support_detail::not_constraint_id, {{"text", text}}, {text});
}

// The member name and the required flag are fixed here, while each command supplies its own item
// schema and description.
ConstraintListField constraint_list_field(json items, std::string description) {
  return ConstraintListField("constraints", std::move(description), std::move(items), ListOptions{.required = true});
}

namespace constraint_edit_support_detail {

// The constraint of `sketch` that a constraint id names. False with the refusal in `refusal`.
bool read_constraint_id(const sketch::Sketch& sketch, const std::string& sent, const doc::EntityId& id,
                        std::uint64_t& number, Outcome& refusal) {
  using namespace constraint_edit_support_detail;
  // The owner is tested before the index because constraint numbers repeat between sketches. For
  // sketch 1, "cn:2.0" has index 0, which could match this sketch's own constraint 0 if the owner
  // were not compared. An id without an owner counts as sketch 0.
  if (id.owner.value_or(0) != sketch.number) {
    refusal =
        Outcome::failure(other_sketch_constraint, {{"text", sent}, {"id", sketch::sketch_id_text(sketch)}}, {sent});
    return false;
  }
  if (sketch.find_constraint(id.index) == nullptr) {
    refusal = Outcome::failure(no_such_constraint, {{"text", sent}}, {sent});
    return false;
  }
  number = id.index;
  return true;
}

}  // namespace constraint_edit_support_detail

using namespace constraint_edit_support_detail;

// Adds one sent id to `named`, or returns the refusal and leaves `named` as it was. `numbers` and
// `texts` grow together, so the same position in both means the same constraint.
std::optional<Outcome> name_constraint(const sketch::Sketch& sketch, const SentId& sent, NamedConstraints& named) {
  using namespace constraint_edit_support_detail;
  // Has to come first: the id is dereferenced below and is relied on only when parsing gave no
  // refusal.
  if (sent.refusal) return sent.refusal;
  const std::string& text = sent.text;
  std::uint64_t number = 0;
  Outcome refusal;
  if (!read_constraint_id(sketch, text, *sent.id, number, refusal)) return refusal;
  // Repeats are found by number and not by text, so two spellings of one id would still count as
  // the same constraint.
  if (std::find(named.numbers.begin(), named.numbers.end(), number) != named.numbers.end()) {
    return Outcome::failure(constraint_named_twice, {{"text", text}}, {text});
  }
  named.numbers.push_back(number);
  named.texts.push_back(text);
  return std::nullopt;
}

// The last step of a constraint edit. The caller prepares `result` beforehand, and it is sent only
// if the store succeeds.
Outcome store_constraint_edit(Context& context, SketchEdit& edit, std::string label, json result) {
  // Built from the edited copy before the edit is handed over for storing, so the event describes
  // the sketch as edited.
  Event changed = sketch_changed_event(*edit.copy);
  // When the store reports false, the answer is whatever looking the sketch up by its id gives;
  // the prepared result and event are dropped.
  if (!store_sketch_edit(context, edit, std::move(label))) return lookup_sketch(edit.sketch_id);
  return Outcome::success(std::move(result), {std::move(changed)});
}

}  // namespace kelvo::bus
