// Every hole fact a view shows - its `holes`, a hole chart's rows, a callout's leader points and
// count - read over the real kelvo-core's WebSocket against the circles the same view draws, once
// the drilled body has been moved, patterned, mirrored or carried by a joint; and a view lists
// only the holes of the bodies it draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

using Place = std::pair<double, double>;

class DrawingHoleFacts : public CoreSession {
protected:
  void SetUp() override {
    start(geometry_core_binary(), {{"KELVO_OPEN_EXTERNAL", "off"}});
    fresh();
    out = core->dir / "out";
    fs::create_directories(out);
  }
  // A new document with one A3 sheet, sh:1 of dw:1.
  void fresh() {
    ok("doc.new");
    ok("drawing.create");
    ok("drawing.add_sheet", {{"drawing", "dw:1"}, {"width", 420}, {"height", 297}});
  }

  std::string box(double x, double width) {
    return result_of("body.box", {{"width", width}, {"depth", 30}, {"height", 10}, {"origin", xyz(x, 0, 0)}})
        ["bodyId"];
  }
  // A through hole of 5 at each (x, 15) on the top face z = 10, cutting whatever it meets.
  std::string drill(const std::vector<double>& xs) {
    const std::string plane =
        result_of("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", 10}})["planeId"];
    const std::string sketch = result_of("sketch.new", {{"constructionPlane", plane}})["sketchId"];
    json curves = json::array();
    json points = json::array();
    for (std::size_t i = 0; i < xs.size(); ++i) {
      curves.push_back({{"type", "point"}, {"start", xy(xs[i], 15)}});
      points.push_back("cu:" + sketch.substr(3) + "." + std::to_string(i));
    }
    ok("sketch.draw", {{"sketchId", sketch}, {"curves", curves}});
    return result_of("feature.hole", {{"points", points}, {"diameter", 5}, {"depth", -20}})["featureId"];
  }
  std::string top_view_of(const std::string& body) {
    return result_of("drawing.place_view", {{"sheet", "sh:1"}, {"direction", "top"}, {"bodies", {body}}})["view"];
  }
  json geometry(const std::string& view) { return result_of("query.view_geometry", {{"view", view}}); }

  // The words pdftotext reads off sh:1 written as PDF, once qpdf finds the file sound.
  std::string printed_words(const std::string& name) {
    const fs::path file = out / (name + ".pdf");
    result_of("drawing.export", {{"sheet", "sh:1"}, {"format", "pdf"}, {"path", file.string()}});
    const fs::path answer = out / (name + ".readers");
    std::vector<std::string> texts{"PATH=/usr/bin:/bin", "HOME=" + out.string(), "LC_ALL=C.UTF-8"};
    std::vector<char*> env;
    for (std::string& text : texts) env.push_back(text.data());
    env.push_back(nullptr);
    const pid_t pid = spawn("/usr/bin/python3", {KELVO_SHEET_READERS, file.string()}, env.data(), answer,
                            out / (name + ".stderr"));
    EXPECT_EQ(wait_exit(pid, std::chrono::minutes(2)), 0) << test::read_text(out / (name + ".stderr"));
    const json found = json::parse(test::read_text(answer), nullptr, false);
    EXPECT_EQ(found.value("qpdfOk", false), true) << found;
    return found.value("text", json()).is_string() ? found["text"].get<std::string>() : std::string();
  }
  // The words of a print, one by one.
  static std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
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
    const std::vector<std::string> words = words_of(printed_words(std::to_string(&c - cases.data())));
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
  std::string wall;
  for (int i = 0; i < 32 && wall.empty(); ++i) {
    const std::string id = "fc:1." + std::to_string(i);
    const json reply = ask("query.measure", {{"entities", {id}}});
    if (!reply["ok"].get<bool>()) break;
    const std::string face = reply["result"]["entities"][0].dump();
    if (face.find("\"cylinder\"") != std::string::npos && face.find("2.5") != std::string::npos) wall = id;
  }
  ASSERT_FALSE(wall.empty());
  const std::string thread = result_of("feature.thread", {{"faces", {wall}}, {"pitch", 1}})["featureId"];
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
    EXPECT_EQ(callout["text"], "M6\u00d71") << "a 5 mm tap drill at pitch 1";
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
    std::string wall;
    for (int i = 0; i < 16 && wall.empty(); ++i) {
      const std::string id = "fc:1." + std::to_string(i);
      const json reply = ask("query.measure", {{"entities", {id}}});
      if (!reply["ok"].get<bool>()) break;
      if (reply["result"]["entities"][0].dump().find("\"cylinder\"") != std::string::npos) wall = id;
    }
    ASSERT_FALSE(wall.empty());
    const std::string thread = result_of("feature.thread", {{"faces", {wall}}, {"pitch", 1}})["featureId"];
    const std::string body = c.copy();
    const std::string view = top_view_of(body);
    ok("drawing.add_annotation", {{"view", view}, {"kind", "callout"}, {"entities", {thread}}});
    ok("drawing.insert_hole_table", {{"view", view}, {"origin", geometry(view)["vertices"][0]["id"]}});
    const json drawn = geometry(view);
    const std::string words = (c.shown.size() > 1 ? std::to_string(c.shown.size()) + "X " : "") + "M6\u00d71";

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

    const std::vector<std::string> printed = words_of(printed_words("thread" + std::to_string(&c - cases.data())));
    const std::vector<std::string> callout_words = words_of(words);
    EXPECT_NE(std::search(printed.begin(), printed.end(), callout_words.begin(), callout_words.end()), printed.end())
        << "the printed callout says " << words;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), "M6\u00d71"),
              static_cast<std::ptrdiff_t>(c.shown.size() + 1))
        << "once in the callout and once in each row of the chart";
  }
}

}  // namespace
}  // namespace kelvo
