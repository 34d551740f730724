// The solve reply and the expression text a batch entry sent, on a real sketch; and the kind check
// of sketch.constrain, which the schema's enum normally answers first.
#include <gtest/gtest.h>

#include "constraint_edit_support.hpp"
#include "constraint_forms.hpp"
#include "geometry_family.hpp"
#include "sketch/sketch_error.hpp"

namespace kelvo::bus {
namespace {

using sketch::ConstraintKind;
using sketch::PointSelector;

// Runs two reference dimensions through the real solver and checks the JSON made from the report,
// then feeds the same converter hand-made reports to reach statuses a small sketch would not give.
// The expression lookup is tested on raw request arguments, with no sketch involved. The last test
// uses the geometry fixture to create and draw a sketch by command, then calls the
// sketch.constrain handler itself so that a bad kind reaches its own check. That test also looks
// at the stored sketch afterwards, since a refusal must leave it as it was.
TEST(ConstraintEditSupport, TheSolveReplyNamesConstraintsAndGivesAnglesInDegrees) {
  sketch::Sketch sketch(3, "Sketch3", {});
  sketch.add_line(0, 0, 10, 0, false);
  sketch.add_line(0, 0, 0, 10, false);
  std::uint64_t distance = 0;
  std::uint64_t angle = 0;
  // Neither dimension drives, so the solver has nothing to enforce: the lines stay as drawn and
  // the measurements must come out as their real length, 10, and the real angle between them, 90
  // degrees.
  ASSERT_TRUE(sketch
                  .add_constraint({.kind = ConstraintKind::distance,
                                   .points = {{0, PointSelector::start}, {0, PointSelector::end}},
                                   .driving = false},
                                  distance)
                  .code.empty());
  ASSERT_TRUE(
      sketch.add_constraint({.kind = ConstraintKind::angle, .curves = {0, 1}, .driving = false}, angle).code.empty());

  // The constraint numbers passed here were filled in by add_constraint, and the measurements in
  // the reply follow their order, distance first.
  const sketch::SolveReport report = sketch::solve_sketch(sketch, {distance, angle});
  const json reply = solve_report_to_json(sketch, report);
  EXPECT_EQ(reply["status"], "success") << reply;
  EXPECT_EQ(reply["dof"], report.dof);
  EXPECT_EQ(reply["message"], report.message);
  ASSERT_EQ(reply["measurements"].size(), 2u) << reply;
  EXPECT_EQ(reply["measurements"][0]["constraintId"], "cn:3.0");
  EXPECT_EQ(reply["measurements"][0]["value"], 10);
  EXPECT_EQ(reply["measurements"][1]["constraintId"], "cn:3.1");
  // The angle is compared with a tolerance because it is converted from radians, while the
  // distance above is compared exactly.
  EXPECT_NEAR(reply["measurements"][1]["value"].get<double>(), 90, 1e-12);

  // Ids in report order; a status the wire has no name for reads as a failure.
  sketch::SolveReport odd{.status = 7, .dof = -1, .conflicting = {1, 0}, .redundant = {0}};
  const json odd_reply = solve_report_to_json(sketch, odd);
  EXPECT_EQ(odd_reply["status"], "failed");
  // A negative count of freedoms is passed through as it stands, not clamped to zero.
  EXPECT_EQ(odd_reply["dof"], -1);
  EXPECT_EQ(odd_reply["conflicting"], json::array({"cn:3.1", "cn:3.0"}));
  EXPECT_EQ(odd_reply["redundant"], json::array({"cn:3.0"}));
  EXPECT_EQ(solve_report_to_json(sketch, {.status = 1})["status"], "converged");
  EXPECT_EQ(solve_report_to_json(sketch, {.status = 3})["status"], "noSolver");
}

TEST(ConstraintEditSupport, ExpressionTextIsTheStringUnderThePathOrNothing) {
  struct Case {
    json args;
    std::string text;
  };
  // The lookup is for entry 1, so text filed under constraints.0.value must not be found. A number
  // under the right path, an expressions field that is not an object and a missing field all give
  // empty text rather than an exception.
  const std::vector<Case> cases = {
      {{{"expressions", {{"constraints.1.value", "width * 2"}}}}, "width * 2"},
      {{{"expressions", {{"constraints.0.value", "width"}}}}, ""},
      {{{"expressions", {{"constraints.1.value", 4}}}}, ""},
      {{{"expressions", "constraints.1.value"}}, ""},
      {json::object(), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(expression_text_at(c.args, constraint_value_path(1)), c.text) << c.args;
}

struct ConstrainHandler : test::GeometryFamily {};

TEST_F(ConstrainHandler, AnUnknownKindIsRefusedByIndexAndName) {
  made("sketch.new", {{"plane", "XY"}});
  made("sketch.draw",
       {{"sketchId", "sk:1"},
        {"curves", {{{"type", "line"}, {"start", {{"x", 0}, {"y", 0}}}, {"end", {{"x", 5}, {"y", 0}}}}}}});
  // The first entry is well formed and the second is not, so the message must count from zero and
  // say constraints[1].
  Context direct = context({{"sketchId", "sk:1"},
                            {"constraints", {{{"type", "horizontal"}, {"curves", {"cu:1.0"}}}, {{"type", "glued"}}}}});
  const Outcome outcome = registry.find("sketch.constrain")->handler(direct);
  ASSERT_FALSE(outcome.ok);
  const json error = outcome.error.to_json();
  EXPECT_EQ(error["code"], "INVALID_ARGUMENT");
  EXPECT_EQ(error["messageId"], "sketch.constraints_unknown_type");
  EXPECT_EQ(error["message"], "constraints[1] has an unknown type \"glued\".");
  EXPECT_EQ(error["hintId"], "sketch.constraints_unknown_type.hint");
  EXPECT_FALSE(error.contains("entities"));
  // The valid horizontal entry ahead of the bad one must not have been stored either: the batch is
  // refused as a whole.
  EXPECT_TRUE(document().find(doc::SketchNumber{1})->constraints.empty());
}

}  // namespace
}  // namespace kelvo::bus
