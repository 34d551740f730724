// The sheet-metal features end to end on the real kelvo-core: a blank cut from a profile carries
// its stock as the body's rule, walls and hems fold off its rims and query.bends measures them; a
// rule change re-folds the part, and a core killed after it recovers the part at the new stock.
// Every refusal carries its code and texts and changes nothing.
#include <signal.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "core_runner.hpp"
#include "kelvo/geometry.hpp"

namespace kelvo {
namespace {

using namespace e2e;

json stock(double thickness = 2) {
  return {{"thickness", thickness},
          {"bendRadius", 1.5},
          {"kFactor", 0.42},
          {"relief", {{"type", "rectangular"}, {"width", 2}, {"depth", 4}}}};
}
json line(double x1, double y1, double x2, double y2) {
  return {{"type", "line"}, {"start", xy(x1, y1)}, {"end", xy(x2, y2)}};
}
json rectangle(double x1, double y1, double x2, double y2) {
  return {{"type", "rectangle"}, {"start", xy(x1, y1)}, {"end", xy(x2, y2)}};
}

// SetUp starts a core but opens no document, so a test can first check that a command answers
// NO_DOCUMENT and then call doc.new itself. The helpers turn sketch and body ids into profile,
// curve, edge and face ids, which the tests pass on to the commands under test. SheetMetalCorners
// and SheetMetalFolds build on it.
class SheetMetal : public CoreSession {
protected:
  void SetUp() override { start(); }

  // A new sketch on XY holding the curves; its id.
  std::string sketch(const json& curves, test::WsClient* on = nullptr) {
    // A null `on` means the fixture's own client. The crash test passes a client of a second core,
    // which must get the sketch and the flange alike: ids belong to the core that gave them out.
    test::WsClient& to = on ? *on : *client;
    const std::string id = ok(to, "sketch.new", {{"plane", "XY"}})["result"]["sketchId"];
    ok(to, "sketch.draw", {{"sketchId", id}, {"curves", curves}});
    return id;
  }
  // Ids carry a two-letter kind and a colon, so dropping three characters leaves the number:
  // "bd:7" gives "7". Profile, curve, face and edge ids are then spelled from the number of their
  // sketch or body. An id shorter than three characters makes substr throw.
  static std::string number_of(const std::string& id) { return id.substr(3); }
  // Curves are numbered from 0 in the order they were drawn: the third curve of sketch 4 is
  // "cu:4.2". Adding a curve in the middle of a sketch therefore shifts the index of each one
  // after it.
  static std::string curve(const std::string& sketch, int index) {
    return "cu:" + number_of(sketch) + "." + std::to_string(index);
  }
  // A plain 100 × 50 blank of the stock, from z 0 to its thickness.
  json plate(double thickness = 2, test::WsClient* on = nullptr) {
    // The array is spelled out because braces round a single json value can be taken as that value
    // itself instead of a list of one. With the rectangle as the only curve, the sketch's one
    // region is profile 0, which the flange below is cut from.
    const std::string drawn = sketch(json::array({rectangle(0, 0, 100, 50)}), on);
    return ok(on ? *on : *client, "feature.base_flange",
              {{"profile", "pr:" + number_of(drawn) + ".0"}, {"rule", stock(thickness)}})["result"];
  }
  // The straight edge of the body running along x (across 0) or y (across 1), the other
  // coordinate at `at`, at height z.
  std::string edge_along(const std::string& body, int across, double at, double z) {
    // The rows are copied into a local before the loop. Ranging straight over a member of the
    // returned reply could leave the loop reading an object that is already gone.
    const json edges = result_of("query.edges", {{"bodyId", body}})["edges"];
    for (const json& edge : edges) {
      const std::vector<double> p = edge["points"];
      if (edge["curve"] == "line" && p.size() == 6 && p[1 - across] == at && p[4 - across] == at && p[2] == z &&
          p[5] == z && std::fabs(p[3 + across] - p[across]) > 1) {
        return edge["id"];
      }
    }
    // ADD_FAILURE records the miss and lets the function go on to return a value, which the fatal
    // ASSERT macros cannot do in a function that returns a string. The caller carries on with no
    // usable id, so further failures after this one usually come from it.
    ADD_FAILURE() << "no edge along " << (across == 0 ? "x" : "y") << " at " << at << ", z " << z;
    return "";
  }
  std::string edge_along_x(const std::string& body, double y, double z) { return edge_along(body, 0, y, z); }
  std::string edge_along_y(const std::string& body, double x, double z) { return edge_along(body, 1, x, z); }
  // The face among `faces` whose outward normal is `normal` and whose centroid `where` accepts.
  std::string face_where(const json& faces, const Vec3& normal, const std::function<bool(const Vec3&)>& where) {
    const json rows = result_of("query.measure", {{"entities", faces}})["entities"];
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const json& row = rows[i];
      // A curved face has no single normal and is passed over here. The fold refusal test uses the
      // same fact the other way round, to pick out the round face of a cylinder.
      if (!row.contains("normal") || !row["normal"].is_object()) continue;
      const Vec3 n{row["normal"]["x"], row["normal"]["y"], row["normal"]["z"]};
      const Vec3 c{row["centroid"]["x"], row["centroid"]["y"], row["centroid"]["z"]};
      if (std::fabs(n.x - normal.x) + std::fabs(n.y - normal.y) + std::fabs(n.z - normal.z) < 1e-9 && where(c)) {
        return faces[i];
      }
    }
    ADD_FAILURE() << "no such face among " << faces;
    return "";
  }
  // Both corners are held to 1e-9, which suits boxes made of exact sums such as 50 + 3.5. Boxes
  // with a fold off the round numbers are compared one by one in the fold tests, with a wider
  // margin. `low` and `high` must each hold three values, since they are indexed without a check.
  static void expect_box(const json& box, std::vector<double> low, std::vector<double> high) {
    const char* axes[] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(box["min"][axes[i]].get<double>(), low[i], 1e-9) << box;
      EXPECT_NEAR(box["max"][axes[i]].get<double>(), high[i], 1e-9) << box;
    }
  }
};

// The undo calls are part of the arithmetic here: each re-fold or clearing is one step and is
// taken back before the next one, so that the second of the two bare undos further down reaches
// the flange itself. A step added without its undo would make that last check look at the wrong
// state.
TEST_F(SheetMetal, ABaseFlangeCutsABlankThatCarriesItsStockAndRefoldsWithIt) {
  result_of("doc.new");
  const std::string drawn = sketch({rectangle(0, 0, 100, 50), {{"type", "circle"}, {"center", xy(50, 25)}, {"radius", 5}}});
  // The circle lies inside the rectangle, and the test takes profile 0 as the rectangle less the
  // circle. That is what the volume confirms: (100 × 50 − 25π) × 2 = 10000 − 50π.
  const std::string profile = "pr:" + number_of(drawn) + ".0";
  const json reply = ok("feature.base_flange", {{"profile", profile}, {"rule", stock()}});
  const json& made = reply["result"];
  const std::string body = made["bodyId"];
  EXPECT_EQ(made["name"], "Base_flange1");
  // The rule is compared as a whole, so an extra or missing key fails as well as a wrong value.
  // Integers and floating-point numbers compare by value in this json library, so the 2 that was
  // sent matches the 2.0 expected.
  EXPECT_EQ(made["sheetMetalRule"], json({{"thickness", 2.0},
                                           {"bendRadius", 1.5},
                                           {"kFactor", 0.42},
                                           {"relief", {{"type", "rectangular"}, {"width", 2.0}, {"depth", 4.0}}}}));
  EXPECT_TRUE(made["featureId"].get<std::string>().starts_with("ft:")) << made;
  expect_box(made["boundingBox"], {0, 0, 0}, {100, 50, 2});
  EXPECT_NEAR(volume(body), 10000 - 50 * std::numbers::pi, 1e-6);
  EXPECT_EQ(event_types(reply), std::vector<std::string>{"geometry.changed"});
  EXPECT_EQ(last_step_label(), "Create Base_flange1");

  // The re-fold: the flange's rule is rewritten and the part rebuilt at the new stock.
  const json refold = ok("doc.set_sheet_metal_rule", {{"entities", {body}}, {"rule", stock(3)}});
  EXPECT_EQ(refold["result"]["refolded"], json::array({made["featureId"]}));
  EXPECT_EQ(event_types(refold), (std::vector<std::string>{"sheet_metal_rule.changed", "document.changed"}));
  EXPECT_NEAR(volume(body), 15000 - 75 * std::numbers::pi, 1e-6);
  ok("doc.undo");
  EXPECT_NEAR(volume(body), 10000 - 50 * std::numbers::pi, 1e-6);
  // A rule cleared and the clearing undone stands for nothing: the next rule still re-folds.
  ok("doc.set_sheet_metal_rule", {{"entities", {body}}, {"rule", nullptr}});
  ok("doc.undo");
  const json again = ok("doc.set_sheet_metal_rule", {{"entities", {body}}, {"rule", stock(3)}});
  EXPECT_EQ(again["result"]["refolded"], json::array({made["featureId"]}));
  EXPECT_NEAR(volume(body), 15000 - 75 * std::numbers::pi, 1e-6);
  ok("doc.undo");

  // The undo before this one took back the second re-fold, and the clearing was undone earlier.
  // What is left on top is the creation of the flange, so after this undo the body id no longer
  // stands for anything.
  ok("doc.undo");
  EXPECT_EQ(error_of("query.measure", {{"entities", {body}}})["code"], "UNKNOWN_ENTITY");

  // Which side of the sketch plane the metal lies on.
  for (const auto& [side, low, high] : {std::tuple{"front", 0.0, 2.0}, {"back", -2.0, 0.0}, {"middle", -1.0, 1.0}}) {
    const json sided = result_of("feature.base_flange", {{"profile", profile}, {"rule", stock()}, {"side", side}});
    expect_box(sided["boundingBox"], {0, 0, low}, {100, 50, high});
    ok("doc.undo");
  }
  const json named = result_of("feature.base_flange", {{"profile", profile}, {"rule", stock()}, {"name", "Lid"}});
  EXPECT_EQ(named["name"], "Lid");
  const std::string lid = named["bodyId"];

  // A re-fold rebuilds the part, so it is one body per call and no group's; a flange whose stock
  // follows a parameter takes no rule from here.
  const std::string other = result_of("body.box", {{"width", 5}, {"depth", 5}, {"height", 5}})["bodyId"];
  // The thickness is bound to the parameter `t` through `expressions`, although the rule sent
  // beside it also says 2. Setting another rule on this body would contradict the expression,
  // which is why the last row expects a refusal.
  result_of("param.create", {{"name", "t"}, {"expression", "2"}});
  const std::string follows =
      result_of("feature.base_flange",
                {{"profile", profile}, {"rule", stock()}, {"expressions", {{"rule.thickness", "t"}}}})["bodyId"];
  // A row reads: a label, the arguments, the expected code, then as far as given the message id,
  // its arguments, the entities and the hint's id. Rows that stop early leave the rest unstated,
  // which is why the count of bodies in the first refusal gets a check of its own below.
  expect_refusals("doc.set_sheet_metal_rule",
                  {{"two bodies", {{"entities", {lid, other}}, {"rule", stock(3)}}, "INVALID_ARGUMENT",
                    "sheet_metal_rules.refold_one_per_call"},
                   {"a group", {{"entities", {lid}}, {"rule", stock(3)}, {"group", "g"}}, "INVALID_ARGUMENT",
                    "sheet_metal_rules.refold_no_group", {{"body", lid}}},
                   {"a parameter's stock", {{"entities", {follows}}, {"rule", stock(3)}}, "INVALID_ARGUMENT",
                    "sheet_metal_rules.stock_follows_parameter"}});
  EXPECT_EQ(error_of("doc.set_sheet_metal_rule", {{"entities", {lid, other}}, {"rule", stock(3)}})["messageArgs"]["count"],
            2);
}

TEST_F(SheetMetal, FlangesRefuseWithTheirCodesAndTextsAndChangeNothing) {
  EXPECT_EQ(error_of("feature.base_flange", {{"profile", "pr:1.0"}, {"rule", stock()}})["code"], "NO_DOCUMENT");
  result_of("doc.new");
  const std::string drawn = sketch(json::array({rectangle(0, 0, 40, 20)}));
  const std::string profile = "pr:" + number_of(drawn) + ".0";
  // A copy of a good rule with one key too many. All its known fields are right, so the refusal
  // can only be about the unknown key.
  json foo = stock();
  foo["foo"] = 1;
  expect_refusals(
      "feature.base_flange",
      {{"a null rule", {{"profile", profile}, {"rule", nullptr}}, "INVALID_ARGUMENT", "sketch.rule_null_base_flange",
        {{"example", "{\"thickness\": 1.5, \"bendRadius\": 1.5, \"kFactor\": 0.42, \"relief\": {\"type\": \"tear\"}}"}},
        json::array()},
       {"an unknown rule key", {{"profile", profile}, {"rule", foo}}, "INVALID_ARGUMENT",
        "sheet_metal_rules.rule_field_unknown"},
       {"not a profile", {{"profile", "cu:1.0"}, {"rule", stock()}}, "INVALID_ARGUMENT", "sketch.profile_id",
        {{"profile", "cu:1.0"}}, {"cu:1.0"}},
       {"an unknown sketch", {{"profile", "pr:9.0"}, {"rule", stock()}}, "UNKNOWN_ENTITY", "entity.unknown_sketch"},
       {"no rule", {{"profile", profile}}, "SCHEMA_VALIDATION_FAILED"}});

  // bd:1, for a spine of body edges; a U of lines, (0,30)-(0,0)-(40,0)-(40,30), and runs that cannot
  // be bent.
  result_of("body.box", {{"width", 5}, {"depth", 5}, {"height", 5}});
  // The numbers beside the rows are the curve indexes the spines are built from, so a curve can
  // only be added at the end. Curves 3 to 5 have a middle run of 4 mm; 6 to 8 close on themselves;
  // 9 meets arc 10 at (30, 60), where the arc runs square to it; 11 to 13 are a hairpin whose arc
  // is tangent to both lines but has a radius of only 0.5.
  const std::string runs = sketch({line(0, 30, 0, 0), line(0, 0, 40, 0), line(40, 0, 40, 30),               // 0-2
                                   line(60, 30, 60, 0), line(60, 0, 64, 0), line(64, 0, 64, 30),           // 3-5
                                   line(0, 60, 10, 60), line(10, 60, 5, 70), line(5, 70, 0, 60),           // 6-8
                                   line(20, 60, 30, 60),                                                   // 9
                                   {{"type", "arc"}, {"center", xy(35, 60)}, {"radius", 5}, {"startAngle", 90},
                                    {"endAngle", 180}},                                                     // 10
                                   line(0, 80, 10, 80),                                                    // 11
                                   {{"type", "arc"}, {"center", xy(10, 80.5)}, {"radius", 0.5}, {"startAngle", -90},
                                    {"endAngle", 90}},                                                      // 12
                                   line(10, 81, 0, 81)});                                                  // 13
  const auto spine = [&](const std::vector<int>& numbers) {
    json list = json::array();
    for (int number : numbers) list.push_back(curve(runs, number));
    return list;
  };
  const auto contour = [&](const std::vector<int>& numbers) {
    return json{{"spine", spine(numbers)}, {"rule", stock()}, {"length", 50}};
  };
  // In 2 mm stock bent at 1.5, a square corner uses (1.5 + 1) × tan 45° = 2.5 mm of each line it
  // joins, measured along the middle of the metal. The middle run of 4 loses 2.5 at both ends,
  // hence "eaten" 5. The hairpin's radius of 0.5 is less than half the thickness of 2, which
  // leaves no inside radius; it is refused with RESULT_INVALID, unlike the spines before it, whose
  // shape alone rules them out.
  expect_refusals(
      "feature.contour_flange",
      {{"a null rule", {{"spine", spine({0})}, {"rule", nullptr}, {"length", 5}}, "INVALID_ARGUMENT",
        "sketch.rule_null_contour_flange"},
       {"a middle run eaten by its bends", contour({3, 4, 5}), "INVALID_ARGUMENT", "sketch.contour_run_eaten_by_bends",
        {{"curve", curve(runs, 4)}, {"length", "4"}, {"eaten", "5"}}, json::array({curve(runs, 4)})},
       {"a closed triangle", contour({6, 7, 8}), "INVALID_ARGUMENT", "sketch.spine_closes_itself_inside_2",
        json::object()},
       {"a line into an arc at an angle", contour({9, 10}), "INVALID_ARGUMENT", "sketch.contour_corner_not_straight",
        {{"first", curve(runs, 9)}, {"second", curve(runs, 10)}}},
       {"a turn tighter than half the stock", contour({11, 12, 13}), "RESULT_INVALID", "contour_flange.cannot_be_built",
        nullptr, spine({11, 12, 13})},
       {"a body edge", {{"spine", {"eg:1.3"}}, {"rule", stock()}, {"length", 5}}, "INVALID_ARGUMENT",
        "sketch.contour_spine_body_edge", {{"edge", "eg:1.3"}}, json::array({"eg:1.3"})},
       {"no length", {{"spine", spine({0})}, {"rule", stock()}, {"length", 0}}, "SCHEMA_VALIDATION_FAILED"}});
}

TEST_F(SheetMetal, AContourFlangeBendsEveryCornerOfItsRun) {
  result_of("doc.new");
  // The second run has a middle line of 5.000002 mm, just over the two setbacks of 2.5, where the
  // refusal test uses 4. Together they hold the limit from both sides.
  const std::string runs = sketch({line(0, 30, 0, 0), line(0, 0, 40, 0), line(40, 0, 40, 30),
                                   line(60, 30, 60, 0), line(60, 0, 65.000002, 0), line(65.000002, 0, 65.000002, 30)});
  // Named out of order: the run is chained by where its ends meet.
  const json reply = ok("feature.contour_flange",
                        {{"spine", {curve(runs, 2), curve(runs, 0), curve(runs, 1)}}, {"rule", stock()}, {"length", 50}});
  const json& made = reply["result"];
  EXPECT_EQ(made["name"], "Contour_flange1");
  EXPECT_EQ(made["sheetMetalRule"]["thickness"], 2.0);
  EXPECT_EQ(last_step_label(), "Create Contour_flange1");
  // Two straights of 27.5 and one of 35 down the middle of the metal, two quarter turns of 2.5.
  EXPECT_NEAR(volume(made["bodyId"]), (90 + std::numbers::pi * 2.5) * 2 * 50, 1e-3);
  const json bends = result_of("query.bends", {{"bodyId", made["bodyId"]}})["bends"];
  // The count is fatal on a mismatch, so the loop below cannot pass by running over an empty list.
  ASSERT_EQ(bends.size(), 2u) << bends;
  for (const json& bend : bends) {
    EXPECT_NEAR(bend["radius"].get<double>(), 1.5, 1e-9);
    EXPECT_NEAR(bend["thickness"].get<double>(), 2, 1e-9);
    EXPECT_NEAR(bend["angle"].get<double>(), 90, 1e-9);
    EXPECT_NEAR(bend["length"].get<double>(), 50, 1e-9);
    EXPECT_EQ(bend["walls"].size(), 2u);
  }
  // A middle run a hair longer than its two setbacks still has a straight in it.
  ok("feature.contour_flange",
     {{"spine", {curve(runs, 3), curve(runs, 4), curve(runs, 5)}}, {"rule", stock()}, {"length", 10}, {"side", "middle"}});
}

// The box follows from the fold. The rim is at y = 50 and the bend's axis lies 1.5 above the top
// face, at z 3.5; the outside radius of 3.5 carries the wall out to y = 53.5, and 20 of flat
// starts where the turn ends, so it reaches z 23.5. The same figures are expected from the
// preview, from the real fold and, for the axis, from query.bends.
TEST_F(SheetMetal, AnEdgeFlangeFoldsAWallOffARimAndQueryBendsMeasuresIt) {
  result_of("doc.new");
  const std::string body = plate()["bodyId"];
  const std::string top = edge_along_x(body, 50, 2);
  // Counted before the preview so that the preview can be shown to add no step and send no event,
  // while it still reports the box the real fold will have.
  const std::size_t steps = history_steps();

  const json preview = ok("feature.edge_flange", {{"edges", {top}}, {"height", 20}, {"preview", true}});
  EXPECT_EQ(preview["result"]["preview"], true);
  EXPECT_EQ(preview["result"]["bodyIds"], json::array({body}));
  expect_box(preview["result"]["boundingBox"], {0, 0, 0}, {100, 53.5, 23.5});
  EXPECT_TRUE(event_types(preview).empty());
  EXPECT_EQ(history_steps(), steps);

  const json reply = ok("feature.edge_flange", {{"edges", {top}}, {"height", 20}});
  EXPECT_EQ(reply["result"]["bodyIds"], json::array({body}));
  expect_box(reply["result"]["boundingBox"], {0, 0, 0}, {100, 53.5, 23.5});
  EXPECT_EQ(event_types(reply), std::vector<std::string>{"geometry.changed"});
  // The step is named for the operation on the body and the body's name, so a flange added to
  // Base_flange1 reads as a join to it. Hems and closed corners get the same label; bends, rips
  // and corner reliefs read as cuts.
  EXPECT_EQ(last_step_label(), "Join Base_flange1");
  // The plate, a quarter turn of 1.5 inside and 3.5 outside, and 20 of flat.
  EXPECT_NEAR(volume(body), 10000 + (std::numbers::pi / 4 * (3.5 * 3.5 - 1.5 * 1.5) + 40) * 100, 1e-3);
  const json bends = result_of("query.bends", {{"bodyId", body}});
  EXPECT_EQ(bends["bodyId"], body);
  ASSERT_EQ(bends["bends"].size(), 1u) << bends;
  const json& bend = bends["bends"][0];
  EXPECT_EQ(bend["walls"].size(), 2u);
  EXPECT_EQ(bend["kFactor"], 0.42);
  // This is the length of the neutral fibre: the angle in radians times the inside radius plus
  // kFactor times the thickness, π/2 × 2.34, about 3.676 mm. It uses the rule's 0.42 and so
  // depends on the body still carrying a rule.
  EXPECT_NEAR(bend["bendAllowance"].get<double>(), std::numbers::pi / 2 * (0.42 * 2 + 1.5), 1e-9);
  EXPECT_NEAR(bend["axis"]["origin"]["z"].get<double>(), 3.5, 1e-9);
  EXPECT_NEAR(bend["length"].get<double>(), 100, 1e-9);
  ok("doc.undo");
  EXPECT_NEAR(volume(body), 10000, 1e-6);

  // A flange as long as the edge, give or take a rounding; the same with a notch at each end, or
  // with a tear that cuts none.
  const double flange = (std::numbers::pi / 4 * (3.5 * 3.5 - 1.5 * 1.5) + 40);
  // The first width is 5e-7 over the edge's 100 and must fold as the whole edge, while the refusal
  // test sends 100.00001 and is turned down, so the tolerance lies between the two. The 40 mm
  // flange loses two notches of 2 × 4 through 2 mm, 32 mm³, under the rule's relief. Round ones 4
  // wide and 2 deep are half discs of radius 2, and a tear takes no metal.
  const struct {
    const char* what;
    json more;
    double volume;
  } partial[] = {
      {"a hair over the edge", {{"width", 100.0000005}}, 10000 + flange * 100},
      {"notched", {{"width", 40}}, 10000 + flange * 40 - 2 * 2 * 4 * 2},
      {"torn", {{"width", 40}, {"relief", {{"type", "tear"}}}}, 10000 + flange * 40},
      {"round notches", {{"width", 40}, {"relief", {{"type", "round"}, {"width", 4}, {"depth", 2}}}},
       10000 + flange * 40 - 2 * (std::numbers::pi * 2 * 2 / 2) * 2},
  };
  for (const auto& c : partial) {
    SCOPED_TRACE(c.what);
    // Each case starts from its own extra arguments and gets the edge and height added. The undo
    // at the end of the round puts the plain plate back, so the expected volumes all start from
    // 10000.
    json args = c.more;
    args["edges"] = {top};
    args["height"] = 20;
    ok("feature.edge_flange", args);
    EXPECT_NEAR(volume(body), c.volume, 1e-3);
    ok("doc.undo");
  }

  // The same blank turned 37 degrees about z folds the same wall.
  const double c = std::cos(37 * std::numbers::pi / 180), s = std::sin(37 * std::numbers::pi / 180);
  const auto turned = [&](double x, double y) { return xy(c * x - s * y, s * x + c * y); };
  const std::string tilted = sketch(json::array({
      json{{"type", "line"}, {"start", turned(0, 0)}, {"end", turned(100, 0)}},
      json{{"type", "line"}, {"start", turned(100, 0)}, {"end", turned(100, 50)}},
      json{{"type", "line"}, {"start", turned(100, 50)}, {"end", turned(0, 50)}},
      json{{"type", "line"}, {"start", turned(0, 50)}, {"end", turned(0, 0)}}}));
  const std::string turned_body =
      result_of("feature.base_flange", {{"profile", "pr:" + number_of(tilted) + ".0"}, {"rule", stock()}})["bodyId"];
  std::string far_rim;
  const json turned_edges = result_of("query.edges", {{"bodyId", turned_body}})["edges"];
  // edge_along compares coordinates exactly and cannot find a turned edge, so the far rim is known
  // by its midpoint, the turned point (50, 50), to within 1e-6. The bottom edge has the same
  // midpoint in x and y; the height of 2 picks the top one.
  for (const json& edge : turned_edges) {
    const std::vector<double> p = edge["points"];
    const json far = turned(50, 50);
    if (edge["curve"] == "line" && p[2] == 2 && std::fabs((p[0] + p[3]) / 2 - far["x"].get<double>()) < 1e-6 &&
        std::fabs((p[1] + p[4]) / 2 - far["y"].get<double>()) < 1e-6) {
      far_rim = edge["id"];
    }
  }
  ok("feature.edge_flange", {{"edges", {far_rim}}, {"height", 20}});
  EXPECT_NEAR(volume(turned_body), 10000 + flange * 100, 1e-3);
  // Two undos take back the flange and then the turned blank, and its sketch stays. The first
  // plate was already restored by the loop, so the corner below starts from a plain blank.
  ok("doc.undo");
  ok("doc.undo");

  // Two edges meeting at a corner fold into an open corner.
  const std::string side = edge_along_y(body, 100, 2);
  ok("feature.edge_flange", {{"edges", {top, side}}, {"height", 20}});
  // The folded length is 100 + 50 with nothing added or taken where the edges meet: the two walls
  // stop at the ends of their own rims and leave the corner square open.
  EXPECT_NEAR(volume(body), 10000 + flange * 150, 1e-3);
  EXPECT_EQ(result_of("query.bends", {{"bodyId", body}})["bends"].size(), 2u);
}

TEST_F(SheetMetal, AHemFoldsTheRimBackOntoItsWall) {
  result_of("doc.new");
  const std::string body = plate()["bodyId"];
  const std::string top = edge_along_x(body, 50, 2);
  // The call's radius of 0.5 stands in for the rule's 1.5. The axis is then at z 2.5 and the
  // outside radius 2.5, so the hem reaches y = 52.5 and z 5. The return lies from z 3 to 5,
  // leaving twice the inside radius, 1 mm, above the wall.
  const json reply = ok("feature.hem", {{"edges", {top}}, {"height", 10}, {"bendRadius", 0.5}});
  expect_box(reply["result"]["boundingBox"], {0, 0, 0}, {100, 52.5, 5});
  // A half turn of 0.5 inside and 2.5 outside, and 10 of return lying 1 mm above the wall.
  EXPECT_NEAR(volume(body), 10000 + (std::numbers::pi / 2 * (2.5 * 2.5 - 0.5 * 0.5) + 20) * 100, 1e-3);
  const json bends = result_of("query.bends", {{"bodyId", body}})["bends"];
  ASSERT_EQ(bends.size(), 1u);
  EXPECT_NEAR(bends[0]["angle"].get<double>(), 180, 1e-9);
  EXPECT_NEAR(bends[0]["radius"].get<double>(), 0.5, 1e-9);
  EXPECT_EQ(last_step_label(), "Join Base_flange1");
  ok("doc.undo");
  // No radius is sent, so the rule's 1.5 applies and the half ring runs from 1.5 to 3.5. The
  // volume would be the same folded up; what is checked here is the radius taken and that "down"
  // can be built.
  ok("feature.hem", {{"edges", {top}}, {"height", 10}, {"direction", "down"}});
  EXPECT_NEAR(volume(body), 10000 + (std::numbers::pi / 2 * (3.5 * 3.5 - 1.5 * 1.5) + 20) * 100, 1e-3);
}

TEST_F(SheetMetal, FoldsRefuseWithTheirCodesAndTextsAndChangeNothing) {
  EXPECT_EQ(error_of("feature.hem", {{"edges", {"eg:1.1"}}, {"height", 1}})["code"], "NO_DOCUMENT");
  // The order in which the bodies are made matters. The first plate is bd:1, and the rows below
  // spell "eg:1.999" and "fc:1.2" from that number, so a body made before it would point them at
  // something else.
  result_of("doc.new");
  const std::string plate_id = plate()["bodyId"];
  const std::string top = edge_along_x(plate_id, 50, 2);
  const std::string other = plate()["bodyId"];
  const std::string other_top = edge_along_x(other, 50, 2);
  // A block 30 high that claims 2 mm stock, and a box with no rule at all.
  const std::string block = result_of("body.box", {{"width", 100}, {"depth", 50}, {"height", 30}})["bodyId"];
  ok("doc.set_sheet_metal_rule", {{"entities", {block}}, {"rule", stock()}});
  const std::string block_top = edge_along_x(block, 50, 30);
  const std::string bare = result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 2}})["bodyId"];
  const std::string bare_edge = edge_along_x(bare, 10, 2);
  // A blank with a hole, whose circle is no edge to fold about.
  const std::string holed_sketch =
      sketch({rectangle(200, 0, 240, 20), {{"type", "circle"}, {"center", xy(220, 10)}, {"radius", 3}}});
  const std::string holed =
      result_of("feature.base_flange", {{"profile", "pr:" + number_of(holed_sketch) + ".0"}, {"rule", stock()}})["bodyId"];
  std::string circle;
  // The hole has a circle at the top and one at the bottom of the blank, and the loop keeps the
  // last it meets. Either will do, as the row only needs an edge that is not straight.
  const json holed_edges = result_of("query.edges", {{"bodyId", holed}})["edges"];
  for (const json& edge : holed_edges) {
    if (edge["curve"] == "circle") circle = edge["id"];
  }

  // Fills in the good edge and height only where the row has not given its own, so a row shows
  // just the argument that is meant to be refused. `more` is taken by value and leaves the
  // caller's json alone.
  const auto flange = [&](json more) {
    if (!more.contains("edges")) more["edges"] = {top};
    if (!more.contains("height")) more["height"] = 20;
    return more;
  };
  // Several rows hold two wrong things to pin which is told first: angle 0 before the bad edge,
  // and a relief without a width before its malformed value. The swallowed heights are limits met
  // or missed: inside, the bend uses radius × tan(angle / 2), so 1.5 at 90° and about 0.57735 at
  // 60° with radius 1, printed rounded up as 0.577351; outside, the thickness is added, (1 + 2) ×
  // tan 45° = 3. A height equal to the setback is refused too.
  expect_refusals(
      "feature.edge_flange",
      {{"no turn, with a bad edge", flange({{"angle", 0}, {"edges", {"fc:1.2"}}}), "INVALID_ARGUMENT",
        "sketch.flange_turns_nothing", {{"backwards", "no"}}, json::array()},
       {"a half turn", flange({{"angle", 180}}), "INVALID_ARGUMENT", "sketch.flange_turns_degrees_more"},
       {"a face", flange({{"edges", {"fc:1.2"}}}), "INVALID_ARGUMENT", "id_text.not_edge", {{"text", "fc:1.2"}},
        json::array()},
       {"an unknown body", flange({{"edges", {"eg:99.1"}}}), "UNKNOWN_ENTITY", "entity.unknown_body",
        {{"id", "bd:99"}}, json::array({"eg:99.1", "bd:99"})},
       {"an edge past the body's", flange({{"edges", {"eg:1.999"}}}), "UNKNOWN_ENTITY", "body_edge.missing"},
       {"the same edge twice", flange({{"edges", {top, top}}}), "INVALID_ARGUMENT", "sketch.fold_edge_named_twice",
        {{"same", "yes"}, {"edge", top}, {"other", top}, {"fold", "flange"}, {"command", "feature.edge_flange"}}},
       {"two bodies", flange({{"edges", {top, other_top}}}), "INVALID_ARGUMENT", "sketch.fold_edges_two_bodies",
        {{"edge", other_top}, {"holder", other}, {"body", plate_id}, {"fold", "flange"},
         {"command", "feature.edge_flange"}},
        json::array({other_top, other, plate_id})},
       {"a second body that is not there", flange({{"edges", {top, "eg:99.1"}}}), "UNKNOWN_ENTITY",
        "entity.unknown_body"},
       {"no rule", flange({{"edges", {bare_edge}}}), "INVALID_ARGUMENT", "sketch.body_sheet_metal_stock",
        {{"body", bare}}, json::array({bare})},
       {"a relief without a width, malformed", flange({{"relief", "nonsense"}}), "INVALID_ARGUMENT",
        "sketch.flange_spanning_whole_edge"},
       {"a malformed relief", flange({{"width", 10}, {"relief", "nonsense"}}), "INVALID_ARGUMENT",
        "sheet_metal_rules.relief_argument_not_object"},
       {"a shallow round relief", flange({{"width", 10}, {"relief", {{"type", "round"}, {"width", 4}, {"depth", 1.9}}}}),
        "INVALID_ARGUMENT", "sketch.round_relief_too_shallow", {{"width", "4"}, {"depth", "1.9"}, {"reach", "2"}}},
       {"an inside height the bend swallows", flange({{"heightFrom", "inside"}, {"height", 1.5}}), "INVALID_ARGUMENT",
        "sketch.flange_height_swallowed",
        {{"datum", "inside"}, {"height", "1.5"}, {"radius", "1.5"}, {"degrees", "90"}, {"setback", "1.5"}}},
       {"an inside height at 60 degrees", flange({{"heightFrom", "inside"}, {"height", 0.5}, {"angle", 60}, {"bendRadius", 1}}),
        "INVALID_ARGUMENT", "sketch.flange_height_swallowed",
        {{"datum", "inside"}, {"height", "0.5"}, {"radius", "1"}, {"degrees", "60"}, {"setback", "0.577351"}}},
       {"an outside height", flange({{"heightFrom", "outside"}, {"height", 3}, {"bendRadius", 1}}), "INVALID_ARGUMENT",
        "sketch.flange_height_swallowed",
        {{"datum", "outside"}, {"height", "3"}, {"radius", "1"}, {"degrees", "90"}, {"setback", "3"}}},
       {"a width longer than the edge", flange({{"width", 100.00001}}), "INVALID_ARGUMENT",
        "sketch.fold_width_does_not_fit",
        {{"fold", "flange"}, {"width", "100.00001"}, {"edge", top}, {"length", "100"}}},
       {"an edge crossing a thick face", flange({{"edges", {block_top}}}), "INVALID_ARGUMENT",
        "sketch.fold_edge_not_on_rim",
        {{"edge", block_top}, {"across", "30"}, {"body", block}, {"thickness", "2"}}},
       {"a round edge", flange({{"edges", {circle}}}), "INVALID_ARGUMENT", "sketch.fold_edge_not_straight"}});

  // A hem shares the rule and relief checks with the edge flange but not its arguments: an angle
  // or a preview is turned down by the schema, before any of the geometry is looked at.
  expect_refusals(
      "feature.hem",
      {{"no rule", {{"edges", {bare_edge}}, {"height", 5}}, "INVALID_ARGUMENT", "sketch.body_sheet_metal_stock"},
       {"a relief without a width", {{"edges", {top}}, {"height", 5}, {"relief", {{"type", "tear"}}}},
        "INVALID_ARGUMENT", "sketch.hem_spanning_whole_edge"},
       {"a preview", {{"edges", {top}}, {"height", 5}, {"preview", true}}, "SCHEMA_VALIDATION_FAILED"},
       {"an angle", {{"edges", {top}}, {"height", 5}, {"angle", 90}}, "SCHEMA_VALIDATION_FAILED"}});
}

TEST_F(SheetMetal, QueryBendsMeasuresWhateverBodyItIsGiven) {
  EXPECT_EQ(error_of("query.bends", {{"bodyId", "bd:1"}})["code"], "NO_DOCUMENT");
  result_of("doc.new");
  const std::string flat = plate()["bodyId"];
  // A flat body is an answer with no bends, not an error. The reply is compared whole, so the
  // bodyId and the empty list must be its only keys.
  EXPECT_EQ(result_of("query.bends", {{"bodyId", flat}}), json({{"bodyId", flat}, {"bends", json::array()}}));

  // A channel whose rule was cleared still has its bends, with nothing to develop them by.
  const std::string runs = sketch({line(0, 30, 0, 0), line(0, 0, 40, 0)});
  const std::string channel =
      result_of("feature.contour_flange",
                {{"spine", {curve(runs, 0), curve(runs, 1)}}, {"rule", stock()}, {"length", 20}})["bodyId"];
  // Clearing the rule leaves the shape alone. Radius and the number of bends still come from the
  // geometry, while kFactor and the allowance that needs it have nowhere to come from and are
  // reported as null, not as 0.
  ok("doc.set_sheet_metal_rule", {{"entities", {channel}}, {"rule", nullptr}});
  const json bends = result_of("query.bends", {{"bodyId", channel}})["bends"];
  ASSERT_EQ(bends.size(), 1u);
  EXPECT_TRUE(bends[0]["kFactor"].is_null());
  EXPECT_TRUE(bends[0]["bendAllowance"].is_null());
  EXPECT_NEAR(bends[0]["radius"].get<double>(), 1.5, 1e-9);

  // The mesh is a body of its own, so its id is known to the document but it has no exact faces to
  // measure. That must read differently from an id that is not there at all, which the next lines
  // check.
  const std::string mesh = result_of("body.to_mesh", {{"body", flat}})["bodyId"];
  const json no_solid = error_of("query.bends", {{"bodyId", mesh}});
  EXPECT_EQ(no_solid["code"], "INVALID_ARGUMENT");
  EXPECT_EQ(no_solid["messageId"], "not_exact.untaught");
  const json unknown = error_of("query.bends", {{"bodyId", "bd:99"}});
  EXPECT_EQ(unknown["code"], "UNKNOWN_ENTITY");
  EXPECT_EQ(unknown["messageArgs"], json({{"id", "bd:99"}}));
  EXPECT_EQ(unknown["entities"], json::array({"bd:99"}));
}

// Killed after a re-fold, the core's journal brings the part back at the new stock, not the new
// rule on the old geometry.
TEST_F(SheetMetal, ARefoldSurvivesACrash) {
  TempDir files;
  // The path of the copy is declared outside the block because it is needed after the lost core
  // has gone out of scope, and the directory is held by `files` until the test ends.
  const fs::path journal = files / "journal";
  fs::path recording;
  {
    Core lost;
    lost.start();
    ASSERT_NE(lost.listening(), 0) << lost.err();
    auto on_lost = lost.connect();
    ok(*on_lost, "doc.new", {{"name", "Folded"}});
    // The plate is drawn and cut through the second core's client. Leaving out the client would
    // build it in the fixture's core, and the journal copied below would hold no flange.
    const std::string body = plate(2, on_lost.get())["bodyId"];
    ok(*on_lost, "doc.set_sheet_metal_rule", {{"entities", {body}}, {"rule", stock(3)}});
    ASSERT_EQ(lost.journals().size(), 1u);
    // SIGKILL cannot be caught, so the core gets no chance to write anything on its way out.
    // Whatever the recovery finds had reached the journal before the kill.
    ASSERT_EQ(::kill(lost.pid(), SIGKILL), 0);
    lost.finish();
    fs::create_directories(journal);
    recording = journal / lost.journals()[0].filename();
    // The journal is copied while `lost` still exists, since its path is asked from that object.
    // The recovering core is given the copy's directory through its environment and never touches
    // the original.
    fs::copy_file(lost.journals()[0], recording);
  }
  start(core_binary(), {{"KELVO_JOURNAL_DIR", journal.string()}});
  ok("doc.recover", {{"path", recording.string()}});
  // Folded at the new stock, and holding it: setting it again changes nothing.
  EXPECT_NEAR(volume("bd:1"), 15000, 1e-6);
  EXPECT_EQ(result_of("doc.set_sheet_metal_rule", {{"entities", {"bd:1"}}, {"rule", stock(3)}})["changed"], json::array());
}

// The stock of the corner tests: 2 mm sheet bent at 2 mm, so a corner's air is 2 mm each way.
json corner_stock(const json& relief) {
  return {{"thickness", 2}, {"bendRadius", 2}, {"kFactor", 0.42}, {"relief", relief}};
}
const json kSquareRelief = {{"type", "rectangular"}, {"width", 3}, {"depth", 3}};

class SheetMetalCorners : public SheetMetal {
protected:
  // Each member is the id of a flat end face of a flange, the face a corner command is pointed at.
  // The last two stay empty unless the corner was folded with `boxed`, so only a boxed corner may
  // use them.
  struct Corner {
    std::string body;
    std::string first;  // the end of the flange along y = 0, at x = 0
    std::string second;  // the end of the flange along x = 0, at y = 0
    std::string facing_first;  // with `boxed`: the end of the flange along y = 60, at x = 0
    std::string far_second;  // and the second flange's other end, at y = 60
  };
  // A 100 × 60 blank whose rims along y = 0 and x = 0 are folded up 20 mm, the second with `more`;
  // `boxed` folds the rim along y = 60 too.
  Corner folded_corner(const json& relief = kSquareRelief, const json& more = json::object(), bool boxed = false) {
    const std::string drawn = sketch(json::array({rectangle(0, 0, 100, 60)}));
    const std::string body = result_of("feature.base_flange", {{"profile", "pr:" + number_of(drawn) + ".0"},
                                                               {"rule", corner_stock(relief)}})["bodyId"];
    // Both rims are looked up while the blank is still flat, and the second id is used after the
    // first fold, so it must still name the same edge by then. The height of 2 picks the upper
    // edge of each rim.
    const std::string along_x = edge_along_x(body, 0, 2);
    const std::string along_y = edge_along_y(body, 0, 2);
    ok("feature.edge_flange", {{"edges", {along_x}}, {"height", 20}});
    // `more` is copied and then given the edge and height, so it can change the second flange's
    // angle or direction but not where or how high it is folded. The first flange always stands
    // square and up.
    json second = more;
    second["edges"] = {along_y};
    second["height"] = 20;
    // The faces are read from the reply of the last fold. With `boxed` they are read again after
    // the third one, since the list from the second fold cannot hold that flange's end.
    json faces = result_of("feature.edge_flange", second)["faceIds"][body];
    if (boxed) faces = result_of("feature.edge_flange", {{"edges", {edge_along_x(body, 60, 2)}}, {"height", 20}})["faceIds"][body];
    // Normal and plane alone do not tell the ends apart: with three flanges, two ends look toward
    // −x from x = 0. The side of the blank the centroid falls on settles it, y < 0 for the flange
    // along y = 0 and y > 60 for the one facing it.
    Corner corner{body, face_where(faces, {-1, 0, 0}, [](const Vec3& c) { return std::fabs(c.x) < 1e-6 && c.y < 0; }),
                  face_where(faces, {0, -1, 0}, [](const Vec3& c) { return std::fabs(c.y) < 1e-6 && c.x < 0; })};
    if (boxed) {
      corner.facing_first = face_where(faces, {-1, 0, 0}, [](const Vec3& c) { return std::fabs(c.x) < 1e-6 && c.y > 60; });
      corner.far_second = face_where(faces, {0, 1, 0}, [](const Vec3& c) { return std::fabs(c.y - 60) < 1e-6 && c.x < 0; });
    }
    return corner;
  }
};

TEST_F(SheetMetalCorners, ACornerClosesWithEachWayOfMeetingAndRefusesAGapThatSwallowsIt) {
  result_of("doc.new");
  const Corner corner = folded_corner();
  // Measured and not computed: every case compares with the same corner, so only the metal a
  // closing adds has to be worked out by hand.
  const double before = volume(corner.body);
  // Each flange's inside flat, 20 long, carried on: overlap 4 × 2 and 2 × (2 − gap); underlap
  // (2 − gap) × 2 and 2 × 4; butt the same less a mitre.
  const struct {
    const char* what;
    json more;
    double added;
  } ways[] = {{"overlap by default", json::object(), (4 * 2 + 2 * 1.9) * 20},
              {"underlap touching", {{"type", "underlap"}, {"gap", 0}}, (2 * 2 + 2 * 4) * 20},
              {"butt", {{"type", "butt"}, {"gap", 0.1}}, -1}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    json args = way.more;
    args["faces"] = {corner.first, corner.second};
    const json reply = ok("feature.close_corner", args);
    EXPECT_EQ(reply["result"]["bodyIds"], json::array({corner.body}));
    EXPECT_EQ(event_types(reply), std::vector<std::string>{"geometry.changed"});
    EXPECT_EQ(last_step_label(), "Join Base_flange1");
    if (way.added > 0) {
      EXPECT_NEAR(volume(corner.body) - before, way.added, 1e-6);
    } else {
      EXPECT_GT(volume(corner.body), before);
    }
    ok("doc.undo");
    EXPECT_NEAR(volume(corner.body), before, 1e-6);
  }

  const json pair = {corner.first, corner.second};
  const json both = json::array({corner.first, corner.second, corner.body});
  // The room is the 2 mm of air between the corner and a flange's inside face, and a gap equal to
  // it already leaves nothing to extend. For a butt the gap is measured across the mitre, so an
  // end stands back by gap / √2: 2√2 gives exactly 2 and is refused as well.
  expect_refusals(
      "feature.close_corner",
      {{"a gap as wide as the bend's air", {{"faces", pair}, {"gap", 2}}, "INVALID_ARGUMENT",
        "sketch.gap_mm_swallows_extension", {{"gap", "2"}, {"room", "2"}}, both},
       {"an underlap gap as wide as the air", {{"faces", pair}, {"type", "underlap"}, {"gap", 2}}, "INVALID_ARGUMENT",
        "sketch.gap_mm_swallows_extension", {{"gap", "2"}, {"room", "2"}}},
       {"a butt gap whose half diagonal fills the air", {{"faces", pair}, {"type", "butt"}, {"gap", 2 * std::sqrt(2.0)}},
        "INVALID_ARGUMENT", "sketch.gap_mm_swallows_extension"},
       {"an unknown type", {{"faces", pair}, {"type", "weld"}}, "SCHEMA_VALIDATION_FAILED"},
       {"a negative gap", {{"faces", pair}, {"gap", -1}}, "SCHEMA_VALIDATION_FAILED"},
       {"a preview", {{"faces", pair}, {"preview", true}}, "SCHEMA_VALIDATION_FAILED"},
       {"one face", {{"faces", {corner.first}}}, "SCHEMA_VALIDATION_FAILED"}});
}

TEST_F(SheetMetalCorners, ACornerReliefNotchesBothFlangesWhereTheirFoldLinesCross) {
  result_of("doc.new");
  const Corner corner = folded_corner();
  const double before = volume(corner.body);
  // A flange's section: a quarter turn of 2 inside and 4 outside, and 20 of flat.
  const double section = std::numbers::pi / 4 * (16 - 4) + 40;
  const struct {
    const char* what;
    json more;
    double taken;  // both flanges set back 3, and the wall's corner
  } notches[] = {{"the rule's square relief", json::object(), 2 * 3 * section + 3 * 3 * 2},
                 {"a round relief", {{"relief", {{"type", "round"}, {"width", 3}, {"depth", 3}}}},
                  2 * 3 * section + std::numbers::pi * 9 / 4 * 2},
                 {"a relief with no width", {{"relief", {{"type", "rectangular"}, {"width", 3}, {"depth", 3}}}},
                  2 * 3 * section + 3 * 3 * 2}};
  for (const auto& notch : notches) {
    SCOPED_TRACE(notch.what);
    json args = notch.more;
    // The faces are given second first here and first second further down, and both must work: the
    // order they are named in does not matter for the cut.
    args["faces"] = {corner.second, corner.first};
    const json reply = ok("feature.corner_relief", args);
    EXPECT_EQ(event_types(reply), std::vector<std::string>{"geometry.changed"});
    EXPECT_EQ(last_step_label(), "Cut Base_flange1");
    EXPECT_NEAR(before - volume(corner.body), notch.taken, 1e-6);
    ok("doc.undo");
  }
  // Relieved, the corner has no flange end left where the old ones were.
  ok("feature.corner_relief", {{"faces", {corner.first, corner.second}}});
  // The relief moved both flange ends, so the old ids name faces that no longer exist. The refusal
  // lists just the first of the two with its body. This is a code of its own, distinct from the
  // one for an id the document never held.
  const json again = error_of("feature.corner_relief", {{"faces", {corner.first, corner.second}}});
  EXPECT_EQ(again["code"], "TOPOLOGY_REFERENCE_GONE") << again;
  EXPECT_EQ(again["entities"], json::array({corner.first, corner.body})) << again;
  ok("doc.undo");

  const json pair = {corner.first, corner.second};
  expect_refusals(
      "feature.corner_relief",
      {{"a tear", {{"faces", pair}, {"relief", {{"type", "tear"}}}}, "INVALID_ARGUMENT",
        "sketch.tear_relief_material_ripping",
        {{"body", corner.body}, {"example", "{\"type\": \"rectangular\", \"width\": 3, \"depth\": 3}"}},
        json::array({corner.body})},
       {"a relief without its sizes", {{"faces", pair}, {"relief", {{"type", "round"}}}}, "INVALID_ARGUMENT"},
       {"no faces", json::object(), "SCHEMA_VALIDATION_FAILED"}});

  // A rule whose relief is a tear cuts nothing unless the call names a relief.
  const Corner torn = folded_corner({{"type", "tear"}});
  expect_refusals("feature.corner_relief", {{"the rule's tear", {{"faces", {torn.first, torn.second}}},
                                             "INVALID_ARGUMENT", "sketch.tear_relief_material_ripping"}});
  ok("feature.corner_relief",
     {{"faces", {torn.first, torn.second}}, {"relief", {{"type", "round"}, {"width", 3}, {"depth", 3}}}});
}

TEST_F(SheetMetalCorners, BothCornerCommandsRefuseWhatIsNotASquareOpenCorner) {
  EXPECT_EQ(error_of("feature.close_corner", {{"faces", {"fc:1.1", "fc:1.2"}}})["code"], "NO_DOCUMENT");
  result_of("doc.new");
  // Three corners are folded so that each row breaks one condition: the boxed one offers ends that
  // face each other or look apart, `steep` has a flange at 60 degrees, and `opposed` has one
  // flange up and one down. All three keep their rule, so that check cannot answer in place of the
  // one meant.
  const Corner corner = folded_corner(kSquareRelief, json::object(), true);
  const std::string bend = result_of("query.bends", {{"bodyId", corner.body}})["bends"][0]["innerFace"];
  const Corner steep = folded_corner(kSquareRelief, {{"angle", 60}});
  const Corner opposed = folded_corner(kSquareRelief, {{"direction", "down"}});
  const std::string bare = result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 2}})["bodyId"];
  // Which two faces of the box these are makes no difference, as the row expects the missing rule
  // to be reported whatever the faces are.
  const std::string bare_a = "fc:" + number_of(bare) + ".0", bare_b = "fc:" + number_of(bare) + ".1";

  // Both commands look for the same kind of corner but word some refusals differently, so a row
  // carries one message id for each. The message arguments are shared, and null in their place
  // means they are not compared.
  struct Row {
    const char* what;
    json faces;
    const char* close_id;
    const char* relief_id;
    json message_args;
  };
  const Row rows[] = {
      {"the same text twice", {corner.first, corner.first}, "sketch.corner_face_named_twice",
       "sketch.corner_face_named_twice", {{"same", "yes"}, {"first", corner.first}, {"second", corner.first}}},
      {"a face of another body", {corner.first, steep.second}, "sketch.corner_face_other_body",
       "sketch.corner_face_other_body", {{"face", steep.second}, {"holder", steep.body}, {"body", corner.body}}},
      {"a bend's cylinder", {bend, corner.second}, "sketch.corner_end_not_flat", "sketch.corner_end_not_flat",
       {{"face", bend}}},
      {"ends of flanges on opposite rims", {corner.first, corner.facing_first}, "sketch.faces_face_each_other",
       "sketch.faces_face_each_other_3", {{"id", corner.first}, {"id2", corner.facing_first}}},
      {"ends facing away from each other", {corner.first, corner.far_second}, "sketch.faces_face_each_other_2",
       "sketch.faces_face_each_other_2", {{"id", corner.first}, {"id2", corner.far_second}}},
      {"a flange at 60 degrees", {steep.first, steep.second}, "sketch.flanges_ending_stand_square",
       "sketch.flanges_ending_stand_square_2", {{"id", steep.first}, {"id2", steep.second}}},
      {"one flange up and one down", {opposed.first, opposed.second}, "sketch.flanges_ending_rise_same",
       "sketch.flanges_ending_rise_same_2", {{"id", opposed.first}, {"id2", opposed.second}}},
      {"a body with no rule", {bare_a, bare_b}, "sketch.body_sheet_metal_flanges", "sketch.body_sheet_metal_bend",
       {{"body", bare}}},
      {"an unknown face", {corner.first, "fc:99.1"}, "entity.unknown_body", "entity.unknown_body", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row is sent through both commands. The first pair is spelled as std::pair so that the
    // type of the list is known; the second then needs only braces.
    for (const auto& [command, id] : {std::pair{"feature.close_corner", row.close_id}, {"feature.corner_relief", row.relief_id}}) {
      const json error = refused_unchanged(command, {{"faces", row.faces}});
      EXPECT_EQ(error["messageId"], id) << command << error;
      if (!row.message_args.is_null()) {
        EXPECT_EQ(error["messageArgs"], row.message_args) << command;
      }
    }
  }
}

TEST_F(SheetMetal, ARipSlitsAnEdgeWhetherOrNotTheBodyIsSheetMetal) {
  EXPECT_EQ(error_of("feature.rip", {{"edges", {"eg:1.1"}}, {"gap", 1}})["code"], "NO_DOCUMENT");
  result_of("doc.new");
  const std::string box = result_of("body.box", {{"width", 40}, {"depth", 40}, {"height", 40}})["bodyId"];
  const std::string edge = edge_along_x(box, 0, 0);
  const json reply = ok("feature.rip", {{"edges", {edge}}, {"gap", 0.5}});
  EXPECT_EQ(reply["result"]["bodyIds"], json::array({box}));
  EXPECT_EQ(event_types(reply), std::vector<std::string>{"geometry.changed"});
  EXPECT_EQ(last_step_label(), "Cut Box1");
  // A quarter of a rod 0.5 across runs inside the box, the whole 40 of the edge.
  EXPECT_NEAR(volume(box), 64000 - std::numbers::pi * 0.25 * 0.25 / 4 * 40, 1e-4);
  // Still no sheet metal: clearing its rule clears nothing.
  EXPECT_EQ(result_of("doc.set_sheet_metal_rule", {{"entities", {box}}, {"rule", nullptr}})["changed"], json::array());
  ok("doc.undo");
  EXPECT_NEAR(volume(box), 64000, 1e-9);

  // On sheet metal a slit too thin to reach the inside of the rim's corner parts nothing.
  const std::string blank = plate()["bodyId"];
  // In 2 mm sheet the inside corner is 2√2 away from the rim's edge, across the square of the
  // thickness. The rod's radius has to pass that, so the gap must be over 4√2, about 5.656854. A
  // gap of 6 parts the walls; the 0.5 sent below does not, and its message quotes that minimum.
  const std::string rim = edge_along_x(blank, 50, 2);
  ok("feature.rip", {{"edges", {rim}}, {"gap", 6}});
  ok("doc.undo");

  const std::string small = result_of("body.box", {{"width", 5}, {"depth", 5}, {"height", 5}})["bodyId"];
  const std::string other_edge = edge_along_x(small, 0, 0);
  // A cylinder's seam is straight; its rims are circles.
  const std::string cylinder = result_of("body.cylinder", {{"radius", 3}, {"height", 5}})["bodyId"];
  std::vector<std::string> circles;
  std::string seam;
  const json cylinder_edges = result_of("query.edges", {{"bodyId", cylinder}})["edges"];
  // The loop sorts a cylinder's edges by curve. The seam gives a straight edge to put ahead of the
  // circles, so one row can show that the check reads past a good edge and names the first bad
  // one.
  for (const json& e : cylinder_edges) {
    if (e["curve"] == "circle") {
      circles.push_back(e["id"]);
    } else {
      seam = e["id"];
    }
  }
  // Fatal, because the next line and a row below index into the list.
  ASSERT_EQ(circles.size(), 2u) << cylinder_edges;
  const std::string& circle = circles[0];
  // The 1001 edges are one id repeated, which would also be the mistake of naming an edge twice.
  // The expected code is the schema's, so the length of the list is judged before the names in it.
  expect_refusals(
      "feature.rip",
      {{"a circle", {{"edges", {circle}}, {"gap", 0.5}}, "INVALID_ARGUMENT", "sketch.rip_edge_not_straight",
        {{"edge", circle}, {"curve", "circle"}}, json::array({circle, cylinder})},
       {"a straight edge, then two circles", {{"edges", {seam, circle, circles[1]}}, {"gap", 0.5}}, "INVALID_ARGUMENT",
        "sketch.rip_edge_not_straight", {{"edge", circle}, {"curve", "circle"}}},
       {"a thin slit along sheet metal", {{"edges", {rim}}, {"gap", 0.5}}, "RESULT_INVALID",
        "sketch.rip_leaves_walls_joined", {{"gap", "0.5"}, {"edge", rim}, {"body", blank}, {"minimum", "5.656854"}},
        json::array({rim, blank})},
       {"an edge named twice", {{"edges", {edge, edge}}, {"gap", 0.5}}, "INVALID_ARGUMENT",
        "sketch.fold_edge_named_twice",
        {{"same", "yes"}, {"edge", edge}, {"other", edge}, {"fold", "rip"}, {"command", "feature.rip"}}},
       {"edges of two bodies", {{"edges", {edge, other_edge}}, {"gap", 0.5}}, "INVALID_ARGUMENT",
        "sketch.fold_edges_two_bodies"},
       {"no gap", {{"edges", {edge}}}, "SCHEMA_VALIDATION_FAILED"},
       {"a gap of 0", {{"edges", {edge}}, {"gap", 0}}, "SCHEMA_VALIDATION_FAILED"},
       {"a preview", {{"edges", {edge}}, {"gap", 0.5}, {"preview", true}}, "SCHEMA_VALIDATION_FAILED"},
       {"1001 edges", {{"edges", std::vector<std::string>(1001, edge)}, {"gap", 0.5}}, "SCHEMA_VALIDATION_FAILED"}});
}

// The plate of the bend and jog tests: 100 × 50 of 1.5 stock bent at 1.5, and a line across its
// top at x 50 drawn toward +y, so that its left, the fixed side, is x < 50.
class SheetMetalFolds : public SheetMetal {
protected:
  // The base SetUp has to run first, since it starts the core that the rest of this talks to.
  // Unlike the plain fixture, this one opens a document, so its tests cannot check for NO_DOCUMENT
  // and must not call doc.new again if they want to keep the plate.
  void SetUp() override {
    SheetMetal::SetUp();
    result_of("doc.new");
    const std::string drawn = sketch(json::array({rectangle(0, 0, 100, 50)}));
    const json rule = {{"thickness", 1.5}, {"bendRadius", 1.5}, {"kFactor", 0.42}, {"relief", {{"type", "tear"}}}};
    body = result_of("feature.base_flange", {{"profile", "pr:" + number_of(drawn) + ".0"}, {"rule", rule}})["bodyId"];
    json faces = json::array();
    // A plain plate has six faces, numbered from 0, so its face ids can be spelled without a
    // query. A blank with a hole or a slot has more, and the tests that cut one widen the count to
    // match. The top is then found by its normal, not by a fixed number.
    for (int i = 0; i < 6; ++i) faces.push_back("fc:" + number_of(body) + "." + std::to_string(i));
    top = face_where(faces, {0, 0, 1}, [](const Vec3&) { return true; });
    // Four curves for four purposes: 0 runs 10 mm past the plate at both ends and is the good
    // line; 1 starts at y = 1 and so stops 1 mm short; 2 lies at x 150, beside the plate; 3 is an
    // arc. Only the first can bend anything.
    lines = sketch({line(50, -10, 50, 60), line(50, 1, 50, 60), line(150, -10, 150, 60),
                    {{"type", "arc"}, {"center", xy(50, 25)}, {"radius", 5}, {"startAngle", 0}, {"endAngle", 90}}});
    across = curve(lines, 0);
  }
  // Supplies the plate's top and the good line unless the row brings its own, and works for bend
  // and jog alike. An empty call is a complete bend but an incomplete jog, which still needs its
  // height.
  json fold(json more = json::object()) {
    if (!more.contains("face")) more["face"] = top;
    if (!more.contains("line")) more["line"] = across;
    return more;
  }
  std::string body, top, lines, across;
};

// The flat metal a square bend uses up: π/2 × (0.42 × 1.5 + 1.5) = π/2 × 2.13, about 3.3458 mm. It
// is for this fixture's 1.5 mm rule at 90 degrees only; a call with its own kFactor or angle needs
// another length.
constexpr double kAllowance = std::numbers::pi / 2 * (0.42 * 1.5 + 1.5);

TEST_F(SheetMetalFolds, ABendFoldsTheMovingSideRoundTheLineAndUndoes) {
  const json real = ok("feature.bend", fold());
  EXPECT_EQ(event_types(real), std::vector<std::string>{"geometry.changed"});
  EXPECT_EQ(last_step_label(), "Cut Base_flange1");
  // The bend takes half its allowance from each side of the line, so the fixed wall ends at 50 −
  // 1.6729 = 48.3271. The outside of the turn reaches 1.5 + 1.5 = 3 further, to 51.3271. The
  // moving wall is as long as the fixed one and starts 3 up, so its rim has the same height.
  const json& box = real["result"]["boundingBox"];
  // The moved wall's outside face stands R + T − A/2 past the line, and its rim as high.
  EXPECT_NEAR(box["max"]["x"].get<double>(), 50 - kAllowance / 2 + 3, 1e-4) << box;
  EXPECT_NEAR(box["max"]["z"].get<double>(), 50 - kAllowance / 2 + 3, 1e-4) << box;
  const json bends = result_of("query.bends", {{"bodyId", body}})["bends"];
  ASSERT_EQ(bends.size(), 1u) << bends;
  EXPECT_NEAR(bends[0]["radius"].get<double>(), 1.5, 1e-9);
  EXPECT_NEAR(bends[0]["thickness"].get<double>(), 1.5, 1e-9);
  EXPECT_NEAR(bends[0]["angle"].get<double>(), 90, 1e-9);
  ok("doc.undo");
  EXPECT_NEAR(volume(body), 7500, 1e-6);

  // The preview's reply is compared as a whole with the box of the bend that was made and undone
  // above, with no tolerance. Preview and bend must therefore arrive at the very same numbers.
  const json preview = unchanged_result("feature.bend", fold({{"preview", true}}));
  EXPECT_EQ(preview, json({{"preview", true}, {"bodyIds", {body}}, {"boundingBox", box}}));

  // With the neutral fibre in the middle of the stock the metal keeps its volume exactly.
  const json middle = result_of("feature.bend", fold({{"kFactor", 0.5}}));
  EXPECT_NEAR(volume(body), 7500, 1e-6);
  const double reach = 50 - std::numbers::pi / 2 * 2.25 / 2 + 3;
  EXPECT_NEAR(middle["boundingBox"]["max"]["x"].get<double>(), reach, 1e-4);
  EXPECT_NEAR(middle["boundingBox"]["max"]["z"].get<double>(), reach, 1e-4);
  ok("doc.undo");

  // The other side stays put, or the fold goes the other way.
  const json mirrored = result_of("feature.bend", fold({{"fixedSide", "right"}}));
  EXPECT_NEAR(mirrored["boundingBox"]["min"]["x"].get<double>(), 50 + kAllowance / 2 - 3, 1e-4);
  EXPECT_NEAR(mirrored["boundingBox"]["max"]["x"].get<double>(), 100, 1e-9);
  ok("doc.undo");
  const json down = result_of("feature.bend", fold({{"direction", "down"}}));
  EXPECT_NEAR(down["boundingBox"]["max"]["z"].get<double>(), 1.5, 1e-9);
  EXPECT_LT(down["boundingBox"]["min"]["z"].get<double>(), -40);
  ok("doc.undo");

  // A jog steps the far side 10 up: a run of 5.5 between two quarter turns.
  const json jog = ok("feature.jog", fold({{"height", 10}}));
  EXPECT_EQ(last_step_label(), "Cut Base_flange1");
  EXPECT_NEAR(jog["result"]["boundingBox"]["max"]["z"].get<double>(), 11.5, 1e-9);
  const double developed = 2 * kAllowance + 5.5;
  EXPECT_NEAR(jog["result"]["boundingBox"]["max"]["x"].get<double>(), 50 - developed / 2 + 4.5 + (100 - 50 - developed / 2),
              1e-4);
  EXPECT_EQ(result_of("query.bends", {{"bodyId", body}})["bends"].size(), 2u);
  ok("doc.undo");
  EXPECT_NEAR(volume(body), 7500, 1e-6);
}

// A line is read square to the face: drawn on a plane parallel to it, it folds where it lies over
// the face; one end 0.0000002 above the other, whatever the line's length, is not parallel.
TEST_F(SheetMetalFolds, ABendLineOffTheFaceIsProjectedOntoItUnlessItTilts) {
  const json flat = result_of("feature.bend", fold());
  ok("doc.undo");
  // The line from `from` to `to` in a sketch on the plane through `from` square to `normal`.
  const auto line_on_plane = [&](const Vec3& from, const Vec3& to, const Vec3& normal) {
    const json plane = result_of("construct.plane", {{"type", "coordinates"},
                                                     {"origin", xyz(from.x, from.y, from.z)},
                                                     {"direction", xyz(normal.x, normal.y, normal.z)}});
    const json& frame = plane["frame"];
    const auto along = [&](const char* axis, const Vec3& p) {
      const json& a = frame[axis];
      const json& o = frame["origin"];
      return (p.x - o["x"].get<double>()) * a["x"].get<double>() + (p.y - o["y"].get<double>()) * a["y"].get<double>() +
             (p.z - o["z"].get<double>()) * a["z"].get<double>();
    };
    const std::string drawn = result_of("sketch.new", {{"constructionPlane", plane["planeId"]}})["sketchId"];
    ok("sketch.draw", {{"sketchId", drawn},
                       {"curves", json::array({line(along("xAxis", from), along("yAxis", from), along("xAxis", to),
                                                    along("yAxis", to))})}});
    return curve(drawn, 0);
  };

  // The plane lies at z 21.5, 20 above the plate's top face. Once projected, the line is the same
  // as the fixture's, so the box must match that of the plain bend to 1e-9 in all six numbers.
  const std::string above = line_on_plane({50, -10, 21.5}, {50, 60, 21.5}, {0, 0, 1});
  const json folded = result_of("feature.bend", fold({{"line", above}}));
  for (const char* end : {"min", "max"}) {
    for (const char* axis : {"x", "y", "z"}) {
      EXPECT_NEAR(folded["boundingBox"][end][axis].get<double>(), flat["boundingBox"][end][axis].get<double>(), 1e-9)
          << end << " " << axis;
    }
  }
  ok("doc.undo");

  // The rise is the same over 1 mm and over 1000 mm, while the angle differs a thousandfold. Both
  // must be refused, so the measure is the difference in height and not the slope. The normal (0,
  // −rise, length) is square to the line, so the line lies in its plane. The short line also ends
  // well before the plate, yet the tilt is what gets reported.
  for (const double length : {1.0, 1000.0}) {
    SCOPED_TRACE(length);
    const double rise = 0.0000002;
    const std::string tilted = line_on_plane({50, -10, 1.5}, {50, -10 + length, 1.5 + rise}, {0, -rise, length});
    const json error = refused_unchanged("feature.bend", fold({{"line", tilted}}));
    EXPECT_EQ(error["messageId"], "sketch.bend_line_parallel_face") << error;
    EXPECT_EQ(error["messageArgs"], (json{{"line", tilted}, {"face", top}})) << error;
  }
  // A quarter of that rise is within the tolerance, and folds.
  ok("feature.bend", fold({{"line", line_on_plane({50, -10, 1.5}, {50, 990, 1.5 + 0.00000005}, {0, -0.00000005, 1000})}}));
}

// The same plate and line turned 37 degrees about z: every tool meets the wall at an odd angle.
TEST_F(SheetMetalFolds, APlateTurnedOffTheAxesFoldsAndStepsTheSame) {
  const double c = std::cos(37 * std::numbers::pi / 180), s = std::sin(37 * std::numbers::pi / 180);
  const auto turned = [&](double x, double y) { return xy(c * x - s * y, s * x + c * y); };
  const auto edge = [&](double x1, double y1, double x2, double y2) {
    return json{{"type", "line"}, {"start", turned(x1, y1)}, {"end", turned(x2, y2)}};
  };
  const std::string outline = sketch(json::array({edge(0, 0, 100, 0), edge(100, 0, 100, 50), edge(100, 50, 0, 50),
                                                  edge(0, 50, 0, 0)}));
  const json rule = {{"thickness", 1.5}, {"bendRadius", 1.5}, {"kFactor", 0.42}, {"relief", {{"type", "tear"}}}};
  const std::string plate_id =
      result_of("feature.base_flange", {{"profile", "pr:" + number_of(outline) + ".0"}, {"rule", rule}})["bodyId"];
  json faces = json::array();
  for (int i = 0; i < 6; ++i) faces.push_back("fc:" + number_of(plate_id) + "." + std::to_string(i));
  const std::string face = face_where(faces, {0, 0, 1}, [](const Vec3&) { return true; });
  const std::string drawn = curve(sketch(json::array({edge(50, -10, 50, 60)})), 0);

  // With a kFactor of 0.5 the bend keeps the volume, so the check needs no more than 100 × 50 ×
  // 1.5 = 7500. The position cannot be read off a box here, because the turned plate's box mixes x
  // and y.
  ok("feature.bend", {{"face", face}, {"line", drawn}, {"kFactor", 0.5}});
  EXPECT_NEAR(volume(plate_id), 7500, 1e-6);
  const json bends = result_of("query.bends", {{"bodyId", plate_id}})["bends"];
  ASSERT_EQ(bends.size(), 1u) << bends;
  EXPECT_NEAR(bends[0]["angle"].get<double>(), 90, 1e-9);
  EXPECT_NEAR(bends[0]["radius"].get<double>(), 1.5, 1e-9);
  ok("doc.undo");

  // Only the height is free of the turn about z: a step of 5 on 1.5 mm metal puts the top at 6.5.
  // Both bends of a jog turn by the angle sent, one each way, so both report 45.
  const json jog = result_of("feature.jog", {{"face", face}, {"line", drawn}, {"height", 5}, {"angle", 45}});
  EXPECT_NEAR(jog["boundingBox"]["max"]["z"].get<double>(), 6.5, 1e-9);
  const json steps = result_of("query.bends", {{"bodyId", plate_id}})["bends"];
  ASSERT_EQ(steps.size(), 2u) << steps;
  for (const json& bend : steps) EXPECT_NEAR(bend["angle"].get<double>(), 45, 1e-9);
}

TEST_F(SheetMetalFolds, BendsAndJogsRefuseWithTheirCodesAndTextsAndChangeNothing) {
  const std::string bare = result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 2}})["bodyId"];
  json bare_faces = json::array();
  for (int i = 0; i < 6; ++i) bare_faces.push_back("fc:" + number_of(bare) + "." + std::to_string(i));
  const std::string bare_top = face_where(bare_faces, {0, 0, 1}, [](const Vec3&) { return true; });
  const std::string drum = result_of("body.cylinder", {{"radius", 3}, {"height", 5}})["bodyId"];
  std::string round_face;
  // A cylinder has two flat faces and one round one. The round one is found by its lack of a
  // normal, so the test does not depend on how the three are numbered.
  for (int i = 0; i < 3; ++i) {
    const std::string id = "fc:" + number_of(drum) + "." + std::to_string(i);
    if (!result_of("query.measure", {{"entities", {id}}})["entities"][0]["normal"].is_object()) round_face = id;
  }
  // On the XZ plane a line from (50, 0) to (50, 10) stands upright, at right angles to the plate's
  // top, so it has no direction to project onto the face.
  const std::string upright = ok("sketch.new", {{"plane", "XZ"}})["result"]["sketchId"];
  const json drawn = result_of("sketch.draw", {{"sketchId", upright}, {"curves", json::array({line(50, 0, 50, 10)})}})["curveIds"];
  const std::string short_line = curve(lines, 1), beside = curve(lines, 2), arc = curve(lines, 3);
  const json entities = json::array({short_line, top, body});

  // The first row pairs angle 0 with a face that does not exist and expects the angle to be told,
  // with no entities listed. The rows after it break one thing each. For the two lines that miss
  // or stop short, the refusal names the line, the face and the body, in that order.
  expect_refusals(
      "feature.bend",
      {{"no turn, on a face that is not there", fold({{"angle", 0}, {"face", "fc:99.1"}}), "INVALID_ARGUMENT",
        "sketch.bend_turns_degrees_fold", {{"which", "other"}}, json::array()},
       {"a half turn", fold({{"angle", 180}}), "INVALID_ARGUMENT", "sketch.bend_turns_degrees_more"},
       {"a round face", fold({{"face", round_face}}), "INVALID_ARGUMENT", "sketch.bend_needs_flat_wall"},
       {"a body without a rule", fold({{"face", bare_top}}), "INVALID_ARGUMENT", "sketch.body_sheet_metal_stock",
        {{"body", bare}}},
       {"a body edge", fold({{"line", "eg:" + number_of(body) + ".3"}}), "INVALID_ARGUMENT",
        "sketch.bend_line_sketch_curve", {{"line", "eg:" + number_of(body) + ".3"}}},
       {"an arc", fold({{"line", arc}}), "INVALID_ARGUMENT", "sketch.bend_line_straight_single", {{"line", arc}},
        json::array({arc})},
       {"a line standing off the face", fold({{"line", drawn[0]}}), "INVALID_ARGUMENT",
        "sketch.bend_line_parallel_face", {{"line", drawn[0]}, {"face", top}}},
       {"a line beside the plate", fold({{"line", beside}}), "INVALID_ARGUMENT", "sketch.bend_line_run_through",
        {{"line", beside}, {"body", body}}, json::array({beside, top, body})},
       {"a line 1 mm short", fold({{"line", short_line}}), "INVALID_ARGUMENT", "sketch.bend_line_stops_short",
        nullptr, entities},
       {"a kFactor of 1", fold({{"kFactor", 1}}), "SCHEMA_VALIDATION_FAILED"}});

  // The floor is what the two bends climb with no straight between them, (2 × 1.5 + 1.5) × (1 −
  // cos angle): 4.5 at 90 degrees and 4.5 × 0.29289 = 1.318019 at 45. A height equal to the floor
  // is refused as well, so the run between the bends has to be longer than nothing.
  expect_refusals(
      "feature.jog",
      {{"a step the bends already make", fold({{"height", 4.5}}), "INVALID_ARGUMENT", "sketch.jog_smaller_than_bends",
        {{"height", "4.5"}, {"body", body}, {"floor", "4.5"}, {"degrees", "90"}, {"radius", "1.5"}},
        json::array({top, body})},
       {"a ramp's floor", fold({{"height", 1}, {"angle", 45}}), "INVALID_ARGUMENT", "sketch.jog_smaller_than_bends",
        {{"height", "1"}, {"body", body}, {"floor", "1.318019"}, {"degrees", "45"}, {"radius", "1.5"}}},
       {"a body edge", fold({{"height", 10}, {"line", "eg:" + number_of(body) + ".3"}}), "INVALID_ARGUMENT",
        "sketch.jog_line_sketch_curve"},
       {"a line beside the plate", fold({{"height", 10}, {"line", beside}}), "INVALID_ARGUMENT",
        "sketch.jog_line_run_through"},
       {"a preview", fold({{"height", 10}, {"preview", true}}), "SCHEMA_VALIDATION_FAILED"},
       {"a turn past square", fold({{"height", 10}, {"angle", 91}}), "SCHEMA_VALIDATION_FAILED"},
       {"no height", fold(), "SCHEMA_VALIDATION_FAILED"}});

  // A hole inside the strip the bend would consume.
  const std::string holed_sketch =
      sketch({rectangle(0, 100, 100, 150), {{"type", "circle"}, {"center", xy(50, 125)}, {"radius", 2.5}}});
  const json rule = {{"thickness", 1.5}, {"bendRadius", 1.5}, {"kFactor", 0.42}, {"relief", {{"type", "tear"}}}};
  const std::string holed =
      result_of("feature.base_flange", {{"profile", "pr:" + number_of(holed_sketch) + ".0"}, {"rule", rule}})["bodyId"];
  json holed_faces = json::array();
  // Seven faces: the plate's six and the wall of the hole.
  for (int i = 0; i < 7; ++i) holed_faces.push_back("fc:" + number_of(holed) + "." + std::to_string(i));
  const std::string holed_top = face_where(holed_faces, {0, 0, 1}, [](const Vec3&) { return true; });
  const std::string through = curve(sketch(json::array({line(50, 90, 50, 160)})), 0);
  // The strip runs from x 48.33 to 51.67 and the hole from 47.5 to 52.5, so the hole cuts right
  // through it. The line moved to x 20 uses 18.33 to 21.67 and is well clear. The allowance in the
  // message is read back to within 1e-12, so it is sent with more digits than the rounded sizes in
  // other texts.
  const json error = refused_unchanged("feature.bend", {{"face", holed_top}, {"line", through}});
  EXPECT_EQ(error["messageId"], "sketch.metal_bend_line_runs") << error;
  EXPECT_NEAR(std::stod(error["messageArgs"]["allowance"].get<std::string>()), kAllowance, 1e-12);
  // Moved clear of the hole, the same plate bends.
  ok("feature.bend", {{"face", holed_top}, {"line", curve(sketch(json::array({line(20, 90, 20, 160)})), 0)}});

  // A square slot inside the strip: the metal there has only flat faces, and is still not one plain
  // rectangle; nor is the strip a line leaves only partly filled 1 mm from the plate's end.
  const std::string slotted_sketch = sketch({rectangle(0, 200, 100, 250), rectangle(49, 220, 51, 230)});
  const std::string slotted =
      result_of("feature.base_flange", {{"profile", "pr:" + number_of(slotted_sketch) + ".0"}, {"rule", rule}})["bodyId"];
  json slotted_faces = json::array();
  for (int i = 0; i < 10; ++i) slotted_faces.push_back("fc:" + number_of(slotted) + "." + std::to_string(i));
  const std::string slotted_top = face_where(slotted_faces, {0, 0, 1}, [](const Vec3&) { return true; });
  // At x 50 the slot from 49 to 51 lies inside the strip. At x 99 the strip would reach 100.67,
  // past the plate's end at 100, so part of it has no metal. The two cases share one message,
  // since in both the strip is not a full rectangle.
  for (const double x : {50.0, 99.0}) {
    const std::string across = curve(sketch(json::array({line(x, 190, x, 260)})), 0);
    const json slot_error = refused_unchanged("feature.bend", {{"face", slotted_top}, {"line", across}});
    EXPECT_EQ(slot_error["messageId"], "sketch.metal_bend_line_runs") << x << " " << slot_error;
  }

  // A fork bent across both prongs, whichever side moves: two strips of metal under the line, not one.
  json outline = json::array();
  // The corners go round a U lying on its side, open toward +x, with prongs at y 300 to 320 and
  // 330 to 350. The modulo joins the last corner to the first; eight sides with top and bottom
  // make the ten faces counted below. The line at x 70 crosses both prongs and the gap between
  // them.
  const double fork[][2] = {{0, 300}, {100, 300}, {100, 320}, {30, 320}, {30, 330}, {100, 330}, {100, 350}, {0, 350}};
  for (int i = 0; i < 8; ++i) outline.push_back(line(fork[i][0], fork[i][1], fork[(i + 1) % 8][0], fork[(i + 1) % 8][1]));
  const std::string forked =
      result_of("feature.base_flange", {{"profile", "pr:" + number_of(sketch(outline)) + ".0"}, {"rule", rule}})["bodyId"];
  json forked_faces = json::array();
  for (int i = 0; i < 10; ++i) forked_faces.push_back("fc:" + number_of(forked) + "." + std::to_string(i));
  const std::string forked_top = face_where(forked_faces, {0, 0, 1}, [](const Vec3&) { return true; });
  const std::string prongs = curve(sketch(json::array({line(70, 290, 70, 360)})), 0);
  for (const char* side : {"left", "right"}) {
    const json fork_error = refused_unchanged("feature.bend", {{"face", forked_top}, {"line", prongs}, {"fixedSide", side}});
    EXPECT_EQ(fork_error["messageId"], "sketch.metal_bend_line_runs") << side << " " << fork_error;
  }
}


// The plate of the folds bent up at x 50, its fixed wall's top face named to hold still; each test
// opens the bend and folds it back.
class SheetMetalUnbends : public SheetMetalFolds {
protected:
  // The bend is made here and its reply kept, since the tests read the face ids of the bent body
  // from it. The fatal checks matter: when SetUp fails that way the test body is not run, so no
  // test works with missing ids.
  void SetUp() override {
    SheetMetalFolds::SetUp();
    bent = ok("feature.bend", fold())["result"];
    const json bends = result_of("query.bends", {{"bodyId", body}})["bends"];
    ASSERT_EQ(bends.size(), 1u) << bends;
    inner = bends[0]["innerFace"];
    outer = bends[0]["outerFace"];
    walls = bends[0]["walls"];
    ASSERT_EQ(walls.size(), 2u) << bends;
    // The fixed wall keeps the id its top face had before the bend, so `top` is one of the two
    // walls and the other is the upright one. The order of the pair is not relied on.
    other_wall = walls[0] == top ? walls[1] : walls[0];
  }
  json unbend(json more = json::object()) {
    if (!more.contains("bend")) more["bend"] = inner;
    if (!more.contains("face")) more["face"] = top;
    return more;
  }
  // The sketch on XY holding the curve, cut through the plate from z 0 up; the cut's reply.
  json cut_through(const json& curve) {
    const std::string drawn = sketch(json::array({curve}));
    return ok("feature.extrude", {{"profiles", {"pr:" + number_of(drawn) + ".0"}},
                                  {"extent", {{"end", {{"type", "through_all"}}}}},
                                  {"operation", "cut"}})["result"];
  }
  // The fingerprint of every body's exact geometry.
  std::string digest() {
    const std::string branch = result_of("query.branches")["current"];
    return result_of("query.diff", {{"beforeBranch", branch}})["geometry"]["after"];
  }
  json bent;
  std::string inner, outer, other_wall;
  json walls;
};

// Each wall of the plate is 50 - A/2 long; the arc's metal is 50 long and a quarter of the ring.
const double kWall = 50 - kAllowance / 2;
// In numbers: 2 × 48.3271 × 75 is 7249.07, and the arc adds 50 × 5.3014 = 265.07, so the bent part
// has 7514.14 mm³. Flat it is 7500, because a kFactor of 0.42 gives the arc only 3.3458 × 75 =
// 250.93. An unbend therefore loses 14.14 mm³ and a rebend gains it back; both figures are right
// in their own state.
const double kBentVolume = 2 * kWall * 1.5 * 50 + 50 * std::numbers::pi / 4 * (3 * 3 - 1.5 * 1.5);

TEST_F(SheetMetalUnbends, AnUnbendLaysTheFoldFlatAndARebendFoldsItBackOnce) {
  EXPECT_NEAR(volume(body), kBentVolume, 1e-6);
  // The fixed wall's own faces: its top, its bottom and its far end.
  std::map<std::string, json> fixed;
  const json faces = bent["faceIds"][body];
  const json rows = result_of("query.measure", {{"entities", faces}})["entities"];
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The centroids of the wall's top and bottom are near x 24, and its end face is at 0. The two
    // flat sides of the part take in both walls and the arc, so their centroids lie beyond 30 and
    // are left out, as they change shape in the unbend.
    if (rows[i]["normal"].is_object() && rows[i]["centroid"]["x"].get<double>() < 30) fixed[faces[i]] = rows[i];
  }
  ASSERT_EQ(fixed.size(), 3u) << rows;

  const json opened = ok("feature.unbend", unbend());
  EXPECT_EQ(event_types(opened), std::vector<std::string>{"geometry.changed"});
  EXPECT_EQ(last_step_label(), "Cut Base_flange1");
  const json& flat = opened["result"];
  EXPECT_EQ(flat["bodyIds"], json::array({body}));
  // 48.3271 + 3.3458 + 48.3271: the two walls and the developed arc.
  expect_box(flat["boundingBox"], {0, 0, 0}, {100, 50, 1.5});
  EXPECT_NEAR(volume(body), 7500, 1e-6);
  EXPECT_EQ(result_of("query.bends", {{"bodyId", body}})["bends"], json::array());
  for (const auto& [face, before] : fixed) {
    SCOPED_TRACE(face);
    const json now = result_of("query.measure", {{"entities", {face}}})["entities"][0];
    EXPECT_EQ(now["normal"], before["normal"]);
    const Vec3 n{now["normal"]["x"], now["normal"]["y"], now["normal"]["z"]};
    // The top and bottom grow when the part is laid flat, so their centroids move within the
    // plane. The centroid's distance along the normal does not, and that is what has to stay the
    // same for the wall to have held still.
    const auto offset = [&](const json& row) {
      return row["centroid"]["x"].get<double>() * n.x + row["centroid"]["y"].get<double>() * n.y +
             row["centroid"]["z"].get<double>() * n.z;
    };
    EXPECT_NEAR(offset(now), offset(before), 1e-12);
  }
  const std::string flat_digest = digest();

  // Named by the other cylinder of the bend, the same unbend.
  ok("doc.undo");
  EXPECT_NEAR(volume(body), kBentVolume, 1e-6);
  // This is a new feature with a new id, but the shape must match the first unbend to the last
  // digit, whichever of the bend's two cylinders was named. The rebend below refers to this
  // feature, not to the one that was undone.
  const std::string again = result_of("feature.unbend", unbend({{"bend", outer}}))["featureId"];
  EXPECT_EQ(digest(), flat_digest);

  const json closed = ok("feature.rebend", {{"feature", again}});
  EXPECT_EQ(event_types(closed), std::vector<std::string>{"geometry.changed"});
  EXPECT_EQ(last_step_label(), "Cut Base_flange1");
  const json& box = closed["result"]["boundingBox"];
  EXPECT_NEAR(box["max"]["x"].get<double>(), kWall + 3, 1e-6) << box;
  EXPECT_NEAR(box["max"]["z"].get<double>(), kWall + 3, 1e-6) << box;
  EXPECT_NEAR(volume(body), kBentVolume, 1e-6);
  const json bends = result_of("query.bends", {{"bodyId", body}})["bends"];
  ASSERT_EQ(bends.size(), 1u) << bends;
  EXPECT_NEAR(bends[0]["radius"].get<double>(), 1.5, 1e-9);
  EXPECT_NEAR(bends[0]["angle"].get<double>(), 90, 1e-9);
  EXPECT_NEAR(bends[0]["length"].get<double>(), 50, 1e-9);
  for (const char* face : {"innerFace", "outerFace"}) {
    const json named = result_of("query.provenance", {{"entity", bends[0][face]}});
    EXPECT_NE(named.dump().find("bend:"), std::string::npos) << named;
  }

  // A fold is closed once; undone, the rebend is gone and the fold closes again.
  const std::string first = closed["result"]["featureId"];
  // The refusal names both the unbend and the rebend that already closed it. Undoing that rebend
  // frees the unbend again, so the limit is one live rebend for each unbend, not one ever.
  expect_refusals("feature.rebend", {{"a second rebend", {{"feature", again}}, "INVALID_ARGUMENT",
                                      "sketch.fold_opened_already_been", {{"id", again}, {"id2", first}},
                                      json::array({again, first})}});
  ok("doc.undo");
  EXPECT_NEAR(volume(body), 7500, 1e-6);
  ok("feature.rebend", {{"feature", again}});
  EXPECT_NEAR(volume(body), kBentVolume, 1e-6);
}

TEST_F(SheetMetalUnbends, EitherWallHoldsStillAndTheKFactorSetsTheFlat) {
  // The upright wall held: the plate lies in its plane, hanging down past the bend.
  const json upright = result_of("feature.unbend", unbend({{"face", other_wall}}));
  // The upright wall's faces stand at kWall + 1.5 and kWall + 3, so the plate is 1.5 thick in x.
  // Its rim stays at kWall + 3 and the flat part is 100 long, which puts the lower end at about
  // −48.67.
  expect_box(upright["boundingBox"], {kWall + 1.5, 0, kWall + 3 - 100}, {kWall + 3, 50, kWall + 3});
  EXPECT_NEAR(volume(body), 7500, 1e-6);
  ok("doc.undo");

  // With the neutral fibre in the middle the flat keeps the bend's volume exactly.
  const json middle = result_of("feature.unbend", unbend({{"kFactor", 0.5}}));
  // The flat strip is π/2 × 2.25, about 3.534 mm, in place of the 3.346 the bend was made with, so
  // the plate comes out about 100.19 long. The unbend takes its own kFactor here and need not give
  // back the plate's first length.
  const double developed = std::numbers::pi / 2 * (1.5 + 0.5 * 1.5);
  expect_box(middle["boundingBox"], {0, 0, 0}, {2 * kWall + developed, 50, 1.5});
  EXPECT_NEAR(volume(body), kBentVolume, 1e-6);
  ok("doc.undo");
}

TEST_F(SheetMetalUnbends, ACutRightAcrossTheFlatIsCarriedRoundTheFoldAndAHoleInItIsRefused) {
  const std::string unbent = result_of("feature.unbend", unbend())["featureId"];
  // A 2 mm hole inside the 3.35 mm flat.
  const std::string hole =
      cut_through({{"type", "circle"}, {"center", xy(50, 25)}, {"radius", 1}})["featureId"];
  const json missing = refused_unchanged("feature.rebend", {{"feature", unbent}});
  EXPECT_EQ(missing["code"], "INVALID_ARGUMENT") << missing;
  EXPECT_EQ(missing["messageId"], "sketch.cubic_mm_missing_from") << missing;
  EXPECT_EQ(missing["entities"], json::array({unbent, body}));
  const json& measured = missing["messageArgs"];
  EXPECT_EQ(measured["id"], unbent);
  EXPECT_EQ(measured["span"], "2");
  EXPECT_NEAR(std::stod(measured["volume"].get<std::string>()), std::numbers::pi * 1.5, 1e-9) << measured;
  EXPECT_NEAR(std::stod(measured["whole"].get<std::string>()), kAllowance * 1.5 * 2, 1e-9) << measured;
  // A rebend names its unbend, not the cut.
  expect_refusals("feature.rebend",
                  {{"the cut's feature", {{"feature", hole}}, "INVALID_ARGUMENT", "sketch.feature_feature_unbend",
                    {{"id", hole}, {"command", "feature.extrude"}}, json::array({hole})}});
  ok("doc.undo");

  // A slot 5 mm wide right across the flat and through it, at the middle of the run.
  cut_through(rectangle(40, 22.5, 60, 27.5));
  ok("feature.rebend", {{"feature", unbent}});
  const json bends = result_of("query.bends", {{"bodyId", body}})["bends"];
  ASSERT_EQ(bends.size(), 2u) << bends;
  for (const json& bend : bends) {
    EXPECT_NEAR(bend["length"].get<double>(), 22.5, 1e-9) << bend;
    EXPECT_NEAR(bend["angle"].get<double>(), 90, 1e-9) << bend;
  }
  // The walls lost the slot's metal either side of the flat, the arc its own over the 5 mm.
  EXPECT_NEAR(volume(body), kBentVolume - (20 - kAllowance) * 5 * 1.5 - 5 * std::numbers::pi / 4 * (3 * 3 - 1.5 * 1.5),
              1e-6);
}

TEST_F(SheetMetalUnbends, UnbendsAndRebendsRefuseWithTheirCodesAndTextsAndChangeNothing) {
  const std::string box = result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 2}})["bodyId"];
  // The bar covers x 45 to 55 and so bridges the strip. It is made now and joined only after the
  // unbend, where it is needed to tie the two walls together.
  const std::string bar =
      result_of("body.box", {{"width", 10}, {"depth", 5}, {"height", 5}, {"origin", xyz(45, 0, 0)}})["bodyId"];
  const std::string box_face = "fc:" + number_of(box) + ".0";
  // The underside of the fixed wall is parallel to its top but on the outside of the bend, and
  // only the face on the inside counts as the wall. The message lists the two that would do, in
  // the order query.bends gives them.
  const std::string bottom = face_where(bent["faceIds"][body], {0, 0, -1}, [](const Vec3& c) { return c.x < 40; });
  const std::string listed = walls[0].get<std::string>() + ", " + walls[1].get<std::string>();
  const std::string before = digest();
  // Among these, the body without a rule is refused even though a kFactor is sent with the call:
  // the factor can replace the rule's own value but not the rule itself.
  expect_refusals(
      "feature.unbend",
      {{"a flat face as the bend", unbend({{"bend", top}}), "INVALID_ARGUMENT", "sketch.face_part_bend",
        {{"bend", top}, {"id", body}}, json::array({top, body})},
       {"the outside of a wall", unbend({{"face", bottom}}), "INVALID_ARGUMENT", "sketch.unbend_face_not_wall",
        {{"face", bottom}, {"bend", inner}, {"count", 2}, {"walls", listed}, {"first", walls[0]}, {"second", walls[1]}},
        json::array({bottom, inner, body})},
       {"a body as the bend", unbend({{"bend", body}}), "INVALID_ARGUMENT", "id_text.not_face", {{"text", body}},
        nullptr, "id_text.not_face.hint_sketch"},
       {"a wall on another body", unbend({{"face", box_face}}), "INVALID_ARGUMENT", "sketch.bend_wall",
        {{"bend", inner}, {"id", body}, {"face", box_face}, {"id2", box}}, json::array({inner, box_face, body, box})},
       {"a body that is not sheet metal, a kFactor sent", {{"bend", box_face}, {"face", box_face}, {"kFactor", 0.4}},
        "INVALID_ARGUMENT", "sketch.body_sheet_metal_stock", {{"body", box}}, json::array({box})},
       {"a kFactor of 1", unbend({{"kFactor", 1}}), "SCHEMA_VALIDATION_FAILED"},
       {"no wall", {{"bend", inner}}, "SCHEMA_VALIDATION_FAILED"},
       {"a preview", unbend({{"preview", true}}), "SCHEMA_VALIDATION_FAILED"}});
  EXPECT_EQ(digest(), before);

  // A boss standing in the fold, joined to the wall: the bend's own metal is all an unbend may take.
  const std::string boss =
      result_of("body.box", {{"width", 4.3}, {"depth", 10}, {"height", 1.8}, {"origin", xyz(45, 20, 1)}})["bodyId"];
  ok("feature.combine", {{"target", body}, {"tools", {boss}}, {"operation", "join"}});
  const json inside = refused_unchanged("feature.unbend", unbend());
  EXPECT_EQ(inside["messageId"], "sketch.more_metal_inside_bend") << inside;
  EXPECT_EQ(inside["entities"], json::array({inner, top, body})) << inside;
  const double arc = std::stod(inside["messageArgs"]["arc"].get<std::string>());
  EXPECT_NEAR(arc, 50 * std::numbers::pi / 4 * (3 * 3 - 1.5 * 1.5), 1e-9);
  EXPECT_GT(std::stod(inside["messageArgs"]["taken"].get<std::string>()), 1.01 * arc) << inside;
  ok("doc.undo");

  const std::string bend_feature = bent["featureId"];
  const std::string unbent = result_of("feature.unbend", unbend())["featureId"];
  const std::string flat = digest();
  expect_refusals(
      "feature.rebend",
      {{"a feature the document does not hold", {{"feature", "ft:99"}}, "UNKNOWN_ENTITY", "feature_lookup.not_found",
        {{"id", "ft:99"}}, json::array({"ft:99"}), "feature_lookup.not_found.hint_sketch"},
       {"the bend's feature", {{"feature", bend_feature}}, "INVALID_ARGUMENT", "sketch.feature_feature_unbend",
        {{"id", bend_feature}, {"command", "feature.bend"}}, json::array({bend_feature})},
       {"more than the feature", {{"feature", unbent}, {"angle", 90}}, "SCHEMA_VALIDATION_FAILED"}});
  // An id of another kind is worded by the bus as such, the rebend's own hint kept inside.
  const json other_kind = refused_unchanged("feature.rebend", {{"feature", body}});
  EXPECT_EQ(other_kind["code"], "INVALID_ARGUMENT") << other_kind;
  EXPECT_EQ(other_kind["messageId"], "wrong_kind.other_kind") << other_kind;
  EXPECT_EQ(other_kind["messageArgs"]["id"], body) << other_kind;
  EXPECT_EQ(other_kind["messageArgs"]["hint"]["messageId"], "feature_lookup.not_found.hint_sketch") << other_kind;
  EXPECT_EQ(digest(), flat);

  // Something joined across the flat holds the two sides together.
  ok("feature.combine", {{"target", body}, {"tools", {bar}}, {"operation", "join"}});
  expect_refusals("feature.rebend", {{"the two sides joined", {{"feature", unbent}}, "INVALID_ARGUMENT",
                                      "sketch.folding_back_would_leave", {{"id", unbent}, {"id2", body}, {"count", 1}},
                                      json::array({unbent, body})}});
  ok("doc.undo");
  // The unbent body joined into another: there is nothing left to fold.
  ok("feature.combine", {{"target", box}, {"tools", {body}}, {"operation", "join"}});
  expect_refusals("feature.rebend", {{"the body gone", {{"feature", unbent}}, "INVALID_ARGUMENT",
                                      "sketch.rebend_body_gone", {{"body", body}, {"feature", unbent}},
                                      json::array({unbent, body})}});
  ok("doc.undo");

  // A suppressed unbend opened nothing.
  ok("feature.suppress", {{"feature", unbent}, {"suppressed", true}});
  EXPECT_EQ(result_of("query.bends", {{"bodyId", body}})["bends"].size(), 1u);
  expect_refusals("feature.rebend", {{"a suppressed unbend", {{"feature", unbent}}, "INVALID_ARGUMENT",
                                      "sketch.rebend_nothing_opened", {{"suppressed", "yes"}, {"feature", unbent}},
                                      json::array({unbent})}});
  ok("feature.suppress", {{"feature", unbent}, {"suppressed", false}});
  EXPECT_EQ(digest(), flat);
}

// The plate and its line turned 37 degrees about z: the unbend's tools meet the walls at an odd
// angle, and the fold comes back where it was.
TEST_F(SheetMetalFolds, AFoldOfAPlateTurnedOffTheAxesOpensAndClosesAgain) {
  const double c = std::cos(37 * std::numbers::pi / 180), s = std::sin(37 * std::numbers::pi / 180);
  const auto edge = [&](double x1, double y1, double x2, double y2) {
    return line(c * x1 - s * y1, s * x1 + c * y1, c * x2 - s * y2, s * x2 + c * y2);
  };
  const std::string outline = sketch(json::array({edge(0, 0, 100, 0), edge(100, 0, 100, 50), edge(100, 50, 0, 50),
                                                  edge(0, 50, 0, 0)}));
  const json rule = {{"thickness", 1.5}, {"bendRadius", 1.5}, {"kFactor", 0.42}, {"relief", {{"type", "tear"}}}};
  const std::string turned =
      result_of("feature.base_flange", {{"profile", "pr:" + number_of(outline) + ".0"}, {"rule", rule}})["bodyId"];
  const std::string face = face_facing(turned, 1);
  ok("feature.bend", {{"face", face}, {"line", curve(sketch(json::array({edge(50, -10, 50, 60)})), 0)}});
  // The bent volume and the axis are taken from the part itself before it is opened. The round
  // trip is judged against them, so the test needs no arithmetic for the turned plate. Comparing
  // the axis origin to 1e-9 catches a fold that comes back in the right shape but in another
  // place.
  const double bent_volume = volume(turned);
  const json bend = result_of("query.bends", {{"bodyId", turned}})["bends"][0];

  const json opened = result_of("feature.unbend", {{"bend", bend["outerFace"]}, {"face", face}});
  EXPECT_NEAR(volume(turned), 7500, 1e-6);
  EXPECT_EQ(result_of("query.bends", {{"bodyId", turned}})["bends"], json::array());
  ok("feature.rebend", {{"feature", opened["featureId"]}});
  EXPECT_NEAR(volume(turned), bent_volume, 1e-6);
  const json bends = result_of("query.bends", {{"bodyId", turned}})["bends"];
  ASSERT_EQ(bends.size(), 1u) << bends;
  EXPECT_NEAR(bends[0]["angle"].get<double>(), 90, 1e-9);
  for (const char* axis : {"x", "y", "z"}) {
    EXPECT_NEAR(bends[0]["axis"]["origin"][axis].get<double>(), bend["axis"]["origin"][axis].get<double>(), 1e-9);
  }
}

// The unbend's feature keeps the fold as a frame for the rebend; a move or a pattern of the flat body
// carries it by their own motion alone, and the fold stays where it was opened.
TEST_F(SheetMetalUnbends, AnUnbentBodyMovesAndPatternsByItsOwnMotionOnly) {
  const std::string unbent = result_of("feature.unbend", unbend())["featureId"];
  const json moved =
      result_of("feature.move", {{"bodies", {body}}, {"type", "translate"}, {"delta", xyz(0, 0, 10)}});
  // Without the frame being left out of the motion, the body could end up shifted twice or not as
  // far as asked. The plate's box must go from z 0 to 1.5 up by exactly 10.
  expect_box(moved["boundingBoxes"][body], {0, 0, 10}, {100, 50, 11.5});
  EXPECT_NEAR(volume(body), 7500, 1e-6);
  // The pattern's reply describes the copy: its box is the moved plate's, 60 further along y, and
  // its volume is that of one plate and not of both.
  const json copies = result_of("feature.pattern", {{"body", body}, {"type", "rectangular"}, {"count", 2},
                                                    {"direction", xyz(0, 1, 0)}, {"spacing", 60}});
  expect_box(copies["boundingBox"], {0, 60, 10}, {100, 110, 11.5});
  EXPECT_NEAR(volume(copies["bodyId"]), 7500, 1e-6);
  // The fold is where the unbend opened it, which the moved body has left.
  expect_refusals("feature.rebend", {{"the body moved off the fold", {{"feature", unbent}}, "INVALID_ARGUMENT",
                                      "sketch.folding_back_would_leave", {{"id", unbent}, {"id2", body}, {"count", 1}}}});
  // Two undos take back the pattern and then the move. The body is again where the unbend left it,
  // so the stored fold meets its metal and closes as usual.
  ok("doc.undo");
  ok("doc.undo");
  ok("feature.rebend", {{"feature", unbent}});
  EXPECT_NEAR(volume(body), kBentVolume, 1e-6);
}

// Flanges on two rims of a blank whose corner is closed without a gap: either fold's walls are also
// joined at the corner, so opening it would tear the metal.
TEST_F(SheetMetalCorners, AFoldWhoseWallsAreJoinedAtAClosedCornerIsNotOpened) {
  result_of("doc.new");
  const Corner corner = folded_corner();
  // An underlap with no gap brings the flanges into contact, so the two walls form one piece at
  // the corner. Each fold then has a second connection besides its own bend, which the unbend must
  // find before it moves anything.
  ok("feature.close_corner", {{"faces", {corner.first, corner.second}}, {"type", "underlap"}, {"gap", 0}});
  const json bends = result_of("query.bends", {{"bodyId", corner.body}})["bends"];
  ASSERT_EQ(bends.size(), 2u) << bends;
  const std::string inner = bends[0]["innerFace"], wall = bends[0]["walls"][0];
  expect_refusals("feature.unbend", {{"a closed corner", {{"bend", inner}, {"face", wall}}, "INVALID_ARGUMENT",
                                      "sketch.unbend_would_tear",
                                      {{"tear", "yes"}, {"bend", inner}, {"body", corner.body}, {"count", 1}},
                                      json::array({inner, wall, corner.body})}});
  // Opened at the corner again, the same fold lies flat.
  ok("doc.undo");
  const json flat = result_of("feature.unbend", {{"bend", inner}, {"face", wall}});
  EXPECT_EQ(result_of("query.bends", {{"bodyId", corner.body}})["bends"].size(), 1u);
  EXPECT_EQ(flat["bodyIds"], json::array({corner.body}));
}

}  // namespace
}  // namespace kelvo
