// Motion studies on the real kelvo-core over its WebSocket: an arm on a revolute joint swept past
// a still block, the poses and collisions it answers, and that nothing of the document moves.
#include <gtest/gtest.h>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// bd:1, a 10 mm cube in oc:1 (Plate); bd:2, a 40 x 4 x 4 arm in oc:2 (Arm), laid on the plate's top
// by a revolute joint jt:1 limited to 0..90 degrees about the top's centre (5, 5), so that it runs
// along X from -15 to 25; bd:3, a loose 6 x 6 x 4 block at (2..8, 17..23, 10..14) that the arm
// reaches at 90 degrees, sharing 4 x 6 x 4 = 96 mm3 with it; bd:4, a loose mesh body.
class MotionStudy : public CoreSession {
protected:
  // The tests name bodies, placements and the joint by literal ids, so the order of these calls is
  // part of the fixture. Inserting a body earlier would shift the later ids.
  void SetUp() override {
    start(geometry_core_binary());
    ok("doc.new");
    box(10, 10, 10, xyz(0, 0, 0));
    // Drawn away from the plate, at x 20 to 60. The joint brings the centre of its underside, (40,
    // 2, 0), to (5, 5, 10), which puts the arm at x -15 to 25, y 3 to 7, z 10 to 14.
    box(40, 4, 4, xyz(20, 0, 0));
    ok("assembly.test_placement", {{"bodies", {"bd:1"}}, {"name", "Plate"}});
    ok("assembly.test_placement", {{"bodies", {"bd:2"}}, {"name", "Arm"}});
    ok("assembly.create_joint", {{"parent", "oc:1"},
                                 {"child", "oc:2"},
                                 {"type", "revolute"},
                                 {"parentOrigin", face_facing("bd:1", 1)},
                                 {"childOrigin", face_facing("bd:2", -1)},
                                 {"flip", true},
                                 {"limits", {{"minimum", 0}, {"maximum", 90}}}});
    // Added without a placement, so collisions report this block with a null occurrence.
    box(6, 6, 4, xyz(2, 17, 10));
    ok("body.test_mesh");
  }
  void box(double width, double depth, double height, const json& origin) {
    ok("body.box", {{"width", width}, {"depth", depth}, {"height", height}, {"origin", origin}});
  }
  json study(json args) { return unchanged_result("query.motion_study", std::move(args)); }
  // Each step holds a list with one value for each freedom of the joint, so a revolute joint gives
  // [[0.0],[30.0]] and not a flat list.
  static json values_of(const json& result) {
    json values = json::array();
    for (const json& step : result["steps"]) values.push_back(step["values"]);
    return values;
  }
};

TEST_F(MotionStudy, TheArmSweepsIntoTheBlockAtItsLastPose) {
  // Measured before the study and compared again at the end, to show that the sweep left the arm
  // in place.
  const json centre = result_of("query.measure", {{"entities", {"bd:2"}}});
  const json swept = study({{"joint", "jt:1"}, {"steps", 4}, {"from", 0}, {"to", 90}});
  EXPECT_EQ(swept["jointId"], "jt:1");
  EXPECT_EQ(swept["freedoms"], json({"the turn about the joint axis"}));
  EXPECT_EQ(swept["movingBodyIds"], json({"bd:2"}));
  // The plate and the block are checked as still bodies; the loose mesh is reported as skipped
  // instead of being silently left out.
  EXPECT_EQ(swept["checkedBodyIds"], json({"bd:1", "bd:3"}));
  EXPECT_EQ(swept["skipped"], json({"bd:4"}));
  // Both ends are included, so four steps make three intervals: 90 / 3 = 30 degrees each.
  EXPECT_EQ(values_of(swept), json::parse("[[0.0],[30.0],[60.0],[90.0]]"));

  // At 0 degrees the motion is the identity although the arm was drawn elsewhere, so motions count
  // from the arm's place in the assembly and not from its original box.
  const json& first = swept["steps"][0]["poses"][0];
  EXPECT_EQ(first["body"], "bd:2");
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t c = 0; c < 3; ++c) {
      EXPECT_NEAR(first["motion"]["linear"][r][c].get<double>(), r == c ? 1.0 : 0.0, 1e-12) << first;
    }
  }
  for (const char* axis : {"x", "y", "z"}) EXPECT_NEAR(first["motion"]["offset"][axis].get<double>(), 0, 1e-12);
  EXPECT_NEAR(first["boundingBox"]["min"]["x"].get<double>(), -15, 1e-6) << first;
  const json& last = swept["steps"][3]["poses"][0];
  // The arm reaches 20 from the pivot at y 5, so a quarter turn carries its end to y 25.
  EXPECT_NEAR(last["boundingBox"]["max"]["y"].get<double>(), 25, 1e-6) << last;

  // Flush on the plate all the way round, so only the block is hit.
  for (int j = 0; j < 3; ++j) EXPECT_EQ(swept["steps"][j]["collisions"], json::array()) << j;
  const json& hit = swept["steps"][3]["collisions"];
  ASSERT_EQ(hit.size(), 1u) << hit;
  EXPECT_EQ(hit[0]["bodies"], json::parse(R"([{"body":"bd:2","occurrence":"oc:2"},{"body":"bd:3","occurrence":null}])"));
  EXPECT_NEAR(hit[0]["volume"].get<double>(), 96, 1e-6);
  // The clear poses are 0, 1 and 2. Indexes count from zero, so the first collision is at index 3.
  EXPECT_EQ(swept["clearSteps"], 3);
  EXPECT_EQ(swept["firstCollision"], json::parse(R"({"index":3,"values":[90.0]})"));
  EXPECT_EQ(swept["ignored"], json::array());
  // Contact results are absent when no contacts were asked for; an empty list of contacts, tried
  // in a later test, does bring them back with a count of zero.
  EXPECT_FALSE(swept.contains("contactSteps"));
  EXPECT_FALSE(swept.contains("linkedJoints"));
  EXPECT_EQ(result_of("query.measure", {{"entities", {"bd:2"}}}), centre) << "the arm stays where it is";

  // With touching, the flush plate collides at every pose.
  EXPECT_EQ(study({{"joint", "jt:1"}, {"steps", 4}, {"from", 0}, {"to", 90}, {"touching", true}})["clearSteps"], 0);
}

// Without `from` and `to` the joint's limits are the range: seven steps over 90 degrees are 15
// apart, both ends included.
TEST_F(MotionStudy, TheJointsOwnLimitsAreSweptToTheirEnds) {
  const json own = study({{"joint", "jt:1"}, {"steps", 7}});
  EXPECT_EQ(values_of(own), json::parse("[[0.0],[15.0],[30.0],[45.0],[60.0],[75.0],[90.0]]"));
  // Eleven steps over 100 degrees are 10 apart. Step 9 lands on the limit of 90 and is accepted,
  // so step 10 is the first one outside.
  const json error = refused_unchanged("query.motion_study", {{"joint", "jt:1"}, {"steps", 11}, {"from", 0}, {"to", 100}});
  EXPECT_EQ(error["code"], "INVALID_ARGUMENT");
  EXPECT_EQ(error["messageId"], "motion_study.outside_limits");
  EXPECT_EQ(error["messageArgs"]["index"], 10);
  EXPECT_EQ(error["messageArgs"]["value"], "100\u00b0");
  EXPECT_EQ(error["message"], "Step 10 of the study (100\u00b0) is outside Revolute1's limits.");
  EXPECT_EQ(error["hint"],
            "This joint is limited to 0\u00b0 to 90\u00b0 there. Narrow `from` and `to` to that range, or edit the "
            "joint's limits with feature.edit - a study never reports a pose the drive would refuse.");
  EXPECT_EQ(error["entities"], json({"jt:1"}));
}

TEST_F(MotionStudy, AnIgnoredPairIsNotACollisionButAContactStillMeasuresIt) {
  // The pair is given with the still block first, here and in the contacts below, while the
  // answers put the moving arm first.
  ok("assembly.set_interference_ignored", {{"bodies", {"bd:3", "bd:2"}}, {"ignored", true}});
  const json swept =
      study({{"joint", "jt:1"}, {"steps", 4}, {"from", 0}, {"to", 90}, {"contacts", json::array({json::array({"bd:3", "bd:2"})})}});
  // Ignoring the pair makes all four poses clear, though the arm still overlaps the block at the
  // last one; the contact results carry that overlap.
  EXPECT_EQ(swept["clearSteps"], 4);
  EXPECT_EQ(swept["firstCollision"], nullptr);
  EXPECT_EQ(swept["ignored"],
            json::parse(R"([{"bodies":[{"body":"bd:2","occurrence":"oc:2"},{"body":"bd:3","occurrence":null}]}])"));
  // The closest of these poses is 60 degrees, where the block's corner at (8, 17) lies about 3.4
  // from the arm's centre line. Less the arm's half width of 2, the gap is about 1.4.
  for (int j = 0; j < 3; ++j) {
    const json& contact = swept["steps"][j]["contacts"][0];
    EXPECT_EQ(contact["state"], "apart") << contact;
    EXPECT_GT(contact["gap"].get<double>(), 1) << contact;
  }
  // At 90 degrees the arm covers x 3 to 7 and the block x 2 to 8, so they share the arm's full
  // width of 4 over the block's 6 in y and 4 in z.
  const json& met = swept["steps"][3]["contacts"][0];
  EXPECT_EQ(met["bodies"][0]["body"], "bd:2") << "stored moving body first";
  EXPECT_EQ(met["state"], "overlapping");
  EXPECT_NEAR(met["volume"].get<double>(), 96, 1e-6);
  EXPECT_EQ(swept["contactSteps"], 1);
  EXPECT_EQ(swept["firstContact"], json::parse(R"({"index":3,"values":[90.0]})"));

  const json none = study({{"joint", "jt:1"}, {"steps", 2}, {"contacts", json::array()}});
  EXPECT_EQ(none["steps"][0]["contacts"], json::array());
  EXPECT_EQ(none["contactSteps"], 0);
  EXPECT_EQ(none["firstContact"], nullptr);
}

TEST_F(MotionStudy, RefusalsNameWhatWasWrong) {
  json pairs = json::array();
  // The 65 entries are one valid pair repeated. They are refused for the shape of the list and not
  // as duplicates, so that check comes first.
  for (int i = 0; i < 65; ++i) pairs.push_back(json::array({"bd:2", "bd:3"}));
  // Two pairs are duplicates whichever body comes first. A mesh that a sweep merely skips is
  // refused once a contact pair names it. The end given as a list holds two values where this
  // joint has a single freedom.
  expect_refusals(
      "query.motion_study",
      {
          {"a placement for the joint", {{"joint", "oc:1"}, {"steps", 3}}, "INVALID_ARGUMENT", "motion_study.joint_id",
           {{"joint", "oc:1"}}, {"oc:1"}},
          {"no such joint", {{"joint", "jt:7"}, {"steps", 3}}, "UNKNOWN_ENTITY", "motion_study.unknown_joint",
           {{"id", "jt:7"}}, {"jt:7"}},
          {"one end", {{"joint", "jt:1"}, {"steps", 3}, {"to", 10}}, "INVALID_ARGUMENT",
           "motion_study.from_to_together", json::object(), {"jt:1"}},
          {"a text end", {{"joint", "jt:1"}, {"steps", 3}, {"from", {0, 1}}, {"to", 10}}, "INVALID_ARGUMENT",
           "motion_study.end_count"},
          {"65 contact pairs", {{"joint", "jt:1"}, {"steps", 3}, {"contacts", pairs}}, "INVALID_ARGUMENT",
           "motion_study.contacts_shape", {{"example", "[[\"bd:2\", \"bd:1\"]]"}}, json::array()},
          {"a pair of two still bodies", {{"joint", "jt:1"}, {"steps", 3}, {"contacts", json::array({json::array({"bd:1", "bd:3"})})}},
           "INVALID_ARGUMENT", "motion_study.contact_not_across",
           {{"index", 0}, {"first", "bd:1"}, {"second", "bd:3"}, {"joint", "Revolute1"}}, {"bd:1", "bd:3"}},
          {"a mesh in a pair", {{"joint", "jt:1"}, {"steps", 3}, {"contacts", json::array({json::array({"bd:2", "bd:4"})})}},
           "INVALID_ARGUMENT", "not_exact.untaught", nullptr, {"bd:4"},
           "not_exact_hint.other"},
          {"the same pair both ways", {{"joint", "jt:1"}, {"steps", 3}, {"contacts", json::array({json::array({"bd:3", "bd:2"}), json::array({"bd:2", "bd:3"})})}},
           "INVALID_ARGUMENT", "motion_study.contact_twice", {{"first", "bd:2"}, {"second", "bd:3"}}, {"bd:2", "bd:3"}},
          {"a link to itself", {{"joint", "jt:1"}, {"steps", 3}, {"links", {{{"joint", "jt:1"}, {"ratio", 2}}}}},
           "INVALID_ARGUMENT", "motion_link.self", {{"index", 0}, {"name", "Revolute1"}}, {"jt:1"}},
      });
}

}  // namespace
}  // namespace kelvo
