// Drawing into a sketch on the real kelvo-core over its WebSocket: shapes with their curves,
// constraints, event and undo step, the batch that goes in whole or not at all, the refusals of
// the entry reader with their codes and texts, and text from a real font file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <numbers>
#include <string>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;
namespace fs = std::filesystem;

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class SketchDraw : public CoreSession {
protected:
  void SetUp() override {
    start();
    result_of("doc.new");
    result_of("sketch.new", {{"plane", "XY"}});
  }
  json draw(json curves) { return ask("sketch.draw", {{"sketchId", "sk:1"}, {"curves", std::move(curves)}}); }
  std::size_t curve_total() { return result_of("query.sketch", {{"sketchId", "sk:1"}})["curveTotal"].get<std::size_t>(); }
};

TEST_F(SketchDraw, ARectangleIsFourLinesEightConstraintsOneEventAndOneUndoStep) {
  const std::size_t before = history_steps();
  const json reply = draw({{{"type", "rectangle"}, {"start", xy(0, 0)}, {"end", xy(20, 10)}}});
  ASSERT_EQ(reply["ok"], true) << reply;
  const json& result = reply["result"];
  EXPECT_EQ(result["curveIds"], json::array({"cu:1.0", "cu:1.1", "cu:1.2", "cu:1.3"}));
  EXPECT_EQ(result["constraintIds"],
            json::array({"cn:1.0", "cn:1.1", "cn:1.2", "cn:1.3", "cn:1.4", "cn:1.5", "cn:1.6", "cn:1.7"}));
  EXPECT_EQ(result["entities"], json::array({{{"index", 0},
                                              {"type", "rectangle"},
                                              {"curveIds", result["curveIds"]},
                                              {"constraintIds", result["constraintIds"]}}}));
  EXPECT_EQ(result["curveCount"], 4);
  EXPECT_EQ(result["constraintCount"], 8);
  EXPECT_EQ(result["sketchId"], "sk:1");
  EXPECT_EQ(event_types(reply), json::array({"sketch.changed"}));
  EXPECT_EQ(reply["events"][0]["payload"]["sketchId"], "sk:1");
  EXPECT_EQ(history_steps(), before + 1);
  EXPECT_EQ(result_of("query.history")["steps"].back()["label"], "Draw 1 shape in Sketch1");

  const json profiles = result_of("query.profiles", {{"sketchId", "sk:1"}});
  ASSERT_EQ(profiles["profileTotal"], 1) << profiles;
  const json& profile = profiles["profiles"][0];
  EXPECT_EQ(profile["boundary"].size(), 4u);
  for (const json& use : profile["boundary"]) EXPECT_EQ(use["direction"], "forward");
  EXPECT_NEAR(profile["area"].get<double>(), 200, 1e-9);
  EXPECT_NEAR(profile["grossArea"].get<double>(), 200, 1e-9);
  EXPECT_NEAR(profile["centroid"]["x"].get<double>(), 10, 1e-9);
  EXPECT_NEAR(profile["centroid"]["y"].get<double>(), 5, 1e-9);
  EXPECT_EQ(profiles["curvesConsidered"], 4);
  EXPECT_EQ(profiles["openChains"], json::array());

  // One more line: the counts are the whole sketch's, and the plural label counts entries.
  const json more = draw({{{"type", "line"}, {"start", xy(0, 20)}, {"end", xy(5, 20)}},
                          {{"type", "point"}, {"start", xy(1, 1)}, {"mode", "corner"}}});
  ASSERT_EQ(more["ok"], true) << more;
  EXPECT_EQ(more["result"]["curveCount"], 6);
  EXPECT_EQ(result_of("query.history")["steps"].back()["label"], "Draw 2 shapes in Sketch1");

  result_of("doc.undo");
  EXPECT_EQ(curve_total(), 4u);
  result_of("doc.undo");
  EXPECT_EQ(curve_total(), 0u);
}

TEST_F(SketchDraw, ARefusedEntryLeavesNothingBehind) {
  const std::size_t before = history_steps();
  const json reply = draw({{{"type", "line"}, {"start", xy(0, 0)}, {"end", xy(10, 0)}},
                           {{"type", "circle"}, {"center", xy(0, 0)}, {"radius", 5}},
                           {{"type", "line"}, {"start", xy(0, 0)}, {"end", xy(0.0000009, 0)}}});
  EXPECT_EQ(reply["ok"], false);
  EXPECT_FALSE(reply.contains("events"));
  const json& error = reply["error"];
  EXPECT_EQ(error["code"], "INVALID_ARGUMENT");
  EXPECT_EQ(error["messageId"], "sketch.curve_line_zero_length");
  EXPECT_EQ(error["message"], "curves[2] is a line whose ends are the same point.");
  EXPECT_EQ(error["hint"], "Give it a length of at least 0.000001 mm; a zero-length line has no direction for a "
                           "constraint to act on.");
  EXPECT_EQ(error["messageArgs"]["at"], 2);
  EXPECT_EQ(curve_total(), 0u);
  EXPECT_EQ(history_steps(), before);
  // A micron is long enough.
  EXPECT_EQ(draw({{{"type", "line"}, {"start", xy(0, 0)}, {"end", xy(0.000001, 0)}}})["ok"], true);

  EXPECT_EQ(error_of("sketch.draw", {{"sketchId", "sk:7"}, {"curves", {{{"type", "point"}, {"start", xy(0, 0)}}}}})["code"],
            "UNKNOWN_ENTITY");
}

TEST_F(SketchDraw, EntriesTheReaderRefuses) {
  draw({{{"type", "line"}, {"start", xy(0, 0)}, {"end", xy(10, 0)}},
        {{"type", "circle"}, {"center", xy(30, 0)}, {"radius", 5}},
        {{"type", "point"}, {"start", xy(50, 50)}},
        {{"type", "ellipse"}, {"center", xy(0, 40)}, {"end", xy(10, 40)}, {"minorRadius", 4}}});
  struct Case {
    json entry;
    std::string message_id;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{{"type", "circle"}, {"mode", "corner"}}, "sketch.curves_circle_mode", "curves[0] is a circle with mode \"corner\"."},
      {{{"type", "circle"}, {"center", xy(0, 0)}}, "sketch.curve_missing_field", "curves[0] is a circle and has no `radius`."},
      {{{"type", "arc"}, {"center", xy(0, 0)}, {"radius", 3}, {"startAngle", 350}, {"endAngle", 10}},
       "sketch.curves_arc_whose_endangle", "curves[0] is an arc whose endAngle is not after its startAngle."},
      {{{"type", "polygon"}, {"mode", "corner"}, {"center", xy(0, 0)}, {"end", xy(1, 0)}},
       "sketch.curve_missing_field", "curves[0] is a polygon and has no `sides`."},
      {{{"type", "polygon"}, {"mode", "corner"}, {"center", xy(0, 0)}, {"end", xy(1, 0)}, {"sides", 5}},
       "sketch.curves_polygon_mode", "curves[0] is a polygon with mode \"corner\"."},
      {{{"type", "slot"}, {"mode", "arc"}}, "sketch.curve_missing_field", "curves[0] is a slot and has no `width`."},
      {{{"type", "circle"}, {"mode", "twoTangent"}, {"tangentTo", {"cu:1.0", "cu:1.1", "cu:1.0"}}},
       "sketch.curve_tangent_circle_count", "curves[0] is a twoTangent circle naming 3 curves in `tangentTo`."},
      {{{"type", "circle"}, {"mode", "threeTangent"}, {"tangentTo", {"cu:1.0", "cu:1.1", "cu:1.0"}}},
       "sketch.curves_names_twice_tangentto", "curves[0] names cu:1.0 twice in `tangentTo`."},
      {{{"type", "circle"}, {"mode", "threeTangent"}, {"tangentTo", {"cu:1.2", "cu:1.0", "cu:1.1"}}},
       "sketch.curves_tangent_point", "curves[0] is tangent to cu:1.2, which is a point."},
      {{{"type", "circle"}, {"mode", "threeTangent"}, {"tangentTo", {"cu:1.0", "cu:1.3", "cu:1.1"}}},
       "sketch.curves_tangent_ellipse", "curves[0] is tangent to cu:1.3, which is an ellipse."},
      {{{"type", "arc"}, {"mode", "tangent"}, {"from", {{"curve", "cu:1.1"}, {"point", "end"}}}, {"end", xy(1, 1)}},
       "sketch.curve_continues_no_direction",
       "curves[0] continues the end of cu:1.1, which is a circle and has no direction there."},
      {{{"type", "spline"}, {"mode", "corner"}, {"controlPoints", {xy(0, 0), xy(1, 1)}}, {"fitPoints", {xy(0, 0), xy(1, 1)}}},
       "sketch.curves_spline_mode", "curves[0] is a spline with mode \"corner\"."},
      {{{"type", "spline"}, {"controlPoints", {xy(0, 0), xy(1, 1)}}, {"fitPoints", {xy(0, 0), xy(1, 1)}}},
       "sketch.curves_spline_both_controlpoints", "curves[0] is a spline with both `controlPoints` and `fitPoints`."},
      {{{"type", "spline"}, {"fitPoints", {xy(0, 0), xy(1, 1)}}, {"weights", {1, 2}}},
       "sketch.curves_fit_point_spline", "curves[0] is a fit-point spline with `weights`."},
      {{{"type", "text"}, {"text", "A"}, {"font", kDejaVu}, {"size", 5}, {"onPath", {{"curve", "cu:1.0"}}}, {"rotation", 0}},
       "sketch.curves_text_both_onpath", "curves[0] is text with both `onPath` and `position` or `rotation`."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry.dump());
    const json reply = draw({c.entry});
    ASSERT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"]["code"], "INVALID_ARGUMENT");
    EXPECT_EQ(reply["error"]["messageId"], c.message_id);
    EXPECT_EQ(reply["error"]["message"], c.message);
  }
  const json missing = draw({{{"type", "circle"}, {"center", xy(0, 0)}}})["error"];
  EXPECT_EQ(missing["hint"], "A circle takes `center` and `radius`.");
  EXPECT_EQ(missing["messageArgs"]["fields"]["messageId"], "sketch_fields.circle");
  const json twice = draw({{{"type", "circle"}, {"mode", "threeTangent"}, {"tangentTo", {"cu:1.0", "cu:1.1", "cu:1.0"}}}})["error"];
  EXPECT_EQ(twice["entities"], json::array({"cu:1.0"}));

  for (const json& entry : {json{{"type", "blob"}}, json{{"type", "polygon"}, {"sides", 129}},
                            json{{"type", "spline"}, {"degree", 26}}, json{{"type", "conic"}, {"rho", 1}}}) {
    EXPECT_EQ(draw({entry})["error"]["code"], "SCHEMA_VALIDATION_FAILED") << entry;
  }
  EXPECT_EQ(curve_total(), 4u);
}

TEST_F(SketchDraw, ShapesBringTheirConstraintsAndLaterEntriesNameEarlierCurves) {
  const json hexagon = draw({{{"type", "polygon"}, {"center", xy(0, 0)}, {"end", xy(10, 0)}, {"sides", 6}}});
  ASSERT_EQ(hexagon["ok"], true) << hexagon;
  EXPECT_EQ(hexagon["result"]["curveIds"].size(), 7u);
  EXPECT_EQ(hexagon["result"]["constraintIds"].size(), 17u);

  const json center = draw({{{"type", "rectangle"}, {"mode", "center"}, {"center", xy(50, 0)}, {"end", xy(60, 5)}}});
  ASSERT_EQ(center["ok"], true) << center;
  EXPECT_EQ(center["result"]["curveIds"].size(), 5u);
  EXPECT_EQ(center["result"]["constraintIds"].size(), 9u);

  // The arc continues the line this same call creates, cu:1.12.
  const json joined = draw({{{"type", "line"}, {"start", xy(0, 50)}, {"end", xy(10, 50)}},
                            {{"type", "arc"}, {"mode", "tangent"}, {"from", {{"curve", "cu:1.12"}, {"point", "end"}}},
                             {"end", xy(20, 60)}}});
  ASSERT_EQ(joined["ok"], true) << joined;
  EXPECT_EQ(joined["result"]["curveIds"], json::array({"cu:1.12", "cu:1.13"}));
  const json& arc_constraints = joined["result"]["entities"][1]["constraintIds"];
  ASSERT_EQ(arc_constraints.size(), 2u);
  const json sketch = result_of("query.sketch", {{"sketchId", "sk:1"}});
  std::vector<std::string> kinds;
  for (const json& c : sketch["constraints"]) {
    if (c["id"] == arc_constraints[0] || c["id"] == arc_constraints[1]) kinds.push_back(c["type"]);
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"coincident", "tangent"}));
}

TEST_F(SketchDraw, SplinesConicsAndTangentCirclesGoInWhole) {
  const json reply = draw(
      {{{"type", "spline"}, {"fitPoints", {xy(0, 0), xy(10, 5), xy(20, 0), xy(30, 5)}},
        {"fitTangents", {{{"index", 0}, {"tangent", xy(1, 0)}}}}},
       {{"type", "spline"}, {"controlPoints", {xy(0, 20), xy(10, 30), xy(20, 20), xy(30, 30)}}, {"weights", {1, 2, 2, 1}}},
       {{"type", "conic"}, {"start", xy(0, 40)}, {"end", xy(20, 40)}, {"third", xy(10, 50)}},
       {{"type", "line"}, {"start", xy(-50, 0)}, {"end", xy(50, 0)}},
       {{"type", "circle"}, {"center", xy(0, -20)}, {"radius", 10}},
       {{"type", "circle"}, {"mode", "twoTangent"}, {"tangentTo", {"cu:1.3", "cu:1.4"}}, {"radius", 5}, {"near", xy(3, -5)}}});
  ASSERT_EQ(reply["ok"], true) << reply;
  const json& entities = reply["result"]["entities"];
  EXPECT_EQ(entities[5]["curveIds"], json::array({"cu:1.5"}));
  EXPECT_EQ(entities[5]["constraintIds"].size(), 2u);

  const json sketch = result_of("query.sketch", {{"sketchId", "sk:1"}});
  const json& curves = sketch["curves"];
  ASSERT_EQ(curves.size(), 6u);
  for (int i : {0, 1, 2}) EXPECT_EQ(curves[i]["type"], "spline") << i;
  EXPECT_EQ(curves[0]["fitPoints"].size(), 4u);
  EXPECT_EQ(curves[0]["fitTangents"].size(), 1u);
  EXPECT_EQ(curves[1]["weights"], json::array({1.0, 2.0, 2.0, 1.0}));
  EXPECT_EQ(curves[2]["degree"], 2);
  // The tangent circle against the line first, then the circle.
  const json& constraints = sketch["constraints"];
  ASSERT_EQ(constraints.size(), 2u);
  EXPECT_EQ(constraints[0]["type"], "tangent");
  EXPECT_EQ(constraints[0]["curves"], json::array({"cu:1.5", "cu:1.3"}));
  EXPECT_EQ(constraints[1]["curves"], json::array({"cu:1.5", "cu:1.4"}));

  // Each spline goes through its own ends where it was drawn.
  const json flat = result_of("query.polyline", {{"sketchId", "sk:1"}, {"limit", 3}});
  const json& fit = flat["curves"][0]["points"];
  EXPECT_NEAR(fit[fit.size() - 2].get<double>(), 30, 1e-9);
  EXPECT_NEAR(fit[fit.size() - 1].get<double>(), 5, 1e-9);
  const json& conic = flat["curves"][2]["points"];
  EXPECT_NEAR(conic[0].get<double>(), 0, 1e-9);
  EXPECT_NEAR(conic[1].get<double>(), 40, 1e-9);
}

TEST_F(SketchDraw, TextComesFromARealFontAndBadFontsAreRefusedPromptly) {
  const json h = draw({{{"type", "text"}, {"text", "H"}, {"font", kDejaVu}, {"size", 10}}});
  ASSERT_EQ(h["ok"], true) << h;
  EXPECT_EQ(h["result"]["curveIds"].size(), 12u);
  EXPECT_EQ(h["result"]["constraintIds"], json::array());
  const json sketch = result_of("query.sketch", {{"sketchId", "sk:1"}});
  for (const json& curve : sketch["curves"]) EXPECT_EQ(curve["type"], "line");

  const json blank = draw({{{"type", "text"}, {"text", "  "}, {"font", kDejaVu}, {"size", 10}}})["error"];
  EXPECT_EQ(blank["messageId"], "sketch.draw.curve_rejected");
  EXPECT_EQ(blank["messageArgs"]["reason"]["messageId"], "sketch.shape.text_no_outlines_draw");
  EXPECT_EQ(blank["messageArgs"]["index"], 0);
  // An empty text or font is the schema's to refuse, by its place.
  const json no_font = draw({{{"type", "text"}, {"text", ""}, {"font", ""}, {"size", 10}}})["error"];
  EXPECT_EQ(no_font["details"]["violations"],
            json::array({{{"path", "curves[0].font"}, {"message", "needs at least 1 character(s)"}},
                         {{"path", "curves[0].text"}, {"message", "needs at least 1 character(s)"}}}))
      << no_font;

  test::TempDir dir;
  const fs::path pipe = dir.path() / "pipe.ttf";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  fs::create_directories(dir.path() / "folder.ttf");
  const fs::path cut = dir.path() / "cut.ttf";
  fs::copy_file(kDejaVu, cut);
  fs::resize_file(cut, 3000);  // the table directory now points past the end
  for (const fs::path& bad : {pipe, dir.path() / "folder.ttf", cut}) {
    const json error = draw({{{"type", "text"}, {"text", "H"}, {"font", bad.string()}, {"size", 10}}})["error"];
    EXPECT_EQ(error["code"], "INVALID_ARGUMENT") << bad;
    EXPECT_EQ(error["message"].get<std::string>().rfind("curves[0]: ", 0), 0u) << error;
  }
  EXPECT_EQ(curve_total(), 12u);
}

TEST_F(SketchDraw, TheSchemaListsTextLast) {
  const json listed = result_of("query.commands", {{"filter", "sketch.draw"}});
  ASSERT_EQ(listed["commands"].size(), 1u);
  const json& entry = listed["commands"][0]["schema"]["properties"]["curves"]["items"];
  EXPECT_EQ(entry["properties"]["type"]["enum"].back(), "text");
  EXPECT_EQ(entry["properties"]["type"]["enum"].size(), 11u);
  EXPECT_EQ(entry["properties"]["mode"]["enum"].size(), 15u);
  EXPECT_EQ(error_of("sketch.draw", {{"sketchId", "sk:1"}, {"curves", json::array()}})["code"], "SCHEMA_VALIDATION_FAILED");
}

}  // namespace
}  // namespace kelvo
