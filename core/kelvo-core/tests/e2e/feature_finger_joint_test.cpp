// feature.finger_joint over the real kelvo-core: an upright plate standing on the edge of a flat
// one takes the end fingers and every second one between, the flat plate keeps the rest and loses
// the sockets, both staying one solid, as one undo step that gives both back; a T joint's sockets
// stop inside the plate; and every refusal, from the plates named the wrong way round to fingers
// too fine to hold, leaves the document and its history as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "joint_session.hpp"

namespace kelvo {
namespace {

using namespace e2e;

class FeatureFingerJoint : public JointSession {
 protected:
  void SetUp() override {
    JointSession::SetUp();
    upright = box(100, 5, 45, 0, 0, 5);
    flat = box(100, 40, 5, 0, 0, 0);
  }

  std::string upright;  // its end face, 100 x 5, on the flat plate's top
  std::string flat;
};

constexpr double kStep = 100.0 / 11;
// Six fingers 5 x 5 through the flat plate: two end ones half a clearance short, four inner ones a
// whole one.
constexpr double kFingers = (2 * (kStep - 0.1) + 4 * (kStep - 0.2)) * 5 * 5;
// Their sockets, a clearance longer each way, out through the plate's ends and its near edge and a
// clearance past the upright's inner face.
constexpr double kSockets = (2 * (kStep + 0.1) + 4 * (kStep + 0.2)) * 5.2 * 5;

TEST_F(FeatureFingerJoint, TheCornerIsCutIntoElevenFingersAsOneUndoStep) {
  const json faces_before[] = {face_ids(upright), face_ids(flat)};
  const json reply = ok("feature.finger_joint", {{"bodyIds", {upright, flat}}});
  const json& made = reply["result"];
  EXPECT_EQ(made["bodyIds"], json::array({upright, flat}));
  EXPECT_EQ(made["fingers"], 11);
  EXPECT_NEAR(made["fingerWidth"].get<double>(), kStep, 1e-12);
  EXPECT_EQ(made["depth"], 5);
  EXPECT_NEAR(made["length"].get<double>(), 100, 1e-9);
  EXPECT_NEAR(made["width"].get<double>(), 5, 1e-9);
  EXPECT_EQ(made["clearance"], 0.2);
  EXPECT_EQ(made["plane"]["normal"], xyz(0, 0, -1));
  EXPECT_NEAR(std::abs(made["direction"]["x"].get<double>()), 1, 1e-12);
  // The corner at one end of the joint, on the upright's outer face.
  const json& corner = made["origin"];
  EXPECT_NEAR(std::min(corner["x"].get<double>(), 100 - corner["x"].get<double>()), 0, 1e-9);
  EXPECT_NEAR(corner["z"].get<double>(), 5, 1e-9);
  EXPECT_NEAR(kFingers, 1338.636, 1e-3);
  EXPECT_NEAR(kSockets, 1444.182, 1e-3);
  EXPECT_NEAR(volume(upright), 22500 + kFingers, 1e-2);
  EXPECT_NEAR(volume(flat), 20000 - kSockets, 1e-2);
  ASSERT_EQ(reply["events"].size(), 1u);
  EXPECT_EQ(reply["events"][0]["type"], "geometry.changed");
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json::array({upright, flat}));
  EXPECT_EQ(last_step_label(), "Finger joint " + name_of(upright) + " to " + name_of(flat));

  // The new faces are the feature's: the fingers' by number, the sockets' walls by the socket
  // blocks' face keys.
  const std::string feature = made["featureId"];
  const char* general[] = {"finger:finger", "finger:socket"};
  const std::string plates[] = {upright, flat};
  for (int plate = 0; plate < 2; ++plate) {
    SCOPED_TRACE(plates[plate]);
    EXPECT_EQ(made["faceIds"][plates[plate]], face_ids(plates[plate]));
    const std::set<std::string> seeds = new_face_seeds(made["faceIds"][plates[plate]], faces_before[plate], feature);
    EXPECT_TRUE(seeds.contains(general[plate])) << json(seeds);
  }
  EXPECT_EQ(solids_in(upright), 1u);
  EXPECT_EQ(solids_in(flat), 1u);

  ok("doc.undo");
  EXPECT_NEAR(volume(upright), 22500, 1e-6);
  EXPECT_NEAR(volume(flat), 20000, 1e-6);
  EXPECT_EQ(face_ids(upright), faces_before[0]);
  EXPECT_EQ(face_ids(flat), faces_before[1]);

  // Five fingers without play: what the upright gains the flat plate loses, to the cube.
  const json five = result_of("feature.finger_joint", {{"bodyIds", {upright, flat}}, {"fingers", 5}, {"clearance", 0}});
  EXPECT_EQ(five["fingers"], 5);
  EXPECT_EQ(five["fingerWidth"], 20);
  EXPECT_NEAR(volume(upright), 22500 + 1500, 1e-2);
  EXPECT_NEAR(volume(flat), 20000 - 1500, 1e-2);
  ok("doc.undo");
  // About 20 mm wide: the nearest odd count, 5.
  EXPECT_EQ(result_of("feature.finger_joint", {{"bodyIds", {upright, flat}}, {"fingerWidth", 20}})["fingers"], 5);
}

// The upright standing 15 mm in from the flat plate's edge: the sockets stop a clearance past both
// of its faces and the plate stays whole.
TEST_F(FeatureFingerJoint, ATJointsSocketsStopInsideThePlate) {
  const std::string inner = box(100, 5, 45, 0, 15, 5);
  ok("feature.finger_joint", {{"bodyIds", {inner, flat}}});
  EXPECT_NEAR(volume(inner), 22500 + kFingers, 1e-2);
  EXPECT_NEAR(volume(flat), 20000 - kSockets / 5.2 * 5.4, 1e-2);
  EXPECT_EQ(solids_in(flat), 1u);
}

TEST_F(FeatureFingerJoint, RefusalsLeaveTheDocumentAsItWas) {
  const std::string raised = box(100, 5, 45, 0, 0, 6);
  const std::string beside = box(100, 5, 45, 100, 0, 5);  // meets the flat plate's top along a line
  const std::string half = box(100, 40, 5, 0, 40, 0);     // the other half of one wide plate
  const std::string mesh = result_of("body.to_mesh", {{"body", flat}})["bodyId"];
  const std::string helix = result_of("body.helix", {{"turns", 2}, {"pitch", 4}, {"radius", 10}})["bodyId"];
  const std::string sheet = result_of("body.test_sheet", {{"face", 5}})["bodyId"];
  const json both = json::array({upright, flat});
  expect_refusals(
      "feature.finger_joint",
      {{"one plate named twice", {{"bodyIds", {flat, flat}}}, "INVALID_ARGUMENT",
        "finger_joint_cut.plate_named_twice", {{"id", flat}}, {flat}},
       {"two plates that do not exist: the first is named", {{"bodyIds", {"bd:98", "bd:99"}}}, "UNKNOWN_ENTITY",
        "entity.unknown_body", {{"id", "bd:98"}}, {"bd:98"}},
       {"a mesh plate", {{"bodyIds", {upright, mesh}}}, "INVALID_ARGUMENT", "not_exact.untaught", nullptr, {mesh},
        "not_exact_hint.other"},
       {"a wire plate", {{"bodyIds", {helix, flat}}}, "INVALID_ARGUMENT", "wire_body.finger_joint", {{"id", helix}},
        {helix}, "wire_body_hint.sweep"},
       {"a sheet plate", {{"bodyIds", {upright, sheet}}}, "INVALID_ARGUMENT", "finger_joint_cut.sheet_body",
        {{"id", sheet}}, {sheet}, "dowel_join.sheet_body.hint"},
       {"a count and a width", {{"bodyIds", both}, {"fingers", 4}, {"fingerWidth", 10}}, "INVALID_ARGUMENT",
        "finger_joint_cut.both_divisions", json::object(), json::array()},
       {"an even count", {{"bodyIds", both}, {"fingers", 4}}, "INVALID_ARGUMENT", "finger_joint_cut.even_count",
        {{"sent", 4}, {"below", 3}, {"above", 5}}, json::array()},
       {"the upright raised 1 mm", {{"bodyIds", {raised, flat}}}, "INVALID_ARGUMENT", "finger_joint_cut.no_shared_face",
        {{"first", raised}, {"second", flat}}, {raised, flat}},
       {"the plates the other way round", {{"bodyIds", {flat, upright}}}, "INVALID_ARGUMENT",
        "finger_joint_cut.not_a_corner",
        {{"first", flat}, {"second", upright}, {"areaFirst", "4000"}, {"areaSecond", "500"}, {"larger", "yes"}},
        {flat, upright}},
       {"two halves of one plate", {{"bodyIds", {flat, half}}}, "INVALID_ARGUMENT", "finger_joint_cut.not_a_corner",
        {{"first", flat}, {"second", half}, {"areaFirst", "500"}, {"areaSecond", "500"}, {"larger", "no"}},
        {flat, half}},
       {"faces that meet along a line", {{"bodyIds", {beside, flat}}}, "INVALID_ARGUMENT",
        "finger_joint_cut.faces_do_not_overlap", {{"first", beside}, {"second", flat}}, {beside, flat}},
       {"fingers too fine to hold", {{"bodyIds", both}, {"fingers", 101}}, "INVALID_ARGUMENT",
        "finger_joint_cut.fingers_too_fine",
        {{"count", 101}, {"length", "100"}, {"step", "0.9900990099009901"}, {"clearance", "0.2"},
         {"narrowest", "0.7900990099009901"}, {"least", "1"}, {"needed", "1.2"}},
        both}});

  // The details clients read, beside the sentences.
  EXPECT_FALSE(error_of("feature.finger_joint", {{"bodyIds", both}, {"fingers", 4}}).contains("details"));
  EXPECT_EQ(error_of("feature.finger_joint", {{"bodyIds", {flat, upright}}})["details"], (json{{"reason", "notACorner"}}));
  EXPECT_EQ(error_of("feature.finger_joint", {{"bodyIds", {flat, upright}}})["hint"],
            "Name the plates the other way round - the one whose END meets the other's side first.");
  EXPECT_EQ(error_of("feature.finger_joint", {{"bodyIds", {flat, half}}})["hint"],
            "These look like one plate cut straight across - feature.dovetail or feature.dowel joins those.");
  EXPECT_EQ(error_of("feature.finger_joint", {{"bodyIds", both}, {"fingers", 4}})["hint"], "Send 3 or 5.");
  EXPECT_EQ(error_of("feature.finger_joint", {{"bodyIds", both}, {"fingers", 101}})["details"],
            (json{{"reason", "tooFine"}, {"step", 100.0 / 101}, {"needed", 1.2}, {"fingers", 101}}));
  EXPECT_EQ(error_of("feature.finger_joint", {{"bodyIds", {beside, flat}}})["details"], (json{{"reason", "noOverlap"}}));
}

TEST_F(FeatureFingerJoint, AFlatPlateThatIsNotWholeOrEvenBehindTheCornerIsRefused) {
  // A hole 4 mm across through the flat plate under the upright's end.
  const std::string holed = box(100, 40, 5, 200, 0, 0);
  const std::string on_holed = box(100, 5, 45, 200, 0, 5);
  const std::string drill =
      result_of("body.cylinder", {{"radius", 2}, {"height", 7}, {"origin", xyz(250, 2.5, -1)}})["bodyId"];
  ok("feature.combine", {{"target", holed}, {"tools", {drill}}, {"operation", "cut"}});
  const json hole = refused_unchanged("feature.finger_joint", {{"bodyIds", {on_holed, holed}}});
  EXPECT_EQ(hole["messageId"], "finger_joint_cut.not_rectangular");
  EXPECT_EQ(hole["entities"], json::array({on_holed, holed}));
  EXPECT_EQ(hole["details"]["reason"], "notRectangular");
  const json& in_hole = hole["details"]["at"];
  EXPECT_LT(std::hypot(in_hole["x"].get<double>() - 250, in_hole["y"].get<double>() - 2.5), 2);
  EXPECT_NEAR(in_hole["z"].get<double>(), 5, 1e-9);

  // A step 1 mm deep in its underside under the middle of the joint, where the middle probes are,
  // whichever end the joint is measured from.
  const std::string stepped = box(100, 40, 5, 400, 0, 0);
  const std::string on_stepped = box(100, 5, 45, 400, 0, 5);
  const std::string step = box(20, 40, 1, 440, 0, -1);
  ok("feature.combine", {{"target", stepped}, {"tools", {step}}, {"operation", "join"}});
  const json uneven = refused_unchanged("feature.finger_joint", {{"bodyIds", {on_stepped, stepped}}});
  EXPECT_EQ(uneven["messageId"], "finger_joint_cut.uneven_plate");
  EXPECT_EQ(uneven["entities"], json::array({stepped}));
  EXPECT_EQ(uneven["details"]["reason"], "uneven");
  EXPECT_NEAR(uneven["details"]["at"]["x"].get<double>(), 450, 1e-9);
  EXPECT_NEAR(uneven["details"]["at"]["z"].get<double>(), 5, 1e-9);
  EXPECT_EQ(uneven["messageArgs"]["name"], name_of(stepped));

  // A flat plate no wider than the upright's end, only longer: every socket cuts right across it.
  const std::string strip = box(120, 5, 5, 590, 0, 0);
  const std::string on_strip = box(100, 5, 45, 600, 0, 5);
  const json severed = refused_unchanged("feature.finger_joint", {{"bodyIds", {on_strip, strip}}});
  EXPECT_EQ(severed["messageId"], "finger_joint_cut.severs_plate");
  EXPECT_EQ(severed["messageArgs"], (json{{"name", name_of(strip)}, {"id", strip}, {"count", 7}}));
  EXPECT_EQ(severed["details"], (json{{"reason", "severs"}}));
}

}  // namespace
}  // namespace kelvo
