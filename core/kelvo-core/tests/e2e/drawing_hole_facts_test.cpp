// Every hole fact a view shows - its `holes`, a hole chart's rows, a callout's leader points and
// count - read over the real kelvo-core's WebSocket against the circles the same view draws, once
// the drilled body has been moved, patterned, mirrored or carried by a joint; a view lists only the
// holes of the bodies it draws; and the words a shop works from (a tapped hole named by its thread,
// THRU for a hole drilled through, one chart row a hole) as the reply, the PDF and the DXF say them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core_runner.hpp"
#include "sheet_reading.hpp"

namespace kelvo {
namespace {

using namespace e2e;

using Place = std::pair<double, double>;

class DrawingHoleFacts : public SheetSession {
protected:
  void SetUp() override {
    start(geometry_core_binary(), {{"KELVO_OPEN_EXTERNAL", "off"}});
    fresh();
    out = core->dir / "out";
    fs::create_directories(out);
  }
  // A new document with one A3 sheet, sh:1 of dw:1, drawn to `standard`.
  void fresh(const std::string& standard = "iso") {
    ok("doc.new");
    ok("drawing.create", {{"standard", standard}});
    ok("drawing.add_sheet", {{"drawing", "dw:1"}, {"width", 420}, {"height", 297}});
  }

  std::string box(double x, double width) {
    return result_of("body.box", {{"width", width}, {"depth", 30}, {"height", 10}, {"origin", xyz(x, 0, 0)}})
        ["bodyId"];
  }
  // Holes at each (x, 15) drilled from a sketch on the plane z = `from`, down for a negative depth
  // and up for a positive one, cutting whatever they meet: 5 mm through the 10 mm plate unless
  // `hole` says otherwise.
  std::string drill(const std::vector<double>& xs, json hole = {{"diameter", 5}, {"depth", -20}}, double from = 10) {
    const json on = from == 0 ? json{{"plane", "XY"}}
                              : json{{"constructionPlane", result_of("construct.plane", {{"type", "offset"},
                                                                                          {"plane", "XY"},
                                                                                          {"distance", from}})["planeId"]}};
    const std::string sketch = result_of("sketch.new", on)["sketchId"];
    json curves = json::array();
    json points = json::array();
    for (std::size_t i = 0; i < xs.size(); ++i) {
      curves.push_back({{"type", "point"}, {"start", xy(xs[i], 15)}});
      points.push_back("cu:" + sketch.substr(3) + "." + std::to_string(i));
    }
    ok("sketch.draw", {{"sketchId", sketch}, {"curves", curves}});
    hole["points"] = points;
    return result_of("feature.hole", hole)["featureId"];
  }
  // The cylindrical faces of `body` of this radius, as query.measure reads them.
  std::vector<std::string> walls_of(const std::string& body, double radius) {
    std::vector<std::string> walls;
    for (int i = 0;; ++i) {
      const std::string id = "fc:" + body.substr(3) + "." + std::to_string(i);
      const json reply = ask("query.measure", {{"entities", {id}}});
      if (!reply["ok"].get<bool>()) break;
      const json& face = reply["result"]["entities"][0];
      if (face.value("surface", "") == "cylinder" && std::abs(face.value("radius", 0.0) - radius) < 1e-6) {
        walls.push_back(id);
      }
    }
    EXPECT_FALSE(walls.empty()) << "no wall of radius " << radius << " on " << body;
    return walls;
  }
  // A cosmetic thread unless `modeled`, which cuts its helical grooves into the walls.
  std::string tap(const std::vector<std::string>& walls, bool modeled = false) {
    return result_of("feature.thread", {{"faces", walls}, {"pitch", 1}, {"modeled", modeled}})["featureId"];
  }
  std::string top_view_of(const std::string& body) {
    return result_of("drawing.place_view", {{"sheet", "sh:1"}, {"direction", "top"}, {"bodies", {body}}})["view"];
  }
  json geometry(const std::string& view) { return result_of("query.view_geometry", {{"view", view}}); }

  fs::path exported(const std::string& name, const std::string& format) {
    const fs::path file = out / (name + "." + format);
    result_of("drawing.export", {{"sheet", "sh:1"}, {"format", format}, {"path", file.string()}});
    if (format == "pdf") sheet_checks().add("sh:1", "hole_facts_" + name);
    return file;
  }
  // Every sheet the test wrote, read back as the print shows it once the test is done.
  SheetChecks& sheet_checks() { return checked_later(out); }
  // The words pdftotext reads off sh:1 written as PDF, once qpdf finds the file sound, one by one.
  std::vector<std::string> printed_words(const std::string& name) {
    const json found = read_with(KELVO_SHEET_READERS, exported(name, "pdf"), out);
    EXPECT_EQ(found.value("qpdfOk", false), true) << found;
    return words_of(found.value("text", json()).is_string() ? found["text"].get<std::string>() : std::string());
  }
  // The texts of sh:1 written as DXF, as ezdxf reads them in plain words.
  std::vector<std::string> dxf_texts(const std::string& name) {
    const json found = read_with(KELVO_PRINT_READERS, exported(name, "dxf"), out);
    EXPECT_EQ(found.value("ok", false), true) << found;
    std::vector<std::string> texts;
    for (const json& text : found.value("texts", json::array())) texts.push_back(text.value("plain", ""));
    return texts;
  }
  static std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
  }
  // Hole words as the printed sheet reads: a PDF draws the depth, counterbore and countersink marks
  // as strokes and prints the diameter sign as Ø, which is also how ezdxf reads a DXF's.
  static std::string as_read(std::string words, bool marks_drawn) {
    for (const std::string& sign : {std::string("\u21a7"), std::string("\u2334"), std::string("\u2335")}) {
      for (std::size_t at; marks_drawn && (at = words.find(sign)) != std::string::npos;) words.erase(at, sign.size());
    }
    for (std::size_t at; (at = words.find("\u2300")) != std::string::npos;) words.replace(at, 3, "\u00d8");
    return words;
  }
  // Whether a DXF's texts hold each line of these words, a text to a line.
  static bool writes(const std::vector<std::string>& texts, const std::string& words) {
    std::istringstream lines(words);
    for (std::string line; std::getline(lines, line);) {
      if (std::find(texts.begin(), texts.end(), as_read(line, false)) == texts.end()) return false;
    }
    return true;
  }
  // Whether the print's words hold these words in a row.
  static bool prints(const std::vector<std::string>& printed, const std::string& words) {
    const std::vector<std::string> run = words_of(as_read(words, true));
    return std::search(printed.begin(), printed.end(), run.begin(), run.end()) != printed.end();
  }

  fs::path out;

  // Paper places of the rows, rounded so that places a micron apart are one.
  static std::vector<Place> places(const json& rows, const char* x = "x", const char* y = "y") {
    std::vector<Place> found;
    for (const json& row : rows) {
      const Place at{std::round(row[x].get<double>() * 1000) / 1000, std::round(row[y].get<double>() * 1000) / 1000};
      if (std::find(found.begin(), found.end(), at) == found.end()) found.push_back(at);
    }
    std::sort(found.begin(), found.end());
    return found;
  }
  static std::vector<Place> hole_circles(const json& geometry) {
    json rows = json::array();
    for (const json& circle : geometry["circles"]) {
      if (std::abs(circle["radius"].get<double>() - 2.5) < 1e-6) rows.push_back(circle);
    }
    return places(rows);
  }
};

TEST_F(DrawingHoleFacts, HolesAreShownWhereTheDrawnBodyHoldsThemNow) {
  struct Case {
    const char* what;
    // Makes the model after bd:1, a 60 wide plate, is drilled; answers the body the view draws.
    std::function<std::string()> build;
    std::vector<double> drilled_at;
    std::vector<double> shown_at;  // the x of each hole in the top view, which looks down z
  };
  const std::vector<Case> cases = {
      {"moved +100 in x",
       [this] {
         ok("feature.move", {{"bodies", {"bd:1"}}, {"type", "translate"}, {"delta", xyz(100, 0, 0)}});
         return std::string("bd:1");
       },
       {10, 30},
       {110, 130}},
      {"a pattern's copy",
       [this] {
         return result_of("feature.pattern", {{"body", "bd:1"}, {"type", "rectangular"}, {"count", 2},
                                                {"direction", xyz(1, 0, 0)}, {"spacing", 100}})["bodyId"]
             .get<std::string>();
       },
       {10, 30},
       {110, 130}},
      {"a mirror's copy in YZ",
       [this] {
         return result_of("feature.mirror", {{"body", "bd:1"}, {"plane", "YZ"}})["bodyId"].get<std::string>();
       },
       {10, 30, 45},
       {-45, -30, -10}},
      {"a bracket carried onto a plate by a joint",
       [this] {
         // The plate is bd:2, placed and grounded; the drilled bd:1 is the bracket the joint carries.
         result_of("body.box", {{"width", 80}, {"depth", 80}, {"height", 10}, {"origin", xyz(-300, 0, 0)}});
         ok("assembly.test_placement", {{"bodies", {"bd:2"}}, {"name", "Plate"}, {"grounded", true}});
         ok("assembly.test_placement", {{"bodies", {"bd:1"}}, {"name", "Bracket"}});
         ok("assembly.create_joint", {{"parent", "oc:1"},
                                        {"child", "oc:2"},
                                        {"type", "rigid"},
                                        {"parentOrigin", face_facing("bd:2", 1)},
                                        {"childOrigin", face_facing("bd:1", -1)}});
         return std::string("bd:1");
       },
       {10, 30, 45},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    box(0, 60);
    const std::string hole = drill(c.drilled_at);
    const std::string body = c.build();
    const std::string view = top_view_of(body);
    const std::string corner = geometry(view)["vertices"][0]["id"];
    ok("drawing.add_annotation", {{"view", view}, {"kind", "callout"}, {"entities", {hole}}});
    ok("drawing.insert_hole_table", {{"view", view}, {"origin", corner}});
    const json drawn = geometry(view);

    const std::vector<Place> circles = hole_circles(drawn);
    ASSERT_EQ(circles.size(), c.drilled_at.size()) << drawn["circles"];
    if (!c.shown_at.empty()) {
      std::vector<double> xs;
      for (const Place& at : circles) xs.push_back(at.first);
      EXPECT_EQ(xs, c.shown_at) << "the circles themselves are where the body went";
    }

    json listed = json::array();
    for (const json& row : drawn["holes"]) {
      EXPECT_EQ(row["feature"], hole);
      EXPECT_EQ(row["text"], std::to_string(c.drilled_at.size()) + "X \u23005 THRU");
      listed.push_back(row);
    }
    EXPECT_EQ(listed.size(), c.drilled_at.size()) << drawn["holes"];
    EXPECT_EQ(places(listed), circles) << "query.view_geometry's holes";

    const json& callout = drawn["annotations"][0];
    EXPECT_EQ(callout["dangling"], false);
    EXPECT_EQ(callout["text"], std::to_string(c.drilled_at.size()) + "X \u23005 THRU");
    EXPECT_EQ(callout["points"].size(), c.drilled_at.size());
    EXPECT_EQ(places(callout["points"]), circles) << "the callout's leaders";

    const json& rows = drawn["holeTables"][0]["rows"];
    EXPECT_EQ(rows.size(), c.drilled_at.size()) << rows;
    json landings = json::array();
    for (const json& row : rows) landings.push_back(row["landing"]);
    EXPECT_EQ(places(landings), circles) << "the hole chart's rows";

    // The printed chart, read back from the PDF: a row for each hole and no more, its cells as listed.
    const std::vector<std::string> words = printed_words(std::to_string(&c - cases.data()));
    const auto printed = [&](const std::string& word) {
      return std::find(words.begin(), words.end(), word) != words.end();
    };
    for (const json& row : rows) {
      for (const json& cell : {row["cells"][0], row["cells"][1], row["cells"][2]}) {
        EXPECT_TRUE(printed(cell.get<std::string>())) << cell << " not in the print";
      }
    }
    EXPECT_FALSE(printed("A" + std::to_string(c.drilled_at.size() + 1))) << "a row too many";
  }
}

TEST_F(DrawingHoleFacts, AViewListsOnlyTheHolesOfTheBodiesItDraws) {
  box(0, 60);
  const std::string plain = box(-300, 60);
  const std::string hole = drill({10, 30});  // no targets: it may cut every body, and cut only bd:1
  const std::string holed_view = top_view_of("bd:1");
  const std::string plain_view = top_view_of(plain);
  for (const std::string& view : {holed_view, plain_view}) {
    ok("drawing.add_annotation", {{"view", view}, {"kind", "callout"}, {"entities", {hole}}});
    ok("drawing.insert_hole_table", {{"view", view}, {"origin", geometry(view)["vertices"][0]["id"]}});
  }

  const json plain_drawn = geometry(plain_view);
  EXPECT_EQ(plain_drawn["holes"], json::array());
  EXPECT_EQ(plain_drawn["holeTables"][0]["rows"], json::array()) << "an empty chart";
  EXPECT_EQ(plain_drawn["annotations"][0]["dangling"], true) << "no hole of the feature is drawn here";
  EXPECT_EQ(plain_drawn["annotations"][0]["points"], json::array());

  const json holed_drawn = geometry(holed_view);
  EXPECT_EQ(places(holed_drawn["holes"]), hole_circles(holed_drawn));
  json tags = json::array();
  for (const json& row : holed_drawn["holeTables"][0]["rows"]) tags.push_back(row["tag"]);
  EXPECT_EQ(tags, (json{"A1", "A2"}));
}

TEST_F(DrawingHoleFacts, AThreadCalloutFollowsItsTappedHoleAndItsCopies) {
  box(0, 60);
  drill({10, 30});
  const std::string thread = tap({walls_of("bd:1", 2.5).front()});
  ok("feature.move", {{"bodies", {"bd:1"}}, {"type", "translate"}, {"delta", xyz(100, 0, 0)}});
  const std::string copy = result_of("feature.pattern", {{"body", "bd:1"}, {"type", "rectangular"}, {"count", 2},
                                                         {"direction", xyz(0, 1, 0)}, {"spacing", 50}})["bodyId"];
  // The tapped hole is one of the two, at x 110 or 130 once moved; its copy sits 50 along y.
  double tapped_x = 0;
  const struct {
    std::string body;
    double y;
  } shown[] = {{"bd:1", 15}, {copy, 65}};
  for (const auto& [body, y] : shown) {
    SCOPED_TRACE(body);
    const std::string view = top_view_of(body);
    ok("drawing.add_annotation", {{"view", view}, {"kind", "callout"}, {"entities", {thread}}});
    const json drawn = geometry(view);
    const json& callout = drawn["annotations"][0];
    EXPECT_EQ(callout["text"], "M6\u00d71 THRU") << "a 5 mm tap drill at pitch 1, through";
    ASSERT_EQ(callout["points"].size(), 1u) << callout;
    if (tapped_x == 0) tapped_x = places(callout["points"])[0].first;
    EXPECT_TRUE(tapped_x == 110 || tapped_x == 130) << tapped_x;
    EXPECT_EQ(places(callout["points"]), (std::vector<Place>{{tapped_x, y}}));
    json threads = json::array();
    for (const json& row : drawn["holes"]) {
      if (row["subject"] == "thread") threads.push_back(row);
    }
    EXPECT_EQ(places(threads), (std::vector<Place>{{tapped_x, y}}));
  }
}

// A thread on a bore no hole feature drilled (a cylinder cut from the plate) goes with the bore
// onto a pattern's or a mirror's copies, as a tapped hole's does: the view's holes, its chart and
// the thread's callout, read back from the reply and from the printed sheet, show each copy's.
TEST_F(DrawingHoleFacts, AThreadOnAPlainBoreFollowsItOntoEveryCopy) {
  struct Case {
    const char* what;
    // Copies bd:1, the plate with its threaded bore at (10, 15); answers the body the view draws.
    std::function<std::string()> copy;
    std::vector<Place> shown;  // where the view shows the threaded walls
  };
  const std::vector<Case> cases = {
      {"a rectangular pattern's own body",
       [this] {
         return result_of("feature.pattern", {{"body", "bd:1"}, {"type", "rectangular"}, {"count", 2},
                                                {"direction", xyz(0, 1, 0)}, {"spacing", 50}})["bodyId"]
             .get<std::string>();
       },
       {{10, 65}}},
      {"a rectangular pattern joined to the plate",
       [this] {
         ok("feature.pattern", {{"body", "bd:1"}, {"type", "rectangular"}, {"count", 3}, {"direction", xyz(1, 0, 0)},
                                {"spacing", 60}, {"operation", "join"}});
         return std::string("bd:1");
       },
       {{10, 15}, {70, 15}, {130, 15}}},
      {"a circular pattern's own body",
       [this] {
         return result_of("feature.pattern", {{"body", "bd:1"}, {"type", "circular"}, {"count", 2},
                                                {"axis", {{"direction", xyz(0, 0, 1)}}}, {"angle", 90}})["bodyId"]
             .get<std::string>();
       },
       {{-15, 10}}},
      {"a mirror's copy in YZ",
       [this] {
         return result_of("feature.mirror", {{"body", "bd:1"}, {"plane", "YZ"}})["bodyId"].get<std::string>();
       },
       {{-10, 15}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    box(0, 60);
    const std::string pin =
        result_of("body.cylinder", {{"radius", 2.5}, {"height", 20}, {"origin", xyz(10, 15, -5)}})["bodyId"];
    ok("feature.combine", {{"target", "bd:1"}, {"tools", {pin}}, {"operation", "cut"}});
    const std::string thread = tap(walls_of("bd:1", 2.5));
    const std::string body = c.copy();
    const std::string view = top_view_of(body);
    ok("drawing.add_annotation", {{"view", view}, {"kind", "callout"}, {"entities", {thread}}});
    ok("drawing.insert_hole_table", {{"view", view}, {"origin", geometry(view)["vertices"][0]["id"]}});
    const json drawn = geometry(view);
    const std::string words = (c.shown.size() > 1 ? std::to_string(c.shown.size()) + "X " : "") + "M6\u00d71 THRU";

    const json& callout = drawn["annotations"][0];
    EXPECT_EQ(callout["dangling"], false);
    EXPECT_EQ(callout["text"], words);
    EXPECT_EQ(places(callout["points"]), c.shown) << "the callout's leaders";
    json threads = json::array();
    for (const json& row : drawn["holes"]) {
      EXPECT_EQ(row["subject"], "thread") << row;
      EXPECT_EQ(row["feature"], thread) << row;
      threads.push_back(row);
    }
    EXPECT_EQ(places(threads), c.shown) << "query.view_geometry's holes";
    EXPECT_EQ(places(threads), hole_circles(drawn)) << "where the view draws the bores";
    const json& rows = drawn["holeTables"][0]["rows"];
    json landings = json::array();
    for (const json& row : rows) {
      EXPECT_EQ(row["subject"], "thread") << "a copy's bore is no plain bore: " << row;
      EXPECT_EQ(row["size"], "\u23005 THRU M6\u00d71") << row;
      landings.push_back(row["landing"]);
    }
    EXPECT_EQ(places(landings), c.shown) << "the hole chart's rows";

    const std::vector<std::string> printed = printed_words("thread" + std::to_string(&c - cases.data()));
    const std::vector<std::string> callout_words = words_of(words);
    EXPECT_NE(std::search(printed.begin(), printed.end(), callout_words.begin(), callout_words.end()), printed.end())
        << "the printed callout says " << words;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), "M6\u00d71"),
              static_cast<std::ptrdiff_t>(c.shown.size() + 1))
        << "once in the callout and once in each row of the chart";
  }
}

// The callouts of a hole feature and of its thread, and the hole chart's rows, in the reply and in
// the sheet written as PDF and as DXF: a tapped hole is named by its nominal thread and charted
// once, with its drill; a hole drilled through reads THRU, whatever depth it was given, and whether
// its thread is cosmetic or cut as helical grooves, which the view draws as the plain wall; a
// thread on a boss is no hole.
TEST_F(DrawingHoleFacts, EachHoleIsChartedOnceInTheWordsAShopReads) {
  struct Made {
    std::string hole;    // the hole feature, if any
    std::string thread;  // the thread feature, if any
    std::string body;    // what the view draws
  };
  struct Case {
    const char* what;
    // Makes the model on bd:1, a 60 x 30 x 10 plate.
    std::function<Made()> build;
    std::string hole_words;
    std::string thread_words;
    std::vector<std::string> rows;  // the chart's sizes, in row order
  };
  const json m5 = {{"diameter", 5}, {"depth", -20}};
  const std::vector<Case> cases = {
      {"a tapped blind hole",
       [&] {
         const std::string hole = drill({20}, {{"diameter", 5}, {"depth", -6}, {"tipAngle", 118}});
         return Made{hole, tap(walls_of("bd:1", 2.5)), "bd:1"};
       },
       "M6\u00d71 \u21a76\n\u23005 \u21a76", "M6\u00d71 \u21a76\n\u23005 \u21a76", {"\u23005 \u21a76 M6\u00d71"}},
      {"a tapped hole exactly the plate's thickness deep",
       [&] {
         const std::string hole = drill({20}, {{"diameter", 5}, {"depth", -10}});
         return Made{hole, tap(walls_of("bd:1", 2.5)), "bd:1"};
       },
       "M6\u00d71 THRU", "M6\u00d71 THRU", {"\u23005 THRU M6\u00d71"}},
      {"modelled threads in two holes through",
       [&] {
         const std::string hole = drill({15, 45}, m5);
         return Made{hole, tap(walls_of("bd:1", 2.5), true), "bd:1"};
       },
       "2X M6\u00d71 THRU", "2X M6\u00d71 THRU", {"\u23005 THRU M6\u00d71", "\u23005 THRU M6\u00d71"}},
      {"a modelled thread in a blind hole",
       [&] {
         const std::string hole = drill({20}, {{"diameter", 5}, {"depth", -6}, {"tipAngle", 118}});
         return Made{hole, tap(walls_of("bd:1", 2.5), true), "bd:1"};
       },
       "M6\u00d71 \u21a76\n\u23005 \u21a76", "M6\u00d71 \u21a76\n\u23005 \u21a76", {"\u23005 \u21a76 M6\u00d71"}},
      {"plain holes through, drilled deeper than the plate",
       [&] { return Made{drill({15, 45}, {{"diameter", 6}, {"depth", -25}}), "", "bd:1"}; },
       "2X \u23006 THRU", "", {"\u23006 THRU", "\u23006 THRU"}},
      {"a counterbored hole through",
       [&] {
         return Made{drill({20}, {{"diameter", 6.6}, {"depth", -20}, {"head", "counterbore"}, {"headDiameter", 11},
                                  {"headDepth", 6.5}}),
                     "", "bd:1"};
       },
       "\u23006.6 THRU \u2334\u230011 \u21a76.5", "", {"\u23006.6 THRU \u2334\u230011 \u21a76.5"}},
      {"a countersunk hole through",
       [&] {
         return Made{drill({20}, {{"diameter", 6.6}, {"depth", -20}, {"head", "countersink"}, {"headDiameter", 12.4},
                                  {"headAngle", 90}}),
                     "", "bd:1"};
       },
       "\u23006.6 THRU \u2335\u230012.4 \u00d7 90\u00b0", "", {"\u23006.6 THRU \u2335\u230012.4 \u00d7 90\u00b0"}},
      {"a counterbored tapped hole through",
       [&] {
         const std::string hole = drill({20}, {{"diameter", 5}, {"depth", -20}, {"head", "counterbore"},
                                               {"headDiameter", 11}, {"headDepth", 4}});
         return Made{hole, tap(walls_of("bd:1", 2.5)), "bd:1"};
       },
       "M6\u00d71 THRU\n\u2334\u230011 \u21a74", "M6\u00d71 THRU\n\u2334\u230011 \u21a74",
       {"\u23005 THRU \u2334\u230011 \u21a74 M6\u00d71"}},
      {"a countersunk tapped hole, blind",
       [&] {
         const std::string hole = drill({20}, {{"diameter", 5}, {"depth", -8}, {"head", "countersink"},
                                               {"headDiameter", 10}, {"headAngle", 90}});
         return Made{hole, tap(walls_of("bd:1", 2.5)), "bd:1"};
       },
       "M6\u00d71 \u21a78\n\u23005 \u21a78\n\u2335\u230010 \u00d7 90\u00b0",
       "M6\u00d71 \u21a78\n\u23005 \u21a78\n\u2335\u230010 \u00d7 90\u00b0",
       {"\u23005 \u21a78 \u2335\u230010 \u00d7 90\u00b0 M6\u00d71"}},
      {"holes of one feature through the plate and into a hub on it",
       [&] {
         const std::string hub = box(40, 20);
         ok("feature.move", {{"bodies", {hub}}, {"type", "translate"}, {"delta", xyz(0, 0, 10)}});
         ok("feature.combine", {{"target", "bd:1"}, {"tools", {hub}}, {"operation", "join"}});
         // Drilled 15 up from the underside: through the plate's 10, not the 20 where the hub stands.
         return Made{drill({20, 50}, {{"diameter", 5}, {"depth", 15}}, 0), "", "bd:1"};
       },
       "2X \u23005 \u21a715", "", {"\u23005 THRU", "\u23005 \u21a715"}},
      {"a threaded boss",
       [&] {
         const std::string boss =
             result_of("body.cylinder", {{"radius", 3}, {"height", 10}, {"origin", xyz(30, 15, 10)}})["bodyId"];
         ok("feature.combine", {{"target", "bd:1"}, {"tools", {boss}}, {"operation", "join"}});
         return Made{"", tap(walls_of("bd:1", 3)), "bd:1"};
       },
       "", "M6\u00d71", {}},
      {"a tapped plate patterned into one three times as long",
       [&] {
         const std::string hole = drill({10}, m5);
         const std::string thread = tap(walls_of("bd:1", 2.5));
         ok("feature.pattern", {{"body", "bd:1"}, {"type", "rectangular"}, {"count", 3}, {"direction", xyz(1, 0, 0)},
                                {"spacing", 60}, {"operation", "join"}});
         return Made{hole, thread, "bd:1"};
       },
       "3X M6\u00d71 THRU", "3X M6\u00d71 THRU",
       {"\u23005 THRU M6\u00d71", "\u23005 THRU M6\u00d71", "\u23005 THRU M6\u00d71"}},
      {"a mirror's copy of two tapped holes",
       [&] {
         const std::string hole = drill({10, 30}, m5);
         const std::string thread = tap(walls_of("bd:1", 2.5));
         const std::string copy = result_of("feature.mirror", {{"body", "bd:1"}, {"plane", "YZ"}})["bodyId"];
         return Made{hole, thread, copy};
       },
       "2X M6\u00d71 THRU", "2X M6\u00d71 THRU", {"\u23005 THRU M6\u00d71", "\u23005 THRU M6\u00d71"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    box(0, 60);
    const Made made = c.build();
    const std::string view = top_view_of(made.body);
    // Each callout below the plate, clear of the others, so the print's words keep their order.
    double below = -20;
    for (const std::string& feature : {made.hole, made.thread}) {
      if (feature.empty()) continue;
      ok("drawing.add_annotation",
         {{"view", view}, {"kind", "callout"}, {"entities", {feature}}, {"x", 0}, {"y", below}});
      below -= 15;
    }
    ok("drawing.insert_hole_table", {{"view", view}, {"origin", geometry(view)["vertices"][0]["id"]}});
    const json drawn = geometry(view);

    std::vector<std::string> callouts;
    for (const json& callout : drawn["annotations"]) callouts.push_back(callout["text"]);
    std::vector<std::string> expected;
    for (const std::string& words : {c.hole_words, c.thread_words}) {
      if (!words.empty()) expected.push_back(words);
    }
    EXPECT_EQ(callouts, expected) << "the callouts";
    for (const json& row : drawn["holes"]) {
      EXPECT_EQ(row["text"], row["subject"] == "hole" ? c.hole_words : c.thread_words) << row;
    }

    const json& rows = drawn["holeTables"][0]["rows"];
    std::vector<std::string> sizes;
    json landings = json::array();
    for (const json& row : rows) {
      sizes.push_back(row["size"]);
      EXPECT_EQ(row["cells"][3], row["size"]);
      landings.push_back(row["landing"]);
    }
    EXPECT_EQ(sizes, c.rows) << rows;
    EXPECT_EQ(places(landings, "x", "y").size(), rows.size()) << "no two rows tag one hole";

    const std::string name = "shop" + std::to_string(&c - cases.data());
    const std::vector<std::string> pdf = printed_words(name);
    const std::vector<std::string> dxf = dxf_texts(name);
    for (const std::string& words : expected) {
      EXPECT_TRUE(prints(pdf, words)) << "the PDF prints the callout " << words;
      EXPECT_TRUE(writes(dxf, words)) << "the DXF writes " << words;
    }
    for (const std::string& size : c.rows) {
      EXPECT_TRUE(prints(pdf, size)) << "the PDF prints the row " << size;
      EXPECT_EQ(std::count(dxf.begin(), dxf.end(), as_read(size, false)),
                std::count(c.rows.begin(), c.rows.end(), size) + std::count(expected.begin(), expected.end(), size))
          << "the DXF writes one " << size << " for each row, and for a callout of one hole";
    }
    EXPECT_FALSE(prints(pdf, "A" + std::to_string(c.rows.size() + 1))) << "a row too many";
  }
}

// A thread cut as helical grooves is drawn as the wall it was cut in, as its cosmetic twin is: each
// view, hidden lines and all, draws as many curves of each kind for both, and the printed sheet as
// many strokes of each pen, whether the hole runs through, stops blind, runs out in a slope or meets
// a cross hole, and on a boss. Once a view of four holes tapped through a block drew their helices,
// 339 curves against 12.
TEST_F(DrawingHoleFacts, AModelledThreadIsDrawnAsItsCosmeticTwinIs) {
  const auto block = [this](double width, double depth, double height) {
    ok("body.box", {{"width", width}, {"depth", depth}, {"height", height}});
  };
  const json tap_drill = {{"diameter", 6.8}, {"depth", -25}};
  struct Case {
    const char* what;
    // Makes bd:1 and answers the radius of the walls to thread.
    std::function<double()> build;
  };
  const std::vector<Case> cases = {
      {"four holes through a block",
       [&] {
         block(80, 30, 20);
         drill({10, 30, 50, 70}, tap_drill, 20);
         return 3.4;
       }},
      {"a blind hole",
       [&] {
         block(60, 30, 20);
         drill({15}, {{"diameter", 6.8}, {"depth", -12}, {"tipAngle", 118}}, 20);
         return 3.4;
       }},
      {"a boss",
       [&] {
         block(60, 30, 20);
         const std::string boss =
             result_of("body.cylinder", {{"radius", 4}, {"height", 12}, {"origin", xyz(15, 15, 20)}})["bodyId"];
         ok("feature.combine", {{"target", "bd:1"}, {"tools", {boss}}, {"operation", "join"}});
         return 4.0;
       }},
      {"a hole through a 45-degree chamfer",
       [&] {
         block(60, 30, 20);
         const json edges = result_of("query.edges", {{"bodyId", "bd:1"}});
         std::string top;
         for (const json& edge : edges["edges"]) {
           const json at = result_of("query.measure", {{"entities", {edge["id"]}}})["entities"][0]["centroid"];
           if (std::abs(at["x"].get<double>() - 60) < 1e-6 && std::abs(at["z"].get<double>() - 20) < 1e-6) {
             top = edge["id"];
           }
         }
         ok("feature.chamfer", {{"edges", {{{"edge", top}, {"distance", 12}}}}});
         drill({54}, tap_drill, 20);
         return 3.4;
       }},
      {"a hole crossed by a hole",
       [&] {
         block(60, 30, 20);
         drill({15}, tap_drill, 20);
         // Along y through the block, across the tapped hole halfway down.
         const std::string side = result_of("sketch.new", {{"plane", "XZ"}})["sketchId"];
         ok("sketch.draw", {{"sketchId", side}, {"curves", {{{"type", "point"}, {"start", xy(15, 10)}}}}});
         ok("feature.hole", {{"points", {"cu:" + side.substr(3) + ".0"}}, {"diameter", 4}, {"depth", -40}});
         return 3.4;
       }},
  };
  // Per view, how many visible and hidden curves; per pen (width and dashes), the sheet's strokes.
  using Counts = std::map<std::string, std::size_t>;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Counts drawn[2];
    for (const bool modeled : {false, true}) {
      SCOPED_TRACE(modeled ? "modelled" : "cosmetic");
      fresh();
      const double radius = c.build();
      ok("feature.thread", {{"faces", walls_of("bd:1", radius)}, {"pitch", 1.25}, {"modeled", modeled}});
      for (const char* direction : {"front", "top", "right"}) {
        const std::string view = result_of("drawing.place_view", {{"sheet", "sh:1"}, {"direction", direction},
                                                                  {"bodies", {"bd:1"}}, {"hiddenLines", true}})["view"];
        const json picture = geometry(view);
        for (const char* kind : {"visible", "hidden", "tangent"}) {
          drawn[modeled][std::string(direction) + " " + kind] = picture.value(kind, json::array()).size();
        }
      }
      const std::string name = "twin-" + std::to_string(&c - cases.data()) + (modeled ? "-modelled" : "-cosmetic");
      const json printed = read_with(KELVO_PRINT_READERS, exported(name, "pdf"), out);
      for (const json& stroke : printed["strokes"]) {
        ++drawn[modeled]["pen " + stroke["width"].dump() + " " + stroke["dashes"].get<std::string>()];
      }
    }
    EXPECT_EQ(drawn[1], drawn[0]);
  }
}

// Where a block's tapped holes run out: through its flat top, through a 45-degree chamfer along one
// top edge, through one or the other of two such chamfers, or crossed in a row by one hole tapped
// too.
enum class RunOut { flat_top, chamfer, two_chamfers, crossed };

class ThreadTwins : public DrawingHoleFacts, public ::testing::WithParamInterface<std::tuple<int, RunOut>> {
protected:
  // The 80 x 50 x 30 block, its top edges at x = 80 (and x = 0) chamfered 12, `holes` holes of 6.8
  // drilled down through it from its top to be tapped M8; the crossing one 5 across, along y and
  // 15 above the floor, is threaded M6 cosmetically in both twins.
  void build(int holes, RunOut layout, bool modeled) {
    ok("body.box", {{"width", 80}, {"depth", 50}, {"height", 30}});
    if (layout == RunOut::chamfer || layout == RunOut::two_chamfers) {
      json chamfers = json::array();
      // The top edges along y: both ends at z = 30 and at x = 80 (or 0).
      const json edges = result_of("query.edges", {{"bodyId", "bd:1"}});
      for (const json& edge : edges["edges"]) {
        const std::vector<double> ends = edge["points"].get<std::vector<double>>();
        const bool along_top = ends.size() == 6 && ends[0] == ends[3] && ends[2] == 30 && ends[5] == 30;
        if (along_top && (ends[0] == 80 || (layout == RunOut::two_chamfers && ends[0] == 0))) {
          chamfers.push_back({{"edge", edge["id"]}, {"distance", 12}});
        }
      }
      EXPECT_EQ(chamfers.size(), layout == RunOut::two_chamfers ? 2u : 1u);
      ok("feature.chamfer", {{"edges", chamfers}});
    }
    const std::string plane =
        result_of("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", 30}})["planeId"];
    const std::string sketch = result_of("sketch.new", {{"constructionPlane", plane}})["sketchId"];
    json curves = json::array(), points = json::array();
    for (int k = 0; k < holes; ++k) {
      const double across = 25 + 10 * (k - (holes - 1) / 2.0);
      const double x = layout == RunOut::flat_top ? 20 + 12 * k
                       : layout == RunOut::crossed ? 20
                       : layout == RunOut::two_chamfers && k % 2 ? 6
                                                                 : 74;
      curves.push_back({{"type", "point"}, {"start", xy(x, layout == RunOut::flat_top ? 25 : across)}});
      points.push_back("cu:" + sketch.substr(3) + "." + std::to_string(k));
    }
    ok("sketch.draw", {{"sketchId", sketch}, {"curves", curves}});
    ok("feature.hole", {{"points", points}, {"diameter", 6.8}, {"depth", -35}});
    if (layout == RunOut::crossed) {
      const std::string side = result_of("sketch.new", {{"plane", "XZ"}})["sketchId"];
      ok("sketch.draw", {{"sketchId", side}, {"curves", {{{"type", "point"}, {"start", xy(20, 15)}}}}});
      ok("feature.hole", {{"points", {"cu:" + side.substr(3) + ".0"}}, {"diameter", 5}, {"depth", -60}});
      ok("feature.thread", {{"faces", walls_of("bd:1", 2.5)}, {"pitch", 1}, {"modeled", false}});
    }
    ok("feature.thread", {{"faces", walls_of("bd:1", 3.4)}, {"pitch", 1.25}, {"modeled", modeled}});
  }
};

// However many threads one body carries and wherever they run out, a thread modelled as grooves is
// drawn, quoted and bookleted from its plain wall as its cosmetic twin is: the front and top views
// draw as many curves of each kind, the sheet and the quote's and the booklet's pages as many
// strokes of each pen or pieces (what drawing them costs beside the twin is the plate views'
// benchmark's to say). Once two holes tapped through one chamfer were drawn
// from their helices: 1,790 curves against 8, the top view and the quote refused at the kernel's
// limit, and the booklet 204 s against 0.39.
TEST_P(ThreadTwins, AreDrawnQuotedAndBookletedAsTheirCosmeticTwin) {
  const auto [holes, layout] = GetParam();
  using Counts = std::map<std::string, std::size_t>;
  Counts drawn[2];
  std::vector<std::size_t> quoted[2], booklet[2];
  for (const bool modeled : {false, true}) {
    SCOPED_TRACE(modeled ? "modelled" : "cosmetic");
    fresh();
    build(holes, layout, modeled);
    for (const char* direction : {"front", "top"}) {
      const json placed = result_of("drawing.place_view", {{"sheet", "sh:1"}, {"direction", direction},
                                                           {"bodies", {"bd:1"}}, {"hiddenLines", true}});
      EXPECT_FALSE(placed.contains("findings")) << placed;
      const json picture = geometry(placed["view"]);
      for (const char* kind : {"visible", "hidden", "tangent"}) {
        drawn[modeled][std::string(direction) + " " + kind] = picture.value(kind, json::array()).size();
      }
    }
    const std::string name = "twins-" + std::to_string(holes) + "-" + std::to_string(static_cast<int>(layout)) +
                             (modeled ? "-modelled" : "-cosmetic");
    const fs::path sheet = exported(name, "pdf");
    const fs::path quote = out / (name + "-quote.pdf"), steps = out / (name + "-steps.pdf");
    ok("export.quote", {{"bodyId", "bd:1"}, {"print", json::object()}, {"path", quote.string()}});
    ok("export.build_instructions", {{"path", steps.string()}});
    for (const json& stroke : read_with(KELVO_PRINT_READERS, sheet, out)["strokes"]) {
      ++drawn[modeled]["pen " + stroke["width"].dump() + " " + stroke["dashes"].get<std::string>()];
    }
    quoted[modeled] = pieces_per_page(quote, out);
    booklet[modeled] = pieces_per_page(steps, out);
  }
  EXPECT_EQ(drawn[1], drawn[0]);
  EXPECT_EQ(quoted[1], quoted[0]);
  // A cosmetic thread makes no face, so its step has no page; the modelled one's comes last and
  // draws the threaded walls as the drilling before it drew them. A cross hole drilled between
  // splits the walls its page marks: there the page draws no more than twice the cross hole's.
  ASSERT_EQ(booklet[1].size(), booklet[0].size() + 1);
  EXPECT_EQ(std::vector<std::size_t>(booklet[1].begin(), booklet[1].end() - 1), booklet[0]);
  if (layout == RunOut::crossed) {
    EXPECT_LE(booklet[1].back(), 2 * booklet[1][booklet[1].size() - 2]);
  } else {
    EXPECT_EQ(booklet[1].back(), booklet[1][booklet[1].size() - 2]);
  }
}

std::string twin_name(const ::testing::TestParamInfo<std::tuple<int, RunOut>>& info) {
  static const char* const names[] = {"FlatTop", "Chamfer", "TwoChamfers", "Crossed"};
  return std::to_string(std::get<0>(info.param)) + "Holes" + names[static_cast<int>(std::get<1>(info.param))];
}
INSTANTIATE_TEST_SUITE_P(Layouts, ThreadTwins,
                         ::testing::Combine(::testing::Values(1, 2, 4),
                                            ::testing::Values(RunOut::flat_top, RunOut::chamfer, RunOut::two_chamfers,
                                                              RunOut::crossed)),
                         twin_name);

// A thread running out where no plain wall can be made to meet the body (the round of a filleted
// edge) is drawn, quoted and bookleted by an outline, without its helices, and the view, the quote
// and the booklet name the faces it could not take out. Once such a body was drawn from its
// helices without a word, minutes a view.
TEST_F(DrawingHoleFacts, AThreadWithoutAPlainWallIsOutlinedAndTheFacesItLeftNamed) {
  std::size_t curves[2] = {0, 0};
  for (const bool modeled : {false, true}) {
    SCOPED_TRACE(modeled ? "modelled" : "cosmetic");
    fresh();
    ok("body.box", {{"width", 40}, {"depth", 30}, {"height", 20}});
    const json edges = result_of("query.edges", {{"bodyId", "bd:1"}});
    std::string top;
    for (const json& edge : edges["edges"]) {
      const std::vector<double> ends = edge["points"].get<std::vector<double>>();
      if (ends.size() == 6 && ends[0] == 40 && ends[3] == 40 && ends[2] == 20 && ends[5] == 20) top = edge["id"];
    }
    ok("feature.fillet", {{"edges", {{{"edge", top}, {"radius", 10}}}}});
    drill({35}, {{"diameter", 6.8}, {"depth", -25}}, 20);
    ok("feature.thread", {{"faces", walls_of("bd:1", 3.4)}, {"pitch", 1.25}, {"modeled", modeled}});
    const std::string view = result_of("drawing.place_view", {{"sheet", "sh:1"}, {"direction", "front"},
                                                              {"bodies", {"bd:1"}}, {"hiddenLines", true}})["view"];
    const json picture = geometry(view);
    curves[modeled] = picture["visible"].size() + picture["hidden"].size();
    const json quoted = result_of("export.quote", {{"bodyId", "bd:1"}, {"print", json::object()}, {"preview", true}});
    const json booklet = result_of("export.build_instructions", {{"preview", true}});
    if (!modeled) {
      EXPECT_FALSE(picture.contains("unplainThreads"));
      EXPECT_FALSE(quoted.contains("unplainThreads"));
      EXPECT_FALSE(booklet.contains("unplainThreads"));
      continue;
    }
    ASSERT_TRUE(picture.contains("unplainThreads")) << picture;
    const json& named = picture["unplainThreads"];
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0]["body"], "bd:1");
    EXPECT_FALSE(named[0]["faces"].empty());
    for (const json& face : named[0]["faces"]) EXPECT_TRUE(ask("query.measure", {{"entities", {face}}})["ok"]) << face;
    EXPECT_EQ(quoted["unplainThreads"], named);
    EXPECT_EQ(booklet["unplainThreads"], named);
  }
  // The outline draws no helix: no more curves than the twin.
  EXPECT_LE(curves[1], curves[0]);
}

// The flange a shop is handed: a disc 120 across and 20 thick with a hub 13 higher, bored 40
// through both, and six 5 mm holes on a 90 mm bolt circle drawn by a circular sketch pattern and
// tapped at pitch 1, drawn on an ISO and on an ASME sheet.
TEST_F(DrawingHoleFacts, ABoltCircleOfTappedHolesReadsAsItsThreadOnISOAndASMESheets) {
  for (const std::string standard : {"iso", "asme"}) {
    SCOPED_TRACE(standard);
    fresh(standard);
    result_of("body.cylinder", {{"radius", 60}, {"height", 20}});
    const std::string hub = result_of("body.cylinder", {{"radius", 30}, {"height", 13}, {"origin", xyz(0, 0, 20)}})["bodyId"];
    ok("feature.combine", {{"target", "bd:1"}, {"tools", {hub}}, {"operation", "join"}});
    const std::string plane =
        result_of("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", 33}})["planeId"];
    const std::string centre = result_of("sketch.new", {{"constructionPlane", plane}})["sketchId"];
    ok("sketch.draw", {{"sketchId", centre}, {"curves", {{{"type", "point"}, {"start", xy(0, 0)}}}}});
    const std::string bore =
        result_of("feature.hole", {{"points", {"cu:" + centre.substr(3) + ".0"}}, {"diameter", 40}, {"depth", -40}})
            ["featureId"];
    const std::string face =
        result_of("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", 20}})["planeId"];
    const std::string circle = result_of("sketch.new", {{"constructionPlane", face}})["sketchId"];
    const std::string first = "cu:" + circle.substr(3) + ".0";
    ok("sketch.draw", {{"sketchId", circle}, {"curves", {{{"type", "point"}, {"start", xy(45, 0)}}}}});
    ok("sketch.pattern", {{"sketchId", circle}, {"curves", {first}}, {"type", "circular"}, {"count", 6}, {"angle", 60},
                          {"center", xy(0, 0)}});
    json points = json::array();
    for (int k = 0; k < 6; ++k) points.push_back("cu:" + circle.substr(3) + "." + std::to_string(k));
    const std::string holes =
        result_of("feature.hole", {{"points", points}, {"diameter", 5}, {"depth", -25}})["featureId"];
    const std::string thread = tap(walls_of("bd:1", 2.5));
    const std::string view = top_view_of("bd:1");
    double below = -80;
    for (const std::string& feature : {thread, holes, bore}) {
      ok("drawing.add_annotation",
         {{"view", view}, {"kind", "callout"}, {"entities", {feature}}, {"x", -40}, {"y", below}});
      below -= 15;
    }
    const json picture = geometry(view);
    std::string origin;
    for (const json& corner : picture["vertices"]) origin = origin.empty() ? corner["id"].get<std::string>() : origin;
    ok("drawing.insert_hole_table", {{"view", view}, {"origin", origin}});
    const json drawn = geometry(view);

    std::vector<std::string> callouts;
    for (const json& callout : drawn["annotations"]) callouts.push_back(callout["text"]);
    // The thread and the drill name one tapped hole alike; an ASME note adds its drill.
    const std::string note = standard == "asme" ? "6X M6\u00d71 THRU\n\u23005 THRU" : "6X M6\u00d71 THRU";
    EXPECT_EQ(callouts, (std::vector<std::string>{note, note, "\u230040 THRU"}));
    const json& rows = drawn["holeTables"][0]["rows"];
    std::vector<std::string> cells;
    json tapped = json::array();
    for (const json& row : rows) {
      cells.push_back(row["tag"].get<std::string>() + " " + row["size"].get<std::string>());
      if (row["feature"] == holes) tapped.push_back(row["landing"]);
    }
    EXPECT_EQ(cells, (std::vector<std::string>{"A1 \u230040 THRU", "B1 \u23005 THRU M6\u00d71", "B2 \u23005 THRU M6\u00d71",
                                               "B3 \u23005 THRU M6\u00d71", "B4 \u23005 THRU M6\u00d71",
                                               "B5 \u23005 THRU M6\u00d71", "B6 \u23005 THRU M6\u00d71"}));
    // The six rows stand where the view draws the six holes, on the bolt circle.
    json walls = json::array();
    for (const json& drawn_circle : drawn["circles"]) {
      if (std::abs(drawn_circle["radius"].get<double>() - 2.5) < 1e-6) walls.push_back(drawn_circle);
    }
    EXPECT_EQ(places(tapped), places(walls));
    ASSERT_EQ(places(tapped).size(), 6u);
    const json& hub_row = rows[0]["landing"];
    for (const Place& at : places(tapped)) {
      EXPECT_NEAR(std::hypot(at.first - hub_row["x"].get<double>(), at.second - hub_row["y"].get<double>()), 45, 1e-3);
    }

    const std::vector<std::string> pdf = printed_words("flange-" + standard);
    const std::vector<std::string> dxf = dxf_texts("flange-" + standard);
    for (const std::string& words : callouts) {
      EXPECT_TRUE(prints(pdf, words)) << words;
      EXPECT_TRUE(writes(dxf, words)) << words;
    }
    EXPECT_EQ(std::count(dxf.begin(), dxf.end(), as_read("\u23005 THRU M6\u00d71", false)), 6);
    EXPECT_EQ(std::count(pdf.begin(), pdf.end(), "M6\u00d71"), 8) << "the two callouts and six rows";
    EXPECT_EQ(std::count(pdf.begin(), pdf.end(), "M5\u00d71"), 0) << "the drill is no thread";
  }
}

}  // namespace
}  // namespace kelvo
