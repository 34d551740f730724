// sketch.constrain: a batch of constraints and dimensions added to one sketch, which is then
// solved once. What the solve finds - even a conflict - is reported, not refused: only wrong input
// is, and then none of the batch goes in.
#include <string>
#include <utility>
#include <vector>

#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "constraint_edit_support.hpp"
#include "constraint_forms.hpp"
#include "sketch_description.hpp"
#include "sketch_edit_support.hpp"
#include "sketch/sketch_error.hpp"

namespace kelvo::bus {
namespace sketch_constrain_detail {

// The placeholder here is {i}, while the two messages about values use {index}. The argument names
// passed where the failure is made have to match.
constexpr Refusal constrain_unknown_type{
    ErrorCode::invalid_argument, "sketch.constraints_unknown_type",
    "constraints[{i}] has an unknown type \"{type}\".",
    "Call query.commands for the kinds this core accepts; the enum is published in the schema."};
constexpr Refusal constrain_geometric_value{
    ErrorCode::invalid_argument, "sketch.constraint_geometric_has_value",
    "constraints[{index}] is {type, select, equalLength {an equalLength} equalRadius {an equalRadius} angle {an angle} "
    "offset {an offset} other {a {type}}} constraint and carries a `value`; a geometric constraint has no number.",
    "Leave `value` off a geometric constraint, or send a dimension - distance, radius, diameter, angle, lockX, lockY, "
    "offset, minorRadius - if a number is what you meant."};
// A bare message instead of a Refusal because its hint depends on the constraint kind:
// read_constraint_entry joins it with the degrees hint for angular kinds and with the millimetres
// hint for the rest.
constexpr MessageTemplate constrain_no_value{
    "sketch.constraint_dimension_no_value",
    "constraints[{index}] is {type, select, equalLength {an equalLength} equalRadius {an equalRadius} angle {an angle} "
    "offset {an offset} other {a {type}}} dimension with no `value`."};
constexpr MessageTemplate constrain_no_angle_hint{
    "sketch.constraint_dimension_no_value.hint",
    "Give it the angle the drawing should say, in degrees \u2014 or set driving to false to make it a reference "
    "dimension that measures the sketch instead."};
constexpr MessageTemplate constrain_no_number_hint{
    "sketch.constraint_dimension_no_value.hint_2",
    "Give it the number the drawing should say, in millimetres \u2014 or set driving to false to make it a reference "
    "dimension that measures the sketch instead."};

// Text other than "end" and "center", empty text included, selects the start point.
sketch::PointSelector constrain_point_selector(const std::string& text) {
  if (text == "end") return sketch::PointSelector::end;
  if (text == "center") return sketch::PointSelector::center;
  return sketch::PointSelector::start;
}

// Serves both checks of an entry, the one against the untouched sketch and the one made while
// adding, so the same refusal form names the entities of the constraint whichever pass stops it.
Outcome constraint_check_refusal(const sketch::Sketch& sketch, const sketch::SketchConstraint& constraint,
                                 const sketch::SketchError& refusal) {
  return Outcome::failure(sketch_check_refusal(refusal, constraint_entity_ids(sketch, constraint)));
}

// One entry read into a constraint and checked against the sketch as it was before the batch;
// nothing when it may go in.
std::optional<Outcome> read_constraint_entry(const sketch::Sketch& sketch, const json& args, const json& entry,
                                             std::uint64_t i, sketch::SketchConstraint& constraint) {
  const ConstraintMembers& members = argument_fields<ConstraintMembers>();
  const PointRefMembers& point_ref = argument_fields<PointRefMembers>();
  // A shared empty array lets the loops below treat a missing list as an empty one. Both arms of
  // the conditional are then const lvalues, so the loop binds to the existing array and nothing is
  // copied.
  static const json none = json::array();
  const std::string type = members.type.find(entry).value_or("");
  const std::optional<sketch::ConstraintKind> kind = read_constraint_kind(type);
  if (!kind) {
    return Outcome::failure(constrain_unknown_type, {{"i", i}, {"type", type}});
  }
  constraint.kind = *kind;
  Outcome refusal;
  const json* points = members.points.find(entry);
  for (const json& point : points ? *points : none) {
    sketch::PointRef ref;
    // A point without a curve is looked up as empty text. When the lookup returns false, the
    // reason is already in `refusal`.
    if (!read_curve_id(sketch, point_ref.curve.find(point).value_or(""), ref.curve, refusal)) return refusal;
    ref.which = constrain_point_selector(point_ref.point.read(point));
    constraint.points.push_back(ref);
  }
  const json* curves = members.curves.find(entry);
  for (const json& curve : curves ? *curves : none) {
    std::uint64_t number = 0;
    // get<std::string>() throws on JSON that is not a string, so such an entry is passed on as
    // empty text and goes through the same lookup as a wrong id.
    if (!read_curve_id(sketch, curve.is_string() ? curve.get<std::string>() : std::string(), number, refusal)) {
      return refusal;
    }
    constraint.curves.push_back(number);
  }
  constraint.driving = members.driving.read(entry);
  // Presence is tested apart from the number, so that an explicit 0 still counts as a value. A
  // geometric kind is then refused for carrying one, and a driving dimension for lacking one.
  const bool has_value = members.value.present(entry);
  if (!sketch::is_dimensional_constraint(*kind)) {
    if (has_value) {
      return Outcome::failure(constrain_geometric_value, {{"index", i}, {"type", type}});
    }
  } else {
    if (!has_value && constraint.driving) {
      const MessageTemplate& hint = sketch::is_angular(*kind) ? constrain_no_angle_hint : constrain_no_number_hint;
      return Outcome::failure(
          make_error(ErrorCode::invalid_argument, constrain_no_value, hint, {{"index", i}, {"type", type}}));
    }
    // Only a reference dimension gets here without a value, and it starts from 0.
    constraint.value = members.value.find(entry).value_or(0.0);
    // Angles arrive in degrees and are held in radians, so 90 becomes about 1.5708. Other
    // dimensions keep the number as sent.
    if (sketch::is_angular(*kind)) constraint.value /= kDegreesPerRadian;
    // The expression is looked up in the whole argument object by the path of this entry's value,
    // which is why `args` and the index are passed along with `entry`.
    constraint.expression = expression_text_at(args, constraint_value_path(i));
  }
  // Runs last, once kind, operands and value are all filled in. The sketch is const here, so a
  // refusal leaves it as it was.
  const sketch::SketchError checked = sketch.validate(constraint);
  if (!checked.code.empty()) return constraint_check_refusal(sketch, constraint, checked);
  return std::nullopt;
}

struct SketchConstrainArguments {
  TextField sketch_id = sketch_id_field();
  ListField constraints = constraint_list_field(
      constraint_schema(), "The constraints to add, in order. All are added, then the sketch is solved once.");
  SchemaField group{"group", group_schema()};
};

// Works on the edit's copy in two passes: first every entry is read and checked, then all are
// added and solved. A refusal in either pass returns before store_constraint_edit is reached, so
// if the third of three entries is bad, the first two are dropped with the copy.
Outcome constrain_sketch(Context& context) {
  SketchEdit edit;
  if (std::optional<Outcome> refusal = begin_sketch_edit(context, edit)) return std::move(*refusal);
  sketch::Sketch& sketch = *edit.copy;

  const json& entries = argument_fields<SketchConstrainArguments>().constraints.list(context.args);
  // Sized up front so that entry i fills batch[i] in place; the second pass then adds the
  // constraints in request order.
  std::vector<sketch::SketchConstraint> batch(entries.size());
  for (std::uint64_t i = 0; i < entries.size(); ++i) {
    if (std::optional<Outcome> refusal = read_constraint_entry(sketch, context.args, entries[i], i, batch[i])) {
      return std::move(*refusal);
    }
  }
  std::vector<std::uint64_t> added;
  json constraint_ids = json::array();
  for (sketch::SketchConstraint& constraint : batch) {
    // Checked again against the batch so far: an earlier entry may have changed what this one may
    // name.
    std::uint64_t number = 0;
    // Gives the constraint its number when it is accepted. The number is needed twice below, for
    // the solver and for the id in the reply.
    const sketch::SketchError checked = sketch.add_constraint(constraint, number);
    if (!checked.code.empty()) return constraint_check_refusal(sketch, constraint, checked);
    added.push_back(number);
    constraint_ids.push_back(constraint_id_text(sketch, number));
  }
  // Solved only after the whole batch is in, since the entries may depend on one another. The
  // solver is told which constraints are new. The report goes into the reply without being tested,
  // so a conflict does not stop the edit from being stored.
  const sketch::SolveReport report = sketch::solve_sketch(sketch, added);

  json result = solve_report_to_json(sketch, report);
  result["sketchId"] = sketch::sketch_id_text(sketch);
  result["constraintIds"] = std::move(constraint_ids);
  // `sketch` refers to the copy inside `edit`, so the label is finished before `edit` is handed
  // over.
  std::string label = "Constrain " + sketch.name;
  return store_constraint_edit(context, edit, std::move(label), std::move(result));
}

}  // namespace sketch_constrain_detail

CommandDef sketch_constrain() {
  using namespace sketch_constrain_detail;
  const SketchConstrainArguments& fields = argument_fields<SketchConstrainArguments>();
  return {
      .name = "sketch.constrain",
      .summary =
          "Add constraints and dimensions to a sketch and solve it. Reports status, remaining degrees of freedom, "
          "conflicts and reference readouts. Where a constraint names several things, the LAST point it names moves "
          "to meet the rest (the last curve when it names no point) \u2014 a point goes to its curve, an offset copy "
          "to its source, the second of two coincident points to the first \u2014 and everything else it names stays "
          "where it is whenever the sketch allows; only when the mover cannot move (it is locked, or held by other "
          "constraints) does the rest give way. A solve that fails or finds conflicts is reported in `status` and "
          "`conflicting`, not refused: the constraints stay, and one undo removes the whole batch.",
      .schema = object_schema({fields.sketch_id, fields.constraints, fields.group}),
      .handler = constrain_sketch,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
