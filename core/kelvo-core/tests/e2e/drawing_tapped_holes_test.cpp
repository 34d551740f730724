// Tapped holes as a shop reads them, over the real kelvo-core's WebSocket: every standard metric
// size from M2 to M24, coarse and fine, and three inch ones, each drilled at its tap drill through
// and blind, on plates of three thicknesses, its thread cosmetic on one plate and modelled (on
// blocks of their own, which keeps each cut small) on the other, drawn on an ISO and an ASME sheet.
// Every callout, on the hole and on its thread, and every hole chart row is read back from the
// PDF with pdftotext; each thread's circle round its hole and a shaft's thread lines are read back
// from the DXF with ezdxf, on the thin-line layer and as the sheet's standard draws them. Each
// sheet is kept as a picture and must pass the check every exported sheet passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core_runner.hpp"
#include "sheet_reading.hpp"

namespace kelvo::drawing_tapped_holes_test {

using namespace e2e;

const fs::path kPictures = fs::path(KELVO_E2E_ARTEFACTS) / "drawing_tapped_holes";

// A thread as a callout names it, the tap drill it is cut in and its major diameter, mm.
struct Size {
  std::string thread;
  double drill;
  double pitch;
  double major;
};
const std::vector<Size> kSizes = {
    {"M2\u00d70.4", 1.6, 0.4, 2},         {"M2.5\u00d70.45", 2.05, 0.45, 2.5}, {"M3\u00d70.5", 2.5, 0.5, 3},
    {"M4\u00d70.7", 3.3, 0.7, 4},         {"M5\u00d70.8", 4.2, 0.8, 5},        {"M6\u00d71", 5, 1, 6},
    {"M8\u00d71.25", 6.8, 1.25, 8},       {"M10\u00d71.5", 8.5, 1.5, 10},      {"M12\u00d71.75", 10.2, 1.75, 12},
    {"M14\u00d72", 12, 2, 14},            {"M16\u00d72", 14, 2, 16},           {"M20\u00d72.5", 17.5, 2.5, 20},
    {"M24\u00d73", 21, 3, 24},            {"M8\u00d71", 7, 1, 8},              {"M10\u00d71.25", 8.75, 1.25, 10},
    {"M12\u00d71.5", 10.5, 1.5, 12},      {"M16\u00d71.5", 14.5, 1.5, 16},     {"M20\u00d72", 18, 2, 20},
    {"M24\u00d72", 22, 2, 24},            {"#10-24 UNC", 3.7973, 25.4 / 24, 4.826},
    {"1/4-20 UNC", 5.1054, 1.27, 6.35},   {"1/2-13 UNC", 10.715625, 25.4 / 13, 12.7},
};

// One plate thickness, and the standard each of its two sheets is drawn to.
struct Plate {
  const char* name;
  double thickness;
  double blind;  // how deep the blind holes are drilled
  const char* cosmetic;
  const char* modelled;
};

// How far apart the sizes stand along x, and where the shafts stand, mm.
constexpr double kColumn = 36;
constexpr double kShaftX = -40;
constexpr double kShaftRadius = 6;
constexpr double kShaftLength = 20;
constexpr double kShaftPitch = 1.75;
// The depth of a 60-degree thread's form below its crest, in pitches: five eighths of the
// fundamental triangle.
const double kFormDepth = 5.0 / 8.0 * std::sqrt(3.0) / 2.0;
// How far each line of a callout's words stands below the one before, mm on the sheet.
constexpr double kLinePitch = 1.4 * 3.2;

std::string mm(double value) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(3) << std::round(value * 1000) / 1000;
  std::string out = text.str();
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  return out;
}

// A word pdftotext placed, in mm from the page's lower-left corner.
struct Word {
  std::string text;
  double x0, y0, x1, y1;
};

// The words inside the box, as lines from the top: a line's words by x, joined by one space.
std::string lines_in(const std::vector<Word>& words, double x0, double y0, double x1, double y1) {
  std::vector<const Word*> inside;
  for (const Word& w : words) {
    const double x = (w.x0 + w.x1) / 2, y = (w.y0 + w.y1) / 2;
    if (x > x0 && x < x1 && y > y0 && y < y1) inside.push_back(&w);
  }
  std::sort(inside.begin(), inside.end(), [](const Word* a, const Word* b) {
    if (std::abs(a->y0 - b->y0) > 1.0) return a->y0 > b->y0;
    return a->x0 < b->x0;
  });
  std::string text;
  for (std::size_t i = 0; i < inside.size(); ++i) {
    if (i > 0) text += std::abs(inside[i]->y0 - inside[i - 1]->y0) > 1.0 ? "\n" : " ";
    text += inside[i]->text;
  }
  return text;
}

// Words as the printed sheet reads: a PDF draws the depth mark as strokes and prints the diameter
// sign as Ø.
std::string as_printed(std::string words) {
  for (std::size_t at; (at = words.find("\u21a7")) != std::string::npos;) words.erase(at, 3);
  for (std::size_t at; (at = words.find("\u2300")) != std::string::npos;) words.replace(at, 3, "\u00d8");
  return words;
}

class TappedHoles : public CoreSession, public ::testing::WithParamInterface<Plate> {
protected:
  void SetUp() override {
    start(geometry_core_binary(), {{"KELVO_OPEN_EXTERNAL", "off"}});
    result_of("doc.new");
    out = core->dir / "out";
    fs::create_directories(out);
    fs::create_directories(kPictures);
  }

  json xyz(double x, double y, double z) { return {{"x", x}, {"y", y}, {"z", z}}; }
  std::vector<std::string> walls_of(const std::string& body, double radius) {
    std::vector<std::string> walls;
    const json found = result_of("query.find_entities", {{"kind", "face"},
                                                          {"bodies", {body}},
                                                          {"surface", "cylinder"},
                                                          {"radius", {{"value", radius}, {"tolerance", 1e-6}}}});
    for (const json& match : found["matches"]) walls.push_back(match["id"]);
    EXPECT_FALSE(walls.empty()) << "no wall of radius " << radius << " on " << body;
    return walls;
  }
  double centroid_y(const std::string& face) {
    return result_of("query.measure", {{"entities", {face}}})["entities"][0]["centroid"]["y"];
  }

  fs::path out;
};

// Where one kind of plate stands and what of it is drawn: its holes' rows, its edges along y, and
// its bodies.
struct Drawn {
  bool modelled;
  std::string standard;
  double through_y, blind_y;  // the rows of holes
  double low, high;           // the part's edges along y
  std::vector<std::string> bodies;
  std::string shaft, shaft_thread;
  double view_y = 0;  // where the top view's origin lands; x is 80
  std::string sheet, top, side;
  std::vector<std::pair<std::string, std::string>> callouts;  // the feature and its expected words
  std::vector<std::pair<double, double>> anchors;             // each callout's, view mm
};

TEST_P(TappedHoles, EveryCalloutChartRowAndThreadReadsAsTheShopReadsIt) {
  const Plate& plate = GetParam();
  const double t = plate.thickness;
  const double length = kColumn * static_cast<double>(kSizes.size());
  std::vector<Drawn> kinds = {{false, plate.cosmetic, 52, 18, 0, 70, {}, {}},
                              {true, plate.modelled, -48, -82, -99, -31, {}, {}}};

  // The cosmetic plate, bd:1; the modelled blocks, one hole each; a shaft beside each.
  kinds[0].bodies.push_back(result_of("body.box", {{"width", length}, {"depth", 70}, {"height", t}})["bodyId"]);
  for (std::size_t k = 0; k < kSizes.size(); ++k) {
    for (const double y : {kinds[1].through_y, kinds[1].blind_y}) {
      kinds[1].bodies.push_back(result_of("body.box", {{"width", 34}, {"depth", 34}, {"height", t},
                                                       {"origin", xyz(kColumn * k + 1, y - 17, 0)}})["bodyId"]);
    }
  }
  for (Drawn& kind : kinds) {
    const double y = (kind.low + kind.high) / 2;
    kind.shaft = result_of("body.cylinder", {{"radius", kShaftRadius}, {"height", kShaftLength},
                                             {"origin", xyz(kShaftX, y, 0)}})["bodyId"];
    kind.shaft_thread = result_of("feature.thread", {{"faces", walls_of(kind.shaft, kShaftRadius)},
                                                     {"pitch", kShaftPitch},
                                                     {"modeled", kind.modelled}})["featureId"];
  }

  // Each size drilled through and blind on both plates by one hole feature each, and tapped.
  const std::string plane =
      result_of("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", t}})["planeId"];
  const std::string sketch = result_of("sketch.new", {{"constructionPlane", plane}})["sketchId"];
  json points = json::array();
  for (std::size_t k = 0; k < kSizes.size(); ++k) {
    const double x = kColumn * k + 18;
    for (const double y : {kinds[0].through_y, kinds[1].through_y, kinds[0].blind_y, kinds[1].blind_y}) {
      points.push_back({{"type", "point"}, {"start", {{"x", x}, {"y", y}}}});
    }
  }
  ok("sketch.draw", {{"sketchId", sketch}, {"curves", points}});
  const auto point = [&](std::size_t k, int i) { return "cu:" + sketch.substr(3) + "." + std::to_string(4 * k + i); };
  struct Drilled {
    std::string through, blind;  // the hole features
    std::map<bool, std::pair<std::string, std::string>> threads;  // by modelled: through, blind
  };
  std::vector<Drilled> drilled(kSizes.size());
  for (std::size_t k = 0; k < kSizes.size(); ++k) {
    const Size& size = kSizes[k];
    drilled[k].through = result_of("feature.hole", {{"points", {point(k, 0), point(k, 1)}},
                                                    {"diameter", size.drill},
                                                    {"depth", -(t + 2)}})["featureId"];
    drilled[k].blind = result_of("feature.hole", {{"points", {point(k, 2), point(k, 3)}},
                                                  {"diameter", size.drill},
                                                  {"depth", -plate.blind}})["featureId"];
    // The plate's two walls of this size, through and blind by where they stand.
    std::vector<std::string> plate_walls = walls_of(kinds[0].bodies[0], size.drill / 2);
    ASSERT_EQ(plate_walls.size(), 2u) << size.thread;
    if (centroid_y(plate_walls[0]) < centroid_y(plate_walls[1])) std::swap(plate_walls[0], plate_walls[1]);
    const std::vector<std::string> through_block = walls_of(kinds[1].bodies[2 * k], size.drill / 2);
    const std::vector<std::string> blind_block = walls_of(kinds[1].bodies[2 * k + 1], size.drill / 2);
    const auto tap = [&](const json& faces, bool modeled) {
      return result_of("feature.thread", {{"faces", faces}, {"pitch", size.pitch}, {"modeled", modeled}})["featureId"]
          .get<std::string>();
    };
    drilled[k].threads[false] = {tap({plate_walls[0]}, false), tap({plate_walls[1]}, false)};
    drilled[k].threads[true] = {tap(through_block, true), tap(blind_block, true)};
  }

  for (Drawn& kind : kinds) {
    SCOPED_TRACE(kind.modelled ? "modelled" : "cosmetic");
    const bool asme = kind.standard == "asme";
    kind.view_y = 500 - kind.low;
    const std::string drawing = result_of("drawing.create", {{"standard", kind.standard}})["drawing"];
    kind.sheet = result_of("drawing.add_sheet", {{"drawing", drawing}, {"size", "iso-a0"}})["sheet"];
    std::vector<std::string> drawn = kind.bodies;
    drawn.push_back(kind.shaft);
    kind.top = result_of("drawing.place_view",
                         {{"sheet", kind.sheet}, {"direction", "top"}, {"bodies", drawn}, {"x", 80}, {"y", kind.view_y}})
                   ["view"];
    kind.side = result_of("drawing.place_view", {{"sheet", kind.sheet}, {"direction", "front"}, {"bodies", {kind.shaft}},
                                                 {"x", 80}, {"y", 200}, {"hiddenLines", true}})["view"];
    // Through holes called out above the plate, blind ones below, the hole's then the thread's;
    // the nearer callout a little to the left, so that the further one's leader passes beside its
    // words rather than through them.
    for (std::size_t k = 0; k < kSizes.size(); ++k) {
      const Size& size = kSizes[k];
      const double x = kColumn * k + 18 - 14, nearer = x - 8;
      const std::string through = size.thread + " THRU" + (asme ? "\n\u2300" + mm(size.drill) + " THRU" : "");
      const std::string blind = size.thread + " \u21a7" + mm(plate.blind) + "\n\u2300" + mm(size.drill) + " \u21a7" +
                                mm(plate.blind);
      const auto& [thread_through, thread_blind] = drilled[k].threads[kind.modelled];
      const std::vector<std::tuple<std::string, double, double, std::string>> marks = {
          {drilled[k].through, nearer, kind.high + 15, through}, {thread_through, x, kind.high + 40, through},
          {drilled[k].blind, nearer, kind.low - 20, blind},      {thread_blind, x, kind.low - 45, blind}};
      for (const auto& [feature, at, y, words] : marks) {
        ok("drawing.add_annotation", {{"view", kind.top}, {"kind", "callout"}, {"entities", {feature}}, {"x", at},
                                      {"y", y}});
        kind.callouts.emplace_back(feature, words);
        kind.anchors.emplace_back(at, y);
      }
    }
    ok("drawing.add_annotation",
       {{"view", kind.side}, {"kind", "callout"}, {"entities", {kind.shaft_thread}}, {"x", kShaftX + 30}, {"y", 45}});
    const json picture = result_of("query.view_geometry", {{"view", kind.top}});
    ok("drawing.insert_hole_table",
       {{"view", kind.top}, {"origin", picture["vertices"][0]["id"]}, {"x", 930}, {"y", 820}, {"direction", "down"}});
  }

  // Which hole stands where on the sheet, and its size and depth.
  const Asker asker = [this](const std::string& command, const json& args) { return result_of(command, args); };
  json checks = json::array();
  for (const Drawn& kind : kinds) {
    SCOPED_TRACE(kind.modelled ? "modelled" : "cosmetic");
    SCOPED_TRACE(kind.standard);
    const bool asme = kind.standard == "asme";
    const json drawn = result_of("query.view_geometry", {{"view", kind.top}});

    // The reply's words: one callout for each feature, the hole's and the thread's alike.
    ASSERT_EQ(drawn["annotations"].size(), kind.callouts.size());
    for (std::size_t i = 0; i < kind.callouts.size(); ++i) {
      EXPECT_EQ(drawn["annotations"][i]["text"], kind.callouts[i].second) << kind.callouts[i].first;
      EXPECT_EQ(drawn["annotations"][i]["dangling"], false) << kind.callouts[i].first;
    }
    // The chart's rows, one a hole, each the size of the hole it tags.
    std::map<std::pair<long, long>, std::string> sizes;  // by where the hole stands, to the micron
    for (std::size_t k = 0; k < kSizes.size(); ++k) {
      const double x = kColumn * k + 18;
      sizes[{std::lround(x * 1000), std::lround(kind.through_y * 1000)}] =
          "\u2300" + mm(kSizes[k].drill) + " THRU " + kSizes[k].thread;
      sizes[{std::lround(x * 1000), std::lround(kind.blind_y * 1000)}] =
          "\u2300" + mm(kSizes[k].drill) + " \u21a7" + mm(plate.blind) + " " + kSizes[k].thread;
    }
    const json& rows = drawn["holeTables"][0]["rows"];
    ASSERT_EQ(rows.size(), 2 * kSizes.size()) << rows;
    for (const json& row : rows) {
      const auto at = sizes.find({std::lround(row["landing"]["x"].get<double>() * 1000),
                                  std::lround(row["landing"]["y"].get<double>() * 1000)});
      ASSERT_NE(at, sizes.end()) << row;
      EXPECT_EQ(row["size"], at->second) << row;
    }

    // The sheet is checked whole as every exported sheet is, from these same two files.
    const std::string name = std::string(plate.name) + (kind.modelled ? "-modelled-" : "-cosmetic-") + kind.standard;
    json& entry = checks.emplace_back(json{{"facts", (out / (name + ".facts.json")).string()},
                                           {"picture", (kPictures / (name + ".png")).string()},
                                           {"answers", json::array()}});
    std::ofstream(entry["facts"].get<std::string>()) << sheet_facts(asker, kind.sheet, false).dump();
    const auto written = [&](const char* format) {
      const fs::path file = out / (name + "." + format);
      entry[format] = file.string();
      entry["answers"].push_back(
          result_of("drawing.export", {{"sheet", kind.sheet}, {"format", format}, {"path", file.string()}}));
      return read_with(KELVO_SHEET_LAYOUT_READER, file, out);
    };

    // The PDF: each callout's lines where it was put, and each chart row as a line of the chart.
    const json pdf = written("pdf");
    EXPECT_EQ(pdf.value("qpdfOk", false), true);
    std::vector<Word> words;
    for (const json& w : pdf["words"]) words.push_back({w["text"], w["x0"], w["y0"], w["x1"], w["y1"]});
    for (std::size_t i = 0; i < kind.callouts.size(); ++i) {
      const double x = 80 + kind.anchors[i].first, y = kind.view_y + kind.anchors[i].second;
      const std::string& expected = kind.callouts[i].second;
      const double below = static_cast<double>(std::count(expected.begin(), expected.end(), '\n')) * kLinePitch + 1.5;
      EXPECT_EQ(lines_in(words, x - 1, y - below, x + kColumn - 2, y + 3.5), as_printed(expected)) << kind.callouts[i].first;
    }
    const std::string chart = "\n" + lines_in(words, 925, 300, 1189, 830) + "\n";
    for (const json& row : rows) {
      std::string line;
      for (const json& cell : row["cells"]) line += (line.empty() ? "" : " ") + cell.get<std::string>();
      EXPECT_NE(chart.find("\n" + as_printed(line) + "\n"), std::string::npos) << line << " is no line of " << chart;
    }

    // The DXF: each tapped hole's thread round it on the thin-line layer, three quarters of a turn
    // open at the upper right by ISO, a whole dashed circle by ASME; the shaft's the same round its
    // end and two lines at its root along its side.
    const json dxf = written("dxf");
    EXPECT_EQ(dxf.value("dxfOk", false), true);
    const auto rounds_at = [&](double x, double y, double r) {
      std::vector<json> found;
      for (const json& round : dxf["rounds"]) {
        if (std::hypot(round["x"].get<double>() - x, round["y"].get<double>() - y) < 1e-6 &&
            std::abs(round["r"].get<double>() - r) < 1e-6) {
          found.push_back(round);
        }
      }
      return found;
    };
    const auto by_the_standard = [&](const std::vector<json>& found, const std::string& what) {
      ASSERT_EQ(found.size(), 1u) << what;
      const json& round = found[0];
      EXPECT_EQ(round["layer"], "THIN") << what;
      EXPECT_NEAR(round["start"].get<double>(), asme ? 0 : 90, 1e-6) << what;
      EXPECT_NEAR(round["end"].get<double>(), 360, 1e-6) << what;
      EXPECT_EQ(round["linetype"], asme ? "HIDDEN" : "BYLAYER") << what;
    };
    for (std::size_t k = 0; k < kSizes.size(); ++k) {
      for (const double y : {kind.through_y, kind.blind_y}) {
        by_the_standard(rounds_at(80 + kColumn * k + 18, kind.view_y + y, kSizes[k].major / 2),
                        kSizes[k].thread + " at " + mm(y));
      }
    }
    const double root = kShaftRadius - kFormDepth * kShaftPitch;
    by_the_standard(rounds_at(80 + kShaftX, kind.view_y + (kind.low + kind.high) / 2, root), "the shaft's end");
    std::vector<double> along;
    for (const json& line : dxf["lines"]) {
      if (line["layer"] != "THIN") continue;
      const double x0 = line["x0"], x1 = line["x1"], y0 = line["y0"], y1 = line["y1"];
      EXPECT_EQ(line["linetype"], asme ? "HIDDEN" : "BYLAYER");
      EXPECT_NEAR(x0, x1, 1e-9);
      EXPECT_NEAR(std::min(y0, y1), 200, 1e-6);
      EXPECT_NEAR(std::max(y0, y1), 200 + kShaftLength, 1e-6);
      along.push_back(x0 - (80 + kShaftX));
    }
    std::sort(along.begin(), along.end());
    ASSERT_EQ(along.size(), 2u) << "the shaft's root, once each side";
    EXPECT_NEAR(along[0], -root, 1e-6);
    EXPECT_NEAR(along[1], root, 1e-6);
    // The shaft's callout leader ends on its thread's outline, not on its axis.
    const bool on_thread = std::any_of(dxf["lines"].begin(), dxf["lines"].end(), [&](const json& line) {
      if (line["layer"] != "ANNOTATIONS") return false;
      for (const char* end : {"0", "1"}) {
        const double x = line[std::string("x") + end], y = line[std::string("y") + end];
        if (std::abs(std::abs(x - (80 + kShaftX)) - kShaftRadius) < 1e-6 && y > 200 && y < 200 + kShaftLength) return true;
      }
      return false;
    });
    EXPECT_TRUE(on_thread) << "the shaft's thread callout ends on the thread";
  }
  // Clean, as the exports say and as the print shows: a leader beside the words it passes, a
  // tag outside its hole and thread, a two-line callout's leader off its own second line.
  const json found = check_sheets(checks, out);
  ASSERT_TRUE(found.is_array() && found.size() == checks.size()) << found;
  for (std::size_t i = 0; i < checks.size(); ++i) {
    for (const json& answer : checks[i]["answers"]) {
      EXPECT_EQ(answer["overlaps"], json::array()) << checks[i]["pdf"];
      EXPECT_EQ(answer["offSheet"], json::array()) << checks[i]["pdf"];
    }
    expect_print_agrees(checks[i], found[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(Plates, TappedHoles,
                         ::testing::Values(Plate{"t3", 3, 1.5, "iso", "asme"}, Plate{"t5", 5, 2.5, "asme", "iso"},
                                           Plate{"t8", 8, 4, "iso", "iso"}),
                         [](const ::testing::TestParamInfo<Plate>& info) { return std::string(info.param.name); });

}  // namespace kelvo::drawing_tapped_holes_test
