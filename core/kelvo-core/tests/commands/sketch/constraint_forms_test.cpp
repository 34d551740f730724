// The reported form of stored constraints, the conflict list, and the ids a refused constraint
// names, on real sketches.
#include <gtest/gtest.h>

#include "bus/schema/schema.hpp"
#include "constraint_forms.hpp"

namespace kelvo::bus {
namespace {

using sketch::ConstraintKind;
using sketch::PointSelector;

// Builds constraints by hand, mostly without adding them to the sketch, and checks how they are
// written to JSON, how recorded conflicts are listed and which entity ids a refusal would carry.
// The sketch is needed because ids combine its number with the curve or constraint number, as in
// cu:1.0. The last test covers the way in: the list of kind names, the reader that maps a name to
// a kind, and the schema that accepts or rejects a constraint entry must agree with each other.
sketch::Sketch two_lines() {
  sketch::Sketch sketch(1, "Sketch1", {});
  sketch.add_line(0, 0, 10, 0, false);
  sketch.add_line(10, 0, 10, 10, false);
  return sketch;
}

TEST(ConstraintForms, StoredConstraintsReportTheirOperandsAndWireUnits) {
  const sketch::Sketch sketch = two_lines();
  sketch::SketchConstraint coincident{.number = 0,
                                      .kind = ConstraintKind::coincident,
                                      .points = {{0, PointSelector::end}, {1, PointSelector::start}}};
  EXPECT_EQ(constraint_to_json(sketch, coincident),
            json::parse(R"({"id": "cn:1.0", "type": "coincident", "curves": [], "driving": true,
                            "points": [{"curve": "cu:1.0", "point": "end"}, {"curve": "cu:1.1", "point": "start"}]})"));

  // Degrees to radians and back is a plain division and multiplication, never rounded.
  sketch::SketchConstraint angle{.number = 4, .kind = ConstraintKind::angle, .curves = {0, 1}};
  // Stored angles are in radians. 30 degrees does not survive the round trip exactly but 90 does,
  // so both are compared exactly and a rounding step added to the conversion would fail the first.
  angle.value = 30 / kDegreesPerRadian;
  EXPECT_EQ(constraint_to_json(sketch, angle)["value"].get<double>(), 29.999999999999996);
  angle.value = 90 / kDegreesPerRadian;
  EXPECT_EQ(constraint_to_json(sketch, angle)["value"].get<double>(), 90.0);

  sketch::SketchConstraint driven{.number = 5, .kind = ConstraintKind::distance,
                                  .points = {{0, PointSelector::start}, {1, PointSelector::end}}, .value = 14.5,
                                  .driving = false};
  // The reported value is the stored 14.5 and not a fresh measurement: the two points are really
  // about 14.14 apart, from (0, 0) to (10, 10).
  const json driven_form = constraint_to_json(sketch, driven);
  EXPECT_EQ(driven_form["driving"], false);
  EXPECT_EQ(driven_form["value"], 14.5);
  // With no expression set the key is left out altogether, not sent as an empty string.
  EXPECT_FALSE(driven_form.contains("expression"));
  driven.driving = true;
  driven.expression = "width / 2";
  EXPECT_EQ(constraint_to_json(sketch, driven)["expression"], "width / 2");
}

TEST(ConstraintForms, ConflictsAreNullUntilASolveRecordsThem) {
  sketch::Sketch sketch = two_lines();
  // Null means no result is held, while an empty array means a solve found no conflicts. Callers
  // can tell these apart, so the two must not be merged.
  EXPECT_EQ(conflicting_to_json(sketch), nullptr);
  sketch.record_conflicts({});
  EXPECT_EQ(conflicting_to_json(sketch), json::array());
  // The order recorded is the order reported; the numbers are not sorted, and they need not belong
  // to stored constraints, as this sketch has none.
  sketch.record_conflicts({3, 1});
  EXPECT_EQ(conflicting_to_json(sketch), json::array({"cn:1.3", "cn:1.1"}));
  sketch.forget_solve();
  EXPECT_EQ(conflicting_to_json(sketch), nullptr);
}

TEST(ConstraintForms, ARefusedConstraintNamesItsCurvesOnceOrElseItsSketch) {
  sketch::Sketch sketch(1, "Sketch1", {});
  // Gives curves 0 to 5, so the numbers 7 and 9 used below do not exist.
  for (int i = 0; i < 6; ++i) sketch.add_line(i, 0, i, 1, false);
  struct Case {
    std::vector<std::uint64_t> curves;
    std::vector<sketch::PointRef> points;
    std::vector<std::string> expected;
  };
  // Ids from the curve list come before those from the points, hence 4 ahead of 1 in the third
  // case. Curve 3 is named by both lists in the second case but appears once. In the last case no
  // operand exists, so the sketch itself is named and the list is not left empty.
  const std::vector<Case> cases = {
      {{}, {{2, PointSelector::end}, {5, PointSelector::start}}, {"cu:1.2", "cu:1.5"}},
      {{3}, {{3, PointSelector::start}}, {"cu:1.3"}},
      {{4}, {{1, PointSelector::end}}, {"cu:1.4", "cu:1.1"}},
      {{7}, {{9, PointSelector::end}}, {"sk:1"}},
  };
  for (const Case& c : cases) {
    const sketch::SketchConstraint constraint{.kind = ConstraintKind::coincident, .points = c.points, .curves = c.curves};
    EXPECT_EQ(constraint_entity_ids(sketch, constraint), c.expected);
  }
}

TEST(ConstraintForms, TheSchemaTakesEveryKindByItsExactName) {
  const json kinds = constraint_kinds();
  ASSERT_EQ(kinds.size(), 26u);
  EXPECT_EQ(kinds[6], "equalLength");
  EXPECT_EQ(kinds[25], "curvature");
  // Ties the published names to the reader: a name added to the list without a matching kind fails
  // here.
  for (const json& name : kinds) EXPECT_TRUE(read_constraint_kind(name.get<std::string>())) << name;
  EXPECT_FALSE(read_constraint_kind("Coincident"));
  EXPECT_EQ(read_constraint_kind("lockY"), ConstraintKind::lock_y);

  const json schema = constraint_schema();
  // An empty result from validate means that no violation was found.
  const auto accepts = [&](const char* text) { return schema::validate(json::parse(text), schema).empty(); };
  // A point entry may leave out its point selector, but not its curve.
  EXPECT_TRUE(accepts(R"({"type": "tangent", "points": [{"curve": "cu:1.0", "point": "end"}, {"curve": "cu:1.1"}]})"));
  EXPECT_TRUE(accepts(R"({"type": "distance", "points": [{"curve": "cu:1.0"}, {"curve": "cu:1.1"}], "value": 5,
                          "driving": false})"));
  // The refusals in turn: an unknown kind, no type at all, a point without a curve, a selector
  // that does not exist, and three curves in one constraint.
  EXPECT_FALSE(accepts(R"({"type": "blob"})"));
  EXPECT_FALSE(accepts(R"({"points": []})"));
  EXPECT_FALSE(accepts(R"({"type": "coincident", "points": [{"point": "end"}]})"));
  EXPECT_FALSE(accepts(R"({"type": "coincident", "points": [{"curve": "cu:1.0", "point": "middle"}]})"));
  EXPECT_FALSE(accepts(R"({"type": "parallel", "curves": ["cu:1.0", "cu:1.1", "cu:1.2"]})"));
}

}  // namespace
}  // namespace kelvo::bus
