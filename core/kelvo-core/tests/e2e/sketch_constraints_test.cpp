// Constraining a sketch on the real kelvo-core over its WebSocket: the solver moving geometry, the
// solve report, conflicts reported rather than refused, dimensions edited in place and constraints
// removed, each with its refusals, event, undo step and undo.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// The fixture draws the same rectangle for each of its tests, so their first added constraint is
// cn:1.8 and their first added curve cu:1.4. The helpers constrain, set and unconstrain send a
// batch to sk:1 and hand back the whole reply, accepted or refused. The helpers sketch, curve,
// constraint and length ask the core again on each call, so they show the state of that moment,
// while a json kept from an earlier call is a snapshot to compare with. Most tests change the
// sketch, read the reply, then check geometry, history and undo through those queries.
json at(const std::string& curve, const std::string& point) { return {{"curve", curve}, {"point", point}}; }

// A length for the rectangle's bottom line, driving because it does not say otherwise. The end is
// named after the start, so the end is the point that gives way.
json bottom_length(double value) {
  return {{"type", "distance"}, {"points", {at("cu:1.0", "start"), at("cu:1.0", "end")}}, {"value", value}};
}

// A 20 x 10 rectangle (lines cu:1.0 to cu:1.3, constraints cn:1.0 to cn:1.7) in Sketch1 on XY.
class SketchConstraints : public CoreSession {
protected:
  // The order matters: a sketch needs a document and a curve needs a sketch. The IDs in the tests
  // follow from it as well, so another sketch or curve added here would shift the numbers they
  // expect.
  void SetUp() override {
    start();
    result_of("doc.new");
    result_of("sketch.new", {{"plane", "XY"}});
    result_of("sketch.draw", {{"sketchId", "sk:1"},
                              {"curves", {{{"type", "rectangle"}, {"start", xy(0, 0)}, {"end", xy(20, 10)}}}}});
  }
  // Goes through ask so that a test can look at a refusal as well as at a success; each caller has
  // to check ok itself before it trusts result.
  json constrain(json constraints) {
    return ask("sketch.constrain", {{"sketchId", "sk:1"}, {"constraints", std::move(constraints)}});
  }
  // Takes entries that name a constraint by ID and give a new value, a new driving flag or both.
  json set(json entries) {
    return ask("sketch.set_constraint", {{"sketchId", "sk:1"}, {"constraints", std::move(entries)}});
  }
  json unconstrain(json ids) {
    return ask("sketch.unconstrain", {{"sketchId", "sk:1"}, {"constraints", std::move(ids)}});
  }
  json sketch() { return result_of("query.sketch", {{"sketchId", "sk:1"}}); }
  json curve(const std::string& id) {
    // The reply is held in a variable because sketch returns by value: looping directly over
    // sketch()["curves"] would leave the loop reading from a temporary that is already destroyed.
    const json described = sketch();
    for (const json& c : described["curves"]) {
      if (c["id"] == id) return c;
    }
    // A curve that is not there is a mistake in the test, so the failure is recorded here. ASSERT
    // cannot be used in a function that returns a value, hence ADD_FAILURE and an empty object.
    ADD_FAILURE() << "no curve " << id;
    return json::object();
  }
  // Unlike curve, this answers null for an ID that is not there and records no failure, because
  // tests use it to show that a constraint is gone.
  json constraint(const std::string& id) {
    const json described = sketch();
    for (const json& c : described["constraints"]) {
      if (c["id"] == id) return c;
    }
    return nullptr;
  }
  // For curves with both a start and an end. It measures the geometry itself, not a dimension's
  // stored value, so it shows whether the solver really moved the line.
  double length(const std::string& id) {
    const json line = curve(id);
    return std::hypot(line["end"]["x"].get<double>() - line["start"]["x"].get<double>(),
                      line["end"]["y"].get<double>() - line["start"]["y"].get<double>());
  }
};

TEST_F(SketchConstraints, ADistanceMovesTheLastPointAndTheReplyReportsTheSolve) {
  const std::size_t before = history_steps();
  const json reply = constrain({bottom_length(30)});
  ASSERT_EQ(reply["ok"], true) << reply;
  const json& result = reply["result"];
  // Two words count as solved. Which of them comes back is left open, so tests compare with failed
  // or accept both.
  EXPECT_TRUE(result["status"] == "success" || result["status"] == "converged") << result;
  EXPECT_TRUE(result["dof"].is_number_integer());
  EXPECT_GE(result["dof"].get<int>(), 0);
  EXPECT_EQ(result["conflicting"], json::array());
  EXPECT_EQ(result["redundant"], json::array());
  EXPECT_EQ(result["measurements"], json::array());
  EXPECT_TRUE(result["message"].is_string() && !result["message"].get<std::string>().empty());
  EXPECT_EQ(result["sketchId"], "sk:1");
  // The rectangle's own constraints are cn:1.0 to cn:1.7, so the first one added is number 8.
  EXPECT_EQ(result["constraintIds"], json::array({"cn:1.8"}));
  EXPECT_EQ(event_types(reply), json::array({"sketch.changed"}));
  EXPECT_EQ(reply["events"][0]["payload"]["sketchId"], "sk:1");
  // The constraint and the movement it causes are one step, which is why a single undo below takes
  // both back.
  EXPECT_EQ(history_steps(), before + 1);
  EXPECT_EQ(last_step_label(), "Constrain Sketch1");

  // The line took the length, and the rectangle its shape.
  EXPECT_NEAR(length("cu:1.0"), 30, 1e-9);
  EXPECT_NEAR(length("cu:1.2"), 30, 1e-9);
  EXPECT_NEAR(length("cu:1.1"), 10, 1e-9);
  const json described = sketch();
  // The reply's solve result is also stored with the sketch, so a later query must give the same
  // dof without another solve.
  EXPECT_EQ(described["dof"], result["dof"]);
  EXPECT_EQ(described["conflicting"], json::array());
  EXPECT_EQ(constraint("cn:1.8")["value"], 30);

  // Undo takes the constraint and the movement back, with the solve state from before.
  result_of("doc.undo");
  EXPECT_NEAR(length("cu:1.0"), 20, 1e-12);
  EXPECT_EQ(constraint("cn:1.8"), nullptr);
  // Null again, not a number: drawing the rectangle stored no solve result, and undo goes back to
  // exactly that.
  EXPECT_EQ(sketch()["dof"], nullptr);

  // Between two curves the last point named is the one that moves.
  result_of("sketch.draw", {{"sketchId", "sk:1"}, {"curves", {{{"type", "point"}, {"start", xy(40, 30)}}}}});
  // Kept as a snapshot, to show that the line named first stays where it is.
  const json before_move = curve("cu:1.0");
  ASSERT_EQ(
      constrain(
          {{{"type", "distance"}, {"points", {at("cu:1.0", "start"), at("cu:1.4", "start")}}, {"value", 25}}})["ok"],
      true);
  EXPECT_EQ(curve("cu:1.0")["start"], before_move["start"]);
  EXPECT_EQ(curve("cu:1.0")["end"], before_move["end"]);
  const json point = curve("cu:1.4")["start"];
  // Measured from (0,0), where cu:1.0 starts. The point was drawn at (40,30), hypot(40, 30) = 50
  // away, so it has to come in to half that distance.
  EXPECT_NEAR(std::hypot(point["x"].get<double>(), point["y"].get<double>()), 25, 1e-9);
}

TEST_F(SketchConstraints, ConflictsAndRedundancyAreReportedNotRefused) {
  ASSERT_EQ(constrain({bottom_length(30)})["ok"], true);
  // Counted after the first length, so the conflicting one must add a step of its own even though
  // its solve fails.
  const std::size_t before = history_steps();
  const json conflict = constrain({bottom_length(40)});
  // The command succeeds while its solve does not: ok is true and the status is failed. A caller
  // that looks at ok alone would miss the conflict.
  ASSERT_EQ(conflict["ok"], true) << conflict;
  const json& result = conflict["result"];
  EXPECT_EQ(result["status"], "failed");
  EXPECT_EQ(result["constraintIds"], json::array({"cn:1.9"}));
  ASSERT_FALSE(result["conflicting"].empty()) << result;
  // The newest constraint comes first in the list. The check before it is an ASSERT because
  // element 0 must exist.
  EXPECT_EQ(result["conflicting"][0], "cn:1.9");
  EXPECT_EQ(event_types(conflict), json::array({"sketch.changed"}));
  EXPECT_EQ(history_steps(), before + 1);
  // Kept, with the geometry where the last good solve left it and the conflict on record.
  EXPECT_EQ(sketch()["constraintTotal"], 10);
  // The line cannot be 30 and 40 long at once. It stays at 30, while the total above counts both
  // lengths: 8 from the rectangle and 2 added.
  EXPECT_NEAR(length("cu:1.0"), 30, 1e-9);
  EXPECT_EQ(sketch()["conflicting"], result["conflicting"]);
  result_of("doc.undo");
  EXPECT_EQ(sketch()["constraintTotal"], 9);
  // An empty array and not null, because undo goes back to the state after the first length, whose
  // successful solve is on record.
  EXPECT_EQ(sketch()["conflicting"], json::array());

  // The rectangle's bottom is already horizontal.
  const json redundant = constrain({{{"type", "horizontal"}, {"curves", {"cu:1.0"}}}});
  ASSERT_EQ(redundant["ok"], true) << redundant;
  // A redundant constraint agrees with the others, so the solve still succeeds; it is listed under
  // redundant and leaves conflicting empty.
  EXPECT_NE(redundant["result"]["status"], "failed") << redundant;
  // Undo brought the sketch back whole, its counter too, so the undone number is the next one.
  EXPECT_EQ(redundant["result"]["redundant"], json::array({"cn:1.9"})) << redundant;
  EXPECT_EQ(redundant["result"]["conflicting"], json::array());
}

TEST_F(SketchConstraints, DrivenDimensionsAndAnglesTravelInDegrees) {
  // These become cu:1.4, level, and cu:1.5, rising 5 over 10. Neither is tied to the rectangle, so
  // turning them leaves it alone.
  result_of("sketch.draw", {{"sketchId", "sk:1"},
                            {"curves",
                             {{{"type", "line"}, {"start", xy(0, 30)}, {"end", xy(10, 30)}},
                              {{"type", "line"}, {"start", xy(0, 40)}, {"end", xy(10, 45)}}}}});
  // A driven dimension is sent without a value, since it reads one from the sketch. The middle
  // entry drives and therefore needs its 30.
  const json reply =
      constrain({{{"type", "distance"}, {"points", {at("cu:1.1", "start"), at("cu:1.1", "end")}}, {"driving", false}},
                 {{"type", "angle"}, {"curves", {"cu:1.4"}}, {"value", 30}},
                 {{"type", "angle"}, {"curves", {"cu:1.4", "cu:1.5"}}, {"driving", false}}});
  ASSERT_EQ(reply["ok"], true) << reply;
  const json& result = reply["result"];
  // The part after the dot is a whole number, not a decimal: 10 follows 9.
  EXPECT_EQ(result["constraintIds"], json::array({"cn:1.8", "cn:1.9", "cn:1.10"}));
  const json& measured = result["measurements"];
  // Measurements are reported for the driven dimensions alone, so cn:1.9 is missing between the
  // two. ASSERT protects the indexing below.
  ASSERT_EQ(measured.size(), 2u) << result;
  EXPECT_EQ(measured[0]["constraintId"], "cn:1.8");
  EXPECT_NEAR(measured[0]["value"].get<double>(), 10, 1e-9);
  // The angle between two lines is signed, the second's bearing minus the first's: about 26.57 -
  // 30 = -3.43 degrees.
  EXPECT_EQ(measured[1]["constraintId"], "cn:1.10");
  // The second line's bearing is atan(5/10); the first now lies at 30 degrees.
  EXPECT_NEAR(measured[1]["value"].get<double>(), std::atan2(5.0, 10.0) * 180 / M_PI - 30, 1e-9);
  // Stored as 30 / 57.29577951308232 radians and multiplied back.
  EXPECT_EQ(constraint("cn:1.9")["value"], 29.999999999999996);
  // Checked on the coordinates, with atan2 giving radians: 30 degrees must appear as pi/6. A value
  // passed on without conversion would turn the line by 30 radians.
  const json line = curve("cu:1.4");
  EXPECT_NEAR(std::atan2(line["end"]["y"].get<double>() - line["start"]["y"].get<double>(),
                         line["end"]["x"].get<double>() - line["start"]["x"].get<double>()),
              M_PI / 6, 1e-9);
  EXPECT_EQ(constraint("cn:1.8")["driving"], false);
  EXPECT_NEAR(constraint("cn:1.8")["value"].get<double>(), 10, 1e-9);

  // An edited angle is taken in degrees too.
  ASSERT_EQ(ask("sketch.set_constraint",
                {{"sketchId", "sk:1"}, {"constraints", {{{"constraint", "cn:1.9"}, {"value", -45}}}}})["ok"],
            true);
  // Queried again, because line above still holds the position from before the edit. An angle may
  // be negative, unlike a distance, so -45 is accepted and turns the line downwards.
  const json turned = curve("cu:1.4");
  EXPECT_NEAR(std::atan2(turned["end"]["y"].get<double>() - turned["start"]["y"].get<double>(),
                         turned["end"]["x"].get<double>() - turned["start"]["x"].get<double>()),
              -M_PI / 4, 1e-9);
}

TEST_F(SketchConstraints, ADrivingDimensionKeepsTheExpressionItsNumberCameFrom) {
  // No value here: the number is to come from the expression sent with the call. With neither of
  // them a driving dimension is refused, as the refusal table further down shows.
  const json driving = {{"type", "distance"}, {"points", {at("cu:1.0", "start"), at("cu:1.0", "end")}}};
  const json driven = {
      {"type", "distance"}, {"points", {at("cu:1.1", "start"), at("cu:1.1", "end")}}, {"driving", false}};
  // An expression is tied to its number by a path whose index counts within this call's
  // constraints array, not by constraint ID. So constraints.0.value is the entry that becomes
  // cn:1.8, and 15 * 2 gives it 30.
  const json reply =
      ask("sketch.constrain", {{"sketchId", "sk:1"},
                               {"constraints", {driving, driven}},
                               {"expressions", {{"constraints.0.value", "15 * 2"}, {"constraints.1.value", "7"}}}});
  ASSERT_EQ(reply["ok"], true) << reply;
  EXPECT_EQ(constraint("cn:1.8")["expression"], "15 * 2");
  EXPECT_NEAR(length("cu:1.0"), 30, 1e-9);
  // A driven dimension measures: it follows no expression.
  EXPECT_FALSE(constraint("cn:1.9").contains("expression"));

  // The expression wins over the number beside it: 16 * 2 makes the length 32, while a plain 0
  // would be refused as not greater than zero. The index 0 is again the place in this call, not
  // the constraint's number.
  ASSERT_EQ(ask("sketch.set_constraint", {{"sketchId", "sk:1"},
                                          {"constraints", {{{"constraint", "cn:1.8"}, {"value", 0}}}},
                                          {"expressions", {{"constraints.0.value", "16 * 2"}}}})["ok"],
            true);
  EXPECT_EQ(constraint("cn:1.8")["expression"], "16 * 2");
  EXPECT_NEAR(length("cu:1.0"), 32, 1e-9);
  // An entry without a number keeps the binding; a typed number ends it.
  ASSERT_EQ(set({{{"constraint", "cn:1.8"}, {"driving", true}}})["ok"], true);
  EXPECT_EQ(constraint("cn:1.8")["expression"], "16 * 2");
  ASSERT_EQ(set({{{"constraint", "cn:1.8"}, {"value", 33}}})["ok"], true);
  // The key disappears altogether; otherwise a later evaluation could put 32 back over the typed
  // 33.
  EXPECT_FALSE(constraint("cn:1.8").contains("expression"));
}

TEST_F(SketchConstraints, RefusedBatchesAddNothingAndUseNoNumber) {
  // A second sketch with one line, so that cu:2.0 really exists and is refused for belonging to
  // another sketch, not for being unknown.
  result_of("sketch.new", {{"plane", "XZ"}});
  result_of("sketch.draw",
            {{"sketchId", "sk:2"}, {"curves", {{{"type", "line"}, {"start", xy(0, 0)}, {"end", xy(5, 0)}}}}});
  // A standalone point beside the rectangle, cu:1.4.
  result_of("sketch.draw", {{"sketchId", "sk:1"}, {"curves", {{{"type", "point"}, {"start", xy(30, 30)}}}}});
  // One refused batch. An empty message or hint_id and a null args mean that the field is not
  // compared, but a null entities is a demand: the error must then carry no entities.
  struct Case {
    json constraints;
    std::string code;
    std::string message_id;
    std::string message;
    std::string hint_id;
    json args;
    json entities;
  };
  // Valid by itself. It stands first in some batches so that the refusal comes from the second
  // entry, and the totals after the loop show that the first was not kept.
  const json horizontal = {{"type", "horizontal"}, {"curves", {"cu:1.0"}}};
  // INVALID_ARGUMENT is for IDs and values that do not fit the request, INVALID_CONSTRAINT for
  // geometry that cannot be constrained that way. The entities list names curves before the curves
  // of points, so the tangent case gives cu:1.2, cu:1.0, cu:1.1, and it names a curve once even
  // when both points lie on it.
  const std::vector<Case> cases = {
      {{horizontal, {{"type", "horizontal"}, {"curves", {"cu:2.0"}}}},
       "INVALID_ARGUMENT",
       "sketch.curve_belongs_different_sketch",
       "Curve cu:2.0 belongs to a different sketch than sk:1.",
       "sketch.curve_belongs_different_sketch.hint",
       {{"text", "cu:2.0"}, {"id", "sk:1"}},
       {"cu:2.0", "sk:1"}},
      {{{{"type", "vertical"}, {"curves", {"cu:1.9"}}}},
       "INVALID_ARGUMENT",
       "sketch.sketch_curve",
       "This sketch has no curve cu:1.9.",
       "sketch.sketch_curve.hint",
       {{"text", "cu:1.9"}},
       {"cu:1.9"}},
      {{{{"type", "coincident"}, {"points", {at("pl:1", "end"), at("cu:1.1", "start")}}}},
       "INVALID_ARGUMENT",
       "sketch.not_curve_id",
       "\"pl:1\" is not a sketch curve ID.",
       "sketch.not_curve_id.hint",
       {{"id", "pl:1"}},
       {"pl:1"}},
      {{horizontal, {{"type", "horizontal"}, {"curves", {"cu:1.2"}}, {"value", 3}}},
       "INVALID_ARGUMENT",
       "sketch.constraint_geometric_has_value",
       "constraints[1] is a horizontal constraint and carries a `value`; a geometric constraint has no number.",
       "sketch.constraint_geometric_has_value.hint",
       {{"index", 1}, {"type", "horizontal"}},
       nullptr},
      {{{{"type", "equalLength"}, {"curves", {"cu:1.0", "cu:1.1"}}, {"value", 3}}},
       "INVALID_ARGUMENT",
       "sketch.constraint_geometric_has_value",
       "constraints[0] is an equalLength constraint and carries a `value`; a geometric constraint has no number.",
       "sketch.constraint_geometric_has_value.hint",
       {{"index", 0}, {"type", "equalLength"}},
       nullptr},
      {{{{"type", "distance"}, {"points", {at("cu:1.0", "start"), at("cu:1.0", "end")}}}},
       "INVALID_ARGUMENT",
       "sketch.constraint_dimension_no_value",
       "constraints[0] is a distance dimension with no `value`.",
       "sketch.constraint_dimension_no_value.hint_2",
       {{"index", 0}, {"type", "distance"}},
       nullptr},
      {{{{"type", "angle"}, {"curves", {"cu:1.0"}}}},
       "INVALID_ARGUMENT",
       "sketch.constraint_dimension_no_value",
       "constraints[0] is an angle dimension with no `value`.",
       "sketch.constraint_dimension_no_value.hint",
       {{"index", 0}, {"type", "angle"}},
       nullptr},
      {{{{"type", "tangent"}, {"points", {at("cu:1.0", "end"), at("cu:1.1", "start")}}, {"curves", {"cu:1.2"}}}},
       "INVALID_CONSTRAINT",
       "sketch.constraint.tangent_constraint_takes_either_two_curves",
       "",
       "",
       {{"points", 2}, {"curves", 1}},
       {"cu:1.2", "cu:1.0", "cu:1.1"}},
      // Two lines and a line with a point are two sentences, so two ids.
      {{{{"type", "tangent"}, {"curves", {"cu:1.0", "cu:1.1"}}}},
       "INVALID_CONSTRAINT",
       "sketch.constraint.tangency_needs_least_circle_arc_ellipse",
       "Tangency needs at least one circle, arc, ellipse or spline; cu:1.0 and cu:1.1 are both lines.",
       "sketch.constraint.tangency_needs_least_circle_arc_ellipse.hint",
       {{"first", "cu:1.0"}, {"second", "cu:1.1"}},
       {"cu:1.0", "cu:1.1"}},
      {{{{"type", "tangent"}, {"curves", {"cu:1.0", "cu:1.4"}}}},
       "INVALID_CONSTRAINT",
       "sketch.constraint.tangency_point_has_no_direction",
       "Tangency needs two curves, at least one of them a circle, arc, ellipse or spline; cu:1.0 and cu:1.4 include "
       "a standalone point, which has no direction.",
       "sketch.constraint.tangency_point_has_no_direction.hint",
       {{"first", "cu:1.0"}, {"second", "cu:1.4"}},
       {"cu:1.0", "cu:1.4"}},
      {{{{"type", "distance"}, {"points", {at("cu:1.0", "start"), at("cu:1.0", "end")}}, {"value", -4}}},
       "INVALID_CONSTRAINT",
       "sketch.constraint.dimension_must_greater_zero",
       "",
       "",
       nullptr,
       {"cu:1.0"}},
  };
  const std::size_t before = history_steps();
  for (const Case& c : cases) {
    // Adds the message ID to every failure inside this pass, which tells the cases of the table
    // apart.
    SCOPED_TRACE(c.message_id);
    const json reply = constrain(c.constraints);
    // Stops here if the batch was accepted, since there would be no error object to read below.
    ASSERT_EQ(reply["ok"], false) << reply;
    EXPECT_FALSE(reply.contains("events"));
    const json& error = reply["error"];
    EXPECT_EQ(error["code"], c.code);
    EXPECT_EQ(error["messageId"], c.message_id) << error;
    if (!c.message.empty()) {
      EXPECT_EQ(error["message"], c.message);
    }
    if (!c.hint_id.empty()) {
      EXPECT_EQ(error["hintId"], c.hint_id);
    }
    if (!c.args.is_null()) {
      EXPECT_EQ(error["messageArgs"], c.args);
    }
    // A missing entities field reads as null through value, so it equals the null in the table.
    // This comparison is made for every case, unlike the three above.
    EXPECT_EQ(error.value("entities", json(nullptr)), c.entities);
  }
  // Angles have their own hint because of the unit: it says degrees, and the distance case points
  // to a different hint ID.
  const json angle_hint = constrain({{{"type", "angle"}, {"curves", {"cu:1.0"}}}})["error"]["hint"];
  EXPECT_EQ(angle_hint,
            "Give it the angle the drawing should say, in degrees \u2014 or set driving to false to make it "
            "a reference dimension that measures the sketch instead.");
  EXPECT_EQ(history_steps(), before);
  // Still the rectangle's 8, although some refused batches began with a constraint that was valid.
  EXPECT_EQ(sketch()["constraintTotal"], 8);
  // No number was used up: the next constraint takes the one after the rectangle's.
  EXPECT_EQ(constrain({bottom_length(25)})["result"]["constraintIds"], json::array({"cn:1.8"}));

  const json missing = ask("sketch.constrain", {{"sketchId", "sk:9"}, {"constraints", {horizontal}}})["error"];
  EXPECT_EQ(missing["code"], "UNKNOWN_ENTITY");
  EXPECT_EQ(missing["messageId"], "entity.unknown_sketch");
  EXPECT_EQ(missing["messageArgs"]["id"], "sk:9");
  // The kinds are the schema's: an unknown one never reaches the command.
  EXPECT_EQ(constrain({{{"type", "glued"}, {"curves", {"cu:1.0"}}}})["error"]["code"], "SCHEMA_VALIDATION_FAILED");
}

TEST_F(SketchConstraints, SetConstraintEditsDimensionsInPlace) {
  ASSERT_EQ(constrain({bottom_length(30)})["ok"], true);

  // An edit and not a replacement: the constraint keeps its ID, so cn:1.8 is still the one to name
  // afterwards.
  const json changed = set({{{"constraint", "cn:1.8"}, {"value", 35}}});
  ASSERT_EQ(changed["ok"], true) << changed;
  EXPECT_TRUE(changed["result"]["status"] == "success" || changed["result"]["status"] == "converged");
  EXPECT_EQ(changed["result"]["constraintIds"], json::array({"cn:1.8"}));
  EXPECT_EQ(changed["result"]["sketchId"], "sk:1");
  EXPECT_TRUE(changed["result"]["dof"].is_number_integer());
  EXPECT_EQ(event_types(changed), json::array({"sketch.changed"}));
  // The label counts the edited dimensions and uses the singular for one; two edits in one call
  // are checked further down.
  EXPECT_EQ(last_step_label(), "Change 1 dimension in Sketch1");
  EXPECT_NEAR(length("cu:1.0"), 35, 1e-9);
  result_of("doc.undo");
  EXPECT_NEAR(length("cu:1.0"), 30, 1e-9);
  // Undo gives back the stored number as well as the geometry, so the next solve would not pull
  // the line to 35 again.
  EXPECT_EQ(constraint("cn:1.8")["value"], 30);

  // Driven: it measures, and a number is then a readout, unless it drives again.
  const json driven = set({{{"constraint", "cn:1.8"}, {"driving", false}}});
  ASSERT_EQ(driven["ok"], true) << driven;
  ASSERT_EQ(driven["result"]["measurements"].size(), 1u) << driven;
  EXPECT_EQ(driven["result"]["measurements"][0]["constraintId"], "cn:1.8");
  EXPECT_NEAR(driven["result"]["measurements"][0]["value"].get<double>(), 30, 1e-9);
  // Refused because the entry gives a number and leaves the dimension driven. The same kind of
  // entry with driving set to true is accepted below.
  const json readout = set({{{"constraint", "cn:1.8"}, {"value", 35}}})["error"];
  EXPECT_EQ(readout["code"], "INVALID_CONSTRAINT");
  EXPECT_EQ(readout["messageId"], "sketch.constraint.driven_reference_dimension_value_readout_input");
  EXPECT_EQ(readout["message"], "A driven (reference) dimension's value is a readout, not an input.");
  EXPECT_EQ(readout["entities"], json::array({"cn:1.8"}));
  // Driving again with no number pins it where the sketch stands.
  ASSERT_EQ(set({{{"constraint", "cn:1.8"}, {"driving", true}}})["ok"], true);
  // Compared with a tolerance because this number was measured from solved geometry, while the 30
  // typed earlier comes back exactly.
  EXPECT_NEAR(constraint("cn:1.8")["value"].get<double>(), 30, 1e-9);
  EXPECT_EQ(constraint("cn:1.8")["driving"], true);
  ASSERT_EQ(set({{{"constraint", "cn:1.8"}, {"driving", false}}})["ok"], true);
  // Value and driving in one entry work together: the switch counts for the number beside it, so
  // 22 is an input here and not a readout.
  ASSERT_EQ(set({{{"constraint", "cn:1.8"}, {"value", 22}, {"driving", true}}})["ok"], true);
  EXPECT_NEAR(length("cu:1.0"), 22, 1e-9);

  // Two edits, one label; a refused second entry leaves the first undone as well.
  ASSERT_EQ(
      constrain(
          {{{"type", "distance"}, {"points", {at("cu:1.1", "start"), at("cu:1.1", "end")}}, {"value", 12}}})["ok"],
      true);
  ASSERT_EQ(set({{{"constraint", "cn:1.8"}, {"value", 24}}, {{"constraint", "cn:1.9"}, {"value", 14}}})["ok"], true);
  EXPECT_EQ(last_step_label(), "Change 2 dimensions in Sketch1");
  const std::size_t before = history_steps();
  // The first entry would be valid alone; the 0 in the second refuses the whole call. The
  // dimension and the line below must therefore still be at 24, not at 26.
  const json refused =
      set({{{"constraint", "cn:1.8"}, {"value", 26}}, {{"constraint", "cn:1.9"}, {"value", 0}}})["error"];
  EXPECT_EQ(refused["messageId"], "sketch.constraint.dimension_must_greater_zero");
  EXPECT_EQ(refused["entities"], json::array({"cn:1.9"}));
  EXPECT_EQ(history_steps(), before);
  EXPECT_EQ(constraint("cn:1.8")["value"], 24);
  EXPECT_NEAR(length("cu:1.0"), 24, 1e-9);
}

TEST_F(SketchConstraints, SetConstraintRefusals) {
  ASSERT_EQ(constrain({bottom_length(30)})["ok"], true);
  // One refused call with all its fields compared. There is no hint column, because each hint ID
  // here is the message ID with .hint added.
  struct Case {
    json entries;
    std::string code;
    std::string message_id;
    std::string message;
    json args;
    std::string entity;
  };
  // In the first case each entry would be accepted alone; naming the same constraint twice is what
  // is refused. This test creates no second sketch, so cn:2.0 is judged by the sketch number
  // within the ID and not by a search for it.
  const std::vector<Case> cases = {
      {{{{"constraint", "cn:1.8"}, {"value", 31}}, {{"constraint", "cn:1.8"}, {"driving", true}}},
       "INVALID_ARGUMENT",
       "sketch.constraints_names_twice",
       "`constraints` names cn:1.8 twice.",
       {{"text", "cn:1.8"}},
       "cn:1.8"},
      {{{{"constraint", "cn:1.8"}}},
       "INVALID_ARGUMENT",
       "sketch.constraints_names_nothing_change",
       "constraints[0] names cn:1.8 and nothing to change.",
       {{"i", 0}, {"text", "cn:1.8"}},
       "cn:1.8"},
      {{{{"constraint", "cn:1.0"}, {"value", 2}}},
       "INVALID_CONSTRAINT",
       "sketch.constraint.only_dimension_edited_geometric",
       "Only a dimension can be edited; coincident is geometric.",
       {{"kind", "coincident"}},
       "cn:1.0"},
      {{{{"constraint", "cu:1.0"}, {"value", 2}}},
       "INVALID_ARGUMENT",
       "sketch.sketch_constraint_id",
       "\"cu:1.0\" is not a sketch constraint ID.",
       {{"text", "cu:1.0"}},
       "cu:1.0"},
      {{{{"constraint", "cn:2.0"}, {"value", 2}}},
       "INVALID_ARGUMENT",
       "sketch.constraint_belongs_different_sketch",
       "Constraint cn:2.0 belongs to a different sketch than sk:1.",
       {{"text", "cn:2.0"}, {"id", "sk:1"}},
       "cn:2.0"},
      {{{{"constraint", "cn:1.40"}, {"value", 2}}},
       "INVALID_ARGUMENT",
       "sketch.sketch_constraint",
       "This sketch has no constraint cn:1.40.",
       {{"text", "cn:1.40"}},
       "cn:1.40"},
  };
  const std::size_t before = history_steps();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message_id);
    const json error = set(c.entries)["error"];
    EXPECT_EQ(error["code"], c.code);
    EXPECT_EQ(error["messageId"], c.message_id) << error;
    EXPECT_EQ(error["message"], c.message);
    EXPECT_EQ(error["hintId"], c.message_id + ".hint");
    EXPECT_EQ(error["messageArgs"], c.args);
    EXPECT_EQ(error["entities"], json::array({c.entity}));
  }
  EXPECT_EQ(history_steps(), before);
  // Still the 30 from the start: the first case asked for 31 and must not have applied it before
  // finding the repeated ID.
  EXPECT_EQ(constraint("cn:1.8")["value"], 30);
}

TEST_F(SketchConstraints, UnconstrainRemovesAndNothingMoves) {
  ASSERT_EQ(constrain({bottom_length(30)})["ok"], true);
  // Taken after a solve, so it holds both the geometry and a dof to compare with once the removal
  // has been made and undone.
  const json before = sketch();
  const json reply = unconstrain({"cn:1.8", "cn:1.0"});
  ASSERT_EQ(reply["ok"], true) << reply;
  // The whole result is compared, so it holds no status and no measurements: removing constraints
  // does not solve. constraintCount is the number removed, 2, not the 7 that remain.
  EXPECT_EQ(reply["result"],
            json({{"sketchId", "sk:1"}, {"constraintIds", {"cn:1.8", "cn:1.0"}}, {"constraintCount", 2}}));
  EXPECT_EQ(event_types(reply), json::array({"sketch.changed"}));
  EXPECT_EQ(last_step_label(), "Remove 2 constraints from Sketch1");
  const json after = sketch();
  EXPECT_EQ(after["constraintTotal"], 7);
  // The stored solve result described constraints that are no longer there, so it is dropped to
  // null and not left standing.
  EXPECT_EQ(after["dof"], nullptr);
  EXPECT_EQ(after["conflicting"], nullptr);
  // The four lines are compared exactly, without a tolerance. cn:1.0 held two points together, and
  // they must stay where they are even with nothing left to hold them.
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(after["curves"][i]["start"], before["curves"][i]["start"]);
    EXPECT_EQ(after["curves"][i]["end"], before["curves"][i]["end"]);
  }
  const json gone = unconstrain({"cn:1.8"})["error"];
  EXPECT_EQ(gone["messageId"], "sketch.sketch_constraint");
  EXPECT_EQ(gone["message"], "This sketch has no constraint cn:1.8.");

  ASSERT_EQ(unconstrain({"cn:1.1"})["ok"], true);
  EXPECT_EQ(last_step_label(), "Remove 1 constraint from Sketch1");
  // Two undos for two removals: the first brings back cn:1.1, the second cn:1.8 and cn:1.0
  // together, which makes 8 + 1 = 9 constraints again.
  result_of("doc.undo");
  result_of("doc.undo");
  EXPECT_EQ(constraint("cn:1.8")["value"], 30);
  EXPECT_EQ(constraint("cn:1.0")["type"], "coincident");
  EXPECT_EQ(sketch()["constraintTotal"], 9);
  // The undone removal brings back the solve result stored before it.
  EXPECT_EQ(sketch()["dof"], before["dof"]);

  const std::size_t steps_before = history_steps();
  // Three entries with the first repeated at the end. The total below must still be 9, so neither
  // cn:1.2 nor cn:1.3 was removed before the repeat was noticed.
  const json twice = unconstrain({"cn:1.2", "cn:1.3", "cn:1.2"})["error"];
  EXPECT_EQ(twice["messageId"], "sketch.constraints_names_twice");
  EXPECT_EQ(twice["messageArgs"]["text"], "cn:1.2");
  const json other = unconstrain({"cn:2.0"})["error"];
  EXPECT_EQ(other["messageId"], "sketch.constraint_belongs_different_sketch");
  EXPECT_EQ(other["messageArgs"]["id"], "sk:1");
  EXPECT_EQ(history_steps(), steps_before);
  EXPECT_EQ(sketch()["constraintTotal"], 9);
}

// A separate fixture, because SketchConstraints opens a document in its SetUp and these commands
// have to be tried without one.
class SketchConstraintsWithoutDocument : public CoreSession {
protected:
  void SetUp() override { start(); }
};

TEST_F(SketchConstraintsWithoutDocument, EveryCommandNeedsAnOpenDocument) {
  for (const std::string command : {"sketch.constrain", "sketch.set_constraint", "sketch.unconstrain"}) {
    // All three commands call their argument constraints but expect different things in it: new
    // constraints, edits by ID, or bare IDs. Each gets its own valid form, so that the refusal is
    // about the document and not about the arguments.
    const json constraints =
        command == "sketch.constrain"        ? json::array({{{"type", "horizontal"}, {"curves", {"cu:1.0"}}}})
        : command == "sketch.set_constraint" ? json::array({{{"constraint", "cn:1.0"}, {"value", 1}}})
                                             : json::array({"cn:1.0"});
    EXPECT_EQ(error_of(command, {{"sketchId", "sk:1"}, {"constraints", constraints}})["code"], "NO_DOCUMENT")
        << command;
  }
}

}  // namespace
}  // namespace kelvo
