// sketch.set_constraint: dimensions edited in place - a new number, a flip between driving and
// driven, or both - keeping their ids; every edit applies or none does, then one solve.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "constraint_edit_support.hpp"
#include "constraint_forms.hpp"
#include "sketch_description.hpp"
#include "modelling/geometry_arguments.hpp"
#include "sketch/sketch_error.hpp"

namespace kelvo::bus {
namespace sketch_set_constraint_detail {

// Filled in by set_dimensions with the entry's zero-based index and the ID as sent, so a bare
// second entry is reported as constraints[1].
constexpr Refusal set_nothing_to_change{
    ErrorCode::invalid_argument, "sketch.constraints_names_nothing_change",
    "constraints[{i}] names {text} and nothing to change.",
    "Give the entry a `value`, a `driving`, or both."};

// Dereferences the lookup without a check, so `number` must be a constraint the sketch holds.
// set_dimensions passes only numbers that name_constraint has already accepted against the same
// copy.
const sketch::SketchConstraint& stored_constraint(const sketch::Sketch& sketch, std::uint64_t number) {
  return *sketch.find_constraint(number);
}

// The members of one `constraints` entry.
struct SetConstraintMembers {
  TextField constraint{"constraint", "Sketch constraint entity ID, e.g. \"cn:1.0\". Must name a dimension.",
                       {.required = true}};
  // Optional, because an entry may carry only `driving`. Angles arrive in degrees here and are
  // turned into radians in set_dimensions before the sketch sees them.
  NumberField value{"value",
                    coordinate_schema("The new number the drawing should demand \u2014 millimetres for lengths, "
                                      "degrees for angles; signed for angle, offset, lockX and lockY. Refused when the "
                                      "dimension is (or is becoming) driven."),
                    false};
  BoolField driving{"driving",
                    "True to make the dimension drive the geometry, false to make it a driven (reference) readout. "
                    "Flipping to driving with no value pins the dimension at its current measurement."};
};

json set_constraint_entry_schema() {
  const SetConstraintMembers& members = argument_fields<SetConstraintMembers>();
  return object_schema({members.constraint, members.value, members.driving});
}

struct SketchSetConstraintArguments {
  TextField sketch_id = sketch_id_field();
  ConstraintListField constraints = constraint_list_field(
      set_constraint_entry_schema(),
      "The edits, in order. Either every one applies or none does. Name each constraint at most once.");
  SchemaField group{"group", group_schema()};
};

// Works in two passes over the same list. The first names every constraint and refuses an entry
// with nothing to change; the second edits the copy that begin_sketch_edit supplied. A refusal
// from either pass returns before store_constraint_edit, so edits already made to the copy are
// never handed over.
Outcome set_dimensions(Context& context) {
  SketchEdit edit;
  if (std::optional<Outcome> refusal = begin_sketch_edit(context, edit)) return std::move(*refusal);
  sketch::Sketch& sketch = *edit.copy;

  const ConstraintListField& constraints = argument_fields<SketchSetConstraintArguments>().constraints;
  const json& entries = constraints.list(context.args);
  const SetConstraintMembers& members = argument_fields<SetConstraintMembers>();
  NamedConstraints named;
  // `named` grows by one number and one text per accepted entry, which is what lets the second
  // pass use index j for entries[j], numbers[j] and texts[j] alike.
  for (std::uint64_t i = 0; i < entries.size(); ++i) {
    const json& entry = entries[i];
    const std::string text = members.constraint.find(entry).value_or("");
    if (std::optional<Outcome> refusal = name_constraint(sketch, constraints.read_entry(text), named)) {
      return std::move(*refusal);
    }
    // Tests presence, not the value, so `driving: false` or `value: 0` alone counts as a change.
    if (!members.value.present(entry) && !members.driving.present(entry)) {
      return Outcome::failure(set_nothing_to_change, {{"i", i}, {"text", text}}, {text});
    }
  }
  const std::vector<std::uint64_t>& numbers = named.numbers;

  for (std::uint64_t j = 0; j < entries.size(); ++j) {
    const json& entry = entries[j];
    const std::optional<bool> driving = members.driving.find(entry);
    std::optional<double> value = members.value.find(entry);
    // The sketch takes angles in radians: 90 sent for an angular dimension becomes 90 / 57.29578,
    // about 1.5708, while 90 sent for a length stays 90. The kind is looked up only when a number
    // was sent.
    if (value && sketch::is_angular(stored_constraint(sketch, numbers[j]).kind)) *value /= kDegreesPerRadian;
    // An empty code means the edit was accepted. Otherwise the refusal names the constraint by the
    // text the caller used, and entries before j have changed only the copy.
    const sketch::SketchError checked = sketch.set_constraint(numbers[j], value, driving);
    if (!checked.code.empty())
      return Outcome::failure(sketch_check_refusal(checked, {named.texts[j].get<std::string>()}));
    // An entry without a number leaves the binding alone; one with a number replaces it, by nothing
    // when no expression came with it.
    if (value) sketch.set_constraint_expression(numbers[j], expression_text_at(context.args, constraint_value_path(j)));
  }
  // Solving waits until every edit is in, so the solver sees the combined end state and not a
  // half-edited one. Nothing here branches on the report: it goes into the reply, and the edit
  // goes on to be stored.
  const sketch::SolveReport report = sketch::solve_sketch(sketch, numbers);

  json result = solve_report_to_json(sketch, report);
  result["sketchId"] = sketch::sketch_id_text(sketch);
  result["constraintIds"] = named.texts;
  std::string label = "Change " + std::to_string(entries.size()) +
                      (entries.size() == 1 ? " dimension in " : " dimensions in ") + sketch.name;
  return store_constraint_edit(context, edit, std::move(label), std::move(result));
}

}  // namespace sketch_set_constraint_detail

CommandDef sketch_set_constraint() {
  using namespace sketch_set_constraint_detail;
  const SketchSetConstraintArguments& fields = argument_fields<SketchSetConstraintArguments>();
  return {
      .name = "sketch.set_constraint",
      .summary =
          "Edit dimensions in place: change the number a dimension demands, or flip it between driving (drives the "
          "geometry) and driven (a reference readout), keeping its constraint ID. Only a dimension can be edited: a "
          "geometric constraint has no value (to change what one relates, remove it with sketch.unconstrain and add "
          "the one meant). An entry describes the end state, so driving with no value pins the dimension at its "
          "current measurement, and a value on a driven dimension is refused because a reference dimension's number "
          "is a readout. All edits apply atomically, then the sketch is solved once and the reply reports the solve.",
      .schema = object_schema({fields.sketch_id, fields.constraints, fields.group}),
      .handler = set_dimensions,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
