// Sheets where nothing lands on anything, over the real kelvo-core's WebSocket. A machined flange
// (a disc with a hub, a bored centre, six tapped holes on a bolt circle from a sketch pattern, a
// slot and its mirror image, a fillet and a chamfer) drawn at half size on an ISO A3 and an ASME B
// sheet with every item placed by default - a parts list first, the title block, a front view,
// two projections, an isometric, a section, a detail, a hole chart, callouts, dimensions, a datum,
// a frame and a balloon: every word pdftotext and ezdxf read back lies on the page and meets no
// other nor the chart's origin mark, each callout's leader ends on its hole's circle, and no reply
// nor the export's answer names anything. A crowded sheet filled at given places: each reply names
// exactly what the item it placed or moved prints over and what of it leaves the page, as the test
// measures them, and so does the export's answer, pair by pair. A parts list whose description runs
// long: the words wrap inside the column and the row grows to hold them. A turned shaft (a section
// through its cross hole, a detail of its groove, lengths, diameters, an angle, a callout and a
// chamfer note) and a tapped plate (three views, callouts, a hole chart and a section folded off
// its plan) on an ISO A3 and an ANSI B sheet, the marks in either order: no line a reader follows
// crosses another, a letter, a cutting line or the part, and a detail's marks stand beside its
// circle. A pulley's face with six dimensions left to the core, in either order: each one's words
// clear of every other's lines and arrows, what stood in the way moved where it was placed by
// default, never where its place was given. Each sheet is kept as a picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <fstream>
#include <sstream>

#include "core_runner.hpp"
#include "sheet_reading.hpp"

namespace kelvo::drawing_clear_sheets_test {

using namespace e2e;

const fs::path kPictures = fs::path(KELVO_E2E_ARTEFACTS) / "drawing_clear_sheets";

struct Box {
  std::string name;
  double x0, y0, x1, y1;

  bool overlaps(const Box& o) const {
    constexpr double kHair = 0.01;
    return x0 < o.x1 - kHair && o.x0 < x1 - kHair && y0 < o.y1 - kHair && o.y0 < y1 - kHair;
  }
  bool within(double width, double height) const { return x0 >= -0.01 && y0 >= -0.01 && x1 <= width + 0.01 && y1 <= height + 0.01; }
  // Whether the stroke from (ax, ay) to (bx, by) runs into the box, more than grazing its edge.
  bool crossed_by(double ax, double ay, double bx, double by) const {
    constexpr double kGraze = 0.05;
    return segment_enters(ax, ay, bx, by, x0 + kGraze, y0 + kGraze, x1 - kGraze, y1 - kGraze);
  }
};

std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << b.name << " [" << b.x0 << ", " << b.y0 << " .. " << b.x1 << ", " << b.y1 << "]";
}

std::vector<Box> words_of(const json& found) {
  std::vector<Box> words;
  for (const json& w : found["words"]) words.push_back({w["text"], w["x0"], w["y0"], w["x1"], w["y1"]});
  return words;
}

class ClearSheets : public SheetSession {
protected:
  void SetUp() override {
    start(core_binary());
    result_of("doc.new");
    out = core->dir / "out";
    fs::create_directories(out);
    fs::create_directories(kPictures);
  }

  // The sheet written as `format` under `name`, and what the reader found in it; a PDF's page is
  // kept as a picture.
  std::pair<json, json> exported(const std::string& sheet, const std::string& name, const char* format) {
    const fs::path file = out / (name + "." + format);
    const json answer = unchanged_result("drawing.export", {{"sheet", sheet}, {"format", format}, {"path", file.string()}});
    const std::vector<std::string> picture =
        std::string(format) == "pdf" ? std::vector<std::string>{(kPictures / (name + ".png")).string()}
                                     : std::vector<std::string>{};
    return {answer, read_with(KELVO_SHEET_LAYOUT_READER, file, out, picture)};
  }

  // A point sketch on the plane `z` up: the ids of the points at `at`.
  std::vector<std::string> points_at(double z, const std::vector<std::pair<double, double>>& at) {
    const std::string plane = result_of("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", z}})["planeId"];
    const std::string sketch = result_of("sketch.new", {{"constructionPlane", plane}})["sketchId"];
    json curves = json::array();
    std::vector<std::string> ids;
    for (const auto& [x, y] : at) {
      ids.push_back("cu:" + sketch.substr(3) + "." + std::to_string(curves.size()));
      curves.push_back({{"type", "point"}, {"start", xy(x, y)}});
    }
    ok("sketch.draw", {{"sketchId", sketch}, {"curves", curves}});
    return ids;
  }
  // Its circles of that radius, as the top view `view` lists them, highest first.
  std::vector<std::string> circles(const std::string& view, double radius) {
    std::vector<std::pair<double, std::string>> found;
    const json picture = unchanged_result("query.view_geometry", {{"view", view}});
    for (const json& row : picture["circles"]) {
      if (std::abs(row["radius"].get<double>() - radius) < 1e-6) found.push_back({row["depth"], row["id"]});
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> ids;
    for (const auto& [depth, id] : found) ids.push_back(id);
    return ids;
  }

  // The circular edge of bd:1 of that radius whose centre stands `z` up.
  std::string rim(double radius, double z) {
    json ids = json::array();
    const json edges = result_of("query.edges", {{"bodyId", "bd:1"}});
    for (const json& edge : edges["edges"]) ids.push_back(edge["id"]);
    const json measured = result_of("query.measure", {{"entities", ids}});
    for (const json& edge : measured["entities"]) {
      if (edge.value("curve", "") == "circle" && std::abs(edge.value("radius", 0.0) - radius) < 1e-6 &&
          std::abs(edge["centre"]["z"].get<double>() - z) < 1e-6) {
        return edge["id"];
      }
    }
    ADD_FAILURE() << "no rim of radius " << radius << " at " << z;
    return "";
  }

  // A 120 mm disc 20 thick with a 60 mm hub 15 high on it, the hub's foot filleted and the disc's
  // rim chamfered, bored 40 through; six 5 mm holes on a 90 mm circle from one point and its sketch
  // pattern, tapped 1 mm; a 6 mm slot through the disc between two of them and its mirror image
  // across the disc cut with it. Answers the bore's and the threads' features.
  std::pair<std::string, std::string> flange() {
    result_of("body.cylinder", {{"radius", 60}, {"height", 20}, {"origin", xyz(0, 0, 0)}});
    result_of("body.cylinder", {{"radius", 30}, {"height", 15}, {"origin", xyz(0, 0, 20)}});
    ok("feature.combine", {{"target", "bd:1"}, {"tools", {"bd:2"}}, {"operation", "join"}});
    ok("feature.fillet", {{"edges", {{{"edge", rim(30, 20)}, {"radius", 3}}}}});
    ok("feature.chamfer", {{"edges", {{{"edge", rim(60, 20)}, {"distance", 1}}}}});
    const std::string bore = result_of("feature.hole", {{"points", points_at(35, {{0, 0}})}, {"diameter", 40},
                                                         {"depth", -40}})["featureId"];
    const std::string seed = points_at(20, {{45, 0}}).front();
    const std::string sketch = "sk:" + seed.substr(3, seed.find('.') - 3);
    ok("sketch.pattern", {{"sketchId", sketch}, {"curves", {seed}}, {"type", "circular"}, {"count", 6}, {"angle", 60},
                          {"center", xy(0, 0)}});
    json holes = json::array();
    for (int i = 0; i < 6; ++i) holes.push_back(seed.substr(0, seed.find('.') + 1) + std::to_string(i));
    ok("feature.hole", {{"points", holes}, {"diameter", 5}, {"depth", -25}});
    json walls = json::array();
    for (int i = 0;; ++i) {
      const std::string face = "fc:1." + std::to_string(i);
      const json reply = ask("query.measure", {{"entities", {face}}});
      if (!reply["ok"].get<bool>()) break;
      const json& measured = reply["result"]["entities"][0];
      if (measured.value("surface", "") == "cylinder" && std::abs(measured.value("radius", 0.0) - 2.5) < 1e-6) {
        walls.push_back(face);
      }
    }
    EXPECT_EQ(walls.size(), 6u);
    const std::string thread = result_of("feature.thread", {{"faces", walls}, {"pitch", 1}})["featureId"];
    const std::string slot = result_of("sketch.new", {{"plane", "XY"}})["sketchId"];
    ok("sketch.draw", {{"sketchId", slot}, {"curves", {{{"type", "slot"}, {"start", xy(0, 39)}, {"end", xy(0, 51)}, {"width", 6}}}}});
    const json profile = result_of("query.profiles", {{"sketchId", slot}})["profiles"][0]["id"];
    const std::string cutter = result_of("feature.extrude", {{"profiles", {profile}},
                                                             {"extent", {{"end", {{"type", "distance"}, {"distance", 20}}}}}})["bodyId"];
    ok("feature.mirror", {{"body", cutter}, {"plane", "XZ"}, {"operation", "cut"}, {"targets", {"bd:1"}}});
    ok("feature.combine", {{"target", "bd:1"}, {"tools", {cutter}}, {"operation", "cut"}});
    return {bore, thread};
  }

  fs::path out;
};

// An A4 sheet filled at given places, item by item, with a 100 x 40 x 20 block's front and top
// views, a dimension and a note written across the front view's top edge, a parts list and a title
// block hanging past the right edge, and last the top view moved onto the title block. After each
// step the sheet is exported and read back as the print shows it (the DXF's words and lines, each
// view's picture from its geometry): which items' ink prints over which, and how far each reaches
// past the page. The reply names exactly the items its own one now prints over and what of it
// leaves the page; the export's answer names every pair and every item off the page, none missed
// and none made up. A word that only stands inside another view's outline is over nothing.
TEST_F(ClearSheets, ACrowdedSheetNamesEveryOverlapAndEveryItemOffThePageInEachReplyAndOnExport) {
  result_of("body.box", {{"width", 100}, {"depth", 40}, {"height", 20}, {"origin", xyz(0, 0, 0)}});
  result_of("drawing.create", {{"standard", "iso"}});
  result_of("drawing.add_sheet", {{"drawing", "dw:1"}, {"width", 297}, {"height", 210}});

  using Pairs = std::set<std::pair<std::string, std::string>>;
  struct Measured {
    Pairs pairs;  // ids, the earlier in byte order first
    json off;     // by id: how far past each edge
  };
  int exports = 0;
  const Asker reader = [this](const std::string& command, const json& args) {
    return command == "drawing.export" ? unchanged_result(command, args) : result_of(command, args);
  };
  // What the print shows now, and that the export's answer says the same.
  const auto measure = [&]() {
    const std::string name = "crowded_" + std::to_string(++exports);
    const json entry = export_for_check(reader, "sh:1", out, name, kPictures / (name + ".png"));
    json facts = json::parse(test::read_text(entry["facts"].get<std::string>()));
    json items = json::array();
    for (const json& view : facts["sheet"]["views"]) items.push_back({{"id", view["id"]}});
    const json drawn = result_of("query.view_geometry", {{"view", "vw:1"}});
    if (!drawn["dimensions"].empty()) items.push_back({{"id", "dm:1"}, {"texts", json::array({"100"})}, {"layers", json::array({"DIMENSIONS"})}});
    if (!drawn["annotations"].empty()) {
      items.push_back(
          {{"id", "nt:1"}, {"texts", json::array({"DEBURR ALL EDGES"})}, {"layers", json::array({"ANNOTATIONS"})}});
    }
    for (const json& bom : facts["sheet"]["boms"]) items.push_back({{"id", bom["id"]}, {"table", true}});
    if (facts["sheet"]["titleBlock"].is_object()) items.push_back({{"id", facts["sheet"]["titleBlock"]["id"]}, {"table", true}});
    facts["items"] = items;
    std::ofstream(entry["facts"].get<std::string>()) << facts.dump();
    const json found = check_sheets(json::array({entry}), out)[0];
    Measured m;
    for (const json& pair : found["measured"]["pairs"]) {
      m.pairs.insert({pair[0].get<std::string>(), pair[1].get<std::string>()});
    }
    m.off = found["measured"]["off"];
    for (const json& answer : entry["answers"]) {
      Pairs named;
      for (const json& pair : answer["overlaps"]) {
        named.insert(std::minmax(pair[0]["id"].get<std::string>(), pair[1]["id"].get<std::string>()));
      }
      EXPECT_EQ(named, m.pairs) << answer["overlaps"];
      std::set<std::string> off_named, off_met;
      for (const json& item : answer["offSheet"]) off_named.insert(item["id"]);
      for (const auto& [id, past] : m.off.items()) off_met.insert(id);
      EXPECT_EQ(off_named, off_met) << answer["offSheet"];
    }
    return m;
  };
  // The reply of the step that placed or moved `id` against what the page shows now.
  const auto check = [&](const json& reply, const std::string& id) {
    SCOPED_TRACE(id);
    const Measured m = measure();
    std::set<std::string> covered, named;
    for (const auto& [a, b] : m.pairs) {
      if (a == id) covered.insert(b);
      if (b == id) covered.insert(a);
    }
    if (reply.contains("overlaps")) {
      for (const json& item : reply["overlaps"]) named.insert(item["id"]);
    }
    EXPECT_EQ(named, covered) << reply;
    ASSERT_EQ(reply.contains("offSheet"), m.off.contains(id)) << reply;
    if (!m.off.contains(id)) return;
    ASSERT_EQ(reply["offSheet"].size(), 1u);
    const json& past = reply["offSheet"][0];
    EXPECT_EQ(past["id"], id);
    for (const char* edge : {"left", "right", "bottom", "top"}) {
      EXPECT_NEAR(past.value(edge, 0.0), m.off[id].value(edge, 0.0), 0.05) << edge << " in " << past;
    }
  };

  const std::string front = "vw:1";
  check(result_of("drawing.place_view", {{"sheet", "sh:1"}, {"x", 60}, {"y", 120}, {"scale", 1}}), front);
  check(result_of("drawing.place_view", {{"sheet", "sh:1"}, {"direction", "top"}, {"x", 120}, {"y", 125}}), "vw:2");
  const std::string low_left = corner_drawn_at(unchanged_result("query.view_geometry", {{"view", front}}), 0, 0);
  const std::string low_right = corner_drawn_at(unchanged_result("query.view_geometry", {{"view", front}}), 100, 0);
  // Both written across the picture's top edge, the note over the dimension's number.
  check(result_of("drawing.add_dimension",
                  {{"view", front}, {"kind", "horizontal"}, {"entities", {low_left, low_right}}, {"x", 50}, {"y", 18}}),
        "dm:1");
  check(result_of("drawing.add_annotation", {{"view", front}, {"text", "DEBURR ALL EDGES"}, {"x", 52}, {"y", 19}}),
        "nt:1");
  check(result_of("drawing.insert_bom", {{"sheet", "sh:1"}, {"x", 250}, {"y", 20}}), "bt:1");
  check(result_of("drawing.insert_title_block", {{"sheet", "sh:1"}, {"x", 200}, {"y", 5}}), "tb:1");
  check(result_of("drawing.set_view", {{"view", "vw:2"}, {"x", 230}, {"y", 40}}), "vw:2");
  // The sheet as it was meant to be crowded.
  const Measured last = measure();
  EXPECT_EQ(last.pairs, (Pairs{{"dm:1", "nt:1"}, {"dm:1", "vw:1"}, {"nt:1", "vw:1"}, {"bt:1", "tb:1"}, {"tb:1", "vw:2"}}));
  std::set<std::string> off;
  for (const auto& [id, past] : last.off.items()) off.insert(id);
  EXPECT_EQ(off, (std::set<std::string>{"bt:1", "tb:1", "vw:2"}));
}

// A pulley's face, Ø100 with a hub and a keyed bore, with six dimensions left to the core: three
// diameters through the one centre, the key's width fitted JS9 and its depth, a radius; on an ISO
// and an ASME sheet, in the order listed and reversed, and with the bore's diameter then given the
// place the core chose for it.
struct PulleyCase {
  const char* name;
  const char* standard = "iso";
  bool reversed = false;
  bool bore_given = false;  // the bore's diameter set where it stands before the key's width comes
};
void PrintTo(const PulleyCase& c, std::ostream* out) { *out << c.name; }

class APulleysFace : public ClearSheets, public ::testing::WithParamInterface<PulleyCase> {};

// Each place the core chooses keeps the dimension's words clear of every other's lines, arrows and
// words and its own lines clear of every other's words, in either order: where an earlier one
// placed by default stands in the way it moves, and says so, and an undo puts it back. None prints
// over another, as the replies, the exports' answers and the print read back all say; a word the
// PDF prints meets no stroke of the DXF's dimension layer. One whose place was given stays, and
// the width that has no clear place left names it, as the export names the pair.
TEST_P(APulleysFace, DimensionsLeftToTheCoreKeepTheirWordsClearOfEveryOthersLines) {
  const PulleyCase& c = GetParam();
  const std::string disc = result_of("body.cylinder", {{"radius", 50}, {"height", 20}})["bodyId"];
  const std::string hub = result_of("body.cylinder", {{"radius", 20}, {"height", 10}, {"origin", xyz(0, 0, 20)}})["bodyId"];
  ok("feature.combine", {{"target", disc}, {"tools", {hub}}, {"operation", "join"}});
  const std::string bore = result_of("body.cylinder", {{"radius", 12.5}, {"height", 40}, {"origin", xyz(0, 0, -5)}})["bodyId"];
  const std::string key =
      result_of("body.box", {{"width", 6}, {"depth", 10}, {"height", 40}, {"origin", xyz(-3, 5.8, -5)}})["bodyId"];
  ok("feature.combine", {{"target", disc}, {"tools", {bore, key}}, {"operation", "cut"}});
  result_of("drawing.create", {{"standard", c.standard}});
  result_of("drawing.add_sheet", {{"drawing", "dw:1"}, {"size", "iso-a3"}});
  const std::string face = result_of("drawing.place_view", {{"sheet", "sh:1"}, {"direction", "top"}})["view"];
  const json drawn = unchanged_result("query.view_geometry", {{"view", face}});
  const auto circle = [&](double radius) {
    for (const json& row : drawn["circles"]) {
      if (std::abs(row["radius"].get<double>() - radius) < 1e-6) return row["id"].get<std::string>();
    }
    ADD_FAILURE() << "no circle of radius " << radius;
    return std::string();
  };
  // The corner drawn nearest (x, y): the key's corners on the bore are where its sides cut it.
  const auto at = [&](double x, double y) {
    std::string nearest;
    double best = 1e300;
    for (const json& row : drawn["vertices"]) {
      const double d = std::hypot(row["x"].get<double>() - x, row["y"].get<double>() - y);
      if (d < best) {
        best = d;
        nearest = row["id"];
      }
    }
    EXPECT_LT(best, 1e-3) << "no corner at " << x << ", " << y;
    return nearest;
  };
  std::vector<json> dimensions{
      {{"kind", "diameter"}, {"entities", {circle(50)}}},
      {{"kind", "diameter"}, {"entities", {circle(20)}}},
      {{"kind", "diameter"}, {"entities", {circle(12.5)}}},
      {{"kind", "horizontal"}, {"entities", {at(-3, 15.8), at(3, 15.8)}}, {"tolerance", {{"type", "fit"}, {"designation", "JS9"}}}},
      {{"kind", "vertical"}, {"entities", {at(3, std::sqrt(12.5 * 12.5 - 3 * 3)), at(3, 15.8)}}},
      {{"kind", "radial"}, {"entities", {circle(20)}}}};
  if (c.reversed) std::reverse(dimensions.begin(), dimensions.end());
  const auto stands = [&](const std::string& id) {
    const json listed = unchanged_result("query.view_geometry", {{"view", face}})["dimensions"];
    for (const json& row : listed) {
      if (row["id"] == id) return std::pair<double, double>{row["x"], row["y"]};
    }
    ADD_FAILURE() << id << " is not on the view";
    return std::pair<double, double>{};
  };

  using Pairs = std::set<std::pair<std::string, std::string>>;
  Pairs named;
  std::vector<std::string> placed;
  std::string given, width;
  std::pair<double, double> given_at;
  for (json args : dimensions) {
    args["view"] = face;
    const json reply = result_of("drawing.add_dimension", args);
    const std::string id = reply["id"];
    for (const json& other : reply.value("overlaps", json::array())) named.insert(std::minmax(id, other["id"].get<std::string>()));
    EXPECT_FALSE(reply.contains("offSheet")) << reply;
    if (args["kind"] == "horizontal") width = id;
    if (c.bore_given && args["entities"][0] == circle(12.5)) {
      given = id;
      given_at = stands(id);
      ok("drawing.set_dimension", {{"dimension", id}, {"x", given_at.first}, {"y", given_at.second}});
    }
    // What moved to make room is a dimension placed before it, never the one whose place was given.
    for (const json& moved : reply.value("moved", json::array())) {
      EXPECT_NE(std::find(placed.begin(), placed.end(), moved["id"]), placed.end()) << reply;
      EXPECT_NE(moved["id"], given) << reply;
    }
    if (reply.contains("moved") && given.empty()) {
      // An undo takes the room back with the dimension, and a redo makes it again.
      const std::string moved = reply["moved"][0]["id"];
      const auto there = stands(moved);
      ok("doc.undo");
      EXPECT_NE(stands(moved), there) << moved << " went back where it stood";
      ok("doc.redo");
      EXPECT_EQ(stands(moved), there);
    }
    placed.push_back(id);
  }
  if (c.bore_given) {
    EXPECT_EQ(stands(given), given_at) << "a place someone gave stays";
    EXPECT_EQ(named, (Pairs{std::minmax(given, width)}));
  } else {
    EXPECT_EQ(named, Pairs{});
  }

  std::map<std::string, json> read;
  for (const char* format : {"pdf", "dxf"}) {
    const auto [answer, found] = exported("sh:1", std::string("pulley_") + c.name, format);
    read[format] = found;
    Pairs printed;
    for (const json& pair : answer["overlaps"]) {
      printed.insert(std::minmax(pair[0]["id"].get<std::string>(), pair[1]["id"].get<std::string>()));
    }
    EXPECT_EQ(printed, named) << format << ": " << answer["overlaps"];
    EXPECT_EQ(answer["offSheet"], json::array()) << format;
  }
  if (c.bore_given) return;
  // The print read back: every word pdftotext places, against every line and arc of the DXF's
  // dimension layer, arrowheads among them.
  const json& dxf = read["dxf"];
  std::vector<std::array<double, 4>> strokes;
  for (const json& line : dxf["lines"]) {
    if (line["layer"] == "DIMENSIONS") strokes.push_back({line["x0"], line["y0"], line["x1"], line["y1"]});
  }
  for (const json& round : dxf["rounds"]) {
    if (round["layer"] != "DIMENSIONS") continue;
    const double x = round["x"], y = round["y"], r = round["r"];
    const double from = round["start"].get<double>() * std::numbers::pi / 180.0;
    double to = round["end"].get<double>() * std::numbers::pi / 180.0;
    if (to <= from) to += 2.0 * std::numbers::pi;
    for (int i = 0; i < 32; ++i) {
      const double a = from + (to - from) * i / 32.0, b = from + (to - from) * (i + 1) / 32.0;
      strokes.push_back({x + r * std::cos(a), y + r * std::sin(a), x + r * std::cos(b), y + r * std::sin(b)});
    }
  }
  ASSERT_GT(strokes.size(), 20u) << "the DXF's dimension layer holds the six dimensions' lines and arrowheads";
  const std::vector<Box> words = words_of(read["pdf"]);
  ASSERT_GE(words.size(), 6u);
  for (const Box& word : words) {
    for (const auto& [x0, y0, x1, y1] : strokes) {
      EXPECT_FALSE(word.crossed_by(x0, y0, x1, y1)) << "a dimension stroke from (" << x0 << ", " << y0 << ") to (" << x1
                                                     << ", " << y1 << ") runs through " << word;
    }
  }
  SheetChecks checks(asker(), out);
  checks.add("sh:1", std::string("pulley_") + c.name);
  checks.expect_all();
}

INSTANTIATE_TEST_SUITE_P(Orders, APulleysFace,
                         ::testing::Values(PulleyCase{"as_listed"}, PulleyCase{"reversed", "iso", true},
                                           PulleyCase{"asme", "asme"}, PulleyCase{"asme_reversed", "asme", true},
                                           PulleyCase{"bore_given", "iso", false, true}),
                         [](const ::testing::TestParamInfo<PulleyCase>& info) { return std::string(info.param.name); });

// A part whose description is longer than its column on an A4 sheet: every word of it prints
// inside the description column and the table's frame, line under line, the row grown to hold
// them and the next row under it; as the title of a title block, whose cell cannot grow, the same
// words are cut with an ellipsis inside it and the reply names the cell. No word meets another.
TEST_F(ClearSheets, ALongPartsListDescriptionWrapsWithinItsColumnAndItsRowGrows) {
  result_of("body.box", {{"width", 30}, {"depth", 20}, {"height", 10}, {"origin", xyz(0, 0, 0)}});
  result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}, {"origin", xyz(50, 0, 0)}});
  result_of("assembly.create_component", {{"bodies", {"bd:1"}}, {"name", "Flange"}});
  result_of("assembly.create_component", {{"bodies", {"bd:2"}}, {"name", "Pin"}});
  const std::string description =
      "Machined flange with a hub, bored for a bearing and drilled with six tapped holes on a bolt circle";
  ok("doc.set_metadata", {{"entity", "cp:1"}, {"fields", {{"description", description}}}});
  result_of("drawing.create", {{"standard", "iso"}});
  result_of("drawing.add_sheet", {{"drawing", "dw:1"}, {"width", 297}, {"height", 210}});
  const json bom = result_of("drawing.insert_bom", {{"sheet", "sh:1"}, {"direction", "down"}, {"x", 20}, {"y", 150}});
  double from = 20, to = 20, width = 0;
  for (const json& column : bom["layout"]["columns"]) {
    if (column["key"] == "description") from = 20 + width, to = from + column["width"].get<double>();
    width += column["width"].get<double>();
  }
  // The same words as the document's own description are the title block's title, whose cell
  // cannot grow: cut to fit with an ellipsis, and the reply says so.
  ok("doc.set_metadata", {{"fields", {{"description", description}}}});
  const json block = result_of("drawing.insert_title_block", {{"sheet", "sh:1"}});
  EXPECT_EQ(block["cut"], json{"title"}) << block;
  const auto [answer, found] = exported("sh:1", "long_description", "pdf");
  SheetChecks checks(asker(), out);
  checks.add("sh:1", "long_description");
  checks.expect_all();
  EXPECT_EQ(answer["overlaps"], json::array());
  EXPECT_EQ(answer["offSheet"], json::array());
  const std::vector<Box> words = words_of(found);
  const double title_x = block["x"].get<double>() + 90, title_y = block["y"].get<double>() + 28;
  std::vector<Box> title;
  for (const Box& w : words) {
    if (w.x0 >= title_x && w.x1 <= title_x + 90 && w.y0 >= title_y && w.y1 <= title_y + 14 && w.name != "TITLE") {
      title.push_back(w);
    }
  }
  ASSERT_FALSE(title.empty());
  EXPECT_EQ(title.front().name, "Machined");
  EXPECT_TRUE(title.back().name.ends_with("\u2026")) << title.back() << " ends the title, cut inside its cell";
  std::istringstream said(description);
  std::vector<Box> lines;
  for (std::string word; said >> word;) {
    const auto at = std::find_if(words.begin(), words.end(), [&](const Box& w) { return w.name == word; });
    ASSERT_NE(at, words.end()) << word << " is printed nowhere";
    EXPECT_GE(at->x0, from) << *at;
    EXPECT_LE(at->x1, to) << *at << " runs out of its column, " << from << " to " << to;
    if (lines.empty() || at->y1 < lines.back().y0) lines.push_back(*at);
  }
  EXPECT_GE(lines.size(), 2u) << "the description wraps";
  // The second row, the pin's, prints under the last line of the grown one.
  const auto pin = std::find_if(words.begin(), words.end(), [](const Box& w) { return w.name == "Pin"; });
  ASSERT_NE(pin, words.end());
  EXPECT_LT(pin->y1, lines.back().y0);
  for (std::size_t i = 0; i < words.size(); ++i) {
    for (std::size_t j = i + 1; j < words.size(); ++j) EXPECT_FALSE(words[i].overlaps(words[j])) << words[i] << " over " << words[j];
  }
}

struct SheetCase {
  const char* name;
  const char* standard;
  double width, height;
  const char* beside;  // where the side view and, across the front view, the section go
  const char* across;
  const char* plan;    // where the top view goes
  bool reversed = false;  // the marks placed last first, and the parts list after them
};
void PrintTo(const SheetCase& c, std::ostream* out) { *out << c.name; }

class TheFlange : public ClearSheets, public ::testing::WithParamInterface<SheetCase> {};

// The flange is a part on the parts list, so its front view takes a balloon. Drawn at 1:2: at 1:1,
// the scale a sheet takes when none is sent, its four views do not fit on A3 nor on B - the top view
// runs off the page and the isometric lands on the front view. Each callout's leader ends on the
// circle of the hole it names, its arrowhead touching it and pointing at its centre, as ezdxf reads
// the lines back.
TEST_P(TheFlange, EveryItemPlacedByDefaultPrintsClearOfEveryOtherAndOnThePage) {
  const SheetCase& c = GetParam();
  const auto [bore, thread] = flange();
  result_of("assembly.create_component", {{"bodies", {"bd:1"}}, {"name", "Flange"}});
  result_of("drawing.create", {{"standard", c.standard}});
  result_of("drawing.add_sheet", {{"drawing", "dw:1"}, {"width", c.width}, {"height", c.height}, {"scale", 0.5}});

  std::vector<json> replies;
  const auto place = [&](const std::string& command, json args) {
    replies.push_back(result_of(command, std::move(args)));
    return replies.back();
  };
  // Placed last, the parts list finds the chart and the marks standing, and still goes directly
  // above the title block.
  if (!c.reversed) place("drawing.insert_bom", {{"sheet", "sh:1"}});
  const json block = place("drawing.insert_title_block", {{"sheet", "sh:1"}});
  const std::string front = place("drawing.place_view", {{"sheet", "sh:1"}})["view"];
  const std::string top = place("drawing.project_view", {{"view", front}, {"side", c.plan}})["view"];
  place("drawing.project_view", {{"view", front}, {"side", c.beside}});
  place("drawing.place_view", {{"sheet", "sh:1"}, {"direction", "isometric"}});
  place("drawing.section_view", {{"view", front}, {"side", c.across}});
  place("drawing.detail_view", {{"view", front}});
  const json picture = unchanged_result("query.view_geometry", {{"view", top}});
  const std::string foot = corner_drawn_at(unchanged_result("query.view_geometry", {{"view", front}}), 60, 0);
  const std::string crown = corner_drawn_at(unchanged_result("query.view_geometry", {{"view", front}}), 30, 35);
  // Every mark placed by default, in one order and in the other.
  std::vector<std::pair<std::string, json>> marks_placed{
      {"drawing.insert_hole_table", {{"view", top}, {"origin", picture["vertices"][0]["id"]}}},
      {"drawing.add_annotation", {{"view", top}, {"kind", "callout"}, {"entities", {thread}}}},
      {"drawing.add_annotation", {{"view", top}, {"kind", "callout"}, {"entities", {bore}}}},
      {"drawing.add_dimension", {{"view", top}, {"kind", "diameter"}, {"entities", {circles(top, 60).front()}}}},
      {"drawing.add_dimension", {{"view", top}, {"kind", "diameter"}, {"entities", {circles(top, 20).front()}},
                                 {"tolerance", {{"type", "fit"}, {"designation", "H7"}}}}},
      {"drawing.add_dimension", {{"view", front}, {"kind", "vertical"}, {"entities", {foot, crown}}}},
      {"drawing.add_dimension", {{"view", front}, {"kind", "horizontal"}, {"entities", {foot, crown}}}},
  };
  if (c.reversed) std::reverse(marks_placed.begin(), marks_placed.end());
  for (const auto& [command, args] : marks_placed) place(command, args);
  if (c.reversed) {
    const json bom = place("drawing.insert_bom", {{"sheet", "sh:1"}});
    double width = 0;
    for (const json& column : bom["layout"]["columns"]) width += column["width"].get<double>();
    EXPECT_NEAR(bom["x"].get<double>() + width, block["x"].get<double>() + 180, 1e-6) << bom;
    EXPECT_NEAR(bom["y"].get<double>(), block["y"].get<double>() + 42, 1e-6) << bom;
  }
  place("drawing.add_gdt", {{"view", front}, {"kind", "datum"}, {"label", "A"}, {"entities", {foot}}});
  place("drawing.add_gdt", {{"view", front}, {"characteristic", "perpendicularity"}, {"tolerance", 0.05},
                            {"datums", {{{"label", "A"}}}}, {"entities", {crown}}});
  EXPECT_EQ(place("drawing.add_balloons", {{"view", front}})["balloons"].size(), 1u);
  for (const json& reply : replies) {
    for (const json& item : reply.contains("balloons") ? reply["balloons"] : json::array({reply})) {
      EXPECT_FALSE(item.contains("overlaps")) << item;
      EXPECT_FALSE(item.contains("offSheet")) << item;
    }
  }
  // Where each callout's words go and the centres of the holes its leader may end at, on the sheet.
  const json drawings = result_of("query.drawings");
  json placed;
  for (const json& view : drawings["drawings"][0]["sheets"][0]["views"]) {
    if (view["id"] == top) placed = view;
  }
  const double s = placed["effectiveScale"], x = placed["x"], y = placed["y"];
  struct Called {
    std::string words;
    double rim;  // the drawn radius of each of its holes, on the sheet
    std::vector<std::pair<double, double>> centres;
  };
  std::vector<Called> called;
  const json marks = unchanged_result("query.view_geometry", {{"view", top}});
  for (const json& row : marks["annotations"]) {
    if (row["kind"] != "callout") continue;
    // The words as the sheet prints them, its diameter sign as the fonts carry it.
    std::string words = row["text"];
    for (std::size_t at; (at = words.find("\u2300")) != std::string::npos;) words.replace(at, 3, "\u00d8");
    Called one{words, s * (words.starts_with("6X M6\u00d71") ? 2.5 : 20.0), {}};
    for (const json& p : row["points"]) one.centres.push_back({x + s * p["x"].get<double>(), y + s * p["y"].get<double>()});
    called.push_back(std::move(one));
  }
  ASSERT_EQ(called.size(), 2u);
  // The chart's origin mark, its circle and the cross through it twice as far out, where its
  // corner is drawn: no word of any item prints on it.
  ASSERT_EQ(marks["holeTables"].size(), 1u);
  const json& origin = marks["holeTables"][0]["originPoint"];
  const double ox = x + s * origin["x"].get<double>(), oy = y + s * origin["y"].get<double>();
  const Box origin_mark{"origin mark", ox - 4.0, oy - 4.0, ox + 4.0, oy + 4.0};

  SheetChecks checks(asker(), out);
  checks.add("sh:1", std::string("flange_") + c.name);
  checks.expect_all();
  for (const char* format : {"pdf", "dxf"}) {
    SCOPED_TRACE(format);
    const auto [answer, found] = exported("sh:1", std::string("flange_") + c.name, format);
    EXPECT_EQ(answer["overlaps"], json::array());
    EXPECT_EQ(answer["offSheet"], json::array());
    EXPECT_TRUE(found.value("qpdfOk", false) || found.value("dxfOk", false)) << found;
    const std::vector<Box> words = words_of(found);
    // Every item's words are there: a word of each kind, and each view's name.
    for (const char* word : {"M6\u00d71", "THRU", "H7", "35", "30", "0.05", "SIZE", "QTY", "SHEET", "Flange", "View1",
                             "View2", "View3", "View4", "View5", "View6"}) {
      EXPECT_TRUE(std::any_of(words.begin(), words.end(), [&](const Box& w) { return w.name.find(word) != std::string::npos; }))
          << word << " is printed nowhere";
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
      EXPECT_TRUE(words[i].within(c.width, c.height)) << words[i] << " off the page";
      EXPECT_FALSE(words[i].overlaps(origin_mark)) << words[i] << " prints over the chart's " << origin_mark;
      for (std::size_t j = i + 1; j < words.size(); ++j) {
        EXPECT_FALSE(words[i].overlaps(words[j])) << words[i] << " prints over " << words[j];
      }
    }
    if (!found.contains("lines")) continue;
    // One line of each callout ends on the rim of one of its holes, running on at its far end to
    // the callout's words, and from that end two barbs 2 long point back along it.
    struct Leader {
      double ex, ey, fx, fy;
      std::pair<double, double> centre;  // of the hole it ends on
    };
    std::vector<Leader> leaders_found;
    for (const Called& callout : called) {
      SCOPED_TRACE(callout.words);
      int leaders = 0;
      for (const json& line : found["lines"]) {
        if (line["layer"] != "ANNOTATIONS") continue;
        for (const auto& [cx, cy] : callout.centres) {
          for (const bool first : {true, false}) {
            const double ex = line[first ? "x0" : "x1"], ey = line[first ? "y0" : "y1"];
            const double fx = line[first ? "x1" : "x0"], fy = line[first ? "y1" : "y0"];
            if (std::abs(std::hypot(ex - cx, ey - cy) - callout.rim) > 1e-6) continue;
            const double length = std::hypot(fx - ex, fy - ey);
            // On the line from the hole's centre: its far end straight out beyond the rim.
            const double off = ((fx - cx) * (ey - cy) - (fy - cy) * (ex - cx)) / callout.rim;
            const bool outward = (fx - cx) * (ex - cx) + (fy - cy) * (ey - cy) > 0.0;
            if (length < 1.0 || !outward || std::abs(off) > 1e-6 * length) continue;
            int barbs = 0;
            for (const json& barb : found["lines"]) {
              const double bx = barb["x0"], by = barb["y0"];
              const double back = std::hypot(barb["x1"].get<double>() - bx, barb["y1"].get<double>() - by);
              if (std::hypot(bx - ex, by - ey) < 1e-6 && std::abs(back - 2.0) < 1e-6) ++barbs;
            }
            EXPECT_EQ(barbs, 2) << "an arrowhead on the rim at " << ex << ", " << ey;
            const auto near_words = std::any_of(words.begin(), words.end(), [&](const Box& w) {
              return callout.words.find(w.name) != std::string::npos && fx > w.x0 - 4.0 && fx < w.x1 + 4.0 && fy > w.y0 - 4.0 &&
                     fy < w.y1 + 4.0;
            });
            EXPECT_TRUE(near_words) << "the leader starts at the words, at " << fx << ", " << fy;
            leaders_found.push_back({ex, ey, fx, fy, {cx, cy}});
            ++leaders;
          }
        }
      }
      EXPECT_EQ(leaders, 1) << "one leader, on a hole's rim, never at its centre";
    }
    // No leader runs over a hole it does not end on, nor across the other leader.
    const auto to_segment = [](double px, double py, const Leader& l) {
      const double dx = l.fx - l.ex, dy = l.fy - l.ey;
      const double t = std::clamp(((px - l.ex) * dx + (py - l.ey) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
      return std::hypot(l.ex + t * dx - px, l.ey + t * dy - py);
    };
    for (const Leader& leader : leaders_found) {
      for (const Called& callout : called) {
        for (const auto& centre : callout.centres) {
          if (centre == leader.centre) continue;
          EXPECT_GE(to_segment(centre.first, centre.second, leader), callout.rim - 0.1)
              << "the leader from " << leader.fx << ", " << leader.fy << " to " << leader.ex << ", " << leader.ey << " runs over the hole at " << centre.first
              << ", " << centre.second << " named " << callout.words;
        }
      }
    }
    if (leaders_found.size() == 2) {
      const Leader& a = leaders_found[0];
      const Leader& b = leaders_found[1];
      const auto side = [](const Leader& l, double x, double y) {
        return (l.fx - l.ex) * (y - l.ey) - (l.fy - l.ey) * (x - l.ex);
      };
      const bool crossing = side(a, b.ex, b.ey) * side(a, b.fx, b.fy) < 0 && side(b, a.ex, a.ey) * side(b, a.fx, a.fy) < 0;
      EXPECT_FALSE(crossing) << "the two callouts' leaders cross";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sheets, TheFlange,
                         ::testing::Values(SheetCase{"iso", "iso", 420, 297, "right", "left", "below"},
                                           SheetCase{"asme", "asme", 431.8, 279.4, "left", "right", "above"},
                                           SheetCase{"iso_reversed", "iso", 420, 297, "right", "left", "below", true},
                                           SheetCase{"asme_reversed", "asme", 431.8, 279.4, "left", "right", "above",
                                                     true}),
                         [](const ::testing::TestParamInfo<SheetCase>& info) { return std::string(info.param.name); });

// A turned shaft and a plate, each drawn on a sheet of each standard with every item placed by
// default, the marks in one order and in the other.
struct PartCase {
  const char* name;
  const char* part;  // "shaft" or "plate"
  const char* standard;
  double width, height;
  bool reversed = false;  // the marks placed last first; on the plate the section before its chart
};
void PrintTo(const PartCase& c, std::ostream* out) { *out << c.name; }

class TurnedParts : public ClearSheets {
protected:
  // The corner a view draws at (x, y) of its own millimetres.
  std::string at(const std::string& view, double x, double y) {
    return corner_drawn_at(unchanged_result("query.view_geometry", {{"view", view}}), x, y);
  }
  // The feature of a hole drilled `depth` down from the points `at` of a sketch `z` up, `across`
  // mm wide.
  std::string hole(double z, const std::vector<std::pair<double, double>>& where, double across, double depth) {
    return result_of("feature.hole", {{"points", points_at(z, where)}, {"diameter", across}, {"depth", depth}})["featureId"];
  }

  // A shaft turned about X, 125 long: a 24 mm journal chamfered 1 at its end, a shoulder up to a
  // 36 mm collar with a 4 mm wide, 2 mm deep groove, a 60 degree cone down to a 20 mm end chamfered
  // 2 at 45 degrees, and an 8 mm cross hole through the collar at x 72. Answers the cross hole's
  // feature.
  std::string shaft() {
    const std::string sketch = result_of("sketch.new", {{"plane", "XZ"}})["sketchId"];
    const std::vector<std::pair<double, double>> outline{
        {0, 0},   {0, 11},  {1, 12},  {40, 12},     {40, 18},  {60, 18}, {60, 16},
        {64, 16}, {64, 18}, {85, 18}, {89.619, 10}, {123, 10}, {125, 8}, {125, 0}};
    json curves = json::array();
    for (std::size_t i = 0; i + 1 < outline.size(); ++i) {
      curves.push_back({{"type", "line"},
                        {"start", xy(outline[i].first, outline[i].second)},
                        {"end", xy(outline[i + 1].first, outline[i + 1].second)}});
    }
    curves.push_back({{"type", "line"}, {"start", xy(125, 0)}, {"end", xy(0, 0)}});
    ok("sketch.draw", {{"sketchId", sketch}, {"curves", curves}});
    const std::string profile = result_of("query.profiles", {{"sketchId", sketch}})["profiles"][0]["id"];
    result_of("feature.revolve", {{"profiles", {profile}},
                                  {"axis", "cu:" + sketch.substr(3) + "." + std::to_string(outline.size() - 1)},
                                  {"extent", {{"end", {{"angle", 360}}}}}});
    const std::string plane = result_of("construct.plane", {{"type", "offset"}, {"plane", "XZ"}, {"distance", 25}})["planeId"];
    const std::string marks = result_of("sketch.new", {{"constructionPlane", plane}})["sketchId"];
    ok("sketch.draw", {{"sketchId", marks}, {"curves", {{{"type", "point"}, {"start", xy(72, 0)}}}}});
    return result_of("feature.hole", {{"points", {"cu:" + marks.substr(3) + ".0"}}, {"diameter", 8}, {"depth", -60}})["featureId"];
  }

  // The circular edge the view draws at x with that radius.
  std::string circle(const std::string& view, double x, double radius) {
    const json picture = unchanged_result("query.view_geometry", {{"view", view}});
    for (const json& row : picture["circles"]) {
      if (std::abs(row["x"].get<double>() - x) < 1e-6 && std::abs(row["radius"].get<double>() - radius) < 1e-6) return row["id"];
    }
    ADD_FAILURE() << "no circle of radius " << radius << " at x " << x;
    return "";
  }

  // A 60 x 40 plate 10 thick, its corners rounded 5, two 8 mm holes through it and a 5 mm one
  // tapped M6 (a cosmetic thread). Answers the two holes' feature and the thread's.
  std::pair<std::string, std::string> plate() {
    result_of("body.box", {{"width", 60}, {"depth", 40}, {"height", 10}, {"origin", xyz(0, 0, 0)}});
    json upright = json::array();
    const json edges = result_of("query.edges", {{"bodyId", "bd:1"}});
    json ids = json::array();
    for (const json& edge : edges["edges"]) ids.push_back(edge["id"]);
    const json measured = result_of("query.measure", {{"entities", ids}});
    for (const json& edge : measured["entities"]) {
      if (edge.value("curve", "") == "line" && std::abs(edge.value("length", 0.0) - 10) < 1e-6) {
        upright.push_back({{"edge", edge["id"]}, {"radius", 5}});
      }
    }
    EXPECT_EQ(upright.size(), 4u);
    ok("feature.fillet", {{"edges", upright}});
    const std::string holes = hole(10, {{12, 12}, {48, 12}}, 8, -10);
    hole(10, {{30, 28}}, 5, -10);
    json walls = json::array();
    for (int i = 0;; ++i) {
      const json reply = ask("query.measure", {{"entities", {"fc:1." + std::to_string(i)}}});
      if (!reply["ok"].get<bool>()) break;
      const json& face = reply["result"]["entities"][0];
      if (face.value("surface", "") == "cylinder" && std::abs(face.value("radius", 0.0) - 2.5) < 1e-6) {
        walls.push_back("fc:1." + std::to_string(i));
      }
    }
    EXPECT_EQ(walls.size(), 1u);
    const std::string thread = result_of("feature.thread", {{"faces", walls}, {"pitch", 1}})["featureId"];
    return {holes, thread};
  }
};

class ThePartsDrawn : public TurnedParts, public ::testing::WithParamInterface<PartCase> {};

// Read back as the outside programs read the print, no line a reader follows crosses another or a
// letter, no leader a cutting line, no angle's arc the part and no dimension line lies along it:
// every one had a clear place. A detail's marks stand beside its circle, none further from it than
// two dimension lines, none in a row with a dimension of the view it enlarges. The plate's section
// folded last off its lower view finds its place past the hole chart there.
TEST_P(ThePartsDrawn, EveryItemPlacedByDefaultCrossesNothingAndADetailsMarksStayBesideItsCircle) {
  const PartCase& c = GetParam();
  const bool shafted = std::string(c.part) == "shaft";
  const std::string cross = shafted ? shaft() : std::string();
  const auto [holes, thread] = shafted ? std::pair<std::string, std::string>{} : plate();
  result_of("drawing.create", {{"standard", c.standard}});
  result_of("drawing.add_sheet", {{"drawing", "dw:1"}, {"width", c.width}, {"height", c.height}});
  std::vector<json> replies;
  const auto place = [&](const std::string& command, const json& args) {
    replies.push_back(result_of(command, args));
    return replies.back();
  };
  place("drawing.insert_title_block", {{"sheet", "sh:1"}});
  const std::string front = place("drawing.place_view", {{"sheet", "sh:1"}})["view"];
  std::vector<std::pair<std::string, json>> marks;
  std::string detail;
  if (shafted) {
    // Named as a shop names them, by a letter each.
    place("drawing.section_view", {{"view", front}, {"side", "right"}, {"position", 72}, {"name", "A"}});
    detail = place("drawing.detail_view",
                   {{"view", front}, {"detail", {{"x", 62}, {"y", 17}, {"radius", 6}}}, {"name", "B"}})["view"];
    marks = {
        {"drawing.add_dimension", {{"view", front}, {"kind", "horizontal"}, {"entities", {at(front, 0, 11), at(front, 125, 8)}}}},
        {"drawing.add_dimension", {{"view", front}, {"kind", "horizontal"}, {"entities", {at(front, 0, 11), at(front, 40, 12)}}}},
        {"drawing.add_dimension", {{"view", front}, {"kind", "diameter"}, {"entities", {circle(front, 40, 12)}}}},
        {"drawing.add_dimension", {{"view", front}, {"kind", "diameter"}, {"entities", {circle(front, 40, 18)}}}},
        {"drawing.add_dimension", {{"view", front}, {"kind", "diameter"}, {"entities", {circle(front, 89.619, 10)}}}},
        {"drawing.add_dimension", {{"view", front}, {"kind", "angular"},
                                   {"entities", {at(front, 89.619, 10), at(front, 85, 18), at(front, 123, 10)}}}},
        {"drawing.add_annotation", {{"view", front}, {"kind", "callout"}, {"entities", {cross}}}},
        {"drawing.add_annotation", {{"view", front}, {"text", "1 \u00d7 45\u00b0"}, {"entities", {at(front, 1, 12)}}}},
        {"drawing.add_dimension", {{"view", detail}, {"kind", "horizontal"}, {"entities", {at(detail, 60, 16), at(detail, 64, 16)}}}},
        {"drawing.add_dimension", {{"view", detail}, {"kind", "vertical"}, {"entities", {at(detail, 64, 16), at(detail, 64, 18)}}}},
    };
  } else {
    const std::string lower = place("drawing.project_view", {{"view", front}, {"side", "below"}})["view"];
    place("drawing.project_view", {{"view", front}, {"side", "right"}});
    const std::string origin = unchanged_result("query.view_geometry", {{"view", lower}})["vertices"][0]["id"];
    marks = {
        {"drawing.add_annotation", {{"view", lower}, {"kind", "callout"}, {"entities", {holes}}}},
        {"drawing.add_annotation", {{"view", lower}, {"kind", "callout"}, {"entities", {thread}}}},
        {"drawing.insert_hole_table", {{"view", lower}, {"origin", origin}}},
        {"drawing.section_view", {{"view", lower}, {"side", "right"}}},
    };
  }
  if (c.reversed) std::reverse(marks.begin(), marks.end());
  for (const auto& [command, args] : marks) place(command, args);
  for (const json& reply : replies) {
    EXPECT_FALSE(reply.contains("overlaps")) << reply;
    EXPECT_FALSE(reply.contains("offSheet")) << reply;
  }
  SheetChecks checks(asker(), out);
  checks.add("sh:1", std::string("parts_") + c.name);
  checks.expect_all();
  for (const char* format : {"pdf", "dxf"}) {
    const auto [answer, found] = exported("sh:1", std::string("parts_") + c.name, format);
    EXPECT_EQ(answer["overlaps"], json::array()) << format;
    EXPECT_EQ(answer["offSheet"], json::array()) << format;
  }
  if (detail.empty()) return;

  // Each of the detail's dimensions stands within two lines of its circle, and never level with
  // one of the front view's lengths.
  json views;
  const json drawings = result_of("query.drawings");
  for (const json& view : drawings["drawings"][0]["sheets"][0]["views"]) views[view["id"].get<std::string>()] = view;
  const auto paper = [&](const std::string& view, const json& p) {
    const json& v = views[view];
    const double s = v["effectiveScale"];
    return std::pair<double, double>{v["x"].get<double>() + s * p["x"].get<double>(),
                                     v["y"].get<double>() + s * p["y"].get<double>()};
  };
  const json& window = views[detail]["detail"];
  const auto [cx, cy] = paper(detail, window);
  const double radius = views[detail]["effectiveScale"].get<double>() * window["radius"].get<double>();
  constexpr double kBeside = 30.0;
  const json parent_rows = unchanged_result("query.view_geometry", {{"view", front}})["dimensions"];
  const json rows = unchanged_result("query.view_geometry", {{"view", detail}})["dimensions"];
  ASSERT_EQ(rows.size(), 2u);
  for (const json& row : rows) {
    const auto [x, y] = paper(detail, row);
    EXPECT_LT(std::hypot(x - cx, y - cy), radius + kBeside) << row;
    for (const json& theirs : parent_rows) {
      if (theirs["kind"] != row["kind"] || (row["kind"] != "horizontal" && row["kind"] != "vertical")) continue;
      const auto [u, v] = paper(front, theirs);
      const double apart = row["kind"] == "horizontal" ? std::abs(v - y) : std::abs(u - x);
      EXPECT_GT(apart, 2.0) << row << " stands in a row with " << theirs;
    }
  }
}

// The shaft's section left to its default name, whose long letters stand over and under the view at
// the cutting line's ends, just past the line: a length from the shoulder to the cone crosses one
// with an extension line wherever it stands. Its reply names the section, the export names the
// pair, and the print shows the line through the letters.
TEST_F(TurnedParts, ACrossingNoPlaceAvoidsIsNamedByItsReplyAndTheExportAndShowsOnThePrint) {
  shaft();
  result_of("drawing.create", {{"standard", "iso"}});
  result_of("drawing.add_sheet", {{"drawing", "dw:1"}, {"width", 420}, {"height", 297}});
  const std::string front = result_of("drawing.place_view", {{"sheet", "sh:1"}})["view"];
  const std::string section = result_of("drawing.section_view", {{"view", front}, {"side", "right"}, {"position", 72}})["view"];
  const json length = result_of("drawing.add_dimension",
                                {{"view", front}, {"kind", "horizontal"}, {"entities", {at(front, 40, 18), at(front, 85, 18)}}});
  ASSERT_TRUE(length.contains("overlaps")) << length;
  EXPECT_EQ(length["overlaps"], (json::array({{{"id", section}, {"name", "View2"}}}))) << length;
  for (const char* format : {"pdf", "dxf"}) {
    const auto [answer, found] = exported("sh:1", "unavoidable", format);
    EXPECT_EQ(answer["overlaps"], (json::array({json::array({{{"id", section}, {"name", "View2"}},
                                                             {{"id", length["id"]}, {"name", "dimension"}}})})))
        << format;
  }
  SheetChecks checks(asker(), out);
  checks.add("sh:1", "unavoidable");
  checks.expect_all();
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, ThePartsDrawn,
    ::testing::Values(PartCase{"shaft_iso", "shaft", "iso", 420, 297}, PartCase{"shaft_asme", "shaft", "asme", 431.8, 279.4},
                      PartCase{"shaft_iso_reversed", "shaft", "iso", 420, 297, true},
                      PartCase{"shaft_asme_reversed", "shaft", "asme", 431.8, 279.4, true},
                      PartCase{"plate_iso", "plate", "iso", 420, 297}, PartCase{"plate_asme", "plate", "asme", 431.8, 279.4},
                      PartCase{"plate_iso_reversed", "plate", "iso", 420, 297, true},
                      PartCase{"plate_asme_reversed", "plate", "asme", 431.8, 279.4, true}),
    [](const ::testing::TestParamInfo<PartCase>& info) { return std::string(info.param.name); });

}  // namespace kelvo::drawing_clear_sheets_test
