// The read-only sketch queries on the real kelvo-core over its WebSocket: closed profiles, sampled
// curves and the font listing, with their paging and their refusals. Curves are put into sketches
// by the test core's sketch.test_curves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <set>
#include <string>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;
namespace fs = std::filesystem;

class SketchQueries : public CoreSession {
protected:
  // A fresh document with one XY sketch holding these curves: sk:1.
  void sketch_with(const json& curves) {
    start(geometry_core_binary());
    result_of("doc.new");
    result_of("sketch.new", {{"plane", "XY"}});
    result_of("sketch.test_curves", {{"sketchId", "sk:1"}, {"curves", curves}});
  }
};

using FontListing = CoreSession;

// The meaning of `params` depends on `kind`: a line takes x0, y0, x1, y1; a circle takes centre x,
// centre y and radius; a point takes x, y; an arc takes centre, radius, start angle and end angle,
// with angles in radians.
json curve(const char* kind, std::vector<double> params, bool construction = false) {
  return {{"kind", kind}, {"params", std::move(params)}, {"construction", construction}};
}

// Goes round from (x0, y0) so that the end of one line has exactly the numbers of the next line's
// start. The loop therefore closes without relying on any joining tolerance.
json rectangle_lines(double x0, double y0, double x1, double y1) {
  return {curve("line", {x0, y0, x1, y0}), curve("line", {x1, y0, x1, y1}), curve("line", {x1, y1, x0, y1}),
          curve("line", {x0, y1, x0, y0})};
}

TEST_F(SketchQueries, EachSketchQueryNeedsADocumentAndAKnownSketch) {
  start();
  // The core is up but holds no document yet, so the missing document has to be reported rather
  // than the unknown sketch.
  for (const char* command : {"query.profiles", "query.polyline", "query.curvature"}) {
    EXPECT_EQ(error_of(command, {{"sketchId", "sk:1"}})["code"], "NO_DOCUMENT") << command;
  }
  result_of("doc.new");
  result_of("sketch.new", {{"plane", "XY"}});
  for (const char* command : {"query.profiles", "query.polyline", "query.curvature"}) {
    // Only the exact id text names the sketch.
    for (const char* id : {"sk:2", "SK:1", "sk:01"}) {
      const json error = error_of(command, {{"sketchId", id}});
      EXPECT_EQ(error["code"], "UNKNOWN_ENTITY") << command;
      EXPECT_EQ(error["messageId"], "entity.unknown_sketch") << command;
      EXPECT_EQ(error["message"], std::string("No sketch ") + id + " exists in this document.") << command;
      EXPECT_EQ(error["hint"],
                "Call query.tree to list the sketches this document holds, or sketch.new to create one.");
    }
    // The sketch exists here, so the refusal can come only from the limit: 0 is below the accepted
    // range and is not read as "no limit".
    EXPECT_EQ(error_of(command, {{"sketchId", "sk:1"}, {"limit", 0}})["code"], "SCHEMA_VALIDATION_FAILED") << command;
  }
  const json empty = result_of("query.profiles", {{"sketchId", "sk:1"}});
  // The whole object is compared, so an empty sketch must still answer with empty lists and zero
  // totals, and must carry no paging fields.
  EXPECT_EQ(empty, json({{"sketchId", "sk:1"},
                         {"units", "mm"},
                         {"areaUnits", "mm2"},
                         {"profiles", json::array()},
                         {"profileTotal", 0},
                         {"openChains", json::array()},
                         {"openChainTotal", 0},
                         {"curvesConsidered", 0}}));
}

TEST_F(SketchQueries, ProfilesNestHangOpenChainsAndKeepTheirIds) {
  // The position in this list fixes the ids: the nested circles are cu:1.0 to cu:1.2, the
  // construction circle cu:1.3, the rectangle cu:1.4 to cu:1.7 and the hanging line cu:1.8. The
  // construction circle uses up an id although it is not considered.
  json curves = {curve("circle", {0, 0, 10}), curve("circle", {0, 0, 5}), curve("circle", {0, 0, 2}),
                 curve("circle", {50, 0, 3}, true)};
  for (json& line : rectangle_lines(20, 20, 30, 25)) curves.push_back(line);
  curves.push_back(curve("line", {30, 25, 40, 40}));  // hangs off a corner
  sketch_with(curves);

  const json listed = result_of("query.profiles", {{"sketchId", "sk:1"}});
  EXPECT_EQ(listed["curvesConsidered"], 8) << "the construction circle takes no part";
  ASSERT_EQ(listed["profileTotal"], 4) << listed;
  // The query's order is not assumed, so profiles are looked up by gross area. The rounded keys
  // are 314, 79, 13 and 50, all different; a new shape whose area rounds to one of them would
  // overwrite an entry.
  std::map<std::string, json> by_gross;  // keyed by rounded gross area
  for (const json& profile : listed["profiles"]) by_gross[std::to_string(std::lround(profile["grossArea"].get<double>()))] = profile;
  const json& outer = by_gross.at(std::to_string(std::lround(100 * std::numbers::pi)));
  const json& middle = by_gross.at(std::to_string(std::lround(25 * std::numbers::pi)));
  const json& inner = by_gross.at(std::to_string(std::lround(4 * std::numbers::pi)));
  const json& box = by_gross.at("50");
  EXPECT_EQ(outer["boundary"], json::array({{{"curveId", "cu:1.0"}, {"direction", "forward"}}}));
  EXPECT_EQ(outer["holes"], json::array({middle["id"]}));
  EXPECT_EQ(outer["depth"], 0);
  EXPECT_FALSE(outer.contains("containedBy"));
  // The net area is the gross area less the direct hole: 100 pi - 25 pi = 75 pi. The innermost
  // circle lies inside that hole and must not be counted again.
  EXPECT_NEAR(outer["area"].get<double>(), 75 * std::numbers::pi, 1e-6);
  EXPECT_NEAR(outer["centroid"]["x"].get<double>(), 0, 1e-9);
  EXPECT_EQ(middle["depth"], 1);
  EXPECT_EQ(middle["containedBy"], outer["id"]);
  // 25 pi - 4 pi = 21 pi.
  EXPECT_NEAR(middle["area"].get<double>(), 21 * std::numbers::pi, 1e-6) << "only the direct hole is taken out";
  EXPECT_EQ(inner["depth"], 2);
  EXPECT_EQ(inner["containedBy"], middle["id"]);
  EXPECT_EQ(inner["holes"], json::array());
  EXPECT_EQ(box["boundary"].size(), 4u);
  EXPECT_NEAR(box["centroid"]["x"].get<double>(), 25, 1e-9);
  EXPECT_NEAR(box["centroid"]["y"].get<double>(), 22.5, 1e-9);
  ASSERT_EQ(listed["openChainTotal"], 1);
  EXPECT_EQ(listed["openChains"][0]["curves"], json::array({{{"curveId", "cu:1.8"}, {"direction", "forward"}}}));

  // Each list pages on its own from the same start.
  const json first = result_of("query.profiles", {{"sketchId", "sk:1"}, {"limit", 1}});
  // The limit of 1 cuts the four profiles short but covers the single open chain, so just the
  // profile list gets a next index.
  EXPECT_EQ(first["profiles"].size(), 1u);
  EXPECT_EQ(first["nextProfileIndex"], 1);
  EXPECT_FALSE(first.contains("nextOpenChainIndex"));
  const json rest = result_of("query.profiles", {{"sketchId", "sk:1"}, {"start", 1}});
  // Starting at 1 leaves three of the four profiles and steps past the one open chain, which gives
  // an empty list rather than an error.
  EXPECT_EQ(rest["profiles"].size(), 3u);
  EXPECT_EQ(rest["openChains"].size(), 0u);
  EXPECT_FALSE(rest.contains("nextProfileIndex"));

  // A further loop elsewhere leaves every existing id as it was.
  result_of("sketch.test_curves", {{"sketchId", "sk:1"}, {"curves", {curve("circle", {-40, 0, 1})}}});
  const json after = result_of("query.profiles", {{"sketchId", "sk:1"}});
  ASSERT_EQ(after["profileTotal"], 5);
  std::set<std::string> before_ids, after_ids;
  for (const json& p : listed["profiles"]) before_ids.insert(p["id"].get<std::string>());
  for (const json& p : after["profiles"]) after_ids.insert(p["id"].get<std::string>());
  // The ids are compared as sets because the new circle may take any place in the list. What
  // matters is that an id a client has kept still names a profile after an unrelated edit.
  for (const std::string& id : before_ids) EXPECT_TRUE(after_ids.count(id)) << id;
}

TEST_F(SketchQueries, PolylinesFlattenEachKindAndPageTheCurves) {
  // The curves are chosen for their limits: an ordinary circle, kinds that need no sampling, an
  // arc with exact ends, a circle large enough to reach the point cap at a fine tolerance, and one
  // smaller than the tolerance.
  sketch_with({curve("circle", {0, 0, 10}), curve("line", {0, 0, 10, 0}), curve("point", {3, 4}),
               curve("arc", {0, 0, 5, 0, std::numbers::pi / 2}), curve("circle", {0, 0, 10000}),
               curve("circle", {0, 0, 0.005}, true)});
  const json flat = result_of("query.polyline", {{"sketchId", "sk:1"}});
  EXPECT_EQ(flat["units"], "mm");
  EXPECT_EQ(flat["tolerance"], 0.01);
  EXPECT_EQ(flat["dof"], nullptr);
  EXPECT_EQ(flat["plane"], "XY");
  EXPECT_TRUE(flat.contains("frame"));
  EXPECT_EQ(flat["curveTotal"], 6);
  const json& curves = flat["curves"];
  ASSERT_EQ(curves.size(), 6u);
  EXPECT_EQ(curves[0]["type"], "circle");
  // Points are a flat x, y list. A chord of a circle of radius r cut into n parts strays by r(1 -
  // cos(pi/n)); for r = 10 and 0.01 that needs n = 71. A closed curve does not repeat its first
  // point, so 71 chords give 71 points.
  EXPECT_EQ(curves[0]["points"].size(), 2u * 71);
  EXPECT_EQ(curves[0]["closed"], true);
  EXPECT_EQ(curves[0]["withinTolerance"], true);
  EXPECT_EQ(curves[0]["fullyConstrained"], nullptr);
  EXPECT_EQ(curves[1]["points"], json::array({0.0, 0.0, 10.0, 0.0}));
  EXPECT_EQ(curves[1]["closed"], false);
  EXPECT_EQ(curves[2]["points"], json::array({3.0, 4.0}));
  const json& arc = curves[3]["points"];
  EXPECT_EQ(arc[0], 5.0);
  EXPECT_EQ(arc[1], 0.0);
  EXPECT_NEAR(arc[arc.size() - 2].get<double>(), 0.0, 1e-12);
  EXPECT_NEAR(arc[arc.size() - 1].get<double>(), 5.0, 1e-12);
  // Comparing with 0.0 would accept -0.0 as equal, so the sign bit itself is tested. The arc lies
  // in the first quadrant, where no coordinate should carry a minus sign.
  for (const json& value : arc) EXPECT_FALSE(std::signbit(value.get<double>())) << "no -0 is written";
  // The same chord rule at radius 10000 and tolerance 0.01 gives 2222 points, still below the cap
  // of 4096 that the finer request runs into.
  EXPECT_EQ(curves[4]["points"].size(), 2u * 2222);
  EXPECT_EQ(curves[4]["withinTolerance"], true) << "7025 chords are wanted only at 0.001";
  // With a radius of 0.005, half the tolerance, the circle shrinks to two points, which is four
  // numbers.
  EXPECT_EQ(curves[5]["points"].size(), 4u);
  EXPECT_EQ(curves[5]["construction"], true);

  // Curve 4 is the circle of radius 10000. At 0.001 it would take 7025 chords, so the list stops
  // at 4096 points and `withinTolerance` turns false instead of the query failing.
  const json fine = result_of("query.polyline", {{"sketchId", "sk:1"}, {"tolerance", 0.001}, {"start", 4}, {"limit", 1}});
  EXPECT_EQ(fine["curves"].size(), 1u);
  EXPECT_EQ(fine["curves"][0]["points"].size(), 2u * 4096);
  EXPECT_EQ(fine["curves"][0]["withinTolerance"], false);
  EXPECT_EQ(fine["nextCurveIndex"], 5);
  // A start equal to the total is a valid empty page, so a client that steps one page too far gets
  // no error.
  EXPECT_EQ(result_of("query.polyline", {{"sketchId", "sk:1"}, {"start", 6}})["curves"], json::array());
  EXPECT_EQ(error_of("query.polyline", {{"sketchId", "sk:1"}, {"tolerance", 11}})["code"], "SCHEMA_VALIDATION_FAILED");
}

TEST_F(SketchQueries, TwoHundredAndFiftyCurvesPageAtTwoHundred) {
  json lines = json::array();
  // The cast is needed because an int variable cannot narrow to double inside a braced list of
  // doubles.
  for (int i = 0; i < 250; ++i) lines.push_back(curve("line", {0, double(i), 1, double(i)}));
  sketch_with(lines);
  for (const char* command : {"query.polyline", "query.curvature"}) {
    const json first = result_of(command, {{"sketchId", "sk:1"}});
    EXPECT_EQ(first["curves"].size(), 200u) << command;
    // No limit was sent, so 200 is the default page size, and the next index is the start to send
    // for the following page.
    EXPECT_EQ(first["nextCurveIndex"], 200) << command;
    EXPECT_EQ(first["curveTotal"], 250) << command;
    const json last = result_of(command, {{"sketchId", "sk:1"}, {"start", 200}});
    EXPECT_EQ(last["curves"].size(), 50u) << command;
    // Entry 49 of the page that starts at 200 is curve 249, so ids keep counting through the whole
    // sketch and not within a page.
    EXPECT_EQ(last["curves"][49]["curveId"], "cu:1.249") << command;
    EXPECT_FALSE(last.contains("nextCurveIndex")) << command;
    EXPECT_EQ(result_of(command, {{"sketchId", "sk:1"}, {"start", 300}})["curves"], json::array()) << command;
  }
}

TEST_F(SketchQueries, CurvatureStationsFollowEachCurvesOwnParameter) {
  sketch_with({curve("circle", {0, 0, 5}), curve("line", {1, 1, 4, 5}), curve("point", {1, 2}),
               curve("arc", {0, 0, 2, std::numbers::pi / 2, std::numbers::pi})});
  const json comb = result_of("query.curvature", {{"sketchId", "sk:1"}, {"samples", 4}});
  EXPECT_FALSE(comb.contains("tolerance"));
  EXPECT_FALSE(comb.contains("dof"));
  EXPECT_EQ(comb["plane"], "XY");
  const json& circle = comb["curves"][0];
  EXPECT_EQ(circle["closed"], true);
  ASSERT_EQ(circle["samples"].size(), 4u);
  // A closed curve leaves out the repeated end: four stations on the full turn lie at 0, pi/2, pi
  // and 3 pi/2. The curvature is 1/5 = 0.2.
  for (int i = 0; i < 4; ++i) {
    const json& s = circle["samples"][i];
    EXPECT_NEAR(s["u"].get<double>(), i * std::numbers::pi / 2, 1e-12);
    EXPECT_NEAR(s["curvature"].get<double>(), 0.2, 1e-12);
    EXPECT_NEAR(s["x"].get<double>(), 5 * std::cos(i * std::numbers::pi / 2), 1e-12);
    EXPECT_NEAR(s["tx"].get<double>(), -std::sin(i * std::numbers::pi / 2), 1e-12);
  }
  const json& line = comb["curves"][1];
  EXPECT_EQ(line["closed"], false);
  ASSERT_EQ(line["samples"].size(), 4u);
  // The line runs from (1, 1) to (4, 5), a step of (3, 4) with length 5, so its unit tangent is
  // (0.6, 0.8).
  EXPECT_EQ(line["samples"][0], json({{"u", 0.0}, {"x", 1.0}, {"y", 1.0}, {"tx", 0.6}, {"ty", 0.8}, {"curvature", 0.0}}));
  // An open curve includes both ends, so the last of four stations sits at u = 1 and not at 0.75.
  EXPECT_EQ(line["samples"][3]["u"], 1.0);
  EXPECT_EQ(comb["curves"][2]["samples"], json::array()) << "a point has no stations";
  const json& arc = comb["curves"][3]["samples"];
  ASSERT_EQ(arc.size(), 4u);
  // An arc's parameter is its own angle rather than a share from 0 to 1: it runs from pi/2 to pi,
  // both ends included. Radius 2 gives curvature 0.5.
  EXPECT_NEAR(arc[0]["u"].get<double>(), std::numbers::pi / 2, 1e-12);
  EXPECT_NEAR(arc[3]["u"].get<double>(), std::numbers::pi, 1e-12);
  EXPECT_NEAR(arc[3]["curvature"].get<double>(), 0.5, 1e-12);
  EXPECT_EQ(error_of("query.curvature", {{"sketchId", "sk:1"}, {"samples", 1}})["code"], "SCHEMA_VALIDATION_FAILED");
}

void copy_file_to(const fs::path& from, const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

TEST_F(FontListing, ListsTheNamedFoldersOnlyAndSkipsWhatIsNoFont) {
  const fs::path dejavu = "/usr/share/fonts/truetype/dejavu";
  test::TempDir fonts;
  const fs::path a = fonts.path() / "a";
  const fs::path b = fonts.path() / "Shelf";
  copy_file_to(dejavu / "DejaVuSans.ttf", a / "DejaVuSans.ttf");
  // The nested folder and the upper-case ending check that the scan goes down into subfolders and
  // ignores the case of the extension.
  copy_file_to(dejavu / "DejaVuSans-Bold.ttf", a / "deep" / "DejaVuSans-Bold.TTF");
  copy_file_to(dejavu / "DejaVuSans.ttf", b / "plain.ttf");
  // A folder with a font's ending must be passed over as an entry and not opened as a font.
  fs::create_directories(b / "folder.ttf");
  ASSERT_EQ(::mkfifo((b / "pipe.ttf").c_str(), 0600), 0);  // must not hang the scan
  // The first 2000 bytes keep the start of a real font but lose most of its tables, so the ending
  // and the opening bytes alone must not get it listed.
  test::write_text(b / "cut.ttf", test::read_text(dejavu / "DejaVuSans.ttf").substr(0, 2000));
  // Here the content is a good font and the ending is not, which shows that the extension decides
  // too.
  copy_file_to(dejavu / "DejaVuSans.ttf", b / "bitmap.fon");

  // The folder list is separated by semicolons, and the empty entry between the two must be
  // dropped, as the `directories` check confirms. The files are in place before the core starts.
  ASSERT_NO_FATAL_FAILURE(start(core_binary(), {{"KELVO_FONT_DIRS", a.string() + ";;" + b.string()}}));
  const auto listing = [&](json args) { return result_of("query.fonts", std::move(args)); };

  const json all = listing(json::object());  // no document is open
  EXPECT_EQ(all["directories"], json::array({a.string(), b.string()}));
  EXPECT_EQ(all["total"], 3);
  EXPECT_EQ(all["matched"], 3);
  EXPECT_EQ(all["fontCount"], 3);
  EXPECT_FALSE(all.contains("nextIndex"));
  ASSERT_EQ(all["fonts"].size(), 3u);
  // Bold sorts before Book; equal names fall back to the path.
  EXPECT_EQ(all["fonts"][0], json({{"path", (a / "deep" / "DejaVuSans-Bold.TTF").string()},
                                   {"family", "DejaVu Sans"},
                                   {"style", "Bold"}}));
  EXPECT_EQ(all["fonts"][1]["path"], (b / "plain.ttf").string());  // "S" sorts before "a"
  EXPECT_EQ(all["fonts"][1]["style"], "Book");
  EXPECT_EQ(all["fonts"][2]["path"], (a / "DejaVuSans.ttf").string());

  const json bold = listing({{"filter", "BOLD"}});
  EXPECT_EQ(bold["fonts"], listing({{"filter", "bold"}})["fonts"]);
  EXPECT_EQ(bold["matched"], 1);
  // `total` counts the fonts found and `matched` those left by the filter, so a filter must not
  // change `total`.
  EXPECT_EQ(bold["total"], 3);
  const json none = listing({{"filter", "zzz"}});
  EXPECT_EQ(none["matched"], 0);
  EXPECT_EQ(none["fonts"], json::array());
  EXPECT_EQ(listing({{"filter", "shelf"}})["fonts"], json::array({all["fonts"][1]})) << "a folder name matches";

  const json page = listing({{"limit", 2}, {"start", 1}});
  // Starting at 1 with a limit of 2 ends exactly on the third and last font, so no next index may
  // be given.
  EXPECT_EQ(page["fontCount"], 2);
  EXPECT_FALSE(page.contains("nextIndex"));
  const json first = listing({{"limit", 1}});
  EXPECT_EQ(first["nextIndex"], 1);
  const json past = listing({{"start", 5}});
  EXPECT_EQ(past["fonts"], json::array());
  EXPECT_EQ(past["fontCount"], 0);
  EXPECT_EQ(past["matched"], 3);
}

}  // namespace
}  // namespace kelvo
