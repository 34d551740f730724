// Adding a constraint and changing one in place. Every record stored here has passed validate
// first, so the constraint list never holds a constraint the rules refuse; and every change that
// reaches the list drops the recorded solve, which described the list before it.
#include <algorithm>
#include <utility>

#include "constraint_rules.hpp"
#include "numbered_records.hpp"

namespace kelvo::sketch {
namespace {

constexpr ConstraintRefusal kNoSuchConstraint{
    {"sketch.constraint.sketch_no_constraint", "This sketch has no constraint {index}."},
    {"sketch.constraint.sketch_no_constraint.hint",
     "Call query.sketch for the constraints it actually holds; constraint IDs are never reused, so an ID from a "
     "removed constraint stays gone."}};
constexpr ConstraintRefusal kGeometricNotEditable{
    {"sketch.constraint.only_dimension_edited_geometric", "Only a dimension can be edited; {kind} is geometric."},
    {"sketch.constraint.only_dimension_edited_geometric.hint",
     "A geometric constraint has no value and cannot be driven. To change what it relates, remove it with "
     "sketch.unconstrain and add the constraint you mean."}};
constexpr ConstraintRefusal kDrivenValueIsReadout{
    {"sketch.constraint.driven_reference_dimension_value_readout_input",
     "A driven (reference) dimension's value is a readout, not an input."},
    {"sketch.constraint.driven_reference_dimension_value_readout_input.hint",
     "Leave `value` out — the next solve reports what the sketch measures in `measurements` — or set driving true "
     "to make the dimension demand it."}};

SketchConstraint* constraint_numbered(std::vector<SketchConstraint>& constraints, std::uint64_t number) {
  const auto found = numbered_record(constraints, number);
  return found != constraints.end() ? &*found : nullptr;
}

SketchError no_such_constraint(std::uint64_t number) {
  return refuse_constraint(kNoSuchConstraint, {{"index", number}});
}

// NaN is never the same value, not even as itself: a NaN on either side is a change.
bool same_value(double a, double b) { return a == b; }

}  // namespace

void SketchConstraint::normalize_expression() {
  if (!is_dimensional_constraint(kind) || !driving) expression.clear();
}

SketchError Sketch::add_constraint(SketchConstraint constraint, std::uint64_t& number) {
  SketchError refusal = validate(constraint);
  if (!refusal.code.empty()) return refusal;
  constraint.number = next_constraint_number;
  constraint.normalize_expression();
  constraints.push_back(std::move(constraint));
  // Raised only once the constraint is in, so a failed append consumes no number.
  number = next_constraint_number++;
  forget_solve();
  return SketchError::accepted();
}

SketchError Sketch::replace_constraint(std::uint64_t number, SketchConstraint constraint) {
  SketchConstraint* stored = constraint_numbered(constraints, number);
  if (!stored) return no_such_constraint(number);
  constraint.number = number;
  SketchError refusal = validate(constraint);
  if (!refusal.code.empty()) return refusal;
  // The expression produced the old value; it does not describe a new one.
  if (!same_value(constraint.value, stored->value)) constraint.expression.clear();
  constraint.normalize_expression();
  if (constraint == *stored) return SketchError::accepted();
  *stored = std::move(constraint);
  forget_solve();
  return SketchError::accepted();
}

SketchError Sketch::set_constraint(std::uint64_t number, std::optional<double> value, std::optional<bool> driving) {
  SketchConstraint* stored = constraint_numbered(constraints, number);
  if (!stored) return no_such_constraint(number);
  if (!is_dimensional_constraint(stored->kind)) {
    return refuse_constraint(kGeometricNotEditable, {{"kind", constraint_kind_name(stored->kind)}});
  }
  SketchConstraint candidate = *stored;
  if (driving) candidate.driving = *driving;
  if (value) {
    if (!candidate.driving) return refuse_constraint(kDrivenValueIsReadout);
    candidate.value = *value;
  }
  SketchError refusal = validate(candidate);
  if (!refusal.code.empty()) return refusal;
  if (value || !candidate.driving) stored->expression.clear();
  if (!same_value(candidate.value, stored->value) || candidate.driving != stored->driving) {
    stored->value = candidate.value;
    stored->driving = candidate.driving;
    forget_solve();
  }
  return SketchError::accepted();
}

SketchError Sketch::set_constraint_expression(std::uint64_t number, std::string expression) {
  SketchConstraint* stored = constraint_numbered(constraints, number);
  if (!stored) return no_such_constraint(number);
  stored->expression = std::move(expression);
  stored->normalize_expression();
  return SketchError::accepted();
}

}  // namespace kelvo::sketch
