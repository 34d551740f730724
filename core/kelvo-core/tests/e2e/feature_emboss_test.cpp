// feature.emboss end to end on the real kelvo-core: pictures raised off and sunk into flat faces
// and wrapped round cylinders, several profiles and lettering as one feature, the edit that
// replays it, and the refusals with their exact codes and texts.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

const std::string kEmbossFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

json emboss_rectangle(double x0, double y0, double x1, double y1) {
  return {{"type", "rectangle"}, {"start", xy(x0, y0)}, {"end", xy(x1, y1)}};
}

class FeatureEmboss : public CoreSession {
 protected:
  void SetUp() override {
    start();
    result_of("doc.new");
  }

  // The first face of the body's reply whose measured row satisfies `wanted`.
  std::string face_where(const json& made, const std::function<bool(const json&)>& wanted) {
    const json rows = result_of("query.measure", {{"entities", made["faceIds"]}})["entities"];
    for (const json& row : rows) {
      if (wanted(row)) return row["id"];
    }
    ADD_FAILURE() << "no such face among " << rows;
    return "";
  }
  std::string top_face(const json& made) {
    const double top = made["boundingBox"]["max"]["z"];
    return face_where(made, [top](const json& row) {
      return row["surface"] == "plane" && std::abs(row["centroid"]["z"].get<double>() - top) < 1e-9;
    });
  }
  std::string side_face(const json& made) {
    return face_where(made, [](const json& row) { return row["surface"] == "cylinder"; });
  }
  // A sketch on `support` (sketch.new's arguments) holding the curves.
  std::string sketch_of(const json& support, const std::vector<json>& curves) {
    const std::string sketch = result_of("sketch.new", support)["sketchId"];
    ok("sketch.draw", {{"sketchId", sketch}, {"curves", curves}});
    return sketch;
  }
  // A sketch on the plane y = -radius, which touches a Z-axis cylinder of that radius on its -y
  // side; the sketch's x runs across the axis and its y along it.
  std::string tangent_sketch(double radius, const std::vector<json>& curves) {
    const json plane = result_of("construct.plane", {{"type", "offset"}, {"plane", "XZ"}, {"distance", radius}});
    return sketch_of({{"constructionPlane", plane["planeId"]}}, curves);
  }
  // What the faces `made` names that the feature made were made from: curve ids and caps.
  std::set<std::string> seeds_of_new_faces(const json& made) {
    std::set<std::string> seeds;
    for (const json& face : made["faceIds"].front()) {
      const json row = result_of("query.provenance", {{"entity", face}});
      if (row["madeBy"] != made["featureId"]) continue;
      for (const json& seed : row["seeds"]) seeds.insert(seed.get<std::string>());
    }
    return seeds;
  }
  json refused(const json& args) { return refused_unchanged("feature.emboss", args); }
};

TEST_F(FeatureEmboss, APictureIsRaisedOffAndSunkIntoAFlatFaceAndEditedAndUndone) {
  const json box = result_of("body.box", {{"width", 40}, {"depth", 20}, {"height", 10}});
  const std::string top = top_face(box);
  // Drawn on the base plane ten below the face: the picture is moved straight onto it.
  sketch_of({{"plane", "XY"}}, {emboss_rectangle(5, 5, 15, 10)});
  const std::size_t steps = history_steps();

  const json raised = ok("feature.emboss", {{"profiles", {"pr:1.0"}}, {"face", top}, {"depth", 1}, {"mode", "emboss"}});
  EXPECT_EQ(raised["result"]["bodyIds"], json::array({box["bodyId"]}));
  EXPECT_EQ(event_types(raised), std::vector<std::string>{"geometry.changed"});
  EXPECT_NEAR(volume(box["bodyId"]), 8000 + 50, 1e-6);
  EXPECT_NEAR(raised["result"]["boundingBox"]["max"]["z"].get<double>(), 11, 1e-9);
  EXPECT_EQ(history_steps(), steps + 1);
  EXPECT_EQ(last_step_label(), "Join " + box["name"].get<std::string>());

  result_of("feature.edit", {{"feature", raised["result"]["featureId"]},
                             {"arguments", {{"profiles", {"pr:1.0"}}, {"face", top}, {"depth", 3}, {"mode", "emboss"}}}});
  EXPECT_NEAR(volume(box["bodyId"]), 8000 + 150, 1e-6);
  ok("doc.undo");
  EXPECT_NEAR(volume(box["bodyId"]), 8000 + 50, 1e-6);
  ok("doc.undo");
  EXPECT_NEAR(volume(box["bodyId"]), 8000, 1e-6);

  // On a flat face a picture may hang over the edge: the whole of it is raised.
  sketch_of({{"plane", "XY"}}, {emboss_rectangle(35, 5, 45, 10)});
  result_of("feature.emboss", {{"profiles", {"pr:2.0"}}, {"face", top}, {"depth", 1}, {"mode", "emboss"}});
  EXPECT_NEAR(volume(box["bodyId"]), 8000 + 50, 1e-6);
  ok("doc.undo");

  // A deboss takes the picture's area out to its depth and leaves the face where it was.
  const json sunk = result_of("feature.emboss", {{"profiles", {"pr:1.0"}}, {"face", top}, {"depth", 1}, {"mode", "deboss"}});
  EXPECT_NEAR(volume(box["bodyId"]), 8000 - 50, 1e-6);
  EXPECT_NEAR(sunk["boundingBox"]["max"]["z"].get<double>(), 10, 1e-9);
  EXPECT_EQ(last_step_label(), "Cut " + box["name"].get<std::string>());
}

TEST_F(FeatureEmboss, SeveralProfilesAndLetteringAreOneFeatureThatKeepsItsHoles) {
  const json box = result_of("body.box", {{"width", 40}, {"depth", 20}, {"height", 10}});
  const std::string top = top_face(box);
  // Two overlapping squares are two regions that share area: their tools fuse into one.
  sketch_of({{"plane", "XY"}}, {emboss_rectangle(2, 2, 12, 12), emboss_rectangle(7, 7, 17, 17)});
  const json regions = result_of("query.profiles", {{"sketchId", "sk:1"}})["profiles"];
  ASSERT_EQ(regions.size(), 2u) << regions;
  json all = json::array();
  for (const json& region : regions) all.push_back(region["id"]);
  const std::size_t steps = history_steps();
  const json both = result_of("feature.emboss", {{"profiles", all}, {"face", top}, {"depth", 2}, {"mode", "emboss"}});
  EXPECT_EQ(both["bodyIds"], json::array({box["bodyId"]}));
  // Every wall of the fused tool is still named after the sketch curve it was raised from.
  EXPECT_EQ(seeds_of_new_faces(both), (std::set<std::string>{"cu:1.0", "cu:1.1", "cu:1.2", "cu:1.3", "cu:1.4", "cu:1.5",
                                                              "cu:1.6", "cu:1.7", "cap:end"}));
  EXPECT_NEAR(volume(box["bodyId"]), 8000 + 175 * 2, 1e-6);
  EXPECT_EQ(history_steps(), steps + 1);
  ok("doc.undo");

  // An O's counter is a hole of its one profile: it stays flush with the face.
  sketch_of({{"plane", "XY"}}, {{{"type", "text"}, {"text", "O"}, {"font", kEmbossFont}, {"size", 10},
                                 {"position", xy(20, 5)}}});
  const json letter = result_of("query.profiles", {{"sketchId", "sk:2"}})["profiles"];
  json outer;
  for (const json& region : letter) {
    if (!region["holes"].empty()) outer = region;
  }
  ASSERT_FALSE(outer.is_null()) << letter;
  result_of("feature.emboss", {{"profiles", {outer["id"]}}, {"face", top}, {"depth", 0.5}, {"mode", "deboss"}});
  EXPECT_NEAR(volume(box["bodyId"]), 8000 - outer["area"].get<double>() * 0.5, 1e-3);
}

TEST_F(FeatureEmboss, APictureIsWrappedRoundABossAsArcLength) {
  const json boss = result_of("body.cylinder", {{"radius", 10}, {"height", 10}});
  const double before = volume(boss["bodyId"]);
  // 5 across the axis and 2 along it: a wedge of 0.5 rad between radii 10 and 11.
  tangent_sketch(10, {emboss_rectangle(-2.5, 4, 2.5, 6)});
  const json raised = result_of("feature.emboss",
                                {{"profiles", {"pr:1.0"}}, {"face", side_face(boss)}, {"depth", 1}, {"mode", "emboss"}});
  EXPECT_NEAR(volume(boss["bodyId"]) - before, 0.25 * (121 - 100) * 2, 10.5 * 0.01);
  EXPECT_NEAR(raised["boundingBox"]["min"]["y"].get<double>(), -11, 1e-3);
  ok("doc.undo");
  result_of("feature.emboss",
            {{"profiles", {"pr:1.0"}}, {"face", side_face(boss)}, {"depth", 1}, {"mode", "deboss"}});
  EXPECT_NEAR(before - volume(boss["bodyId"]), 0.25 * (100 - 81) * 2, 9.5 * 0.01);
}

TEST_F(FeatureEmboss, RefusalsCarryTheirCodesAndTextsAndChangeNothing) {
  const json box = result_of("body.box", {{"width", 40}, {"depth", 20}, {"height", 10}});  // bd:1
  const std::string top = top_face(box);
  const json pin = result_of("body.cylinder", {{"radius", 1.5}, {"height", 10}});  // bd:2
  const json boss = result_of("body.cylinder", {{"radius", 10}, {"height", 10}});  // bd:3
  const json ball = result_of("body.sphere", {{"radius", 4}, {"origin", xyz(100, 0, 0)}});  // bd:4
  const std::string pin_side = side_face(pin);
  const std::string boss_side = side_face(boss);
  const std::string ball_face = ball["faceIds"][0];

  sketch_of({{"plane", "XY"}}, {emboss_rectangle(5, 5, 15, 10), emboss_rectangle(50, 5, 60, 10)});  // sk:1
  const double tilt = std::acos(-1.0) / 180;
  const json tilted = result_of("construct.plane", {{"type", "coordinates"},
                                                    {"origin", xyz(0, 0, 10)},
                                                    {"direction", xyz(0, std::sin(tilt), std::cos(tilt))}});
  sketch_of({{"constructionPlane", tilted["planeId"]}}, {emboss_rectangle(5, 5, 15, 10)});  // sk:2
  tangent_sketch(1.5, {emboss_rectangle(-0.5, 4, 0.5, 6)});                                // sk:3
  tangent_sketch(10, {emboss_rectangle(-35, 4, 35, 6), emboss_rectangle(-1, 8, 1, 12)});         // sk:4
  const json regions = result_of("query.profiles", {{"sketchId", "sk:4"}})["profiles"];
  ASSERT_EQ(regions.size(), 2u);
  const bool wide_first = regions[0]["area"].get<double>() > 100;
  const std::string wide = regions[wide_first ? 0 : 1]["id"];
  const std::string over_rim = regions[wide_first ? 1 : 0]["id"];
  // A thin slab a deboss eats whole.
  const json slab = result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 1}, {"origin", xyz(0, 50, 0)}});
  sketch_of({{"plane", "XY"}}, {emboss_rectangle(-5, 45, 15, 65)});  // sk:5

  const json profile = {"pr:1.0"};
  std::vector<RefusalCase> cases = {
      {"a sphere", {{"profiles", profile}, {"face", ball_face}}, "INVALID_ARGUMENT",
       "sketch.emboss_needs_flat_or_cylinder", nullptr, {ball_face}},
      {"not a face", {{"profiles", profile}, {"face", "bd:1"}}, "INVALID_ARGUMENT", "id_text.not_face", nullptr,
       nullptr, "id_text.not_face.hint_sketch"},
      {"an unknown body's face", {{"profiles", profile}, {"face", "fc:9.0"}}, "UNKNOWN_ENTITY", "entity.unknown_body",
       nullptr, nullptr, "entity.unknown_body.hint_list"},
      {"first entry not a profile", {{"profiles", {"cu:1.0"}}, {"face", top}}, "INVALID_ARGUMENT", "sketch.profile_id_2",
       {{"first", "cu:1.0"}}, {"cu:1.0"}},
      {"an unknown sketch", {{"profiles", {"pr:9.0"}}, {"face", top}}, "UNKNOWN_ENTITY", "entity.unknown_sketch", nullptr},
      {"named twice", {{"profiles", {"pr:1.0", "pr:1.0"}}, {"face", top}}, "INVALID_ARGUMENT",
       "sketch.profile_named_twice", {{"text", "pr:1.0"}}, {"pr:1.0"}},
      {"another sketch's profile", {{"profiles", {"pr:1.0", "pr:2.0"}}, {"face", top}}, "INVALID_ARGUMENT",
       "sketch.profile_belongs_different_sketch", nullptr},
      {"tilted a degree", {{"profiles", {"pr:2.0"}}, {"face", top}}, "INVALID_ARGUMENT",
       "sketch.sketch_plane_parallel_face", {{"id", "sk:2"}, {"face", top}}, {"pr:2.0", top, "sk:2"}},
      {"across the axis", {{"profiles", profile}, {"face", boss_side}}, "INVALID_ARGUMENT",
       "sketch.sketch_plane_parallel_axis", {{"id", "sk:1"}, {"face", boss_side}}},
      {"deboss through the axis", {{"profiles", {"pr:3.0"}}, {"face", pin_side}, {"depth", 2}, {"mode", "deboss"}},
       "INVALID_ARGUMENT", "sketch.wrap_through_axis", {{"mode", "deboss"}, {"depth", "2"}, {"face", pin_side}},
       {"pr:3.0", pin_side, "sk:3"}},
      {"a fractional depth through the axis",
       {{"profiles", {"pr:3.0"}}, {"face", pin_side}, {"depth", 1.75}, {"mode", "deboss"}}, "INVALID_ARGUMENT",
       "sketch.wrap_through_axis", {{"mode", "deboss"}, {"depth", "1.75"}, {"face", pin_side}}},
      {"more than half a turn", {{"profiles", {wide}}, {"face", boss_side}}, "INVALID_ARGUMENT",
       "sketch.profile_reaches_more_half", {{"profile", wide}, {"face", boss_side}}},
      {"over the rim", {{"profiles", {over_rim}}, {"face", boss_side}}, "INVALID_ARGUMENT",
       "sketch.part_profile_lands_off", {{"profile", over_rim}, {"face", boss_side}}},
      {"emboss over air", {{"profiles", {"pr:1.1"}}, {"face", top}}, "NOTHING_TO_MEET", "sweep_operation.meets_nothing",
       nullptr, nullptr, "sweep_operation.emboss_meets_nothing.hint"},
      {"deboss over air", {{"profiles", {"pr:1.1"}}, {"face", top}, {"mode", "deboss"}}, "NOTHING_TO_MEET",
       "sweep_operation.meets_nothing", nullptr, nullptr, "sweep_operation.deboss_meets_nothing.hint"},
      {"deboss takes the whole body", {{"profiles", {"pr:5.0"}}, {"face", top_face(slab)}, {"depth", 5}, {"mode", "deboss"}},
       "RESULT_INVALID", "sweep_operation.leaves_nothing", nullptr, nullptr,
       "sweep_operation.emboss_leaves_nothing.hint"},
      {"no mode", {{"profiles", profile}, {"face", top}, {"mode", nullptr}}, "SCHEMA_VALIDATION_FAILED", nullptr,
       nullptr},
      {"a preview", {{"profiles", profile}, {"face", top}, {"preview", true}}, "SCHEMA_VALIDATION_FAILED", nullptr,
       nullptr},
  };
  // Every row embosses 1 mm unless it says otherwise; a null mode is one left out.
  for (RefusalCase& refusal : cases) {
    json& args = refusal.args;
    if (!args.contains("depth")) args["depth"] = 1;
    if (!args.contains("mode")) args["mode"] = "emboss";
    if (args["mode"].is_null()) args.erase("mode");
  }
  expect_refusals("feature.emboss", cases);

  // The texts people read, as they are sent.
  const json sphere = refused({{"profiles", profile}, {"face", ball_face}, {"depth", 1}, {"mode", "emboss"}});
  EXPECT_EQ(sphere["message"], "Face " + ball_face + " is a sphere, and an emboss lies on a flat or a cylindrical face.");
  const json axis = refused({{"profiles", {"pr:3.0"}}, {"face", pin_side}, {"depth", 2}, {"mode", "deboss"}});
  EXPECT_EQ(axis["message"], "A deboss of 2 mm on face " + pin_side + " would carry the wrapped wall through the "
                             "cylinder's axis.");
  EXPECT_EQ(axis["hint"], "Use a depth smaller than the face's radius.");
  const json whole = refused({{"profiles", {"pr:5.0"}}, {"face", top_face(slab)}, {"depth", 5}, {"mode", "deboss"}});
  EXPECT_EQ(whole["hint"], "That deboss would leave no material at all. Use a smaller depth.");
}

}  // namespace
}  // namespace kelvo
