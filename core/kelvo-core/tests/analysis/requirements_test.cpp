/*
 * Checks how a printed-part requirement is labelled, validated, measured and judged, stage by
 * stage and without any geometry. Validation takes a requirement alone and returns the first
 * problem found, or nothing. Measuring combines a requirement with an answer that the tests fill
 * in by hand and gives a number or a reason for its absence. Judging compares such a number with
 * the bounds, allowing for a small error. The tables are built with small helpers, so that a row
 * shows little beyond what it is about.
 */
#include <gtest/gtest.h>

#include "analysis/requirements.hpp"

namespace kelvo::analysis {
namespace {

// Holds the optional parts so that a test can name just those it needs. Designated initialisers
// have to follow the declaration order, so moving a field here breaks the calls below. The
// statement defaults to something non-blank so that it passes the first check.
struct Extra {
  std::optional<std::string> axis;
  std::optional<RequirementBound> at_least;
  std::optional<RequirementBound> at_most;
  std::string statement = "s";
};

Requirement requirement(std::string quantity, std::vector<std::string> entities, Extra extra = {}) {
  Requirement made{extra.statement, std::move(quantity), {}, extra.axis, extra.at_least, extra.at_most};
  // The flag tells that the entity was given as text; the validation test clears it once to pose a
  // number as an entity.
  for (std::string& entity : entities) made.entities.push_back({std::move(entity), true});
  return made;
}

RequirementBound bound(double value) { return {value}; }

TEST(RequirementLabel, LongStatementsAreCutBeforeAWholeCharacter) {
  EXPECT_EQ(requirement_label("an M3 passes through"), "Require: an M3 passes through");
  const std::string sixty(60, 'a');
  // The limit is 48 bytes of the statement, not counting the prefix or the dots. Exactly 48 bytes,
  // as in the next check, stay uncut and get no dots.
  EXPECT_EQ(requirement_label(sixty), "Require: " + std::string(48, 'a') + "...");
  EXPECT_EQ(requirement_label(std::string(48, 'a')), "Require: " + std::string(48, 'a'));
  // A two-byte character at bytes 48-49, then one ending exactly at byte 48: both are dropped whole.
  EXPECT_EQ(requirement_label(std::string(47, 'a') + "\xc3\xa9" + "bbbb"), "Require: " + std::string(47, 'a') + "...");
  EXPECT_EQ(requirement_label(std::string(46, 'a') + "\xc3\xa9" + "bbbb"), "Require: " + std::string(46, 'a') + "...");
}

TEST(RequirementValidation, TheFirstFailingCheckIsTheRefusal) {
  struct Case {
    Requirement args;
    std::string_view id;
    MessageArguments message_args;
    // Entities the problem points at. In this table just the entity named twice fills it; the
    // other problems mention their entity in the arguments alone.
    std::vector<std::string> entities;
  };
  const std::vector<std::string> box{"bd:1"};
  // The entity 7 did not come as text. It is reported like any other unsuitable operand, with its
  // value as the id.
  Requirement not_text = requirement("diameter", {}, {.at_least = bound(1)});
  not_text.entities.push_back({"7", false});
  // The rows follow the order of the checks: statement, quantity, count, kind of operand, repeats,
  // axis, then bounds. A row passes what comes before its own check, and some would fail later
  // ones too: the first has no bound either, yet is refused for its blank statement.
  const std::vector<Case> cases{
      {requirement("diameter", {"fc:1.2"}, {.statement = " \t\r\n"}), "requirement.requirement_needs_statement_sentence",
       {}, {}},
      {requirement("weight", box, {.at_least = bound(1)}), "requirement.quantity_requirement_measure",
       {{"name", std::string("weight")}}, {}},
      {requirement("distance", box, {.at_least = bound(1)}), "requirement.measures_count",
       {{"name", std::string("distance")}, {"count", std::uint64_t{1}}}, {}},
      {requirement("diameter", {"bd:1"}, {.at_least = bound(1)}), "requirement.operand_wrong",
       {{"id", std::string("bd:1")}, {"name", std::string("diameter")}}, {}},
      {requirement("wallThickness", {"fc:1.2"}, {.at_least = bound(1)}), "requirement.operand_wrong",
       {{"id", std::string("fc:1.2")}, {"name", std::string("wallThickness")}}, {}},
      {requirement("diameter", {"fc:3"}, {.at_least = bound(1)}), "requirement.operand_wrong",
       {{"id", std::string("fc:3")}, {"name", std::string("diameter")}}, {}},
      {not_text, "requirement.operand_wrong", {{"id", std::string("7")}, {"name", std::string("diameter")}}, {}},
      {requirement("distance", {"fc:1.2", "fc:1.2"}, {.at_least = bound(1)}), "requirement.named_twice",
       {{"id", std::string("fc:1.2")}}, {"fc:1.2"}},
      {requirement("size", box, {.at_most = bound(256)}), "requirement.size_requirement_about_axis", {}, {}},
      {requirement("volume", box, {.axis = "z", .at_most = bound(256)}), "requirement.axis_belongs_size_requirement",
       {{"name", std::string("volume")}}, {}},
      {requirement("mass", box), "requirement.needs_bound", {{"unit", std::string("g")}}, {}},
      {requirement("mass", box, {.at_least = RequirementBound{}}), "requirement.bound_not_finite",
       {{"unit", std::string("g")}}, {}},
      {requirement("volume", box, {.at_most = bound(-1)}), "requirement.bound_negative", {{"name", std::string("volume")}},
       {}},
      {requirement("volume", box, {.at_least = bound(2.5), .at_most = bound(2)}), "requirement.atleast_above_atmost_part",
       {{"least", std::string("2.5")}, {"most", std::string("2")}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::optional<RequirementProblem> problem = validate_requirement(c.args);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->message.id, c.id);
    EXPECT_EQ(problem->args, c.message_args);
    EXPECT_EQ(problem->entities, c.entities);
  }
  // This requirement also lacks a bound, but the number of entities is checked earlier, so the
  // hint speaks of that.
  const std::optional<RequirementProblem> count = validate_requirement(requirement("diameter", {"fc:1.1", "fc:1.2"}));
  ASSERT_TRUE(count);
  EXPECT_EQ(count->hint.text, "Name exactly one entity in entities.");
  // Accepted cases at the edge: two different bodies for a distance, equal bounds of 2 and 2,
  // which ask for an exact value, and a size with its axis.
  for (const Requirement& fine : {requirement("distance", {"bd:1", "bd:2"}, {.at_least = bound(0.5)}),
                                  requirement("volume", box, {.at_least = bound(2), .at_most = bound(2)}),
                                  requirement("size", box, {.axis = "x", .at_most = bound(256)})}) {
    EXPECT_FALSE(validate_requirement(fine)) << fine.quantity;
  }
}

TEST(RequirementMeasurement, EachQuantityTakesItsNumberOrSaysWhyNot) {
  struct Case {
    Requirement requirement;
    RequirementReadAnswer answer;
    std::optional<double> measured;
    std::string_view reason_id;
  };
  const std::vector<std::string> box{"bd:1"};
  // A flat face answers with its shape and no radius, which lets the reason say what the face is
  // instead of round.
  RequirementReadAnswer plane;
  plane.shape = "plane";
  // A radius of 1.6 becomes a diameter of 3.2. A distance of 0.0 is a reading, not a missing one.
  // Among the walls the thinnest counts, 1.5, and the face without a reading is passed over. For
  // mass, a volume without a value points to a missing material.
  const std::vector<Case> cases{
      {requirement("diameter", {"fc:1.3"}), {.radius = 1.6}, 3.2, ""},
      {requirement("diameter", {"fc:1.1"}), plane, std::nullopt, "requirement_reason.no_diameter"},
      {requirement("distance", {"bd:1", "bd:2"}), {.distance = 0.0}, 0.0, ""},
      {requirement("distance", {"bd:1", "bd:2"}), {}, std::nullopt, "requirement_reason.no_distance"},
      {requirement("wallThickness", box),
       {.walls = {{"fc:1.1", 2.0}, {"fc:1.2", 1.5}, {"fc:1.3", 1.5}, {"fc:1.4", std::nullopt}}}, 1.5, ""},
      {requirement("wallThickness", box), {}, std::nullopt, "requirement_reason.no_wall"},
      {requirement("size", box, {.axis = "z"}), {.extent = 30.0}, 30.0, ""},
      {requirement("size", box, {.axis = "z"}), {}, std::nullopt, "requirement_reason.no_extent"},
      {requirement("mass", box), {.volume_measured = true}, std::nullopt, "requirement_reason.no_material"},
      {requirement("volume", box), {}, std::nullopt, "requirement_reason.no_volume"},
      {requirement("volume", box), {.value = 6000.0}, 6000.0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requirement.quantity + " " + std::string(c.reason_id));
    const RequirementMeasurement measurement = take_measurement(c.requirement, c.answer);
    EXPECT_EQ(measurement.measured, c.measured);
    EXPECT_EQ(measurement.reason ? measurement.reason->message.id : std::string_view(), c.reason_id);
  }
  // Rows 4 and 1 are the wall list and the flat face, so inserting a row above them changes what
  // is checked here. The walls of fc:1.2 and fc:1.3 tie at 1.5 and the first is named.
  EXPECT_EQ(take_measurement(cases[4].requirement, cases[4].answer).face, "fc:1.2");
  const RequirementMeasurement not_round = take_measurement(cases[1].requirement, cases[1].answer);
  ASSERT_TRUE(not_round.reason);
  EXPECT_EQ(not_round.reason->args, MessageArguments({{"entity", std::string("fc:1.1")}, {"shape", std::string("plane")}}));
}

TEST(RequirementJudgement, BoundsHoldWithinTheAllowance) {
  // This value is short by 0.0000005 and still passes, while the next, short by 0.00001, fails.
  // The allowance absorbs rounding, not a real miss.
  EXPECT_TRUE(requirement_passes(3.1999995, 3.2, std::nullopt));
  EXPECT_FALSE(requirement_passes(3.19999, 3.2, std::nullopt));
  // A bound of zero must be met by zero itself, so an allowance that shrinks to nothing at zero
  // may not turn this into a failure.
  EXPECT_TRUE(requirement_passes(0, 0, std::nullopt));
  EXPECT_FALSE(requirement_passes(0, 0.5, std::nullopt));
  EXPECT_TRUE(requirement_passes(256.0000005, std::nullopt, 256));
  // Both bounds have to hold: 257 satisfies the lower one and fails on the upper.
  EXPECT_FALSE(requirement_passes(257, 1, 256));
}

}  // namespace
}  // namespace kelvo::analysis
