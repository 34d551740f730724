// sketch.unconstrain: constraints removed from a sketch and nothing else - no solve, no curve
// moves; what a removal buys is a degree of freedom, not the shape the curves were drawn with.
#include <string>
#include <utility>
#include <vector>

#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "constraint_edit_support.hpp"
#include "sketch_description.hpp"

namespace kelvo::bus {
namespace sketch_unconstrain_detail {

struct SketchUnconstrainArguments {
  TextField sketch_id = sketch_id_field();
  // The entries are plain ID strings, not objects, which is why the handler passes each one
  // straight to read_entry.
  ConstraintListField constraints = constraint_list_field(
      {{"type", "string"}, {"description", "Sketch constraint entity ID, e.g. \"cn:1.0\"."}},
      "The constraints to remove, e.g. [\"cn:1.0\"]. Either every one goes or none does. Name each constraint at "
      "most once.");
  SchemaField group{"group", group_schema()};
};

// Every name is resolved before the first deletion, and the deletion works on the copy from
// begin_sketch_edit, so a refused name returns with nothing removed. No solve is called here; the
// curves keep the coordinates they had.
Outcome remove_constraints(Context& context) {
  SketchEdit edit;
  if (std::optional<Outcome> refusal = begin_sketch_edit(context, edit)) return std::move(*refusal);
  sketch::Sketch& sketch = *edit.copy;

  NamedConstraints named;
  const ConstraintListField& constraints = argument_fields<SketchUnconstrainArguments>().constraints;
  // `named` is passed in again on each turn and gathers numbers for the deletion and texts for the
  // reply, so the entries already accepted are at hand when a later one is checked.
  for (const json& entry : constraints.list(context.args)) {
    if (std::optional<Outcome> refusal = name_constraint(sketch, constraints.read_entry(entry), named)) {
      return std::move(*refusal);
    }
  }
  // One call takes the whole list. The count it returns, not the length of the request, feeds both
  // the reply and the label.
  const std::size_t removed = sketch.delete_constraints(named.numbers);

  // `texts` can be moved out here because nothing reads it afterwards; `removed` is a separate
  // number and the label uses that.
  json result = {{"sketchId", sketch::sketch_id_text(sketch)},
                 {"constraintIds", std::move(named.texts)},
                 {"constraintCount", removed}};
  // A count of 1 reads "Remove 1 constraint from " and the sketch's name; 2 reads "Remove 2
  // constraints from ".
  std::string label =
      "Remove " + std::to_string(removed) + (removed == 1 ? " constraint from " : " constraints from ") + sketch.name;
  return store_constraint_edit(context, edit, std::move(label), std::move(result));
}

}  // namespace sketch_unconstrain_detail

CommandDef sketch_unconstrain() {
  using namespace sketch_unconstrain_detail;
  const SketchUnconstrainArguments& fields = argument_fields<SketchUnconstrainArguments>();
  return {
      .name = "sketch.unconstrain",
      .summary =
          "Remove constraints from a sketch. Nothing else changes: every curve a removed constraint named keeps its "
          "id, its position and its other constraints, and the geometry does not spring back to where it was drawn, "
          "since what a removal buys is a degree of freedom, not a previous shape. This is how geometry that "
          "inference or a shape constrained is relaxed (removing a rectangle's constraints is how it becomes a "
          "trapezoid). Constraint ids are minted and never reused, so a removed one resolves to nothing afterwards; "
          "undo restores the constraints with the identical ids. The sketch is not re-solved, so query.sketch reports "
          "`dof` and `fullyConstrained` as null until something solves it.",
      .schema = object_schema({fields.sketch_id, fields.constraints, fields.group}),
      .handler = remove_constraints,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
