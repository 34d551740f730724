/*
 * Checks the bookkeeping of a Sketch without running a solver: how curves and constraints are
 * numbered, found and deleted, what the adders store, and which edits are refused. Solve results
 * are written in by hand through record_solve and record_conflicts, so a test can watch which
 * edits drop them. Several tests share one six-point sketch whose constraints are placed directly
 * in its list, which makes the expected numbers easy to read off. Refusals are checked by
 * comparing the sketch with a copy taken just before, so a partial change would show as well as a
 * wrong return value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <string>

#include "sketch/sketch.hpp"
#include "sketch/spline.hpp"
#include "sketch_fixture.hpp"

namespace kelvo::sketch {
namespace {

// Fills in just the four fields below and leaves the rest at their defaults. The number is the
// caller's choice and no counter moves, so a sketch built from these must have its
// next_constraint_number set by hand.
SketchConstraint constraint_of(std::uint64_t number, ConstraintKind kind, std::vector<PointRef> points,
                               std::vector<std::uint64_t> curves) {
  SketchConstraint constraint;
  constraint.number = number;
  constraint.kind = kind;
  constraint.points = std::move(points);
  constraint.curves = std::move(curves);
  return constraint;
}

// Six points, three constraints: 0 names curve 3 as a curve, 1 through a point, 2 names curve 1 only.
Sketch solved_sketch_of_points() {
  Sketch sketch(3, "Points", Support{});
  // Numbering starts at zero, so these points are curves 0 to 5 and the constraints below can name
  // them by literal number.
  for (int i = 0; i < 6; ++i) sketch.add_point(i, 0, false);
  sketch.constraints = {constraint_of(0, ConstraintKind::point_on_line, {{1, PointSelector::start}}, {3}),
                        constraint_of(1, ConstraintKind::coincident,
                                      {{2, PointSelector::start}, {3, PointSelector::end}}, {}),
                        constraint_of(2, ConstraintKind::lock_x, {{1, PointSelector::start}}, {})};
  // Assigning the list directly did not move the counter. It has to stand past the highest number
  // used, 2, or the next constraint added would share a number with one already here.
  sketch.next_constraint_number = 3;
  // The results are recorded last because add_point drops them. The solve leaves 4 degrees of
  // freedom and names curves 0 and 1 as fully constrained.
  sketch.record_solve(4, {0, 1});
  sketch.record_conflicts({2});
  return sketch;
}

// Keeps the order of the list, so comparing the result checks the order of the remaining curves as
// well as which ones are left.
std::vector<std::uint64_t> curve_numbers(const Sketch& sketch) {
  std::vector<std::uint64_t> numbers;
  for (const SketchCurve& curve : sketch.curves) numbers.push_back(curve.number);
  return numbers;
}

using test::thrown_by;

TEST(SketchNumbers, IdsAndNumbersStartAtZeroAndAreNeverGivenTwice) {
  Sketch sketch(3, "Sketch3", Support{});
  EXPECT_EQ(sketch.add_line(0, 0, 1, 0, false), 0u);
  EXPECT_EQ(curve_id(sketch, 0), "cu:3.0");
  EXPECT_EQ(sketch_id_text(sketch), "sk:3");

  Sketch points = solved_sketch_of_points();
  std::vector<std::uint64_t> removed;
  // Curve 3 takes constraints 0 and 1 with it: 0 lists it as a curve operand and 1 refers to its
  // end point. Constraint 2 names curve 1 alone and stays.
  EXPECT_EQ(points.delete_curves({3}, removed), 1u);
  EXPECT_EQ(curve_numbers(points), (std::vector<std::uint64_t>{0, 1, 2, 4, 5}));
  EXPECT_EQ(removed, (std::vector<std::uint64_t>{0, 1}));
  ASSERT_EQ(points.constraints.size(), 1u);
  EXPECT_EQ(points.constraints[0].number, 2u);
  EXPECT_FALSE(points.solve_record);
  EXPECT_FALSE(points.conflicting);
  // Five curves are left, so a number taken from the list's size would be 5, which is still in
  // use. The counter gives 6.
  EXPECT_EQ(points.add_point(9, 9, false), 6u);
  // Lookups by number find every record left around the gaps deleting made, and none of the gone.
  for (const std::uint64_t kept : {0u, 1u, 2u, 4u, 5u, 6u}) {
    ASSERT_NE(points.find_curve(kept), nullptr) << kept;
    EXPECT_EQ(points.find_curve(kept)->number, kept);
  }
  // Number 3 was deleted and 7 has not been given yet; both must come back as null rather than as
  // a neighbouring curve.
  for (const std::uint64_t gone : {3u, 7u}) EXPECT_EQ(points.find_curve(gone), nullptr) << gone;
  ASSERT_NE(points.find_constraint(2), nullptr);
  EXPECT_EQ(points.find_constraint(2)->kind, ConstraintKind::lock_x);
  EXPECT_EQ(points.find_constraint(0), nullptr);
  // The return value counts what was removed, not what was asked for: 2 exists and 7 does not, so
  // the answer is 1.
  EXPECT_EQ(points.delete_constraints({2, 7}), 1u);
  EXPECT_EQ(points.find_constraint(2), nullptr);
  // The counter stays at 3 even though the constraint list is now empty, so a deleted number is
  // not handed out again.
  EXPECT_EQ(points.next_constraint_number, 3u);
}

TEST(SketchNumbers, DeletingWhatIsNotThereChangesNothing) {
  Sketch sketch = solved_sketch_of_points();
  const Sketch before = sketch;
  std::vector<std::uint64_t> removed{42};  // what the caller already held stays, and only that
  EXPECT_EQ(sketch.delete_curves({99}, removed), 0u);
  EXPECT_EQ(sketch.delete_constraints({99}), 0u);
  EXPECT_EQ(removed, std::vector<std::uint64_t>{42});
  EXPECT_EQ(sketch, before);

  // Constraints 0 and 2 both refer to the start of curve 1 and go with it, while constraint 1, on
  // curves 2 and 3, stays. Their numbers are appended after the 42 already in the caller's list.
  EXPECT_EQ(sketch.delete_curves({1}, removed), 1u);
  EXPECT_EQ(removed, (std::vector<std::uint64_t>{42, 0, 2}));
  EXPECT_EQ(sketch.constraints.size(), 1u);
}

TEST(SketchNumbers, ConstraintsOnACurveCountPointOperands) {
  const Sketch sketch = solved_sketch_of_points();
  // Curve 3 is found once through a curve list (constraint 0) and once through a point reference
  // (constraint 1). Curve 1, on the next line, is found through point references alone.
  EXPECT_EQ(sketch.constraints_on_curve(3), (std::vector<std::uint64_t>{0, 1}));
  EXPECT_EQ(sketch.constraints_on_curve(1), (std::vector<std::uint64_t>{0, 2}));
  EXPECT_TRUE(sketch.constraints_on_curve(5).empty());
}

TEST(SketchCurves, AdderListsFollowTheirKinds) {
  Sketch sketch(1, "S", Support{});
  sketch.add_arc(0, 0, 2, 0, std::numbers::pi / 2, false);
  // The list is centre, radius, start and end angle, then the start point (2, 0) and the end
  // point. The comparison is exact, so the end's x is written as the same cosine expression; in
  // doubles it comes to about 1e-16, and a literal 0 would not match.
  const std::vector<double> arc{0, 0, 2, 0, std::numbers::pi / 2, 2, 0, 2 * std::cos(std::numbers::pi / 2), 2};
  EXPECT_EQ(sketch.curves[0].params, arc) << "the end's x is the computed cosine, not an exact 0";

  sketch.add_ellipse(1, 2, 4, 2, 3, true);
  // An ellipse keeps just the five numbers it was given; unlike an arc, no end points are
  // appended.
  EXPECT_EQ(sketch.curves[1].params, (std::vector<double>{1, 2, 4, 2, 3}));
  EXPECT_TRUE(sketch.curves[1].construction);
  EXPECT_FALSE(sketch.curves[1].spline);

  // An open spline's ends are its first and last pole, zeros stored as +0.
  sketch.add_spline({{-0.0, 1}, {2, 3}, {4, -0.0}}, {1, 1, 1}, {0, 1}, {3, 3}, 2, false, false, {}, {}, {});
  // The reference is taken after the last add, because a further add could move the curves in
  // memory and leave it dangling.
  const SketchCurve& open = sketch.curves[2];
  // The order is three poles as x, y pairs, three weights, two knots, then the start and end
  // points: 6 + 3 + 2 + 4 = 15 numbers. Multiplicities and degree are kept apart, in the curve's
  // spline data.
  EXPECT_EQ(open.params, (std::vector<double>{0, 1, 2, 3, 4, 0, 1, 1, 1, 0, 1, 0, 1, 4, 0}));
  // The comparison above cannot tell -0.0 from 0.0, since the two are equal, so the sign bit is
  // checked directly. Indexes 0 and 5 are the pole coordinates passed as -0.0, and 14 is the end
  // point's y, taken from the last pole.
  EXPECT_FALSE(std::signbit(open.params[0]));
  EXPECT_FALSE(std::signbit(open.params[5]));
  EXPECT_FALSE(std::signbit(open.params[14]));
  EXPECT_EQ(open.spline->degree, 2);
}

TEST(SketchCurves, APeriodicSplineStartsAndEndsOnItsCurveAtItsFirstKnot) {
  const SketchCurve closed = test::periodic_cubic();
  const std::size_t n = spline_pole_count(closed);
  ASSERT_EQ(n, 5u);
  // The last four parameters are the start and end points, for a periodic spline as for an open
  // one.
  const std::vector<double> ends(closed.params.end() - 4, closed.params.end());
  const Vec2 start = spline_evaluate(closed, 0.0).point;
  // The comparison is exact, so the stored ends must be what spline_evaluate gives at the first
  // knot, 0. The curve closes on itself, which is why one point serves as both start and end.
  EXPECT_EQ(ends, (std::vector<double>{start.x, start.y, start.x, start.y}));
  EXPECT_NE(start, (Vec2{0, 0})) << "the first pole is not on a periodic curve";
}

TEST(SketchCurves, InconsistentFitDataThrowsBeforeAnythingChanges) {
  Sketch sketch(1, "S", Support{});
  const std::vector<Vec2> poles{{0, 0}, {1, 1}, {2, 0}};
  // The poles, weights, knots and degree are valid in each call, so a throw can come from the fit
  // data alone.
  const auto add = [&](std::vector<double> fit_points, std::vector<double> fit_parameters,
                       std::vector<FitTangent> handles) {
    sketch.add_spline(poles, {1, 1, 1}, {0, 1}, {3, 3}, 2, false, false, std::move(fit_points),
                      std::move(fit_parameters), std::move(handles));
  };
  // Holds the fit points at three, passed as six flat coordinates, and varies the parameters and
  // tangent handles.
  const auto thrown = [&](std::vector<double> fit_parameters, std::vector<FitTangent> handles) {
    return thrown_by<std::invalid_argument>([&] { add({0, 0, 1, 1, 2, 0}, fit_parameters, handles); });
  };
  EXPECT_EQ(thrown({0, 1}, {}),
            "kelvo::sketch::Sketch::add_spline: 3 fit point(s) came with 2 parameter(s). A fit point is on its curve "
            "and stays there, which needs the parameter it sits at; pass the ones the interpolation worked out.");
  // Both handles name fit point 1. The first is fine; the second, at index 1, does not come after
  // it, so a repeat counts as out of order and the message reports handle 1.
  EXPECT_EQ(thrown({0, 0.5, 1}, {{1, {1, 0}, {}}, {1, {0, 1}, {}}}),
            "kelvo::sketch::Sketch::add_spline: tangent handle 1 names fit point 1 of 3, or is out of order. Handles "
            "are ascending by fit point and name one that exists; pass the list the interpolation was given.");
  // Fit points count from 0, so with three of them the highest a handle may name is 2.
  EXPECT_NE(thrown({0, 0.5, 1}, {{3, {1, 0}, {}}}), "nothing thrown") << "fit point 3 of 3";
  EXPECT_NE(thrown_by<std::invalid_argument>([&] { add({}, {}, {{0, {1, 0}, {}}}); }), "nothing thrown")
      << "no fit points, no handles";
  // The four refused adds left no curve behind and used up no number, so the valid add below
  // creates curve 0.
  EXPECT_TRUE(sketch.curves.empty());
  EXPECT_EQ(sketch.next_curve_number, 0u);

  add({0, 0, 1, 1, 2, 0}, {0, 0.5, 1}, {{0, {1, 0}, {}}, {2, {1, 0}, 0.5}});
  // Dropping one parameter from a copy of the stored data gives three fit points with two
  // parameters, the same mismatch add_spline refused above.
  SplineData data = *sketch.curves[0].spline;
  data.fit_parameters.pop_back();
  const Sketch before = sketch;
  const std::string replaced =
      thrown_by<std::invalid_argument>([&] { sketch.replace_spline(0, poles, {1, 1, 1}, {0, 1}, data); });
  // The first 47 characters cover the method's name and the start of the complaint, enough to show
  // that replace_spline makes the same check under its own name.
  EXPECT_EQ(replaced.substr(0, 47), "kelvo::sketch::Sketch::replace_spline: 3 fit po");
  EXPECT_EQ(sketch, before);
}

TEST(SketchCurves, ChangesApplyOnlyWhereTheyMeanSomething) {
  Sketch sketch(1, "S", Support{});
  const std::uint64_t line = sketch.add_line(0, 0, 1, 0, false);
  const std::uint64_t circle = sketch.add_circle(0, 0, 1, false);
  const std::uint64_t arc = sketch.add_arc(0, 0, 1, 0, 1, false);
  const std::uint64_t spline =
      sketch.add_spline({{0, 0}, {1, 1}, {2, 0}}, {1, 1, 1}, {0, 1}, {3, 3}, 2, false, false, {}, {}, {});
  const std::uint64_t projected = sketch.add_line(0, 0, 0, 1, false);
  // A curve marked as projected refuses changes to its geometry from here on, which the checks
  // below rely on.
  ASSERT_TRUE(sketch.set_projected_from(projected, "eg:1.4"));

  EXPECT_FALSE(sketch.set_centerline(circle, true));
  EXPECT_TRUE(sketch.set_centerline(line, true));
  // Turning a line into a centreline also makes it construction geometry, and clearing
  // construction below undoes both.
  EXPECT_TRUE(sketch.find_curve(line)->construction);
  EXPECT_TRUE(sketch.set_construction(line, false));
  EXPECT_FALSE(sketch.find_curve(line)->centerline) << "construction cleared takes the centreline with it";
  EXPECT_FALSE(sketch.set_construction(99, true));

  // The five calls after this copy are refused for different reasons: an arc given five of its
  // nine numbers, a projected curve, a spline even with its own numbers, a curve that does not
  // exist, and a line passed to replace_spline. One comparison at the end covers them all.
  const Sketch before = sketch;
  EXPECT_FALSE(sketch.set_curve_params(arc, {0, 0, 1, 0, 1}));
  EXPECT_FALSE(sketch.set_curve_params(projected, {0, 0, 0, 2}));
  EXPECT_FALSE(sketch.set_curve_params(spline, sketch.find_curve(spline)->params));
  EXPECT_FALSE(sketch.set_curve_params(99, {}));
  EXPECT_FALSE(sketch.replace_spline(line, {}, {}, {}, SplineData{}));
  EXPECT_EQ(sketch, before);
  EXPECT_TRUE(sketch.set_curve_params(circle, {1, 1, 2}));
  EXPECT_EQ(sketch.find_curve(circle)->params, (std::vector<double>{1, 1, 2}));

  // The pole count may change; the curve keeps its number and place.
  ASSERT_TRUE(sketch.replace_spline(spline, {{0, 0}, {1, 1}, {2, 1}, {3, 0}}, {1, 1, 1, 1}, {0, 1},
                                    SplineData{3, false, {4, 4}}));
  EXPECT_EQ(spline_pole_count(*sketch.find_curve(spline)), 4u);
  EXPECT_EQ(sketch.curves[3].number, spline);
  // The replacement below is well formed, with three poles, degree 2 and multiplicities 3 + 3, so
  // it is the projection that makes it fail.
  ASSERT_TRUE(sketch.set_projected_from(spline, "eg:1.5"));
  EXPECT_FALSE(
      sketch.replace_spline(spline, {{0, 0}, {1, 1}, {2, 0}}, {1, 1, 1}, {0, 1}, SplineData{2, false, {3, 3}}));
}

// Every change of geometry or constraints drops the solve results; the flags and the profile
// memory do not.
TEST(SketchSolveResults, DroppedByEveryChangeOfGeometryOrConstraints) {
  struct Case {
    const char* operation;
    std::function<void(Sketch&)> change;
    bool drops;
  };
  // Curve 5 has no constraints on it, so deleting it shows that a change of geometry alone drops
  // the results. The last case gives a point one number instead of two; the edit is refused, and a
  // refused edit must leave the results in place.
  const std::vector<Case> cases{
      {"add_point", [](Sketch& s) { s.add_point(1, 1, false); }, true},
      {"add_curve", [](Sketch& s) { s.add_curve(CurveKind::circle, {0, 0, 1}, false, std::nullopt); }, true},
      {"set_curve_params", [](Sketch& s) { s.set_curve_params(0, {5, 5}); }, true},
      {"set_projected_from", [](Sketch& s) { s.set_projected_from(0, "eg:1.1"); }, true},
      {"delete_curves", [](Sketch& s) { std::vector<std::uint64_t> out; s.delete_curves({5}, out); }, true},
      {"delete_constraints", [](Sketch& s) { s.delete_constraints({2}); }, true},
      {"set_construction", [](Sketch& s) { s.set_construction(0, true); }, false},
      {"set_centerline", [](Sketch& s) { s.set_centerline(0, true); }, false},
      {"remember_profile_number", [](Sketch& s) { s.remember_profile_number({0, 1}); }, false},
      {"failed set_curve_params", [](Sketch& s) { s.set_curve_params(0, {5}); }, false},
  };
  for (const Case& c : cases) {
    // Each case starts from a freshly solved sketch; otherwise the first one to drop the results
    // would hide what the later ones do.
    Sketch sketch = solved_sketch_of_points();
    c.change(sketch);
    // The left side is true when the record is gone, so it can be compared directly with the
    // expected drop.
    EXPECT_EQ(!sketch.solve_record, c.drops) << c.operation;
    EXPECT_EQ(!sketch.conflicting, c.drops) << c.operation;
  }
}

TEST(SketchSolveResults, FlagsFollowTheCurvesPositionsAtTheSolve) {
  Sketch sketch = solved_sketch_of_points();
  EXPECT_EQ(sketch.solve_record->dof, 4);
  // record_solve was given curve numbers 0 and 1 and turned them into one flag per curve, in list
  // order.
  EXPECT_EQ(sketch.solve_record->fully_constrained, (std::vector<bool>{true, true, false, false, false, false}));
  EXPECT_EQ(sketch.curve_fully_constrained(1), true);
  EXPECT_EQ(sketch.curve_fully_constrained(2), false);
  // An unknown curve gives no answer, which is different from false, the answer for a known curve
  // that can still move.
  EXPECT_EQ(sketch.curve_fully_constrained(99), std::nullopt);

  // A curve listed past the record's flags has no answer.
  sketch.curves.push_back(SketchCurve{6, CurveKind::point, false, false, {}, {0, 0}, {}});
  // Pushing onto the list directly skips the adder, so the record survives with its six flags. The
  // new curve sits at position 6, one past the last flag, and must not be read from there.
  EXPECT_EQ(sketch.curve_fully_constrained(6), std::nullopt);

  // This time the adder is used and the whole record is dropped, so even curve 0, fully
  // constrained a moment ago, has no answer.
  sketch.add_point(0, 0, false);
  EXPECT_EQ(sketch.curve_fully_constrained(0), std::nullopt);

  // Zero degrees of freedom is a valid result and is kept; a negative count clears the record
  // instead.
  sketch.record_solve(0, {});
  EXPECT_TRUE(sketch.solve_record);
  sketch.record_solve(-1, {});
  EXPECT_FALSE(sketch.solve_record);
}

TEST(SketchProfiles, NumbersAreRememberedAndNeverGivenTwice) {
  Sketch sketch(1, "S", Support{});
  EXPECT_EQ(sketch.remember_profile_number({0, 1, 2}), 0u);
  // Asking again with the same key returns the number already given and leaves the counter where
  // it was.
  EXPECT_EQ(sketch.remember_profile_number({0, 1, 2}), 0u);
  EXPECT_EQ(sketch.next_profile_number, 1u);
  EXPECT_EQ(sketch.find_profile_number({3}), std::nullopt);
  EXPECT_EQ(sketch.next_profile_number, 1u) << "finding records nothing";
  // A key matches as a whole: {0, 1} is a prefix of {0, 1, 2} but still gets a number of its own.
  EXPECT_EQ(sketch.remember_profile_number({0, 1}), 1u);
  EXPECT_EQ(sketch.remember_profile_number({3}), 2u);
  EXPECT_EQ(sketch.find_profile_number({0, 1}), 1u);

  // Keys order as unsigned numbers, a prefix first.
  std::vector<std::vector<std::uint64_t>> keys;
  // Read as a signed number this would be -1 and sort before 0. The expected list has it last, and
  // puts {0, 1} before {0, 1, 2} although it was remembered later.
  sketch.remember_profile_number({UINT64_MAX});
  for (const auto& [key, number] : sketch.profile_numbers) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::vector<std::uint64_t>>{{0, 1}, {0, 1, 2}, {3}, {UINT64_MAX}}));
}

TEST(SketchNames, WireWordsAndKindPredicates) {
  // A name's position here is the numeric value of its kind, so reordering the enumeration breaks
  // this test.
  const std::vector<std::string> names{"coincident",  "horizontal",  "vertical",      "parallel",      "perpendicular",
                                       "tangent",     "equalLength", "equalRadius",   "pointOnLine",   "pointOnCircle",
                                       "pointOnEllipse", "pointOnSpline", "concentric", "collinear",     "symmetric",
                                       "midpoint",    "distance",    "radius",        "diameter",      "minorRadius",
                                       "majorRadius", "angle",       "lockX",         "lockY",         "offset",
                                       "curvature"};
  // Runs one past the known kinds at both ends: -1 and 26 are not constraints and must fall back
  // to "coincident" instead of reading outside a table.
  for (std::int32_t k = -1; k <= 26; ++k) {
    const auto kind = static_cast<ConstraintKind>(k);
    const bool known = k >= 0 && k <= 25;
    EXPECT_EQ(constraint_kind_name(kind), known ? names[static_cast<std::size_t>(k)] : "coincident") << k;
    // Kinds 16 to 24 run from distance to offset and take in lockX and lockY, which therefore
    // count as dimensions. Of the two checks below, 21 is angle and 11 is pointOnSpline.
    EXPECT_EQ(is_dimensional_constraint(kind), k >= 16 && k <= 24) << k;
    EXPECT_EQ(is_angular(kind), k == 21) << k;
    EXPECT_EQ(needs_auxiliary_parameter(kind), k == 11) << k;
  }
  EXPECT_EQ(curve_kind_name(CurveKind::ellipse), "ellipse");
  // Values outside the enumeration fall back to a fixed word, "point" for curves and "start" for
  // point selectors.
  EXPECT_EQ(curve_kind_name(static_cast<CurveKind>(9)), "point");
  EXPECT_EQ(point_selector_name(PointSelector::center), "center");
  EXPECT_EQ(point_selector_name(static_cast<PointSelector>(7)), "start");
}

}  // namespace
}  // namespace kelvo::sketch
