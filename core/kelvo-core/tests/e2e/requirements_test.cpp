// Weighing, finding and requirements end to end on the real kelvo-core: a box's mass report in two
// frames, the entity search on a box and a cylinder, and a hole's requirement recorded, undone,
// refused, checked after its hole was suppressed and blamed on the press that thinned a wall.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

class Requirements : public CoreSession {
protected:
  void SetUp() override {
    start();
    result_of("doc.new");
  }
  // Returns the whole reply, not just the body id. By default the box has its lowest corner at the
  // world origin, and the weights and bounds expected below depend on that.
  json box(double width, double depth, double height, json origin = xyz(0, 0, 0)) {
    return result_of("body.box", {{"width", width}, {"depth", depth}, {"height", height}, {"origin", origin}});
  }
  // Keeps the order of the reply, so comparing the result with a list also checks the order and
  // that nothing extra was found.
  std::vector<std::string> ids_of(const json& search) {
    std::vector<std::string> ids;
    for (const json& row : search["matches"]) ids.push_back(row["id"]);
    return ids;
  }
  std::size_t requirement_features() {
    std::size_t count = 0;
    // The array is copied into a local first, so the loop cannot be left reading part of a
    // temporary that has already gone. Each comparison then adds 1 or 0 to the count.
    const json features = result_of("query.features")["features"];
    for (const json& row : features) count += row["command"] == "feature.require";
    return count;
  }
};

// Expected values are given as the three moments first, then the products xy, xz and yz. Products
// are taken as plain positive sums, without the minus sign that some conventions put on them.
void expect_inertia(const json& inertia, std::array<double, 6> expected) {
  const char* keys[] = {"ixx", "iyy", "izz", "ixy", "ixz", "iyz"};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(inertia[keys[i]].get<double>(), expected[i], 1e-6) << keys[i];
}

TEST_F(Requirements, ABoxIsWeighedInEachFrameAndNamedOnce) {
  box(10, 20, 30);
  const json report = unchanged_result("query.mass_properties", {{"entities", {"bd:1"}}, {"density", 1}});
  EXPECT_EQ(report["frame"], "com");
  const json& row = report["bodies"][0];
  EXPECT_NEAR(row["volume"].get<double>(), 6000, 1e-6);
  // A volume of 6000 at density 1 weighs 6, so the density applies per 1000 cubic units of the
  // model, as with grams per cubic centimetre in a millimetre model.
  EXPECT_NEAR(row["mass"].get<double>(), 6, 1e-9);
  EXPECT_NEAR(row["cog"]["x"].get<double>(), 5, 1e-9);
  EXPECT_NEAR(row["cog"]["y"].get<double>(), 10, 1e-9);
  EXPECT_NEAR(row["cog"]["z"].get<double>(), 15, 1e-9);
  // About the centre of mass, a box has m/12 times the sum of the two other sides squared: 6/12 *
  // (400 + 900) = 650 for xx, then 500 and 250. The products vanish by symmetry.
  expect_inertia(row["inertia"], {650, 500, 250, 0, 0, 0});
  EXPECT_EQ(report["combined"]["count"], 1);
  const json world = result_of("query.mass_properties", {{"entities", {"bd:1"}}, {"density", 1}, {"frame", "world"}});
  // The world frame shifts these to the origin by the parallel axis rule. For xx that is 650 + 6 *
  // (10² + 15²) = 2600, and the xy product is 6 * 5 * 10 = 300.
  expect_inertia(world["bodies"][0]["inertia"], {2600, 2000, 1000, 300, 450, 900});
  const json plain = result_of("query.mass_properties");
  // Without a density the mass is null and not zero, in the row and in the total, so an unknown
  // weight cannot be mistaken for a weightless body.
  EXPECT_TRUE(plain["bodies"][0]["mass"].is_null());
  EXPECT_TRUE(plain["combined"]["mass"].is_null());
  // A row gives the case name, arguments and error code, then optionally the message id, its
  // arguments, the ids reported and the hint id. Zero density is stopped by the schema, so that
  // row ends at the code.
  expect_refusals("query.mass_properties",
                  {{"a body named twice", {{"entities", {"bd:1", "bd:1"}}}, "INVALID_ARGUMENT", "mass_rollup.named_twice",
                    {{"first", "bd:1"}, {"second", "bd:1"}, {"body", "bd:1"}}, {"bd:1", "bd:1"}},
                   {"a plane", {{"frame", "pl:1"}}, "INVALID_ARGUMENT", "mass_properties.plane_plane_mass_properties",
                    {{"frame", "pl:1"}}, {"pl:1"}},
                   {"a density of nothing", {{"density", 0}}, "SCHEMA_VALIDATION_FAILED"}});
}

TEST_F(Requirements, EntitiesAreFoundByWhatTheyAre) {
  box(10, 20, 30);
  result_of("body.cylinder", {{"radius", 5}, {"height", 10}, {"origin", xyz(40, 0, 0)}});
  EXPECT_EQ(unchanged_result("query.find_entities", {{"kind", "edge"}, {"bodies", {"bd:1"}}})["searched"], 12);
  const json circles = result_of("query.find_entities", {{"kind", "edge"}, {"bodies", {"bd:2"}}});
  // A cylinder also has a straight seam edge, but it is left out of the count, so just the two end
  // circles are searched.
  EXPECT_EQ(circles["searched"], 2);
  for (const json& row : circles["matches"]) EXPECT_EQ(row["curve"], "circle");
  // A sphere's seam and its two pole edges, points with a length near nothing, bound nothing a user
  // can pick or round.
  result_of("body.sphere", {{"radius", 5}, {"origin", xyz(0, 40, 0)}});
  const json pole_edges = result_of("query.find_entities", {{"kind", "edge"}, {"bodies", {"bd:3"}}});
  EXPECT_EQ(pole_edges["searched"], 0) << pole_edges;
  EXPECT_EQ(pole_edges["matches"], json::array());
  const json up{{"direction", xyz(0, 0, 1)}};
  const std::vector<std::string> tops =
      ids_of(result_of("query.find_entities", {{"kind", "face"}, {"bodies", {"bd:1"}}, {"normal", up}}));
  // The search by direction must find exactly one face, the same one the fixture's own lookup
  // gives for the top of the box.
  EXPECT_EQ(tops, std::vector<std::string>{face_facing("bd:1", 1)});
  // The two refusals come from different stages. "normal" is a known key that does not suit edges,
  // so the command names the mismatch; "area" is not in the schema at all.
  expect_refusals("query.find_entities",
                  {{"a face predicate on an edge search", {{"kind", "edge"}, {"normal", up}}, "INVALID_ARGUMENT",
                    "find_entities.predicate_wrong_kind", {{"key", "normal"}, {"kind", "edge"}, {"appliesTo", "face"}}},
                   {"an unknown predicate key", {{"kind", "face"}, {"area", {{"least", 1}}}}, "SCHEMA_VALIDATION_FAILED"}});
}

TEST_F(Requirements, AHoleRequirementIsRecordedUndoneAndCheckedAfterItsHoleWasSuppressed) {
  box(20, 20, 10);
  // The cylinder is as tall as the box and stands at its middle, so the cut goes right through.
  // Radius 1.6 gives a hole 3.2 across.
  result_of("body.cylinder", {{"radius", 1.6}, {"height", 10}, {"origin", xyz(10, 10, 0)}});
  const std::string cut =
      result_of("feature.combine", {{"target", "bd:1"}, {"tools", {"bd:2"}}, {"operation", "cut"}})["featureId"];
  // After the cut this search covers the whole document and must find one cylindrical face, the
  // hole's wall. More than one would make the requirement below ambiguous, so the test stops
  // there.
  const std::vector<std::string> walls =
      ids_of(result_of("query.find_entities", {{"kind", "face"}, {"surface", "cylinder"}}));
  ASSERT_EQ(walls.size(), 1u);
  // The limit equals the hole's nominal diameter, so this also checks that a value right on the
  // limit passes.
  const json check = {{"statement", "an M3 passes through"}, {"quantity", "diameter"}, {"entities", walls}, {"atLeast", 3.2}};

  const std::size_t steps = history_steps();
  const json reply = ok("feature.require", check);
  const json& row = reply["result"];
  EXPECT_EQ(row["status"], "pass");
  EXPECT_NEAR(row["measured"].get<double>(), 3.2, 1e-9);
  // The row carries the command and arguments that take the measurement, so a reader can repeat
  // it.
  EXPECT_EQ(row["read"], json({{"command", "query.measure"}, {"arguments", {{"entities", walls}}}}));
  EXPECT_EQ(event_types(reply), std::vector<std::string>{"geometry.changed"});
  // A requirement changes no shape, so the event is sent with an empty body list, yet recording it
  // is still one undo step.
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json::array());
  EXPECT_EQ(history_steps(), steps + 1);
  EXPECT_EQ(last_step_label(), "Require: an M3 passes through");
  EXPECT_EQ(result_of("query.features")["features"].back()["label"], "Require: an M3 passes through");
  ok("doc.undo");
  EXPECT_EQ(requirement_features(), 0u);
  ok("doc.redo");
  EXPECT_EQ(requirement_features(), 1u);

  expect_refusals("feature.require",
                  {{"a distance from one thing",
                    {{"statement", "clears"}, {"quantity", "distance"}, {"entities", {"bd:1"}}, {"atLeast", 0.5}},
                    "INVALID_ARGUMENT", "requirement.measures_count", {{"name", "distance"}, {"count", 1}}, nullptr,
                    "requirement.measures_count.hint"},
                   {"a body that is not there",
                    {{"statement", "light"}, {"quantity", "volume"}, {"entities", {"bd:99"}}, {"atMost", 1}},
                    "UNKNOWN_ENTITY", "entity.unknown_body", {{"id", "bd:99"}}}});
  // Counts again after the refusals, to show that neither left a half-made requirement in the
  // timeline.
  EXPECT_EQ(requirement_features(), 1u);

  // Suppressing the cut takes away the hole's wall, the very face the requirement points at.
  ok("feature.suppress", {{"feature", cut}, {"suppressed", true}});
  const json listed = unchanged_result("query.requirements", json::object());
  ASSERT_EQ(listed["requirements"].size(), 1u);
  const json& now = listed["requirements"][0];
  // A missing face gives "unmeasured" with a reason, not "fail": nothing was found to be too
  // small, there was just nothing to measure. The counts keep the two apart as well.
  EXPECT_EQ(now["status"], "unmeasured");
  EXPECT_TRUE(now["measured"].is_null());
  EXPECT_TRUE(now["reason"].is_string() && !now["reason"].get<std::string>().empty()) << now;
  EXPECT_TRUE(now.contains("reasonId")) << now;
  EXPECT_EQ(now["read"]["command"], "query.measure");
  EXPECT_EQ(listed["counts"], json({{"pass", 0}, {"fail", 0}, {"unmeasured", 1}, {"suppressed", 0}}));
  ok("feature.suppress", {{"feature", cut}, {"suppressed", false}});
  // Bringing the cut back makes the recorded face id valid again, so the requirement passes
  // without being edited.
  EXPECT_EQ(result_of("query.requirements")["requirements"][0]["status"], "pass");
}

TEST_F(Requirements, ThePressThatThinnedAWallIsBlamed) {
  box(20, 20, 2);
  ok("feature.require", {{"statement", "every wall at least 1.6 mm"}, {"quantity", "wallThickness"},
                         {"entities", {"bd:1"}}, {"atLeast", 1.6}});
  const std::string requirement = result_of("query.requirements")["requirements"][0]["featureId"];
  // Pushes the top face of the 2 mm plate back by 1 mm, which leaves 1 mm, below the 1.6 required.
  const json pressed = result_of("feature.press_pull", {{"faces", {face_facing("bd:1", 1)}}, {"distance", 1}, {"side", "back"}});
  EXPECT_EQ(result_of("query.requirements")["requirements"][0]["status"], "fail");
  const json blame = unchanged_result("query.requirement_blame", {{"featureId", requirement}});
  EXPECT_EQ(blame["brokenBy"], pressed["featureId"]);
  EXPECT_EQ(blame["brokenByCommand"], "feature.press_pull");
  EXPECT_EQ(blame["before"]["status"], "pass");
  EXPECT_EQ(blame["after"]["status"], "fail");
  // Just one step, the press, came after the requirement, so there is a single candidate. The
  // before and after rows show its status on either side of that step.
  EXPECT_EQ(blame["searched"], 1);
  // ft:1 exists but was not made by feature.require, so the refusal is about its kind and not
  // about an unknown id.
  expect_refusals("query.requirement_blame",
                  {{"a feature that is no requirement", {{"featureId", "ft:1"}}, "INVALID_ARGUMENT",
                    "requirement.not_a_requirement", nullptr, {"ft:1"}, "requirement.not_a_feature.hint"}});
}

}  // namespace
}  // namespace kelvo
