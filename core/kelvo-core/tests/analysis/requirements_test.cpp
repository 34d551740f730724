#include <gtest/gtest.h>

#include "analysis/requirements.hpp"

namespace kelvo::analysis {
namespace {

json requirement(std::string quantity, json entities, json extra = json::object()) {
  json made{{"statement", "s"}, {"quantity", std::move(quantity)}, {"entities", std::move(entities)}};
  for (const auto& [key, value] : extra.items()) made[key] = value;
  return made;
}

TEST(RequirementLabel, LongStatementsAreCutBeforeAWholeCharacter) {
  EXPECT_EQ(requirement_label("an M3 passes through"), "Require: an M3 passes through");
  const std::string sixty(60, 'a');
  EXPECT_EQ(requirement_label(sixty), "Require: " + std::string(48, 'a') + "...");
  EXPECT_EQ(requirement_label(std::string(48, 'a')), "Require: " + std::string(48, 'a'));
  // A two-byte character at bytes 48-49, then one ending exactly at byte 48: both are dropped whole.
  EXPECT_EQ(requirement_label(std::string(47, 'a') + "\xc3\xa9" + "bbbb"), "Require: " + std::string(47, 'a') + "...");
  EXPECT_EQ(requirement_label(std::string(46, 'a') + "\xc3\xa9" + "bbbb"), "Require: " + std::string(46, 'a') + "...");
}

TEST(RequirementValidation, TheFirstFailingCheckIsTheRefusal) {
  struct Case {
    json args;
    std::string_view id;
    json message_args;
    std::vector<std::string> entities;
  };
  const json box = json::array({"bd:1"});
  const std::vector<Case> cases{
      {requirement("diameter", {"fc:1.2"}, {{"statement", " \t\r\n"}}), "requirement.requirement_needs_statement_sentence",
       json::object(), {}},
      {requirement("weight", box, {{"atLeast", 1}}), "requirement.quantity_requirement_measure", {{"name", "weight"}}, {}},
      {requirement("distance", box, {{"atLeast", 1}}), "requirement.measures_count", {{"name", "distance"}, {"count", 1}}, {}},
      {requirement("diameter", {"bd:1"}, {{"atLeast", 1}}), "requirement.operand_wrong", {{"id", "bd:1"}, {"name", "diameter"}}, {}},
      {requirement("wallThickness", {"fc:1.2"}, {{"atLeast", 1}}), "requirement.operand_wrong",
       {{"id", "fc:1.2"}, {"name", "wallThickness"}}, {}},
      {requirement("diameter", {"fc:3"}, {{"atLeast", 1}}), "requirement.operand_wrong", {{"id", "fc:3"}, {"name", "diameter"}}, {}},
      {requirement("distance", {"fc:1.2", "fc:1.2"}, {{"atLeast", 1}}), "requirement.named_twice", {{"id", "fc:1.2"}},
       {"fc:1.2"}},
      {requirement("size", box, {{"atMost", 256}}), "requirement.size_requirement_about_axis", json::object(), {}},
      {requirement("volume", box, {{"axis", "z"}, {"atMost", 256}}), "requirement.axis_belongs_size_requirement",
       {{"name", "volume"}}, {}},
      {requirement("mass", box), "requirement.needs_bound", {{"unit", "g"}}, {}},
      {requirement("mass", box, {{"atLeast", "3"}}), "requirement.bound_not_finite", {{"unit", "g"}}, {}},
      {requirement("volume", box, {{"atMost", -1}}), "requirement.bound_negative", {{"name", "volume"}}, {}},
      {requirement("volume", box, {{"atLeast", 2.5}, {"atMost", 2}}), "requirement.atleast_above_atmost_part",
       {{"least", "2.5"}, {"most", "2"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const std::optional<RequirementProblem> problem = validate_requirement(c.args);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->message.id, c.id);
    EXPECT_EQ(problem->args, c.message_args);
    EXPECT_EQ(problem->entities, c.entities);
  }
  const std::optional<RequirementProblem> count = validate_requirement(requirement("diameter", {"fc:1.1", "fc:1.2"}));
  ASSERT_TRUE(count);
  EXPECT_EQ(count->hint.text, "Name exactly one entity in entities.");
  for (const json& fine : {requirement("distance", {"bd:1", "bd:2"}, {{"atLeast", 0.5}}),
                           requirement("volume", box, {{"atLeast", 2}, {"atMost", 2}}),
                           requirement("size", box, {{"axis", "x"}, {"atMost", 256}})}) {
    EXPECT_FALSE(validate_requirement(fine)) << fine.dump();
  }
}

TEST(RequirementMeasurement, EachQuantityTakesItsNumberOrSaysWhyNot) {
  struct Case {
    json requirement;
    json result;
    std::optional<double> measured;
    std::string_view reason_id;
  };
  const json box = json::array({"bd:1"});
  const std::vector<Case> cases{
      {requirement("diameter", {"fc:1.3"}), {{"entities", {{{"radius", 1.6}}}}}, 3.2, ""},
      {requirement("diameter", {"fc:1.1"}), {{"entities", {{{"surface", "plane"}}}}}, std::nullopt,
       "requirement_reason.no_diameter"},
      {requirement("distance", {"bd:1", "bd:2"}), {{"between", {{"distance", 0}}}}, 0.0, ""},
      {requirement("distance", {"bd:1", "bd:2"}), {{"between", nullptr}}, std::nullopt, "requirement_reason.no_distance"},
      {requirement("wallThickness", box),
       {{"faces", {{{"id", "fc:1.1"}, {"minThickness", 2}}, {{"id", "fc:1.2"}, {"minThickness", 1.5}},
                   {{"id", "fc:1.3"}, {"minThickness", 1.5}}, {{"id", "fc:1.4"}, {"minThickness", nullptr}}}}},
       1.5, ""},
      {requirement("wallThickness", box), {{"faces", json::array()}}, std::nullopt, "requirement_reason.no_wall"},
      {requirement("size", box, {{"axis", "z"}}), {{"extent", {{"x", 1}, {"z", 30}}}}, 30.0, ""},
      {requirement("size", box, {{"axis", "z"}}), {{"extent", {{"x", 1}}}}, std::nullopt, "requirement_reason.no_extent"},
      {requirement("mass", box), {{"bodies", {{{"volume", 6000}, {"mass", nullptr}}}}}, std::nullopt,
       "requirement_reason.no_material"},
      {requirement("volume", box), {{"bodies", {{{"volume", nullptr}}}}}, std::nullopt, "requirement_reason.no_volume"},
      {requirement("volume", box), {{"bodies", {{{"volume", 6000}}}}}, 6000.0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requirement.dump() + " " + c.result.dump());
    RequirementMeasurement measurement;
    take_measurement(measurement, c.requirement, c.result);
    EXPECT_EQ(measurement.measured, c.measured);
    EXPECT_EQ(measurement.reason_id, c.reason_id);
    EXPECT_EQ(measurement.reason.empty(), c.reason_id.empty());
  }
  RequirementMeasurement wall;
  take_measurement(wall, cases[4].requirement, cases[4].result);
  EXPECT_EQ(wall.face, "fc:1.2");
  RequirementMeasurement plane;
  take_measurement(plane, cases[1].requirement, cases[1].result);
  EXPECT_EQ(plane.reason, "fc:1.1 has no diameter - it is a plane. A diameter is a cylindrical face's or a circular "
                          "edge's.");
  RequirementMeasurement nothing;
  take_measurement(nothing, cases[1].requirement, json{{"entities", {json::object()}}});
  EXPECT_EQ(nothing.reason, "fc:1.1 has no diameter. A diameter is a cylindrical face's or a circular edge's.");
}

TEST(RequirementStatusRow, JudgedWithinTheAllowanceAndReportedWhole) {
  const json diameter = requirement("diameter", {"fc:1.3"}, {{"atLeast", 3}});
  EXPECT_TRUE(requirement_passes(3.1999995, 3.2, nullptr));
  EXPECT_FALSE(requirement_passes(3.19999, 3.2, nullptr));
  EXPECT_TRUE(requirement_passes(0, 0, nullptr));
  EXPECT_FALSE(requirement_passes(0, 0.5, nullptr));
  RequirementMeasurement measured;
  measured.measured = 3.2;
  measured.read = {{"command", "query.measure"}, {"arguments", {{"entities", {"fc:1.3"}}}}};
  const json row = requirement_status_row("ft:2", diameter, false, &measured);
  EXPECT_EQ(row, json({{"featureId", "ft:2"}, {"statement", "s"}, {"quantity", "diameter"}, {"entities", {"fc:1.3"}},
                       {"axis", nullptr}, {"atLeast", 3}, {"atMost", nullptr}, {"unit", "mm"}, {"status", "pass"},
                       {"measured", 3.2}, {"reason", nullptr}, {"face", nullptr}, {"read", measured.read}}));
  EXPECT_TRUE(row["atLeast"].is_number_integer());
  const json suppressed = requirement_status_row("ft:2", diameter, true, &measured);
  EXPECT_EQ(suppressed["status"], "suppressed");
  EXPECT_TRUE(suppressed["read"].is_null());
  EXPECT_FALSE(suppressed.contains("reasonId"));
  RequirementMeasurement unmeasured;
  unmeasured.set_reason({"requirement_reason.no_material", "{entity} has no material."}, {{"entity", "bd:1"}});
  const json row_unmeasured = requirement_status_row("ft:3", requirement("mass", {"bd:1"}), false, &unmeasured);
  EXPECT_EQ(row_unmeasured["status"], "unmeasured");
  EXPECT_EQ(row_unmeasured["reason"], "bd:1 has no material.");
  EXPECT_EQ(row_unmeasured["reasonId"], "requirement_reason.no_material");
  EXPECT_EQ(row_unmeasured["reasonArgs"], json({{"entity", "bd:1"}}));
}

}  // namespace
}  // namespace kelvo::analysis
