// feature.rib end to end on the real kelvo-core: a wall stood in a tray, grown down to its floor
// and joined to it, whatever order its curves are named in; edited, undone; limited by `targets`;
// and the refusals with their exact codes and texts, none of which changes the document.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

json rib_distance_end(double distance) { return {{"type", "distance"}, {"distance", distance}}; }
json rib_between(double from, double to) { return {{"start", rib_distance_end(from)}, {"end", rib_distance_end(to)}}; }

// 40 × 20 × 10 with a 2 mm floor and 2 mm walls: 8000 − 36 × 16 × 8.
constexpr double kTrayVolume = 3392;

class FeatureRib : public CoreSession {
 protected:
  void SetUp() override { start(); }

  // bd:1, "Extrude1", the tray.
  void tray() {
    result_of("doc.new");
    const std::string outline = sketch_on("XY", {{{"type", "rectangle"}, {"start", xy(0, 0)}, {"end", xy(40, 20)}}});
    result_of("feature.extrude", {{"profiles", {profile(outline)}}, {"extent", rib_between(0, 10)}});
    const std::string inside = sketch_on("XY", {{{"type", "rectangle"}, {"start", xy(2, 2)}, {"end", xy(38, 18)}}});
    result_of("feature.extrude",
              {{"profiles", {profile(inside)}}, {"extent", rib_between(2, 10)}, {"operation", "cut"}});
  }
  static std::string profile(const std::string& sketch) { return "pr:" + sketch.substr(3) + ".0"; }
  static std::string curve(const std::string& sketch, int index) {
    return "cu:" + sketch.substr(3) + "." + std::to_string(index);
  }
  // A sketch on the XY plane, or on a plane parallel to it at the height, holding the curves.
  std::string sketch_on(const json& plane, const json& curves) {
    json support = {{"plane", plane}};
    if (plane.is_number()) {
      const json made = result_of("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", plane}});
      support = {{"constructionPlane", made["planeId"]}};
    }
    const std::string sketch = result_of("sketch.new", support)["sketchId"];
    ok("sketch.draw", {{"sketchId", sketch}, {"curves", curves}});
    return sketch;
  }
  static json line(double x1, double y1, double x2, double y2) {
    return {{"type", "line"}, {"start", xy(x1, y1)}, {"end", xy(x2, y2)}};
  }
  json refused(const json& args) { return refused_unchanged("feature.rib", args); }
};

TEST_F(FeatureRib, AWallInATrayGrowsToTheFloorJoinsItAndIsEditedAndUndone) {
  tray();
  // At mid-height, an L of 20 + 6 mm whose corner is mitred, so a 2 mm wall stands on 52 mm².
  const std::string sketch = sketch_on(6, {line(10, 10, 30, 10), line(30, 10, 30, 16)});
  const json spine = {curve(sketch, 1), curve(sketch, 0)};
  const json reply = ok("feature.rib", {{"spine", spine}, {"thickness", 2}});
  const json& made = reply["result"];
  EXPECT_EQ(made["bodyIds"], json::array({"bd:1"}));
  EXPECT_TRUE(made["featureId"].get<std::string>().starts_with("ft:")) << made;
  EXPECT_FALSE(made["faceIds"]["bd:1"].empty()) << made;
  EXPECT_EQ(event_types(reply), std::vector<std::string>{"geometry.changed"});
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json::array({"bd:1"}));
  EXPECT_EQ(last_step_label(), "Join Extrude1");
  // Down 4 mm to the floor; the top stays on the sketch plane, with open air above.
  EXPECT_NEAR(volume("bd:1"), kTrayVolume + 52 * 4, 1e-6);

  // Replayed with a new thickness: the same run, twice as wide.
  ok("feature.edit", {{"feature", made["featureId"]}, {"arguments", {{"spine", spine}, {"thickness", 4}}}});
  EXPECT_NEAR(volume("bd:1"), kTrayVolume + 104 * 4, 1e-6);
  ok("doc.undo");
  EXPECT_NEAR(volume("bd:1"), kTrayVolume + 52 * 4, 1e-6);
  ok("doc.undo");
  EXPECT_NEAR(volume("bd:1"), kTrayVolume, 1e-6);

  // The run is chained by where its ends meet, not by the order it is named in.
  for (const json& order : {json{curve(sketch, 0), curve(sketch, 1)}, json{curve(sketch, 1), curve(sketch, 0)}}) {
    ok("feature.rib", {{"spine", order}, {"thickness", 2}});
    EXPECT_NEAR(volume("bd:1"), kTrayVolume + 52 * 4, 1e-6) << order;
    ok("doc.undo");
  }
}

TEST_F(FeatureRib, TargetsChooseTheBodyTheRibStopsAtAndJoins) {
  tray();
  // bd:2, a lid resting on the walls: a rib under it meets both bodies.
  const std::string lid = sketch_on("XY", {{{"type", "rectangle"}, {"start", xy(0, 0)}, {"end", xy(40, 20)}}});
  result_of("feature.extrude", {{"profiles", {profile(lid)}}, {"extent", rib_between(10, 12)}});
  const json spine = {curve(sketch_on(6, json::array({line(10, 10, 30, 10)})), 0)};

  const json joined = result_of("feature.rib", {{"spine", spine}, {"thickness", 2}, {"targets", {"bd:2"}}});
  EXPECT_EQ(joined["bodyIds"], json::array({"bd:2"}));
  EXPECT_NEAR(volume("bd:1"), kTrayVolume, 1e-6);
  EXPECT_NEAR(volume("bd:2"), 40 * 20 * 2 + 40 * 4, 1e-6);
  ok("doc.undo");

  const json both = refused({{"spine", spine}, {"thickness", 2}});
  EXPECT_EQ(both["code"], "INVALID_ARGUMENT");
  EXPECT_EQ(both["messageId"], "sketch.join_meets_bodies_joining");
  EXPECT_EQ(both["messageArgs"]["count"], 2);
}

TEST_F(FeatureRib, RefusalsCarryTheirCodesAndTextsAndChangeNothing) {
  EXPECT_EQ(error_of("feature.rib", {{"spine", {"cu:1.0"}}, {"thickness", 1}})["code"], "NO_DOCUMENT");
  result_of("doc.new");
  // bd:1, a slab 0..2 under x 0..40, y 0..20; bd:2, a wedge rising along x from 60 to 80 beyond it,
  // y 0..20 (the XZ plane's normal is −y).
  const std::string slab = sketch_on("XY", {{{"type", "rectangle"}, {"start", xy(0, 0)}, {"end", xy(40, 20)}}});
  result_of("feature.extrude", {{"profiles", {profile(slab)}}, {"extent", rib_between(0, 2)}});
  const std::string wedge = sketch_on("XZ", {line(60, 0, 80, 0), line(80, 0, 80, 4), line(80, 4, 60, 0)});
  result_of("feature.extrude", {{"profiles", {profile(wedge)}}, {"extent", rib_between(-20, 0)}});
  // 6 mm up: over the slab a fork at (20, 10), a gap and a closed square; a line half over the
  // slab's edge, one beside everything and one over the wedge; a circle, a spline, an arc and a
  // sharp corner.
  const std::string sketch =
      sketch_on(6, {line(5, 10, 20, 10), line(20, 10, 35, 10), line(20, 10, 20, 18),                       // 0-2
                    line(5, 5, 10, 5), line(12, 5, 15, 5),                                                // 3-4
                    line(5, 12, 9, 12), line(9, 12, 9, 16), line(9, 16, 5, 16), line(5, 16, 5, 12),       // 5-8
                    line(30, 15, 50, 15), line(-30, 5, -10, 5), line(62, 10, 78, 10),                     // 9-11
                    {{"type", "circle"}, {"center", xy(25, 15)}, {"radius", 2}},                          // 12
                    {{"type", "spline"}, {"fitPoints", {xy(10, 3), xy(13, 4), xy(17, 4), xy(20, 3)}}},               // 13
                    {{"type", "arc"}, {"center", xy(30, 4)}, {"radius", 1}, {"startAngle", 0}, {"endAngle", 90}},  // 14
                    line(24, 3, 34, 3), line(34, 3, 24, 4)});                                             // 15-16
  const auto ids = [&](const std::vector<int>& numbers) {
    json list = json::array();
    for (int number : numbers) list.push_back(curve(sketch, number));
    return list;
  };
  // A row's arguments: its others, with the spine of those curve numbers.
  const auto with_spine = [&](const std::vector<int>& numbers, json more) {
    more["spine"] = ids(numbers);
    return more;
  };
  const json one = json{{"thickness", 1}};
  const std::vector<RefusalCase> cases = {
      {"a fork", with_spine({0, 1, 2}, one), "INVALID_ARGUMENT", "sketch.chain_branches", nullptr, nullptr},
      {"a gap", with_spine({3, 4}, one), "INVALID_ARGUMENT", "sketch.chain_separate_pieces", nullptr, nullptr},
      {"a repeat", with_spine({3, 3}, one), "INVALID_ARGUMENT", "sketch.chain_curve_named_twice", nullptr, nullptr},
      {"a closed square", with_spine({6, 8, 5, 7}, one), "INVALID_ARGUMENT", "sketch.spine_closes_itself_inside",
       json::object(), ids({6, 8, 5, 7})},
      {"a circle", with_spine({12}, one), "INVALID_ARGUMENT", "sketch.spine_closes_itself_inside", json::object(),
       ids({12})},
      {"a target that is no body", with_spine({3}, {{"thickness", 1}, {"targets", {"sk:1"}}}), "INVALID_ARGUMENT",
       "id_text.not_body", {{"text", "sk:1"}}, {"sk:1"}, "id_text.not_body.hint_sketch_2"},
      {"an unknown target", with_spine({3}, {{"thickness", 1}, {"targets", {"bd:9"}}}), "UNKNOWN_ENTITY",
       "entity.unknown_body", {{"id", "bd:9"}}, {"bd:9"}, "entity.unknown_body.hint_holds"},
      {"a target twice", with_spine({3}, {{"thickness", 1}, {"targets", {"bd:1", "bd:1"}}}), "INVALID_ARGUMENT",
       "sketch.body_named_twice_targets", {{"text", "bd:1"}}, {"bd:1"}},
      {"an arc tighter than half the wall", with_spine({14}, {{"thickness", 3}}), "RESULT_INVALID",
       "rib.cannot_be_built", nullptr, ids({14})},
      {"half over the slab's edge", with_spine({9}, one), "INVALID_ARGUMENT", "sketch.rib_grows_sketch_plane",
       {{"which", "other"}}, json::array()},
      {"over the slanted wedge", with_spine({11}, one), "INVALID_ARGUMENT", "sketch.rib_grows_sketch_plane",
       {{"which", "other"}}, json::array()},
      {"beside everything", with_spine({10}, one), "NOTHING_TO_MEET", "sketch.rib_meets_material_either",
       json::object(), json::array()},
      {"the slab left out of the targets", with_spine({3}, {{"thickness", 1}, {"targets", {"bd:2"}}}),
       "NOTHING_TO_MEET", "sketch.rib_meets_material_either", json::object(), json::array()},
      {"a preview", with_spine({3}, {{"thickness", 1}, {"preview", true}}), "SCHEMA_VALIDATION_FAILED"},
      {"no thickness", with_spine({3}, {{"thickness", 0}}), "SCHEMA_VALIDATION_FAILED"},
  };
  expect_refusals("feature.rib", cases);

  // A spine of body edges, named as sent.
  const json edges = refused({{"spine", {"eg:1.0"}}, {"thickness", 1}});
  EXPECT_EQ(edges["messageId"], "sketch.rib_spine_body_edge");
  EXPECT_EQ(edges["messageArgs"], json({{"edge", "eg:1.0"}}));
  EXPECT_EQ(edges["entities"], json::array({"eg:1.0"}));

  EXPECT_TRUE(refused({{"spine", ids({0, 1, 2})}, {"thickness", 1}})["message"].get<std::string>().starts_with(
      "A rib's spine has to be one unbranched run, "));
  EXPECT_EQ(refused({{"spine", ids({5, 6, 7, 8})}, {"thickness", 1}})["message"],
            "That spine closes on itself, so it has an inside — which makes it a profile rather than a rib's spine.");
  EXPECT_EQ(refused({{"spine", ids({9})}, {"thickness", 1}})["message"],
            "This rib grows against the sketch plane's normal into material it does not meet in one flat face square "
            "to itself, so a flat end there would leave a gap between the rib and the part.");
  const json tight = refused({{"spine", ids({14})}, {"thickness", 3}});
  EXPECT_TRUE(tight["message"].get<std::string>().starts_with("That rib cannot be built: that rib's thickness")) << tight;
  EXPECT_EQ(tight["messageArgs"]["reason"]["messageId"], "kernel.rib_thickness_consumes_spine_parallel_far");

  // Every other kernel failure is the kernel's own sentence with the rib's fixed hint, and no ids a
  // client could take for one of the rib's own refusals: a spline (no parallel of its own kind) and
  // a corner so sharp it eats a whole curve.
  const std::string fixed_hint =
      "A rib runs along both parallels of the curves you named, so the spine has to be one open run of lines and "
      "arcs that stays wide enough for the thickness asked for. query.sketch lists the curves of the sketch you drew "
      "it on.";
  struct KernelCase {
    std::vector<int> spine;
    const char* code;
  };
  for (const KernelCase& c : {KernelCase{{13}, "INVALID_ARGUMENT"}, KernelCase{{15, 16}, "KERNEL_OP_FAILED"}}) {
    const json error = refused({{"spine", ids(c.spine)}, {"thickness", 3}});
    EXPECT_EQ(error["code"], c.code) << error;
    EXPECT_FALSE(error.contains("messageId")) << error;
    EXPECT_FALSE(error.contains("hintId")) << error;
    EXPECT_FALSE(error.contains("messageArgs")) << error;
    EXPECT_EQ(error["entities"], ids(c.spine));
    const std::string message = error["message"];
    EXPECT_TRUE(message.ends_with(".") && !message.ends_with("..") && std::isupper(message[0])) << error;
    EXPECT_EQ(error["hint"], fixed_hint);
  }
}

}  // namespace
}  // namespace kelvo
