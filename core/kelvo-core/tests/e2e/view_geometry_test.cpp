// A drawing view's picture read over the real kelvo-core's WebSocket: the curves of a plain,
// holed, sectioned, broken and broken-out block, the corner, circle and edge lists beside them,
// a flat pattern's blank, and the refusals, with nothing recorded by any read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

using Segment = std::pair<std::pair<double, double>, std::pair<double, double>>;

// Rounding to six decimals takes out kernel noise, so the tests can compare with ==. A tiny
// negative such as -1e-9 rounds to -0.0, and adding 0.0 turns that into plain 0.0.
double round6(const json& v) { return std::round(v.get<double>() * 1e6) / 1e6 + 0.0; }

// The straight curves as unordered sets of rounded ends: the kernel's order and direction are its own.
std::set<Segment> lines_of(const json& curves) {
  // A set drops a line that is drawn twice, so a test that cares about duplicates has to check the
  // list's size as well.
  std::set<Segment> lines;
  for (const json& curve : curves) {
    if (curve["type"] != "line") continue;
    std::pair a{round6(curve["start"]["x"]), round6(curve["start"]["y"])};
    std::pair b{round6(curve["end"]["x"]), round6(curve["end"]["y"])};
    // Pairs order by x, then y, so a line from (100, 0) to (0, 0) is kept as (0, 0) to (100, 0).
    // minmax returns references to a and b; insert copies the values while both are still alive.
    lines.insert(std::minmax(a, b));
  }
  return lines;
}

// Each side is written with its smaller end first, the order lines_of produces, so callers must
// pass x0 < x1 and y0 < y1 or the sets will not match.
std::set<Segment> rectangle(double x0, double y0, double x1, double y1) {
  return {{{x0, y0}, {x1, y0}}, {{x0, y1}, {x1, y1}}, {{x0, y0}, {x0, y1}}, {{x1, y0}, {x1, y1}}};
}

// Each test starts from a new document with one drawing and one empty sheet. The ids dw:1, sh:1
// and bd:1 are written out literally, so a further drawing, sheet or body made ahead of these
// would shift what the tests refer to.
class ViewGeometryOverTheBus : public CoreSession {
protected:
  void SetUp() override {
    // The geometry test core can also store a break the command that sets one would refuse.
    start(geometry_core_binary());
    result_of("doc.new");
    result_of("drawing.create", {{"standard", "asme"}});  // third angle
    result_of("drawing.add_sheet", {{"drawing", "dw:1"}});
  }

  // The 100 x 40 x 10 block, with a 6 mm hole along y through (50, ., 5) when asked.
  void block(bool hole = false) {
    // The box spans x 0 to 100, y 0 to 40 and z 0 to 10, which is where the expected coordinates
    // in the tests come from.
    result_of("body.box", {{"width", 100}, {"depth", 40}, {"height", 10}});
    if (!hole) return;
    const std::string drill =
        result_of("body.cylinder", {{"radius", 3}, {"height", 50}, {"origin", xyz(50, -5, 5)}})["bodyId"];
    // The cylinder is made along +z. Turning it by -90 degrees about the x axis through its own
    // base lays it along +y, from y -5 to 45, so it sticks out 5 mm past both faces and the cut
    // goes right through.
    result_of("feature.move", {{"type", "rotate"},
                               {"bodies", {drill}},
                               {"axis", {{"origin", xyz(50, -5, 5)}, {"direction", xyz(1, 0, 0)}}},
                               {"angle", -90}});
    result_of("feature.combine", {{"target", "bd:1"}, {"tools", {drill}}, {"operation", "cut"}});
  }

  // With no arguments this gives a front view. The arguments are taken by value because the sheet
  // is added to them here.
  std::string place(json args = json::object()) {
    args["sheet"] = "sh:1";
    return result_of("drawing.place_view", std::move(args))["view"];
  }

  // The picture, after checking that reading it sent no event and recorded nothing.
  json picture(const std::string& view) { return unchanged_result("query.view_geometry", {{"view", view}}); }
};

TEST_F(ViewGeometryOverTheBus, AFrontViewOfABlockAnswersItsOutlineCornersAndEdgesAndFollowsTheModel) {
  block();
  const std::string front = place();
  json reply = picture(front);
  // Pins the number of keys in the reply, so a field added or removed fails here and the count has
  // to be changed with it.
  EXPECT_EQ(reply.size(), 37u);
  EXPECT_EQ(reply["view"], front);
  EXPECT_EQ(reply["sheet"], "sh:1");
  EXPECT_EQ(lines_of(reply["visible"]), rectangle(0, 0, 100, 10));
  // The set comparison above would hide a side drawn twice; the count does not.
  EXPECT_EQ(reply["visible"].size(), 4u);
  for (const char* empty : {"hidden", "tangent", "cut", "circles"}) EXPECT_EQ(reply[empty], json::array()) << empty;
  ASSERT_EQ(reply["vertices"].size(), 8u);
  std::multiset<double> depths;
  // Depth runs along y here, so the four corners of one 100 x 10 face lie at 0 and the four of the
  // other at 40. A multiset keeps the repeats.
  for (const json& corner : reply["vertices"]) depths.insert(round6(corner["depth"]));
  EXPECT_EQ(depths, (std::multiset<double>{0, 0, 0, 0, 40, 40, 40, 40}));
  EXPECT_EQ(reply["edges"].size(), 12u);
  EXPECT_EQ(reply["bodyCount"], 1);
  EXPECT_TRUE(reply["remainingBodyCount"].is_null());
  EXPECT_EQ(reply["direction"], "front");

  // Nothing is stored: a body added later is in the next answer.
  result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 30}, {"origin", xyz(200, 0, 0)}});
  reply = picture(front);
  EXPECT_EQ(reply["bodyCount"], 2);
  EXPECT_EQ(reply["vertices"].size(), 16u);

  // The rows go from a wrong kind of id, through a well-formed id that names nothing, to a missing
  // key and an extra one. The last two fail on the schema, so just their code is given.
  expect_refusals("query.view_geometry",
                  {{"a sheet id", {{"view", "sh:1"}}, "INVALID_ARGUMENT", "drawing_refusal.view_id", {{"view", "sh:1"}},
                    {"sh:1"}},
                   {"a view never made", {{"view", "vw:9"}}, "UNKNOWN_ENTITY", "entity.unknown_view", {{"id", "vw:9"}},
                    {"vw:9"}},
                   {"no view", json::object(), "SCHEMA_VALIDATION_FAILED"},
                   {"a group, which a read does not take", {{"view", front}, {"group", "g"}},
                    "SCHEMA_VALIDATION_FAILED"}});
  const json missing = error_of("query.view_geometry", {{"view", "vw:9"}});
  EXPECT_EQ(missing["message"], "No view vw:9 exists in this document.");
}

TEST_F(ViewGeometryOverTheBus, AHoleIsARimAlongItsAxisAndAHiddenLineAcrossIt) {
  block(true);
  const std::string front = place();
  const std::string top = place({{"direction", "top"}});
  // The front view looks along the hole's axis, so both rims appear as true circles of ratio 1,
  // one at each face of the block, at depths 0 and 40.
  const json seen = picture(front);
  ASSERT_EQ(seen["circles"].size(), 2u) << seen["circles"];
  std::multiset<double> depths;
  for (const json& rim : seen["circles"]) {
    EXPECT_NEAR(rim["radius"].get<double>(), 3, 1e-9);
    EXPECT_NEAR(rim["ratio"].get<double>(), 1, 1e-9);
    // A true circle has no major axis of its own; the reply is held to (1, 0) for it, so the
    // answer does not depend on how the kernel laid out the circle.
    EXPECT_EQ(rim["majorX"], 1);
    EXPECT_EQ(rim["majorY"], 0);
    depths.insert(round6(rim["depth"]));
  }
  EXPECT_EQ(depths, (std::multiset<double>{0, 40}));

  const json above = picture(top);
  // The hidden curves are in the reply even though the view's own hiddenLines setting is off.
  EXPECT_EQ(above["hiddenLines"], false);
  EXPECT_FALSE(above["hidden"].empty());
  ASSERT_EQ(above["circles"].size(), 2u);
  for (const json& rim : above["circles"]) {
    // From above the rims are seen edge on: the ratio falls to 0 and the major axis lies along
    // paper x. Its sign is left open, hence the abs.
    EXPECT_NEAR(rim["ratio"].get<double>(), 0, 1e-9);
    EXPECT_NEAR(std::abs(rim["majorX"].get<double>()), 1, 1e-9);
    EXPECT_NEAR(rim["majorY"].get<double>(), 0, 1e-9);
  }
}

TEST_F(ViewGeometryOverTheBus, ASectionCutsTheBlockAndAPlaneBesideItLeavesNothing) {
  block();
  const std::string front = place();
  const std::string section = result_of("drawing.section_view", {{"view", front}, {"side", "right"}})["view"];
  const json cut = picture(section);
  // Any plane that crosses the block at right angles to x cuts the same 40 x 10 face, so this
  // proves that the cut went through the block, not where.
  EXPECT_EQ(lines_of(cut["cut"]), rectangle(0, 0, 40, 10));
  EXPECT_EQ(cut["remainingBodyCount"], 1);
  // In third angle the view on the right is seen from the right, so the line of sight points left.
  EXPECT_EQ(cut["sectionArrow"], "left");
  EXPECT_EQ(cut["parent"], front);

  // Looking left from x -10, what is kept lies below x -10, while the block starts at x 0. Nothing
  // remains, and the view answers with empty lists instead of an error.
  const std::string beside =
      result_of("drawing.section_view", {{"view", front}, {"side", "right"}, {"position", -10}})["view"];
  const json empty = picture(beside);
  EXPECT_EQ(empty["remainingBodyCount"], 0);
  for (const char* list : {"visible", "hidden", "cut"}) EXPECT_EQ(empty[list], json::array()) << list;
  // The same cut moved there afterwards, and back.
  ok("drawing.set_view", {{"view", section}, {"section", -10}});
  EXPECT_EQ(picture(section)["remainingBodyCount"], 0);
  ok("drawing.set_view", {{"view", section}, {"section", 50}});
  EXPECT_EQ(lines_of(picture(section)["cut"]), rectangle(0, 0, 40, 10));
}

TEST_F(ViewGeometryOverTheBus, ABrokenViewIsShortenedAndAKernelRefusalNamesTheView) {
  block();
  const std::string front = place();
  const std::string top = result_of("drawing.project_view", {{"view", front}, {"side", "above"}})["view"];
  const std::string right = result_of("drawing.project_view", {{"view", front}, {"side", "right"}})["view"];
  ok("drawing.set_view", {{"view", front}, {"broken", {{"axis", "x"}, {"from", 40}, {"to", 70}, {"gap", 5}}}});
  // The break takes out x 40 to 70, 30 mm, and puts a 5 mm gap in its place, so everything beyond
  // it moves left by 25: the break lines stand at 40 and 45, and the end at x 100 is drawn at 75.
  const json broken = picture(front);
  EXPECT_EQ(broken["breakLines"],
            (json{{{"at", 40.0}, {"lo", 0.0}, {"hi", 10.0}}, {{"at", 45.0}, {"lo", 0.0}, {"hi", 10.0}}}));
  double largest = 0;
  for (const json& curve : broken["visible"]) {
    if (curve["type"] == "line") largest = std::max({largest, round6(curve["start"]["x"]), round6(curve["end"]["x"])});
  }
  EXPECT_EQ(largest, 75);
  int moved = 0;
  // The comparison counts as 0 or 1. Four of the eight corners lie at x 100, and the break moves
  // all four to 75.
  for (const json& corner : broken["vertices"]) moved += round6(corner["x"]) == 75;
  EXPECT_EQ(moved, 4);
  // The top view shares paper x with the front and takes over its break. The right view's paper x
  // is the part's y, so a break along x does not touch it.
  EXPECT_EQ(picture(top)["brokenBy"], front);
  EXPECT_EQ(picture(top)["broken"], broken["broken"]);
  EXPECT_TRUE(picture(right)["broken"].is_null());
  // A window drawn at x 70 on the shortened front lies at x 95 of the whole part: it shows the
  // four corners at x 100, drawn whole.
  const std::string detail =
      result_of("drawing.detail_view", {{"view", front}, {"detail", {{"x", 70}, {"y", 5}, {"radius", 8}}}})["view"];
  const json enlarged = picture(detail);
  // Undoing the 25 mm shift gives 70 + 25 = 95. The corners at (100, 0) and (100, 10) are about
  // 7.07 from (95, 5), inside the radius of 8, and each stands for two corners, one at either end
  // of the depth. Around an unshifted x 70 there would be none.
  ASSERT_EQ(enlarged["vertices"].size(), 4u) << enlarged["vertices"];
  for (const json& corner : enlarged["vertices"]) EXPECT_EQ(round6(corner["x"]), 100);
  EXPECT_TRUE(enlarged["broken"].is_null());

  // A gap the kernel refuses: the view is refused, named, and stays on the sheet.
  result_of("drawing.test_view_cut", {{"view", 1}, {"broken", {{"axis", "x"}, {"from", 40}, {"to", 70}, {"gap", 0}}}});
  const json refused = error_of("query.view_geometry", {{"view", front}});
  EXPECT_EQ(refused["code"], "KERNEL_OP_FAILED");
  EXPECT_EQ(refused["messageId"], "drawing.view_unprojected");
  EXPECT_EQ(refused["message"], "This view could not be projected: a break's gap must be greater than zero");
  EXPECT_EQ(refused["hintId"], "drawing.view_unprojected.hint");
  EXPECT_EQ(refused["hint"],
            "Check that every body it draws is a solid; drawing.set_view can change which bodies it names.");
  EXPECT_EQ(refused["entities"], json::array({front}));
  // The kernel's own message travels as an argument of the outer one, so its id can be checked
  // apart from the finished sentence.
  EXPECT_EQ(refused["messageArgs"]["reason"]["messageId"], "kernel.break_gap_must_greater_zero");
  EXPECT_EQ(result_of("query.drawings")["drawings"][0]["sheets"][0]["views"][0]["id"], front);
}

TEST_F(ViewGeometryOverTheBus, ABreakOutShowsItsWindowAndItsDetailAnswersThePocket) {
  block();
  const std::string front = place();
  ok("drawing.set_view", {{"view", front}, {"breakout", {{"x", 50}, {"y", 5}, {"radius", 2.5}, {"depth", 20}}}});
  const json pocketed = picture(front);
  // The window reaches from 2.5 to 7.5 in height, inside the block's 0 to 10, so its boundary is a
  // whole circle. any_of lets other curves stand beside it.
  const bool window = std::any_of(pocketed["breakoutBoundary"].begin(), pocketed["breakoutBoundary"].end(),
                                  [](const json& curve) {
                                    return curve["type"] == "circle" && round6(curve["center"]["x"]) == 50 &&
                                           round6(curve["center"]["y"]) == 5 && round6(curve["radius"]) == 2.5;
                                  });
  EXPECT_TRUE(window) << pocketed["breakoutBoundary"];
  // The pocket is 20 deep in a block 40 deep, so it ends in material: its floor is a cut face and
  // the body is still there.
  EXPECT_FALSE(pocketed["cut"].empty());
  EXPECT_EQ(pocketed["remainingBodyCount"], 1);
  const std::string detail =
      result_of("drawing.detail_view", {{"view", front}, {"detail", {{"x", 50}, {"y", 5}, {"radius", 8}}}})["view"];
  // The detail has a window of its own, of radius 8, yet reports the break-out of the view it
  // enlarges, with radius 2.5.
  EXPECT_EQ(picture(detail)["breakout"], (json{{"x", 50.0}, {"y", 5.0}, {"radius", 2.5}, {"depth", 20.0}}));
}

TEST_F(ViewGeometryOverTheBus, AnAuxiliaryFoldDanglesOnceTheModelTurnsItsFaceAway) {
  block();
  const std::string front = place();
  std::string end_face;
  // The order in which the kernel numbers faces is not relied on. The block's six faces, fc:1.0 to
  // fc:1.5, are measured in turn until one has a normal with x above 0.5, which only the +x end
  // has.
  for (int i = 0; i < 6 && end_face.empty(); ++i) {
    const std::string id = "fc:1." + std::to_string(i);
    const json row = result_of("query.measure", {{"entities", {id}}})["entities"][0];
    if (row.contains("normal") && row["normal"].is_object() && row["normal"]["x"].get<double>() > 0.5) end_face = id;
  }
  ASSERT_FALSE(end_face.empty());
  const std::string folded = result_of("drawing.auxiliary_view", {{"view", front}, {"face", end_face}})["view"];
  json reply = picture(folded);
  EXPECT_EQ(reply["auxiliary"], (json{{"face", end_face}, {"angle", 0.0}, {"dangling", false}}));
  EXPECT_EQ(reply["direction"], "right");  // looking square at the +x end is the right view
  EXPECT_EQ(lines_of(reply["visible"]), rectangle(0, 0, 40, 10));

  // Tilted out of the front view's paper, the face no longer hinges the fold; the view still answers.
  result_of("feature.move",
            {{"type", "rotate"}, {"bodies", {"bd:1"}}, {"axis", {{"direction", xyz(0, 0, 1)}}}, {"angle", 30}});
  // The 30 degree turn about z takes the face's normal from (1, 0, 0) to about (0.866, 0.5, 0).
  // The y part points out of the front view's x-z paper, which is what makes the fold dangle.
  reply = picture(folded);
  EXPECT_EQ(reply["auxiliary"]["dangling"], true);
  EXPECT_EQ(reply["bodyCount"], 1);
}

TEST_F(ViewGeometryOverTheBus, AFlatPatternViewDrawsTheBlankTheFlatPatternReadAnswers) {
  const std::string sketch = result_of("sketch.new", {{"plane", "XY"}})["sketchId"];
  result_of("sketch.draw", {{"sketchId", sketch},
                            {"curves", {{{"type", "rectangle"}, {"start", xy(0, 0)}, {"end", xy(100, 50)}}}}});
  const json rule = {{"thickness", 2},
                     {"bendRadius", 1.5},
                     {"kFactor", 0.42},
                     {"relief", {{"type", "rectangular"}, {"width", 2}, {"depth", 4}}}};
  // The profile id is built from the sketch id: substr(3) drops the two letters and the colon, and
  // ".0" picks the sketch's first profile.
  const std::string body =
      result_of("feature.base_flange", {{"profile", "pr:" + sketch.substr(3) + ".0"}, {"rule", rule}})["bodyId"];
  // A wall folded up off the far top rim makes it an L-bracket with one bend.
  std::string rim;
  const json edges = result_of("query.edges", {{"bodyId", body}})["edges"];
  for (const json& edge : edges) {
    const std::vector<double> p = edge["points"];
    // points holds x, y, z of each end in one flat list, so a straight edge has six numbers. The
    // size is tested first because the indexes after it rely on it. The edge wanted has y 50 and z
    // 2, the sheet's thickness, at both ends.
    const bool far_top = p.size() == 6 && p[1] == 50 && p[4] == 50 && p[2] == 2 && p[5] == 2;
    if (edge["curve"] == "line" && far_top) rim = edge["id"];
  }
  ASSERT_FALSE(rim.empty()) << edges;
  result_of("feature.edge_flange", {{"edges", {rim}}, {"height", 20}});
  const std::string view = result_of("drawing.flat_pattern_view", {{"sheet", "sh:1"}, {"body", body}})["view"];
  const json flat = result_of("query.flat_pattern", {{"bodyId", body}});
  json outline = flat["outline"]["boundary"];
  // The view draws one flat list of curves, so the holes' loops are appended after the outer
  // boundary, in the order the read gives them.
  for (const json& hole : flat["outline"]["holes"]) outline.insert(outline.end(), hole.begin(), hole.end());
  json blank = picture(view);
  // Compared without rounding or sorting: the view and the read must agree on every number and on
  // the order of the curves.
  EXPECT_EQ(blank["visible"], outline);
  ASSERT_EQ(flat["bendLines"].size(), 1u);
  EXPECT_EQ(blank["bendLines"], flat["bendLines"]);
  EXPECT_EQ(blank["blank"]["dangling"], false);
  EXPECT_EQ(blank["blank"]["width"], flat["width"]);
  EXPECT_TRUE(blank["direction"].is_null());

  // A null rule takes the sheet-metal rule off the body. The view stays and can still be read, but
  // its blank dangles with a reason and draws nothing.
  result_of("doc.set_sheet_metal_rule", {{"entities", {body}}, {"rule", nullptr}});
  blank = picture(view);
  EXPECT_EQ(blank["blank"]["dangling"], true);
  EXPECT_EQ(blank["blank"]["reason"], "Body " + body +
                                          " carries no sheet-metal rule, so there is no K-factor to develop its bends "
                                          "with and no flat pattern to draw.");
  EXPECT_EQ(blank["visible"], json::array());
}

}  // namespace
}  // namespace kelvo
