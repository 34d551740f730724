// feature.snap_fit and feature.living_hinge over the real kelvo-core. A beam with its hook grows
// from the top of a box, alone or with its window cut through a mating plate, as one undo step; two
// stacked boxes become one body held by a web along an edge, the second's id retired, and one undo
// gives both back. Every refusal, from a curved face to an opening that would part its piece,
// leaves the document and its history as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "joint_session.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// The beam 20 long, 2 thick and 6 wide with a hook 1 proud: its side profile, the rectangle and the
// hook's triangle under a 30 degree lead-in, carried across its width.
const double kBeam = (40 + std::sqrt(3.0) / 2) * 6;
// The window 6.4 wide, from 0.2 below the retaining face to 0.2 above the tip, through the 3.8 of
// the plate beside the hook.
const double kWindow = 6.4 * 3.8 * (20.2 - (20 - std::sqrt(3.0) - 0.2));

class FeatureSnapFit : public JointSession {
 protected:
  void SetUp() override {
    JointSession::SetUp();
    block = box(40, 20, 10, 0, 0, 0);
    top = face_facing(block, 1);
  }

  json beam(json more = json::object()) {
    json args = {{"faceId", top}, {"length", 20}, {"thickness", 2}, {"width", 6}, {"hook", 1}};
    args.update(more);
    return args;
  }

  std::string block;
  std::string top;
};

TEST_F(FeatureSnapFit, ABeamGrowsSquareOutOfTheFaceCentreAcrossItsLongAxis) {
  const json faces_before = face_ids(block);
  const std::string name = name_of(block);
  const json reply = ok("feature.snap_fit", beam());
  const json& made = reply["result"];
  EXPECT_EQ(last_step_label(), "Snap fit on " + name);
  EXPECT_EQ(made["bodyIds"], json::array({block}));
  EXPECT_FALSE(made.contains("catchBodyId"));
  EXPECT_EQ(made["catchAt"], 18.26794919243112);
  EXPECT_EQ(made["strain"], 0.0075);
  EXPECT_NEAR(made["origin"]["x"].get<double>(), 20, 1e-9);
  EXPECT_NEAR(made["origin"]["y"].get<double>(), 10, 1e-9);
  EXPECT_NEAR(made["origin"]["z"].get<double>(), 10, 1e-9);
  EXPECT_EQ(made["normal"], xyz(0, 0, 1));
  // Across the 40 x 20 face's long axis, so the beam's width lies along it.
  EXPECT_NEAR(std::abs(made["direction"]["y"].get<double>()), 1, 1e-12);
  EXPECT_EQ(made["direction"]["x"], 0);
  EXPECT_EQ(made["direction"]["z"], 0);
  for (const char* member : {"length", "thickness", "width", "hook"}) EXPECT_EQ(made[member], beam()[member]) << member;
  EXPECT_EQ(made["insertAngle"], 30);
  EXPECT_EQ(made["retainAngle"], 90);
  EXPECT_EQ(made["clearance"], 0.2);
  EXPECT_NEAR(kBeam, 245.196, 1e-3);
  EXPECT_NEAR(volume(block), 8000 + kBeam, 1e-3);
  EXPECT_EQ(solids_in(block), 1u);
  EXPECT_EQ(event_types(reply), std::vector<std::string>{"geometry.changed"});
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json::array({block}));
  EXPECT_EQ(made["faceIds"][block], face_ids(block));
  const std::set<std::string> seeds = new_face_seeds(made["faceIds"][block], faces_before, made["featureId"]);
  EXPECT_TRUE(seeds.contains("snap:beam")) << json(seeds);
  EXPECT_TRUE(seeds.contains("snap-beam-Side")) << json(seeds);

  ok("doc.undo");
  EXPECT_NEAR(volume(block), 8000, 1e-6);
  EXPECT_EQ(face_ids(block), faces_before);

  // A leaning retaining face takes its run from the beam; a direction out of the face is laid onto
  // it, and an `at` above the face is laid onto its plane.
  const json leaning = result_of("feature.snap_fit", beam({{"retainAngle", 45}, {"direction", xyz(1, 0, 5)},
                                                          {"at", xyz(10, 5, 30)}}));
  EXPECT_EQ(leaning["catchAt"], 17.26794919243112);
  EXPECT_EQ(leaning["direction"], xyz(1, 0, 0));
  EXPECT_NEAR(leaning["origin"]["x"].get<double>(), 10, 1e-9);
  EXPECT_NEAR(leaning["origin"]["y"].get<double>(), 5, 1e-9);
  EXPECT_NEAR(leaning["origin"]["z"].get<double>(), 10, 1e-9);
  ok("doc.undo");

  // A square face has no long axis: the hook points along its plane's first axis, and the beam is
  // built all the same.
  const std::string cube = box(20, 20, 20, 100, 0, 0);
  const json square = result_of("feature.snap_fit", beam({{"faceId", face_facing(cube, 1)}}));
  EXPECT_EQ(square["direction"], xyz(0, 1, 0));
  EXPECT_NEAR(volume(cube), 8000 + kBeam, 1e-3);
}

TEST_F(FeatureSnapFit, TheWindowTheHookCatchesInIsCutThroughTheMatingPlate) {
  const std::string plate = box(20, 3.8, 10, 10, 11.2, 25);
  const json faces_before[] = {face_ids(block), face_ids(plate)};
  const json reply = ok("feature.snap_fit", beam({{"direction", xyz(0, 1, 0)}, {"catchBodyId", plate}}));
  const json& made = reply["result"];
  EXPECT_EQ(made["bodyIds"], json::array({block, plate}));
  EXPECT_EQ(made["catchBodyId"], plate);
  EXPECT_EQ(made["direction"], xyz(0, 1, 0));
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json::array({block, plate}));
  EXPECT_NEAR(kWindow, 51.85, 1e-2);
  EXPECT_NEAR(volume(block), 8000 + kBeam, 1e-3);
  EXPECT_NEAR(volume(plate), 760 - kWindow, 1e-3);
  EXPECT_EQ(solids_in(plate), 1u);
  EXPECT_EQ(made["faceIds"][plate], face_ids(plate));
  const std::set<std::string> seeds = new_face_seeds(made["faceIds"][plate], faces_before[1], made["featureId"]);
  EXPECT_TRUE(seeds.contains("snap:window")) << json(seeds);

  // One undo gives both back.
  ok("doc.undo");
  EXPECT_NEAR(volume(block), 8000, 1e-6);
  EXPECT_NEAR(volume(plate), 760, 1e-6);
  EXPECT_EQ(face_ids(block), faces_before[0]);
  EXPECT_EQ(face_ids(plate), faces_before[1]);
}

TEST_F(FeatureSnapFit, RefusalsLeaveTheDocumentAsItWas) {
  const std::string drum = result_of("body.cylinder", {{"radius", 5}, {"height", 10}, {"origin", xyz(100, 0, 0)}})["bodyId"];
  std::string curved;
  for (int i = 0; i < 3 && curved.empty(); ++i) {
    const std::string id = "fc:" + drum.substr(3) + "." + std::to_string(i);
    if (result_of("query.measure", {{"entities", {id}}})["entities"][0]["surface"] == "cylinder") curved = id;
  }
  ASSERT_FALSE(curved.empty());
  const std::string behind = box(20, 3.8, 10, 10, 1.2, 25);    // on the side away from the hook
  const std::string narrow = box(4, 3.8, 10, 18, 11.2, 25);     // narrower than the window, past it up and down
  const std::string inside = box(4, 2.5, 1.5, 18, 11.5, 28.5);  // wholly inside the window
  const std::string above = box(20, 3.8, 4, 10, 11.2, 31);       // past the hook's side, above the window
  const std::string mesh = result_of("body.to_mesh", {{"body", block}})["bodyId"];
  const std::string mesh_face = "fc:" + mesh.substr(3) + ".0";
  const json along_y = xyz(0, 1, 0);
  expect_refusals(
      "feature.snap_fit",
      {{"a curved face", beam({{"faceId", curved}}), "INVALID_ARGUMENT", "snap_fit_cut.face_not_flat", nullptr,
        {curved}},
       {"a face of a mesh body, before the face is read", beam({{"faceId", mesh_face}}), "INVALID_ARGUMENT",
        "not_exact.snap_fit", {{"id", mesh}, {"representation", "mesh"}}, {mesh}, "not_exact_hint.other"},
       {"no such catch body", beam({{"catchBodyId", "bd:99"}}), "UNKNOWN_ENTITY", "entity.unknown_body",
        {{"id", "bd:99"}}, {"bd:99"}},
       {"a catch that is no id", beam({{"catchBodyId", "plate"}}), "UNKNOWN_ENTITY", "entity.unknown_body",
        {{"id", "plate"}}, json::array()},
       {"the beam's own body as catch", beam({{"catchBodyId", block}}), "INVALID_ARGUMENT",
        "snap_fit_cut.catch_is_beam_body", {{"id", block}}, {block}},
       {"a mesh catch body, by the registry's guard", beam({{"catchBodyId", mesh}}), "INVALID_ARGUMENT",
        "not_exact.untaught", nullptr, {mesh}, "not_exact_hint.other"},
       {"a direction of no length, before the hook is measured",
        beam({{"direction", xyz(0, 0, 0)}, {"length", 2}, {"retainAngle", 20}}), "INVALID_ARGUMENT",
        "snap_fit_cut.zero_direction", json::object(), json::array()},
       {"a hook that takes the whole beam", beam({{"length", 2}, {"retainAngle", 20}}), "INVALID_ARGUMENT",
        "snap_fit_cut.beam_too_short",
        {{"hook", "1"}, {"insert", "30"}, {"retain", "20"}, {"needed", "4.4795282270235"}, {"length", "2"}}, {top}},
       {"a direction out of the face", beam({{"direction", xyz(0, 0, 5)}}), "INVALID_ARGUMENT",
        "snap_fit_cut.direction_out_of_face", {{"id", top}}, {top}},
       {"a footprint off the face", beam({{"at", xyz(39.5, 10, 10)}}), "INVALID_ARGUMENT",
        "snap_fit_cut.footprint_off_face", nullptr, {top}},
       {"a catch behind the beam", beam({{"direction", along_y}, {"catchBodyId", behind}}), "INVALID_ARGUMENT",
        "snap_fit_cut.window_misses_catch", {{"name", name_of(behind)}, {"id", behind}}, {behind, top}},
       {"a catch beside the hook but above the window", beam({{"direction", along_y}, {"catchBodyId", above}}),
        "INVALID_ARGUMENT", "snap_fit_cut.window_misses_catch", {{"name", name_of(above)}, {"id", above}},
        {above, top}},
       {"a catch the window would part", beam({{"direction", along_y}, {"catchBodyId", narrow}}), "INVALID_ARGUMENT",
        "snap_fit_cut.window_severs_catch", {{"name", name_of(narrow)}, {"id", narrow}, {"count", 2}}, {narrow}},
       {"a catch wholly inside the window", beam({{"direction", along_y}, {"catchBodyId", inside}}), "RESULT_INVALID",
        "snap_fit.cutting_window_would_leave", {{"catch", inside}}, {inside}}});

  // The details and sentences clients read.
  const json flat = error_of("feature.snap_fit", beam({{"faceId", curved}}));
  EXPECT_EQ(flat["message"], "Face " + curved + " is a cylinder.");
  EXPECT_FALSE(flat.contains("details"));
  const json short_beam = error_of("feature.snap_fit", beam({{"length", 2}, {"retainAngle", 20}}));
  EXPECT_EQ(short_beam["details"]["reason"], "tooShort");
  EXPECT_NEAR(short_beam["details"]["needed"].get<double>(), 4.4795282270235, 1e-12);
  EXPECT_EQ(short_beam["message"],
            "A hook 1 mm proud with a 30 degree lead-in and a 20 degree retaining face takes 4.4795282270235 mm of the "
            "beam's length, which leaves nothing of a 2 mm beam to bend.");
  const json zero = error_of("feature.snap_fit", beam({{"direction", xyz(0, 0, 0)}}));
  EXPECT_FALSE(zero.contains("details"));
  EXPECT_EQ(zero["hint"],
            "Give direction a way across the face, e.g. {\"x\": 1, \"y\": 0, \"z\": 0}, or omit it for across the face's "
            "long axis.");
  // The beam 2 thick across Y and 6 wide along X at x 39.5: the second inset corner, past x = 40.
  const json off = error_of("feature.snap_fit", beam({{"at", xyz(39.5, 10, 10)}}));
  EXPECT_EQ(off["details"]["reason"], "offFace");
  const json& at = off["details"]["at"];
  EXPECT_GT(at["x"].get<double>(), 40);
  EXPECT_NEAR(at["z"].get<double>(), 10, 1e-9);
  EXPECT_EQ(off["messageArgs"]["thickness"], "2");
  EXPECT_EQ(off["messageArgs"]["width"], "6");
  EXPECT_EQ(error_of("feature.snap_fit", beam({{"direction", along_y}, {"catchBodyId", behind}}))["details"],
            (json{{"reason", "missesCatch"}}));
  EXPECT_EQ(error_of("feature.snap_fit", beam({{"direction", along_y}, {"catchBodyId", narrow}}))["details"],
            (json{{"reason", "severs"}}));
}

// A body of two solids, one over the other: a beam on the lower one's top is joined to it alone,
// and one long enough to reach the upper solid would bridge the two and is refused.
TEST_F(FeatureSnapFit, ABeamThatWouldBridgeTwoSolidsOfItsBodyIsRefused) {
  const std::string pair = box(10, 10, 10, 100, 0, 0);
  ok("feature.combine", {{"target", pair}, {"tools", {box(10, 10, 10, 100, 0, 15)}}, {"operation", "join"}});
  std::string lower_top;
  for (int i = 0; i < 12 && lower_top.empty(); ++i) {
    const std::string id = "fc:" + pair.substr(3) + "." + std::to_string(i);
    const json row = result_of("query.measure", {{"entities", {id}}})["entities"][0];
    if (row["normal"] == xyz(0, 0, 1) && std::abs(row["centroid"]["z"].get<double>() - 10) < 1e-9) lower_top = id;
  }
  ASSERT_FALSE(lower_top.empty());
  const json bridging = refused_unchanged(
      "feature.snap_fit", {{"faceId", lower_top}, {"length", 20}, {"thickness", 2}, {"width", 3}, {"hook", 0.5}});
  EXPECT_EQ(bridging["code"], "RESULT_INVALID");
  EXPECT_EQ(bridging["messageId"], "snap_fit.beam_would_join_would");
  EXPECT_EQ(bridging["messageArgs"], (json{{"body", pair}}));
  EXPECT_EQ(bridging["entities"], json::array({lower_top}));
  result_of("feature.snap_fit", {{"faceId", lower_top}, {"length", 4}, {"thickness", 2}, {"width", 3}, {"hook", 0.5}});
  EXPECT_NEAR(volume(pair), 2000 + 2 * 4 * 3 + 0.5 * 0.5 * (0.5 * std::sqrt(3.0)) * 3, 1e-3);
}

// The stacked boxes of the joints, 20 x 40 x 10 each.
class FeatureLivingHinge : public JointSession {
 protected:
  void SetUp() override {
    JointSession::SetUp();
    bottom = box(20, 40, 10, 0, 0, 0);
    top = box(20, 40, 10, 0, 0, 10);
  }

  // The body's one edge along X at y `y` and height `z`.
  std::string edge_along_x(const std::string& body, double y, double z) {
    const std::vector<std::string> found = edges_where(body, [&](double, double ey, double ez) {
      return std::abs(ey - y) < 1e-6 && std::abs(ez - z) < 1e-6;
    });
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? std::string() : found.front();
  }

  std::string bottom;
  std::string top;
};

TEST_F(FeatureLivingHinge, TheTopIsOpenedAndJoinedToTheBottomByAWebAlongTheEdge) {
  const json faces_before[] = {face_ids(bottom), face_ids(top)};
  const std::string names[] = {name_of(bottom), name_of(top)};
  const std::string edge = edge_along_x(bottom, 0, 10);
  const json reply = ok("feature.living_hinge", {{"bodyIds", {bottom, top}}, {"edgeId", edge}});
  const json& made = reply["result"];
  EXPECT_EQ(last_step_label(), "Living hinge " + names[0] + " to " + names[1]);
  EXPECT_EQ(made["bodyIds"], json::array({bottom}));
  EXPECT_EQ(made["removedBodyIds"], json::array({top}));
  EXPECT_EQ(made["strain"], 0.3141592653589793);
  EXPECT_EQ(made["thickness"], 0.4);
  EXPECT_EQ(made["length"], 2);
  EXPECT_EQ(made["plane"]["normal"], xyz(0, 0, 1));
  const json& from = made["from"];
  const json& to = made["to"];
  for (const char* axis : {"x", "y", "z"}) {
    EXPECT_NEAR(to[axis].get<double>() - from[axis].get<double>(), 20 * made["direction"][axis].get<double>(), 1e-9);
  }
  EXPECT_NEAR(std::abs(made["direction"]["x"].get<double>()), 1, 1e-12);
  EXPECT_NEAR(from["y"].get<double>(), 0, 1e-9);
  EXPECT_NEAR(from["z"].get<double>(), 10, 1e-9);
  // Both boxes less the 20 x 40 x 2 opening, but for the 20 x 0.4 x 2 web.
  EXPECT_NEAR(volume(bottom), 14416, 1e-6);
  EXPECT_EQ(solids_in(bottom), 1u);
  EXPECT_TRUE(name_of(top).empty());
  EXPECT_EQ(event_types(reply), std::vector<std::string>{"geometry.changed"});
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json::array({bottom, top}));
  EXPECT_EQ(made["faceIds"], (json{{bottom, face_ids(bottom)}}));
  // The bottom keeps every face it had.
  const std::set<std::string> kept(made["faceIds"][bottom].begin(), made["faceIds"][bottom].end());
  for (const json& id : faces_before[0]) EXPECT_TRUE(kept.contains(id)) << id;
  const std::set<std::string> seeds = new_face_seeds(made["faceIds"][bottom], faces_before[0], made["featureId"]);
  EXPECT_TRUE(seeds.contains("hinge:piece")) << json(seeds);
  EXPECT_TRUE(seeds.contains("hinge-piece-Top")) << json(seeds);

  // One undo brings both back, with their face ids.
  ok("doc.undo");
  EXPECT_NEAR(volume(bottom), 8000, 1e-6);
  EXPECT_NEAR(volume(top), 8000, 1e-6);
  EXPECT_EQ(face_ids(bottom), faces_before[0]);
  EXPECT_EQ(face_ids(top), faces_before[1]);

  // The same rim named on the top piece gives the same hinge; a longer web strains half as much.
  const json named_on_top = result_of("feature.living_hinge",
                                      {{"bodyIds", {bottom, top}}, {"edgeId", edge_along_x(top, 0, 10)}, {"length", 4}});
  EXPECT_EQ(named_on_top["strain"], 0.3141592653589793 / 2);
  EXPECT_NEAR(volume(bottom), 16000 - (3200 - 32), 1e-6);
}

TEST_F(FeatureLivingHinge, RefusalsLeaveTheDocumentAsItWas) {
  const std::string edge = edge_along_x(bottom, 0, 10);
  const std::string away = box(20, 40, 10, 300, 0, 0);
  // A top shorter than the bottom: its end at y 30 is where only it ends.
  const std::string long_bottom = box(20, 40, 10, 100, 0, 0);
  const std::string short_top = box(20, 30, 10, 100, 0, 10);
  // Pieces 4 wide, for a web 5 thick.
  const std::string thin_bottom = box(20, 4, 10, 200, 0, 0);
  const std::string thin_top = box(20, 4, 10, 200, 0, 10);
  const std::string drum = result_of("body.cylinder", {{"radius", 5}, {"height", 10}, {"origin", xyz(10, 20, 10)}})["bodyId"];
  const json circles = result_of("query.edges", {{"bodyId", drum}})["edges"];
  std::string circle;
  for (const json& e : circles) {
    if (result_of("query.measure", {{"entities", {e["id"]}}})["entities"][0]["curve"] == "circle") circle = e["id"];
  }
  ASSERT_FALSE(circle.empty());
  const std::vector<std::string> uprights = edges_where(bottom, [](double x, double y, double) {
    return std::abs(x) < 1e-6 && std::abs(y) < 1e-6;
  });
  const std::string mesh = result_of("body.to_mesh", {{"body", top}})["bodyId"];
  const std::string helix = result_of("body.helix", {{"turns", 2}, {"pitch", 4}, {"radius", 10}})["bodyId"];
  const std::string sheet = result_of("body.test_sheet", {{"face", 5}})["bodyId"];
  const json both = json::array({bottom, top});
  const std::string missing_edge = "eg:99.1";
  const std::string gone = "eg:" + bottom.substr(3) + ".999";
  expect_refusals(
      "feature.living_hinge",
      {{"one piece named twice", {{"bodyIds", {bottom, bottom}}, {"edgeId", edge}}, "INVALID_ARGUMENT",
        "living_hinge_cut.piece_named_twice", {{"id", bottom}}, {bottom}},
       {"no such piece", {{"bodyIds", {bottom, "bd:99"}}, {"edgeId", edge}}, "UNKNOWN_ENTITY", "entity.unknown_body",
        {{"id", "bd:99"}}, {"bd:99"}},
       {"a mesh piece, by the registry's guard", {{"bodyIds", {bottom, mesh}}, {"edgeId", edge}}, "INVALID_ARGUMENT",
        "not_exact.untaught", nullptr, {mesh}, "not_exact_hint.other"},
       {"a wire piece", {{"bodyIds", {helix, top}}, {"edgeId", edge}}, "INVALID_ARGUMENT", "wire_body.living_hinge",
        {{"id", helix}}, {helix}, "wire_body_hint.sweep"},
       {"a sheet piece", {{"bodyIds", {bottom, sheet}}, {"edgeId", edge}}, "INVALID_ARGUMENT",
        "living_hinge_cut.sheet_body", {{"id", sheet}}, {sheet}, "dowel_join.sheet_body.hint"},
       {"a face id as the edge", {{"bodyIds", both}, {"edgeId", "fc:1.2"}}, "INVALID_ARGUMENT",
        "living_hinge_cut.not_edge_id", {{"text", "fc:1.2"}}, json::array()},
       {"a body id as the edge", {{"bodyIds", both}, {"edgeId", bottom}}, "INVALID_ARGUMENT",
        "living_hinge_cut.not_edge_id", {{"text", bottom}}, json::array()},
       {"an edge of a third body", {{"bodyIds", both}, {"edgeId", edge_along_x(away, 0, 10)}}, "INVALID_ARGUMENT",
        "living_hinge_cut.edge_of_other_body",
        {{"edge", edge_along_x(away, 0, 10)}, {"owner", away}, {"first", bottom}, {"second", top}},
        {edge_along_x(away, 0, 10)}},
       {"an edge of no body", {{"bodyIds", both}, {"edgeId", missing_edge}}, "UNKNOWN_ENTITY", "entity.unknown_body",
        {{"id", "bd:99"}}, {missing_edge}},
       {"an edge the piece does not have", {{"bodyIds", both}, {"edgeId", gone}}, "UNKNOWN_ENTITY",
        "living_hinge.edge_exists", {{"edge", gone}, {"owner", bottom}}, {gone}},
       {"a circular edge", {{"bodyIds", {bottom, drum}}, {"edgeId", circle}}, "INVALID_ARGUMENT",
        "living_hinge_cut.edge_not_straight", {{"edge", circle}}, {circle}},
       {"pieces apart", {{"bodyIds", {bottom, away}}, {"edgeId", edge}}, "INVALID_ARGUMENT",
        "living_hinge_cut.no_shared_face", {{"first", bottom}, {"second", away}}, {bottom, away}},
       {"an upright edge", {{"bodyIds", both}, {"edgeId", uprights.at(0)}}, "INVALID_ARGUMENT",
        "living_hinge_cut.edge_not_on_rim", {{"edge", uprights.at(0)}, {"first", bottom}, {"second", top}},
        {uprights.at(0)}},
       {"an edge where only one piece ends",
        {{"bodyIds", {long_bottom, short_top}}, {"edgeId", edge_along_x(short_top, 30, 10)}}, "INVALID_ARGUMENT",
        "living_hinge_cut.edge_not_on_rim", nullptr, {edge_along_x(short_top, 30, 10)}},
       {"a web wider than the pieces",
        {{"bodyIds", {thin_bottom, thin_top}}, {"edgeId", edge_along_x(thin_bottom, 0, 10)}, {"thickness", 5}},
        "INVALID_ARGUMENT", "living_hinge_cut.web_off_face", nullptr,
        {edge_along_x(thin_bottom, 0, 10), thin_bottom, thin_top}},
       {"an opening deeper than the top", {{"bodyIds", both}, {"edgeId", edge}, {"length", 12}}, "INVALID_ARGUMENT",
        "living_hinge_cut.piece_too_shallow",
        {{"name", name_of(top)}, {"id", top}, {"reach", "10"}, {"first", bottom}, {"length", "12"}}, {top}}});

  // The details clients read, beside the sentences.
  EXPECT_EQ(error_of("feature.living_hinge", {{"bodyIds", {bottom, away}}, {"edgeId", edge}})["details"],
            (json{{"reason", "noSharedFace"}}));
  EXPECT_EQ(error_of("feature.living_hinge", {{"bodyIds", both}, {"edgeId", uprights.at(0)}})["details"],
            (json{{"reason", "notOnRim"}}));
  EXPECT_FALSE(error_of("feature.living_hinge", {{"bodyIds", both}, {"edgeId", "fc:1.2"}}).contains("details"));
  EXPECT_EQ(error_of("feature.living_hinge", {{"bodyIds", both}, {"edgeId", edge}, {"length", 12}})["details"],
            (json{{"reason", "runsOut"}, {"depth", 10}}));
  // The first sample off the pieces: the second inset corner, 5 into a face 4 wide.
  const json wide = error_of("feature.living_hinge", {{"bodyIds", {thin_bottom, thin_top}},
                                                      {"edgeId", edge_along_x(thin_bottom, 0, 10)},
                                                      {"thickness", 5}});
  EXPECT_EQ(wide["details"]["reason"], "offFace");
  EXPECT_NEAR(wide["details"]["at"]["y"].get<double>(), 5 - 1e-6, 1e-9);
  EXPECT_NEAR(wide["details"]["at"]["z"].get<double>(), 10, 1e-9);
  EXPECT_NEAR(std::abs(wide["details"]["at"]["x"].get<double>() - 210), 10 - 1e-6, 1e-9);
  EXPECT_EQ(wide["messageArgs"]["length"], "20");
  EXPECT_EQ(wide["messageArgs"]["thickness"], "5");
}

// A top that holds together only through a slab within the opening's depth of the face: the
// opening parts it, but for the web.
TEST_F(FeatureLivingHinge, AnOpeningThatWouldPartTheSecondPieceIsRefused) {
  const std::string slab = box(20, 40, 10, 100, 0, 10);
  ok("feature.combine", {{"target", slab}, {"tools", {box(20, 20, 10, 100, 10, 11)}}, {"operation", "cut"}});
  const std::string under = box(20, 40, 10, 100, 0, 0);
  const json error = refused_unchanged("feature.living_hinge", {{"bodyIds", {under, slab}},
                                                                {"edgeId", edge_along_x(under, 0, 10)}});
  EXPECT_EQ(error["messageId"], "living_hinge_cut.severs_piece");
  EXPECT_EQ(error["messageArgs"], (json{{"length", "2"}, {"name", name_of(slab)}, {"id", slab}, {"count", 2}}));
  EXPECT_EQ(error["entities"], json::array({slab}));
  EXPECT_EQ(error["details"], (json{{"reason", "severs"}}));
}

}  // namespace
}  // namespace kelvo
