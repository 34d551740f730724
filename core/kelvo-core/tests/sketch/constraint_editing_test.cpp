/*
 * Exercises adding and replacing constraints, setting their value or driving flag, and setting
 * their expression. Each test builds its own sketch, edits it, then checks single fields or
 * compares the whole sketch with a copy taken beforehand. An edit answers with a SketchError, and
 * an empty code in it means the edit was accepted. The tests also watch the number counter and the
 * recorded solve: a changed constraint drops the solve, while a refusal or an expression edit
 * leaves it in place.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "constraint_fixture.hpp"
#include "kelvo/messages.hpp"
#include "sketch/sketch.hpp"
#include "sketch/sketch_error.hpp"

namespace kelvo::sketch {
namespace {

using K = ConstraintKind;
using namespace test;

// The record is taken by value, so a shared case record keeps its own expression while the
// returned copy carries the new one.
SketchConstraint with_expression(SketchConstraint made, std::string expression) {
  made.expression = std::move(expression);
  return made;
}

// In the fixture these starts lie at (0, 0) and (0, 5), so 5 agrees with the geometry. Any other
// value is stored as given, since nothing here measures.
SketchConstraint distance_between_lines(double value, bool driving) {
  return make_constraint(K::distance, {start_of(kLine), start_of(kOtherLine)}, {}, value, driving);
}

// The fixture with constraints 0 to 3 (a driving distance with an expression, a parallel, a driven
// distance of 0, a driving radius with an expression) and a recorded solve.
Sketch solved_sketch_with_dimensions() {
  Sketch sketch = sketch_of_every_kind();
  std::uint64_t number = 0;
  // A constraint's place in this list becomes its number, and the tests below address them by the
  // literals 0 to 3, so new entries belong at the end. The loop copies each entry because the
  // elements of an initializer list are const and could not be moved from.
  for (SketchConstraint added :
       {with_expression(distance_between_lines(5, true), "gap"), make_constraint(K::parallel, {}, {kLine, kOtherLine}),
        distance_between_lines(0, false), with_expression(make_constraint(K::radius, {}, {kCircle}, 3), "r")}) {
    // EXPECT is needed here because the ASSERT macros only work in functions that return void.
    EXPECT_TRUE(sketch.add_constraint(std::move(added), number).code.empty());
  }
  // This must follow the loop, because every accepted add drops the recorded solve. The empty
  // conflict list still counts as recorded.
  sketch.record_solve(7, {kLine});
  sketch.record_conflicts({});
  return sketch;
}

// False means that at least one of the two records is gone.
bool solve_recorded(const Sketch& sketch) { return sketch.solve_record.has_value() && sketch.conflicting.has_value(); }

TEST(ConstraintEditing, AddNumbersInOrderAndARefusalConsumesNothing) {
  Sketch sketch = sketch_of_every_kind();
  sketch.record_solve(3, {});
  // Starting at 99 proves that the add writes the number; a start of 0 would match the first
  // expected number even if nothing were written.
  std::uint64_t number = 99;
  EXPECT_TRUE(sketch.add_constraint(make_constraint(K::horizontal, {}, {kLine}), number).code.empty());
  EXPECT_EQ(number, 0u);
  EXPECT_FALSE(sketch.solve_record) << "the solve described the sketch before the constraint";
  EXPECT_TRUE(sketch.add_constraint(make_constraint(K::vertical, {}, {kOtherLine}), number).code.empty());
  EXPECT_EQ(number, 1u);

  // The first add dropped the solve, so it is recorded again to let the comparison below show that
  // a refusal keeps it.
  sketch.record_solve(3, {});
  const Sketch before = sketch;
  const SketchError refusal = sketch.add_constraint(make_constraint(K::vertical, {}, {kCircle}), number);
  EXPECT_EQ(refusal.messageId, "sketch.constraint.constraint_applies_lines");
  EXPECT_EQ(number, 1u);
  EXPECT_EQ(sketch, before) << "a refused add leaves counter, list and solve as they were";

  // Getting 2 here, right after a refusal, shows that the refused add used up no number. The
  // counter then stands one past the highest number given.
  EXPECT_TRUE(sketch.add_constraint(make_constraint(K::radius, {}, {kCircle}, 3), number).code.empty());
  EXPECT_EQ(number, 2u);
  ASSERT_EQ(sketch.constraints.size(), 3u);
  EXPECT_EQ(sketch.constraints[2].number, 2u);
  EXPECT_EQ(sketch.next_constraint_number, 3u);
}

TEST(ConstraintEditing, OnlyADrivingDimensionKeepsItsExpression) {
  struct Case {
    const char* what;
    SketchConstraint constraint;
    const char* stored;
  };
  const Case cases[] = {
      {"driving distance", distance_between_lines(5, true), "width / 2"},
      {"driven distance", distance_between_lines(5, false), ""},
      {"parallel", make_constraint(K::parallel, {}, {kLine, kOtherLine}), ""},
  };
  for (const Case& c : cases) {
    Sketch sketch = sketch_of_every_kind();
    std::uint64_t number = 0;
    // A refused add would leave the list empty, and back() on an empty vector is undefined, so the
    // test has to stop here.
    ASSERT_TRUE(sketch.add_constraint(with_expression(c.constraint, "width / 2"), number).code.empty()) << c.what;
    EXPECT_EQ(sketch.constraints.back().expression, c.stored) << c.what;
  }
}

TEST(ConstraintEditing, ReplacingKeepsNumberAndPlaceAndOnlyAChangeDropsTheSolve) {
  Sketch sketch = solved_sketch_with_dimensions();
  const Sketch before = sketch;
  EXPECT_TRUE(sketch.replace_constraint(0, sketch.constraints[0]).code.empty());
  EXPECT_EQ(sketch, before) << "an identical record is no change";

  // The copy still carries the expression "gap" along with the new value 8. The stored expression
  // must be cleared all the same, because the value moved from 5 to 8.
  SketchConstraint longer = sketch.constraints[0];
  longer.value = 8;
  longer.number = 77;  // the stored number wins
  EXPECT_TRUE(sketch.replace_constraint(0, longer).code.empty());
  EXPECT_EQ(sketch.constraints[0].number, 0u);
  EXPECT_EQ(sketch.constraints[0].value, 8);
  EXPECT_EQ(sketch.constraints[0].expression, "") << "the expression gave the old value, not this one";
  EXPECT_FALSE(solve_recorded(sketch));

  sketch = before;
  SketchConstraint swapped = make_constraint(K::perpendicular, {}, {kLine, kOtherLine});
  // The first argument picks the constraint, and even its kind may change. The list length and the
  // counter both stay at 4, so this is not a removal followed by an add.
  EXPECT_TRUE(sketch.replace_constraint(1, swapped).code.empty());
  EXPECT_EQ(sketch.constraints[1].kind, K::perpendicular);
  EXPECT_EQ(sketch.constraints[1].number, 1u);
  EXPECT_EQ(sketch.constraints.size(), 4u);
  EXPECT_EQ(sketch.next_constraint_number, 4u);

  sketch = before;
  EXPECT_EQ(sketch.replace_constraint(1, make_constraint(K::parallel, {}, {kLine, kCircle})).messageId,
            "sketch.constraint.constraint_applies_lines");
  EXPECT_EQ(sketch, before);
}

TEST(ConstraintEditing, ANumberTheSketchDoesNotHoldIsRefusedByEveryEdit) {
  Sketch sketch = solved_sketch_with_dimensions();
  const Sketch before = sketch;
  // The fixture holds numbers 0 to 3. The other arguments would be acceptable for a suitable
  // constraint, which leaves the missing number as the reason for refusal.
  const SketchError refusals[] = {
      sketch.replace_constraint(42, distance_between_lines(5, true)),
      sketch.set_constraint(42, 5.0, std::nullopt),
      sketch.set_constraint_expression(42, "gap"),
  };
  for (const SketchError& refusal : refusals) {
    EXPECT_EQ(refusal.code, "INVALID_CONSTRAINT");
    EXPECT_EQ(refusal.messageId, "sketch.constraint.sketch_no_constraint");
    EXPECT_EQ(message_arguments_json(refusal.messageArgs), json({{"index", 42}}));
    // The comparison above treats signed and unsigned 42 as equal, so the stored type needs its
    // own check.
    EXPECT_TRUE(message_arguments_json(refusal.messageArgs)["index"].is_number_unsigned());
    EXPECT_EQ(refusal.message, "This sketch has no constraint 42.");
  }
  EXPECT_EQ(sketch, before);
}

TEST(ConstraintEditing, SetConstraintRefusals) {
  struct Case {
    const char* what;
    std::uint64_t number;
    // An empty optional leaves that field as it is stored.
    std::optional<double> value;
    std::optional<bool> driving;
    const char* id;
    json args;
  };
  // The rules judge the record as it would be after the edit. Constraint 0 is driving, yet 12
  // together with false is refused as a value on a driven dimension. Constraint 2 holds 0, which
  // is fine while driven but fails the greater-than-zero rule once it is to drive.
  const Case cases[] = {
      {"a value on a parallel",
       1,
       2.0,
       std::nullopt,
       "sketch.constraint.only_dimension_edited_geometric",
       {{"kind", "parallel"}}},
      {"a value on a driven distance", 2, 12.0, std::nullopt,
       "sketch.constraint.driven_reference_dimension_value_readout_input", json::object()},
      {"a value with a flip to driven", 0, 12.0, false,
       "sketch.constraint.driven_reference_dimension_value_readout_input", json::object()},
      {"driving a distance of 0",
       2,
       std::nullopt,
       true,
       "sketch.constraint.dimension_must_greater_zero",
       {{"kind", "distance"}, {"value", "0"}}},
      {"a value that is not a number",
       3,
       std::numeric_limits<double>::quiet_NaN(),
       std::nullopt,
       "sketch.constraint.dimension_needs_finite_value",
       {{"kind", "radius"}, {"unit", "millimetres"}}},
  };
  for (const Case& c : cases) {
    Sketch sketch = solved_sketch_with_dimensions();
    const Sketch before = sketch;
    const SketchError refusal = sketch.set_constraint(c.number, c.value, c.driving);
    EXPECT_EQ(refusal.code, "INVALID_CONSTRAINT") << c.what;
    EXPECT_EQ(refusal.messageId, c.id) << c.what;
    EXPECT_EQ(message_arguments_json(refusal.messageArgs), c.args) << c.what;
    EXPECT_EQ(sketch, before) << c.what;
  }

  Sketch with_ellipse = sketch_of_every_kind();
  std::uint64_t number = 0;
  // The constraint is added as driven, because a driving major radius would already be refused
  // here and never reach the flip.
  ASSERT_TRUE(
      with_ellipse.add_constraint(make_constraint(K::major_radius, {}, {kEllipse}, 3, false), number).code.empty());
  EXPECT_EQ(with_ellipse.set_constraint(number, std::nullopt, true).messageId,
            "sketch.constraint.ellipse_major_radius_measured_driven");
}

TEST(ConstraintEditing, SetConstraintChangesValueAndFlag) {
  Sketch sketch = solved_sketch_with_dimensions();
  // The value 12 alone is refused on this driven distance; together with the flag it is accepted,
  // as the result is a driving dimension above zero.
  EXPECT_TRUE(sketch.set_constraint(2, 12.0, true).code.empty());
  EXPECT_TRUE(sketch.constraints[2].driving);
  EXPECT_EQ(sketch.constraints[2].value, 12);
  EXPECT_FALSE(solve_recorded(sketch));

  sketch = solved_sketch_with_dimensions();
  EXPECT_TRUE(sketch.set_constraint(3, std::nullopt, false).code.empty()) << "a radius becomes a reference";
  EXPECT_FALSE(sketch.constraints[3].driving);
  EXPECT_EQ(sketch.constraints[3].value, 3);
  EXPECT_EQ(sketch.constraints[3].expression, "");
  EXPECT_FALSE(solve_recorded(sketch));

  // What is stored already: no change reaches the solve, but a given value still replaces the
  // expression that used to produce it.
  sketch = solved_sketch_with_dimensions();
  EXPECT_TRUE(sketch.set_constraint(0, 5.0, true).code.empty());
  EXPECT_EQ(sketch.constraints[0].expression, "");
  EXPECT_TRUE(solve_recorded(sketch));
  // No value is given here, so unlike the edit of constraint 0 above, the expression stays.
  EXPECT_TRUE(sketch.set_constraint(3, std::nullopt, true).code.empty());
  EXPECT_EQ(sketch.constraints[3].expression, "r");
  EXPECT_TRUE(solve_recorded(sketch));
  EXPECT_EQ(sketch.constraints[3].kind, K::radius);
}

TEST(ConstraintEditing, AnExpressionSurvivesOnlyOnADrivingDimensionAndKeepsTheSolve) {
  Sketch sketch = solved_sketch_with_dimensions();
  EXPECT_TRUE(sketch.set_constraint_expression(0, "gap * 2").code.empty());
  EXPECT_EQ(sketch.constraints[0].expression, "gap * 2");
  // The edit is accepted rather than refused, but the text is not stored.
  EXPECT_TRUE(sketch.set_constraint_expression(2, "gap").code.empty());
  EXPECT_EQ(sketch.constraints[2].expression, "") << "a driven dimension is measured, not computed";
  EXPECT_TRUE(sketch.set_constraint_expression(1, "gap").code.empty());
  EXPECT_EQ(sketch.constraints[1].expression, "");
  EXPECT_TRUE(solve_recorded(sketch));
}

}  // namespace
}  // namespace kelvo::sketch
