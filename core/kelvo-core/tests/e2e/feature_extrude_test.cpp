// feature.extrude end to end on the real kelvo-core: the first parametric model (extruded, edited,
// undone, refused and cut into), the refusals with their exact codes and texts, several profiles as
// one feature, and a preview that changes nothing.
#include <gtest/gtest.h>

#include <cmath>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

json distance_end(double distance) { return {{"type", "distance"}, {"distance", distance}}; }
json up_to(double distance) { return {{"end", distance_end(distance)}}; }

class FeatureExtrude : public CoreSession {
 protected:
  void SetUp() override {
    start();
    result_of("doc.new");
  }

  // A new XY sketch holding the rectangles, each given by two opposite corners.
  std::string sketch_with(const std::vector<std::pair<json, json>>& rectangles) {
    const std::string sketch = result_of("sketch.new", {{"plane", "XY"}})["sketchId"];
    json curves = json::array();
    for (const auto& [from, to] : rectangles) curves.push_back({{"type", "rectangle"}, {"start", from}, {"end", to}});
    ok("sketch.draw", {{"sketchId", sketch}, {"curves", curves}});
    return sketch;
  }
  // The refusal, after which the revision and the undo history are as they were.
  json refused(const json& args) { return refused_unchanged("feature.extrude", args); }
  // Each face's durable name, by its id.
  std::map<std::string, std::string> face_names(const json& face_ids) {
    std::map<std::string, std::string> names;
    for (const json& face : face_ids) {
      names[face] = result_of("query.provenance", {{"entity", face}})["derivationKey"];
    }
    return names;
  }
};

TEST_F(FeatureExtrude, ARectangleIsExtrudedEditedUndoneRefusedAndCutThrough) {
  sketch_with({{xy(0, 0), xy(40, 20)}});
  EXPECT_EQ(result_of("query.profiles", {{"sketchId", "sk:1"}})["profiles"][0]["id"], "pr:1.0");

  const json reply = ok("feature.extrude", {{"profiles", {"pr:1.0"}}, {"extent", up_to(10)}});
  const json& made = reply["result"];
  EXPECT_EQ(made["bodyId"], "bd:1");
  EXPECT_EQ(made["name"], "Extrude1");
  EXPECT_EQ(made["faceIds"].size(), 6u);
  EXPECT_EQ(made["boundingBox"]["max"], json({{"x", 40}, {"y", 20}, {"z", 10}}));
  EXPECT_EQ(event_types(reply), std::vector<std::string>{"geometry.changed"});
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json::array({"bd:1"}));
  EXPECT_NEAR(volume("bd:1"), 8000, 1e-6);
  EXPECT_EQ(history_steps(), 3u);
  const std::string feature = made["featureId"];
  const std::map<std::string, std::string> names = face_names(made["faceIds"]);

  result_of("feature.edit", {{"feature", feature}, {"arguments", {{"profiles", {"pr:1.0"}}, {"extent", up_to(15)}}}});
  EXPECT_NEAR(volume("bd:1"), 12000, 1e-6);
  EXPECT_EQ(face_names(made["faceIds"]), names);
  ok("doc.undo");
  EXPECT_NEAR(volume("bd:1"), 8000, 1e-6);

  // Refused extents change nothing and draw no number: the next feature gets the one after.
  EXPECT_EQ(refused({{"profiles", {"pr:1.0"}}, {"extent", up_to(0)}})["messageId"], "sketch.extrude_no_length");
  const json nothing_below = {{"start", {{"type", "through_all"}}}, {"end", distance_end(0)}};
  const json below = refused({{"profiles", {"pr:1.0"}}, {"extent", nothing_below}});
  EXPECT_EQ(below["code"], "NOTHING_TO_MEET");
  EXPECT_EQ(below["messageId"], "sketch.extent_through_all_none_on_side");

  sketch_with({{xy(15, 5), xy(25, 15)}});
  const json cut = ok("feature.extrude", {{"profiles", {"pr:2.0"}},
                                          {"extent", {{"end", {{"type", "through_all"}}}}},
                                          {"operation", "cut"}});
  EXPECT_EQ(cut["result"]["bodyIds"], json::array({"bd:1"}));
  EXPECT_EQ(cut["result"]["featureId"], "ft:2");
  EXPECT_EQ(event_types(cut), std::vector<std::string>{"geometry.changed"});
  EXPECT_NEAR(volume("bd:1"), 7000, 1e-6);
  EXPECT_EQ(result_of("query.history")["steps"].back()["label"], "Cut Extrude1");
  ok("doc.undo");
  EXPECT_NEAR(volume("bd:1"), 8000, 1e-6);
}

TEST_F(FeatureExtrude, RefusalsCarryTheirCodesAndTextsAndChangeNothing) {
  sketch_with({{xy(0, 0), xy(10, 20)}, {xy(30, 0), xy(40, 10)}});
  const auto between = [](double from, double to) { return json{{"start", distance_end(from)}, {"end", distance_end(to)}}; };
  ok("feature.extrude", {{"profiles", {"pr:1.0"}}, {"extent", between(5, 15)}});    // bd:1, above the plane
  ok("feature.extrude", {{"profiles", {"pr:1.0"}}, {"extent", between(-15, -5)}});  // bd:2, below it
  ok("feature.extrude", {{"profiles", {"pr:1.1"}}, {"extent", up_to(5)}, {"surface", true}});  // bd:3, a sheet
  // sk:2 holds one region bounded by a closed spline, pr:2.0.
  result_of("sketch.new", {{"plane", "XY"}});
  ok("sketch.draw", {{"sketchId", "sk:2"},
                     {"curves", {{{"type", "spline"}, {"closed", true},
                                  {"fitPoints", {xy(50, 0), xy(60, 10), xy(50, 20),
                                                 xy(40, 10)}}}}}});
  const json tapered_five = {{"end", {{"type", "distance"}, {"distance", 5}, {"taper", 2}}}};
  const json through_all = {{"type", "through_all"}};
  const json next_surface = {{"type", "to_next"}, {"conformal", true}};
  const json profile = {"pr:1.0"};
  const json thin = {{"thickness", 1}, {"side", "center"}};
  const std::vector<RefusalCase> cases = {
      {"both operands", {{"profiles", profile}, {"curves", {"cu:1.0"}}, {"surface", true}, {"extent", up_to(5)}},
       "INVALID_ARGUMENT", "sketch.both_profiles_curves_given", json::object()},
      {"no operand", {{"extent", up_to(5)}}, "INVALID_ARGUMENT", "sketch.neither_profiles_nor_curves", json::object(),
       nullptr, "sketch.both_profiles_curves_given.hint"},
      {"curves for a solid", {{"curves", {"cu:9.9"}}, {"extent", up_to(5)}}, "INVALID_ARGUMENT",
       "sketch.curves_given_without_surface", json::object()},
      {"no length", {{"profiles", profile}, {"extent", {{"start", distance_end(5)}, {"end", distance_end(5)}}}},
       "INVALID_ARGUMENT", "sketch.extrude_no_length", {{"minimum", "0.000001"}}},
      {"targets with new_body", {{"profiles", profile}, {"targets", {"bd:1"}}, {"extent", up_to(5)}},
       "INVALID_ARGUMENT", "sketch.targets_given_operation_new_body", json::object()},
      {"name before occurrence",
       {{"profiles", profile}, {"operation", "cut"}, {"name", "x"}, {"occurrence", "oc:1"}, {"extent", up_to(5)}},
       "INVALID_ARGUMENT", "sketch.name_given_operation_makes", {{"operation", "cut"}}},
      {"surface with an operation", {{"profiles", profile}, {"surface", true}, {"operation", "join"}, {"extent", up_to(5)}},
       "INVALID_ARGUMENT", "sketch.surface_true_given_operation", {{"operation", "join"}}},
      {"surface to_next", {{"profiles", profile}, {"surface", true}, {"extent", {{"end", {{"type", "to_next"}}}}}},
       "INVALID_ARGUMENT", "sketch.extrude_surface_end_not_distance", {{"slot", "end"}, {"type", "to_next"}}},
      {"thin through_all start",
       {{"profiles", profile}, {"thin", {{"thickness", 1}, {"side", "center"}}}, {"extent", {{"start", through_all}, {"end", distance_end(5)}}}},
       "INVALID_ARGUMENT", "sketch.extrude_thin_end_not_distance", {{"slot", "start"}, {"type", "through_all"}}},
      {"start taper above the plane",
       {{"profiles", profile},
        {"extent", {{"start", {{"type", "distance"}, {"distance", 0}, {"taper", 5}}}, {"end", distance_end(10)}}}},
       "INVALID_ARGUMENT", "sketch.extent_start_carries_taper", json::object()},
      {"target not a body", {{"profiles", profile}, {"operation", "cut"}, {"targets", {"sk:1"}}, {"extent", up_to(5)}},
       "INVALID_ARGUMENT", "id_text.not_body", {{"text", "sk:1"}}, nullptr, "id_text.not_body.hint_sketch_2"},
      {"unknown target", {{"profiles", profile}, {"operation", "cut"}, {"targets", {"bd:7"}}, {"extent", up_to(5)}},
       "UNKNOWN_ENTITY", "entity.unknown_body", {{"id", "bd:7"}}, nullptr, "entity.unknown_body.hint_holds"},
      {"target twice", {{"profiles", profile}, {"operation", "cut"}, {"targets", {"bd:1", "bd:1"}}, {"extent", up_to(5)}},
       "INVALID_ARGUMENT", "sketch.body_named_twice_targets", {{"text", "bd:1"}}},
      {"sheet target", {{"profiles", profile}, {"operation", "cut"}, {"targets", {"bd:3"}}, {"extent", up_to(5)}},
       "INVALID_ARGUMENT", "sketch.extrude_target_is_sheet", {{"body", "bd:3"}, {"operation", "cut"}}},
      {"profile twice", {{"profiles", {"pr:1.0", "pr:1.0"}}, {"extent", up_to(5)}}, "INVALID_ARGUMENT",
       "sketch.profile_named_twice", {{"text", "pr:1.0"}}},
      {"occurrence with cut", {{"profiles", profile}, {"operation", "cut"}, {"occurrence", "oc:1"}, {"extent", up_to(5)}},
       "INVALID_ARGUMENT", "sketch.occurrence_given_operation_files", {{"operation", "cut"}}},
      {"thin with surface", {{"profiles", profile}, {"surface", true}, {"thin", thin}, {"extent", up_to(5)}},
       "INVALID_ARGUMENT", "sketch.thin_given_surface_true", json::object()},
      {"surface taper",
       {{"profiles", profile}, {"surface", true}, {"extent", {{"end", {{"type", "distance"}, {"distance", 5}, {"taper", 2}}}}}},
       "INVALID_ARGUMENT", "sketch.extrude_surface_taper", {{"slot", "end"}}},
      {"surface of two profiles", {{"profiles", {"pr:1.0", "pr:1.1"}}, {"surface", true}, {"extent", up_to(5)}},
       "INVALID_ARGUMENT", "sketch.surface_true_given_profiles", {{"count", 2}}},
      {"both ends conformal", {{"profiles", profile}, {"extent", {{"start", next_surface}, {"end", next_surface}}}},
       "INVALID_ARGUMENT", "sketch.both_extent_ends_conformal", json::object()},
      {"conformal beside a taper",
       {{"profiles", profile},
        {"extent", {{"start", {{"type", "distance"}, {"distance", -2}, {"taper", 3}}}, {"end", next_surface}}}},
       "INVALID_ARGUMENT", "sketch.extent_ends_conformal_other", json::object()},
      {"thin beside a taper",
       {{"profiles", profile}, {"thin", thin}, {"extent", {{"end", {{"type", "distance"}, {"distance", 5}, {"taper", 2}}}}}},
       "INVALID_ARGUMENT", "sketch.thin_given_beside_taper", json::object()},
      {"end taper below the plane",
       {{"profiles", profile},
        {"extent", {{"start", distance_end(-10)}, {"end", {{"type", "distance"}, {"distance", 0}, {"taper", 5}}}}}},
       "INVALID_ARGUMENT", "sketch.extent_end_carries_taper",
       {{"example", "{distance: -d, taper}"}, {"example2", "{distance: 0}"}}},
      {"thin spline boundary", {{"profiles", {"pr:2.0"}}, {"thin", thin}, {"extent", up_to(5)}}, "INVALID_ARGUMENT",
       "sketch.extrude_boundary_inexact", {{"profile", "pr:2.0"}, {"thin", "yes"}}},
      {"tapered spline boundary", {{"profiles", {"pr:2.0"}}, {"extent", tapered_five}}, "INVALID_ARGUMENT",
       "sketch.extrude_boundary_inexact", {{"profile", "pr:2.0"}, {"thin", "no"}}},
      {"wall eats the profile", {{"profiles", profile}, {"thin", {{"thickness", 6}, {"side", "inside"}}}, {"extent", up_to(5)}},
       "RESULT_INVALID", "sketch.thin_wall_too_thick", nullptr},
  };
  expect_refusals("feature.extrude", cases);
  EXPECT_EQ(refused({{"extent", up_to(5)}})["message"],
            "Neither `profiles` nor `curves` was given, and an extrude has nothing to sweep without one.");
}

TEST_F(FeatureExtrude, SeveralProfilesAreOneFeatureAndAPreviewDrawsNothing) {
  sketch_with({{xy(0, 0), xy(10, 10)}, {xy(30, 0), xy(40, 10)}});
  const json apart = refused({{"profiles", {"pr:1.0", "pr:1.1"}}, {"extent", up_to(5)}});
  EXPECT_EQ(apart["messageId"], "sketch.these_profiles_sweep_into");
  EXPECT_EQ(apart["messageArgs"], json({{"count", 2}, {"count2", 2}}));

  const std::size_t before = history_steps();
  const json preview = ok("feature.extrude", {{"profiles", {"pr:1.0"}}, {"extent", up_to(5)}, {"preview", true}});
  EXPECT_EQ(preview["result"]["preview"], true);
  EXPECT_EQ(preview["result"]["bodyIds"], json::array());
  EXPECT_EQ(preview["result"]["boundingBox"]["max"], json({{"x", 10}, {"y", 10}, {"z", 5}}));
  EXPECT_TRUE(event_types(preview).empty());
  EXPECT_EQ(history_steps(), before);

  const json block = result_of("feature.extrude", {{"profiles", {"pr:1.0"}}, {"extent", up_to(5)}});
  EXPECT_EQ(block["featureId"], "ft:1");  // the preview drew no number
  // Both squares cut from one slab: one feature, one step, one undo.
  sketch_with({{xy(-10, -10), xy(50, 20)}});
  const json slab = result_of("feature.extrude", {{"profiles", {"pr:2.0"}}, {"extent", up_to(-4)}});
  EXPECT_NEAR(volume(slab["bodyId"]), 60 * 30 * 4, 1e-6);
  const std::size_t at = history_steps();
  json cut_args = {{"profiles", {"pr:1.0", "pr:1.1"}},
                   {"extent", {{"start", distance_end(-10)}, {"end", distance_end(0)}}},
                   {"operation", "cut"},
                   {"targets", {slab["bodyId"]}}};
  json previewed_cut = cut_args;
  previewed_cut["preview"] = true;
  const json cut_preview = ok("feature.extrude", previewed_cut);
  EXPECT_EQ(cut_preview["result"]["bodyIds"], json::array({slab["bodyId"]}));
  EXPECT_TRUE(event_types(cut_preview).empty());
  EXPECT_EQ(history_steps(), at);
  EXPECT_NEAR(volume(slab["bodyId"]), 60 * 30 * 4, 1e-6);
  const json cut = result_of("feature.extrude", cut_args);
  EXPECT_EQ(cut["bodyIds"], json::array({slab["bodyId"]}));
  EXPECT_NEAR(volume(slab["bodyId"]), 60 * 30 * 4 - 2 * 100 * 4, 1e-6);
  EXPECT_EQ(history_steps(), at + 1);
  ok("doc.undo");
  EXPECT_NEAR(volume(slab["bodyId"]), 60 * 30 * 4, 1e-6);
}

struct ExtrudeVariant {
  const char* what;
  json args;         // profiles pr:1.0 unless the row names its own operand
  double volume;     // of the body the reply names; 0 for a sheet
  double top;        // highest z of its box
  double bottom;     // lowest z of its box
};

TEST_F(FeatureExtrude, EachVariantSweepsTheShapeItDescribes) {
  sketch_with({{xy(0, 0), xy(40, 20)}});
  const double taper = std::tan(5 * std::acos(-1.0) / 180);
  const json tapered_end = {{"type", "distance"}, {"distance", 10}, {"taper", 5}};
  const std::vector<ExtrudeVariant> cases = {
      {"symmetric", {{"extent", {{"start", distance_end(-5)}, {"end", distance_end(5)}}}}, 8000, 5, -5},
      {"ends in either order", {{"extent", {{"start", distance_end(5)}, {"end", distance_end(-5)}}}}, 8000, 5, -5},
      {"backward", {{"extent", up_to(-10)}}, 8000, 0, -10},
      {"off the plane", {{"extent", {{"start", distance_end(2)}, {"end", distance_end(12)}}}}, 8000, 12, 2},
      {"thin outside", {{"extent", up_to(10)}, {"thin", {{"thickness", 1}, {"side", "outside"}}}}, 1240, 10, 0},
      {"thin center", {{"extent", up_to(10)}, {"thin", {{"thickness", 1}, {"side", "center"}}}}, 1200, 10, 0},
      // Mitred walls leaning out by z·tan(5°): the section is (40 + 2d)(20 + 2d) at height z.
      {"tapered end", {{"extent", {{"end", tapered_end}}}},
       8000 + 120 * taper * 50 + 4 * taper * taper * 1000 / 3, 10, 0},
      {"surface", {{"extent", up_to(10)}, {"surface", true}}, 0, 10, 0},
      {"surface from curves", {{"curves", {"cu:1.0", "cu:1.1"}}, {"surface", true}, {"extent", up_to(3)}}, 0, 3, 0},
  };
  for (const ExtrudeVariant& variant : cases) {
    SCOPED_TRACE(variant.what);
    json args = variant.args;
    if (!args.contains("curves")) args["profiles"] = {"pr:1.0"};
    const json made = result_of("feature.extrude", args);
    EXPECT_EQ(made.value("sheet", false), variant.volume == 0) << made;
    if (variant.volume > 0) {
      EXPECT_NEAR(volume(made["bodyId"]), variant.volume, 1e-6);
    }
    EXPECT_NEAR(made["boundingBox"]["max"]["z"].get<double>(), variant.top, 1e-6);
    EXPECT_NEAR(made["boundingBox"]["min"]["z"].get<double>(), variant.bottom, 1e-6);
    ok("doc.undo");
  }
}

TEST_F(FeatureExtrude, JoinAndIntersectChangeTheBodyTheyMeet) {
  sketch_with({{xy(0, 0), xy(40, 20)}});
  result_of("feature.extrude", {{"profiles", {"pr:1.0"}}, {"extent", up_to(10)}});
  const json joined = result_of("feature.extrude", {{"profiles", {"pr:1.0"}},
                                                    {"extent", {{"start", distance_end(5)}, {"end", distance_end(15)}}},
                                                    {"operation", "join"}});
  EXPECT_EQ(joined["bodyIds"], json::array({"bd:1"}));
  EXPECT_NEAR(volume("bd:1"), 12000, 1e-6);
  ok("doc.undo");
  const json common = result_of("feature.extrude", {{"profiles", {"pr:1.0"}},
                                                    {"extent", {{"start", distance_end(5)}, {"end", distance_end(20)}}},
                                                    {"operation", "intersect"},
                                                    {"targets", {"bd:1"}}});
  EXPECT_EQ(common["bodyIds"], json::array({"bd:1"}));
  EXPECT_NEAR(volume("bd:1"), 4000, 1e-6);
}

TEST_F(FeatureExtrude, AnEndThatLooksForAStopEndsAtTheNextBody) {
  sketch_with({{xy(0, 0), xy(40, 20)}});
  result_of("feature.extrude",
            {{"profiles", {"pr:1.0"}}, {"extent", {{"start", distance_end(5)}, {"end", distance_end(15)}}}});
  for (const json& end : {json{{"type", "to_next"}}, json{{"type", "to_next"}, {"conformal", true}}}) {
    SCOPED_TRACE(end.dump());
    const json made = result_of("feature.extrude", {{"profiles", {"pr:1.0"}}, {"extent", {{"end", end}}}});
    EXPECT_NEAR(volume(made["bodyId"]), 40 * 20 * 5, 1e-6);
    EXPECT_NEAR(made["boundingBox"]["max"]["z"].get<double>(), 5, 1e-6);
    ok("doc.undo");
  }
}

}  // namespace
}  // namespace kelvo
