// Flat fabrication end to end on the real kelvo-core: a sheet-metal part developed into its blank
// and priced, the blank written to DXF with its bend lines on their own layers, and a solid sliced
// into stacked layers, slotted sheets and finger-jointed plates on one DXF sheet. None of them
// changes the document; every refusal carries its code and texts.
#include <chrono>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "core_runner.hpp"

namespace kelvo::e2e {
namespace {

// Builds simple plates and boxes, asks the core for their flat patterns, costs and slices, and
// checks the replies against figures worked out by hand. The sheet-metal parts come from plate and
// bent_plate, both made of the stock rule below, whose bend radius and K-factor feed the expected
// bend allowance. Written DXF files are read back through dxf_pairs and summarise, so layers and
// entity counts are checked in the file itself and not only in the reply. Each test builds its
// parts, notes the revision, runs the queries and exports, and checks that the revision has not
// moved before it adds further bodies for the refusal tables.
json stock(double thickness) {
  return {{"thickness", thickness},
          {"bendRadius", 1.5},
          {"kFactor", 0.42},
          {"relief", {{"type", "rectangular"}, {"width", 2}, {"depth", 4}}}};
}

// The group-code and value lines of a DXF text, paired.
std::vector<std::pair<std::string, std::string>> dxf_pairs(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t code_end = text.find('\n', at);
    const std::size_t value_end = text.find('\n', code_end + 1);
    if (value_end == std::string::npos) break;
    // DXF writes every item as two lines, a group code and then its value, so the text is consumed
    // two lines at a time.
    std::string code = text.substr(at, code_end - at);
    // Group codes may be padded with leading blanks, and without this "  0" would not compare
    // equal to "0". Values keep their blanks, since those belong to the data.
    code.erase(0, code.find_first_not_of(' '));
    pairs.push_back({code, text.substr(code_end + 1, value_end - code_end - 1)});
    at = value_end + 1;
  }
  return pairs;
}

// The layer table's names, and how many entities of each type sit on each layer.
struct DxfSummary {
  std::vector<std::string> layers;
  // For example, entities["0"]["LINE"] is 4 for a rectangle cut on layer 0.
  std::map<std::string, std::map<std::string, int>> entities;  // layer, type, count
};

DxfSummary summarise(const std::string& text) {
  DxfSummary summary;
  const auto pairs = dxf_pairs(text);
  bool in_entities = false;
  std::string type;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const auto& [code, value] = pairs[i];
    if (code == "2" && value == "ENTITIES") in_entities = true;
    // A layer record opens with code 0 and the value LAYER, and its name is under code 2 before
    // the next code 0. The table's own heading carries LAYER under code 2, so it is not taken for
    // a record.
    if (code == "0" && value == "LAYER") {
      for (std::size_t j = i + 1; j < pairs.size() && pairs[j].first != "0"; ++j) {
        if (pairs[j].first == "2") summary.layers.push_back(pairs[j].second);
      }
    }
    // Code 8 names a layer in other sections too, so nothing is counted until the ENTITIES heading
    // has gone by.
    if (!in_entities) continue;
    if (code == "0") type = value;
    // An entity's type comes first, under code 0, and its layer follows under code 8, so the type
    // is held until then. The pairs 0 LINE and 8 BEND_UP add one to entities["BEND_UP"]["LINE"].
    if (code == "8") ++summary.entities[value][type];
  }
  return summary;
}

class FlatFabrication : public CoreSession {
protected:
  // No document is opened here, because the first test needs a core without one; each test
  // therefore calls doc.new itself. The DXF test counts on the external-open setting when it
  // expects opened to be false.
  void SetUp() override { start(core_binary(), {{"KELVO_OPEN_EXTERNAL", "off"}}); }

  std::string sketch(const json& curves) {
    const std::string id = result_of("sketch.new", {{"plane", "XY"}})["sketchId"];
    ok("sketch.draw", {{"sketchId", id}, {"curves", curves}});
    return id;
  }
  // A 100 x 50 blank of the stock from z 0, with a 10 mm hole in its middle when asked.
  std::string plate(double thickness, bool holed) {
    json curves = json::array({{{"type", "rectangle"}, {"start", xy(0, 0)}, {"end", xy(100, 50)}}});
    if (holed) curves.push_back({{"type", "circle"}, {"center", xy(50, 25)}, {"radius", 5}});
    const std::string drawn = sketch(curves);
    // The profile id is built from the sketch id without its three-character prefix, so a sketch
    // numbered 2 gives pr:2.0. This lets one test draw several plates. With a hole asked for,
    // profile 0 is the rectangle less the circle.
    return result_of("feature.base_flange", {{"profile", "pr:" + drawn.substr(3) + ".0"}, {"rule", stock(thickness)}})
        ["bodyId"];
  }
  // The plate with a wall folded up off its far long rim: one 90-degree bend, 100 long.
  std::string bent_plate(double thickness) {
    const std::string body = plate(thickness, false);
    const json edges = result_of("query.edges", {{"bodyId", body}})["edges"];
    for (const json& edge : edges) {
      const std::vector<double> p = edge["points"];
      // Only the upper edge of the far long side has both ends at y 50 and at z equal to the
      // thickness; the upright edges there have one end at z 0. The comparisons are exact, so the
      // drawn coordinates must come back unrounded.
      if (edge["curve"] == "line" && p.size() == 6 && p[1] == 50 && p[4] == 50 && p[2] == thickness &&
          p[5] == thickness) {
        ok("feature.edge_flange", {{"edges", {edge["id"]}}, {"height", 20}});
        // The flange is added to the plate it grows from, so the id of the plate is also the id of
        // the bent part.
        return body;
      }
    }
    // The test is marked failed but goes on with the unfolded plate, so later checks that expect a
    // bend will fail too.
    ADD_FAILURE() << "no rim to fold among " << edges;
    return body;
  }
  std::string out(const std::string& name) { return (files.path() / name).string(); }
  // Cutting plates runs a boolean per finger, seconds on a busy machine: its reply is waited for
  // longer than the client's usual five seconds.
  json slow(const std::string& command, json args) {
    // The counter gives every request its own id, so a late reply to one request cannot be taken
    // for the answer to another.
    const std::string id = "slow" + std::to_string(++requests);
    client->send(json{{"id", id}, {"cmd", command}, {"args", std::move(args)}});
    // The whole reply is returned, not just its result, so that a caller can read either result or
    // error. If none arrives, an object with the id under "missing" stands in for it and shows up
    // in the failure text.
    return client->reply_to(id).value_or(json{{"missing", id}});
  }

  TempDir files;
};

TEST_F(FlatFabrication, AFlatPatternIsDevelopedFromThePartAndPriced) {
  // Asked before doc.new, so the lack of a document is reported ahead of the unknown body.
  EXPECT_EQ(error_of("query.flat_pattern", {{"bodyId", "bd:1"}})["messageId"], "doc.none_open");
  result_of("doc.new");
  const std::string holed = plate(2, true);
  const std::string bent = bent_plate(1.5);
  // Taken once both parts are built; the comparison further down then covers only the queries in
  // between.
  const std::uint64_t at = revision();

  const json flat = result_of("query.flat_pattern", {{"bodyId", holed}});
  EXPECT_EQ(flat["bodyId"], holed);
  // A multiset compares the two sizes without regard to order, since the blank may be laid out
  // with either side as its width.
  EXPECT_EQ((std::multiset<double>{flat["width"], flat["height"]}), (std::multiset<double>{50, 100})) << flat;
  EXPECT_EQ(flat["bendLines"], json::array());
  EXPECT_EQ(flat["pieces"], 1);
  EXPECT_EQ(flat["unreachedWalls"], 0);
  EXPECT_EQ(flat["unplacedBends"], 0);
  EXPECT_EQ(flat["joinedEdges"], json::array());
  EXPECT_EQ(flat["kFactor"], 0.42);
  EXPECT_TRUE(flat["viewingFace"].get<std::string>().starts_with("fc:")) << flat;
  ASSERT_EQ(flat["outline"]["holes"].size(), 1u);
  ASSERT_EQ(flat["outline"]["holes"][0].size(), 1u);
  EXPECT_EQ(flat["outline"]["holes"][0][0]["type"], "circle");
  EXPECT_EQ(flat["outline"]["boundary"].size(), 4u);
  // The boundary gives 2 x (100 + 50) = 300 and the hole 2 x pi x 5 = 31.416, so the hole's rim
  // counts as cutting: about 331.42 in all.
  EXPECT_NEAR(flat["cutLength"].get<double>(), 300 + 10 * std::numbers::pi, 1e-4);
  EXPECT_FALSE(flat.contains("cost"));
  // A currency without any rate prices nothing, so cost is left out instead of being given as
  // zero.
  EXPECT_FALSE(result_of("query.flat_pattern", {{"bodyId", holed}, {"currency", "USD"}}).contains("cost"));

  const json cut = result_of("query.flat_pattern", {{"bodyId", holed}, {"perCutMetre", 10}, {"currency", "EUR"}});
  // The length is in millimetres and the rate per metre: 331.42 / 1000 x 10 is about 3.31, the
  // same as dividing the length by 100.
  EXPECT_NEAR(cut["cost"]["cutting"].get<double>(), flat["cutLength"].get<double>() / 100, 1e-12);
  EXPECT_EQ(cut["cost"]["currency"], "EUR");
  EXPECT_EQ(cut["cost"]["bends"], 0);

  // A wall folded off the far rim on 1.5 mm stock: the bend eats pi/2 x (1.5 + 0.42 x 1.5).
  const json folded = result_of("query.flat_pattern", {{"bodyId", bent}, {"perBend", 2}});
  ASSERT_EQ(folded["bendLines"].size(), 1u) << folded;
  const json& line = folded["bendLines"][0];
  // Inside radius plus K-factor times thickness is 1.5 + 0.63 = 2.13, and a quarter turn at that
  // radius is about 3.346.
  EXPECT_NEAR(line["allowance"].get<double>(), std::numbers::pi / 2 * (1.5 + 0.42 * 1.5), 1e-9);
  EXPECT_NEAR(line["angle"].get<double>(), 90, 1e-9);
  EXPECT_NEAR(line["radius"].get<double>(), 1.5, 1e-9);
  // Up or down depends on which face the pattern is viewed from, and the test leaves that choice
  // to the core.
  EXPECT_TRUE(line["direction"] == "up" || line["direction"] == "down") << line;
  EXPECT_NEAR(std::hypot(line["end"]["x"].get<double>() - line["start"]["x"].get<double>(),
                         line["end"]["y"].get<double>() - line["start"]["y"].get<double>()),
              100, 1e-6);
  EXPECT_EQ(folded["pieces"], 1);
  // The whole object is compared, so an added or missing field fails as well. Rates that were not
  // given come back as 0 and the currency as null, leaving one bend at 2 as the total.
  EXPECT_EQ(folded["cost"], json({{"currency", nullptr},
                                  {"perBend", 2.0},
                                  {"perCutMetre", 0.0},
                                  {"setupPerPart", 0.0},
                                  {"bends", 1},
                                  {"cutLength", folded["cutLength"]},
                                  {"bending", 2.0},
                                  {"cutting", 0.0},
                                  {"setup", 0.0},
                                  {"total", 2.0},
                                  {"notCounted", {"material", "finishing", "hardware", "margin", "tax"}}}));
  EXPECT_EQ(revision(), at);

  // Made only after the revision check, because adding a body would move the revision. The box was
  // not made from a sheet-metal rule, which the "no rule" row relies on.
  const std::string box = result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}})["bodyId"];
  // The first row fixes an order of checks: its body does not exist either, yet the currency is
  // what gets refused. The negative rate is stopped earlier still, by the schema.
  expect_refusals(
      "query.flat_pattern",
      {
          {"lower-case currency before the body is looked at", {{"bodyId", "bd:999"}, {"currency", "usd"}},
           "INVALID_ARGUMENT", "flat_pattern.currency_three_letter_code", {{"code", "usd"}}, {"bd:999"}},
          {"two letters", {{"bodyId", holed}, {"currency", "US"}}, "INVALID_ARGUMENT",
           "flat_pattern.currency_three_letter_code", {{"code", "US"}}, {holed}},
          {"four letters", {{"bodyId", holed}, {"currency", "USDX"}, {"perBend", 1}}, "INVALID_ARGUMENT",
           "flat_pattern.currency_three_letter_code"},
          {"no such body", {{"bodyId", "bd:999"}}, "UNKNOWN_ENTITY", "entity.unknown_body", {{"id", "bd:999"}},
           {"bd:999"}},
          {"no rule", {{"bodyId", box}}, "INVALID_ARGUMENT", "flat_pattern.body_carries_sheet_metal", {{"id", box}},
           {box}},
          {"negative rate", {{"bodyId", holed}, {"perBend", -1}}, "SCHEMA_VALIDATION_FAILED"},
      });
}

TEST_F(FlatFabrication, TheBlankIsWrittenToDxfWithItsBendLinesOnTheirOwnLayer) {
  result_of("doc.new");
  const std::string bent = bent_plate(1.5);
  const std::string holed = plate(2, true);
  const std::uint64_t at = revision();
  // The history is counted as well as the revision, so an export that recorded an undo step would
  // be noticed.
  const std::size_t steps = history_steps();

  const json written = result_of("export.flat_pattern", {{"bodyId", bent}, {"path", out("blank.dxf")}});
  EXPECT_EQ(written["path"], out("blank.dxf"));
  EXPECT_EQ(written["bendLines"], 1);
  // Four curves are the outline alone; the bend line is counted separately and not as something to
  // cut.
  EXPECT_EQ(written["curves"], 4);
  EXPECT_EQ(written["pieces"], 1);
  EXPECT_EQ(written["joinedEdges"], json::array());
  const std::string text = test::read_text(out("blank.dxf"));
  EXPECT_EQ(written["bytes"], text.size());
  EXPECT_NE(text.find("\n1\nAC1015\n"), std::string::npos);
  // In DXF, $INSUNITS holds the drawing's unit as an integer under group code 70, and 4 stands for
  // millimetres.
  EXPECT_NE(text.find("\n$INSUNITS\n70\n4\n"), std::string::npos);
  // dxf_pairs splits on line feeds only, so a carriage return would cling to every code and value
  // and defeat the comparisons in summarise.
  EXPECT_EQ(text.find('\r'), std::string::npos);
  const DxfSummary summary = summarise(text);
  // An assertion, not an expectation, because the second name is read by index just below.
  ASSERT_EQ(summary.layers.size(), 2u) << text;
  EXPECT_EQ(summary.layers[0], "0");
  const std::string bend_layer = summary.layers[1];
  EXPECT_TRUE(bend_layer == "BEND_UP" || bend_layer == "BEND_DOWN") << bend_layer;
  EXPECT_EQ(summary.entities.at(bend_layer), (std::map<std::string, int>{{"LINE", 1}}));
  EXPECT_EQ(summary.entities.at("0").at("LINE"), 4);

  // open given as false is accepted beside preview; the refusal table shows that true is not.
  const json preview = result_of("export.flat_pattern", {{"bodyId", bent}, {"preview", true}, {"open", false}});
  EXPECT_EQ(preview["bytes"], written["bytes"]);
  EXPECT_FALSE(preview.contains("path"));
  EXPECT_EQ(preview["width"], written["width"]);
  // blank.dxf must still be the only file in the folder, which proves the preview reported its
  // size without writing.
  EXPECT_EQ(std::distance(fs::directory_iterator(files.path()), fs::directory_iterator()), 1);

  // A flat part offers no bend layer; its hole is cut on layer 0 with the boundary.
  const json flat = result_of("export.flat_pattern", {{"bodyId", holed}, {"path", out("flat.DXF")}, {"open", true}});
  EXPECT_EQ(flat["bendLines"], 0);
  EXPECT_EQ(flat["curves"], 5);
  // Failing to open the file does not fail the export: the file is written, and the reply carries
  // openError beside a false opened.
  EXPECT_EQ(flat["opened"], false);
  EXPECT_TRUE(flat.contains("openError")) << flat;
  const DxfSummary plain = summarise(test::read_text(out("flat.DXF")));
  EXPECT_EQ(plain.layers, std::vector<std::string>{"0"});
  EXPECT_EQ(plain.entities.at("0"), (std::map<std::string, int>{{"CIRCLE", 1}, {"LINE", 4}}));

  // A target that cannot be replaced: the bytes land in a stamped file beside it.
  if (const test::HeldFile held(out("held.dxf"), "x"); held.held()) {
    const json beside = result_of("export.flat_pattern", {{"bodyId", bent}, {"path", out("held.dxf")}});
    EXPECT_NE(beside["path"], out("held.dxf"));
    EXPECT_TRUE(beside.contains("message")) << beside;
    // Equal in size to the first export of the same part, so the fallback file is complete.
    EXPECT_EQ(fs::file_size(beside["path"].get<std::string>()), written["bytes"].get<std::size_t>());
  }
  EXPECT_EQ(revision(), at);
  EXPECT_EQ(history_steps(), steps);

  const std::string box = result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}})["bodyId"];
  // The row without a rule also has a relative path, and the sheet-metal refusal must win, which
  // fixes that the body is checked before the path.
  expect_refusals(
      "export.flat_pattern",
      {
          {"path beside preview", {{"bodyId", bent}, {"preview", true}, {"path", out("x.dxf")}}, "INVALID_ARGUMENT",
           "path_argument.path_beside_preview"},
          {"open beside preview", {{"bodyId", bent}, {"preview", true}, {"open", true}}, "INVALID_ARGUMENT",
           "path_argument.open_beside_preview"},
          {"neither path nor preview", {{"bodyId", bent}}, "INVALID_ARGUMENT", "path_argument.path_required",
           {{"extension", "dxf"}}},
          {"relative path", {{"bodyId", bent}, {"path", "blank.dxf"}}, "INVALID_ARGUMENT", "path_argument.relative"},
          {"missing folder", {{"bodyId", bent}, {"path", out("none/blank.dxf")}}, "INVALID_ARGUMENT",
           "path_argument.no_folder"},
          {"opening a text file", {{"bodyId", bent}, {"path", out("blank.txt")}, {"open", true}}, "INVALID_ARGUMENT",
           "path_argument.open_unopenable"},
          {"no rule, before the path", {{"bodyId", box}, {"path", "relative.dxf"}}, "INVALID_ARGUMENT",
           "flat_pattern.body_carries_sheet_metal", {{"id", box}}, {box}},
          {"no such body", {{"bodyId", "bd:999"}, {"preview", true}}, "UNKNOWN_ENTITY", "entity.unknown_body"},
      });
  // These rows named full paths in a folder that exists, so a file could have been written; the
  // refusals must come before any output.
  EXPECT_FALSE(fs::exists(out("x.dxf")));
  EXPECT_FALSE(fs::exists(out("blank.txt")));
}

TEST_F(FlatFabrication, ASolidIsSlicedIntoLayersSheetsAndPlates) {
  result_of("doc.new");
  const json made = result_of("body.box", {{"width", 40}, {"depth", 40}, {"height", 10}});
  const std::string box = made["bodyId"];
  // Cut heights are reported in document coordinates, so they are compared relative to the bottom
  // of the box and not to an assumed z 0.
  const double low = made["boundingBox"]["min"]["z"];
  const json grid_made = result_of("body.box", {{"width", 100}, {"depth", 100}, {"height", 20}});
  const std::string grid = grid_made["bodyId"];
  const json& grid_box = grid_made["boundingBox"];
  const std::string shell = result_of("body.box", {{"width", 100}, {"depth", 60}, {"height", 40}})["bodyId"];
  const std::uint64_t at = revision();

  const json stack = result_of("export.slices", {{"bodyId", box}, {"mode", "stack"}, {"thickness", 3},
                                                 {"path", out("stack.dxf")}});
  // Layers of 3 need four to cover a height of 10; they add up to 12, which leaves an overhang of
  // 2.
  EXPECT_EQ(stack["count"], 4);
  EXPECT_EQ(stack["extent"], 10.0);
  EXPECT_NEAR(stack["overhang"].get<double>(), 2, 1e-9);
  EXPECT_EQ(stack["sheet"], json({85.0, 85.0}));
  // Each slice is taken halfway through the material its layer covers. The last layer holds only 9
  // to 10, so it is cut at 9.5; the middle of its full thickness, 10.5, would lie above the box
  // and find nothing.
  const double cut_at[] = {1.5, 4.5, 7.5, 9.5};
  // The four 40 x 40 outlines sit two by two with gaps of 5, so the second starts at 45 and the
  // sheet measures 40 + 5 + 40 = 85 each way.
  const std::vector<std::vector<double>> corners{{0, 0}, {45, 0}, {0, 45}, {45, 45}};
  std::vector<std::string> names;
  for (std::size_t i = 0; i < 4; ++i) {
    const json& layer = stack["layers"][i];
    EXPECT_EQ(layer["index"], i + 1);
    EXPECT_NEAR(layer["at"].get<double>(), low + cut_at[i], 1e-9);
    EXPECT_EQ(layer["pieces"], 1);
    EXPECT_NEAR(layer["area"].get<double>(), 1600, 1e-6);
    EXPECT_EQ(layer["position"], json(corners[i]));
    EXPECT_EQ(layer["size"], json({40.0, 40.0}));
    names.push_back(layer["layer"]);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"SLICE_001", "SLICE_002", "SLICE_003", "SLICE_004"}));
  const std::string text = test::read_text(out("stack.dxf"));
  EXPECT_EQ(stack["bytes"], text.size());
  // The file's layer table starts with layer 0 and then lists the slices in stacking order, so the
  // expected names need it in front.
  names.insert(names.begin(), "0");
  EXPECT_EQ(summarise(text).layers, names);

  json asked = {{"bodyId", box}, {"mode", "stack"}, {"thickness", 3}, {"preview", true}};
  const json preview = result_of("export.slices", asked);
  EXPECT_EQ(preview["preview"], true);
  for (const char* key : {"layers", "sheet", "count", "bytes"}) EXPECT_EQ(preview[key], stack[key]) << key;
  asked["direction"] = "-Z";
  // Stacking downwards starts at the top, so the first cut lies 1.5 below it, at 10 - 1.5 = 8.5.
  EXPECT_NEAR(result_of("export.slices", asked)["layers"][0]["at"].get<double>(), low + 8.5, 1e-9);
  asked["direction"] = "+Z";
  // 10 / 2.5 is exactly 4 layers, so nothing overhangs.
  asked["thickness"] = 2.5;
  EXPECT_EQ(result_of("export.slices", asked)["overhang"], 0.0);

  // Two families of upright sheets 30 apart, each slotted three times, half the height deep.
  const json hash = result_of("export.slices", {{"bodyId", grid}, {"mode", "hash"}, {"thickness", 3}, {"pitch", 30},
                                                {"clearance", 0.1}, {"preview", true}});
  EXPECT_EQ(hash["families"], json({{"a", {{"axis", "X"}, {"count", 3}}}, {"b", {{"axis", "Y"}, {"count", 3}}}}));
  // A slot is as wide as the stock plus the clearance: 3 + 0.1.
  EXPECT_NEAR(hash["slotWidth"].get<double>(), 3.1, 1e-12);
  ASSERT_EQ(hash["layers"].size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    const json& sheet = hash["layers"][i];
    SCOPED_TRACE(sheet.dump());
    const char* axis = i < 3 ? "x" : "y";
    // Three sheets 30 apart span 60 of the 100, and the 40 left over is shared equally, which puts
    // them 20, 50 and 80 from the low side.
    EXPECT_NEAR(sheet["at"].get<double>() - grid_box["min"][axis].get<double>(), 20.0 + 30.0 * double(i % 3), 1e-9);
    EXPECT_EQ(sheet["family"], i < 3 ? "a" : "b");
    EXPECT_EQ(sheet["slots"], 3);
    EXPECT_EQ(sheet["pieces"], 1);
    // A sheet is 100 x 20 = 2000, less three slots 3.1 wide and 10 deep, which take 93 and leave
    // 1907.
    EXPECT_NEAR(sheet["area"].get<double>(), 2000 - 3 * 3.1 * 10, 1e-6);
  }

  // Plates: six walls of a closed box, each edge a square joint of odd finger counts.
  const json plated = slow("export.slices", {{"bodyId", shell}, {"mode", "plates"}, {"thickness", 3}, {"preview", true}});
  ASSERT_EQ(plated["ok"], true) << plated;
  const json& plates = plated["result"];
  EXPECT_EQ(plates["count"], 6);
  EXPECT_EQ(plates["finger"], 6.0);
  EXPECT_EQ(plates["openFaces"], json::array());
  // Twelve edges for twelve joints; each is shared by two plates, which agrees with the four
  // joints on each of the six plates checked below.
  ASSERT_EQ(plates["joints"].size(), 12u);
  std::multiset<int> fingers;
  for (const json& joint : plates["joints"]) {
    EXPECT_EQ(joint["concave"], false);
    fingers.insert(joint["fingers"].get<int>());
  }
  // Four edges of each length, 40, 60 and 100, with fingers about 6 wide: 40 / 6 = 6.7 gives 7, 60
  // / 6 = 10 goes up to the odd 11, and 100 / 6 = 16.7 gives 17. A multiset is used so that the
  // order of the joints does not matter.
  EXPECT_EQ(fingers, (std::multiset<int>{7, 7, 7, 7, 11, 11, 11, 11, 17, 17, 17, 17}));
  for (const json& plate : plates["layers"]) {
    EXPECT_EQ(plate["pieces"], 1) << plate;
    EXPECT_EQ(plate["joints"], 4) << plate;
    EXPECT_TRUE(plate["layer"].get<std::string>().starts_with("PLATE_00")) << plate;
  }
  EXPECT_EQ(revision(), at);

  // Plates of 25 mm stock in a 40 mm box would meet in the middle.
  const json collide = slow("export.slices", {{"bodyId", shell}, {"mode", "plates"}, {"thickness", 25}, {"preview", true}});
  EXPECT_EQ(collide["error"]["messageId"], "slice_layers.plates_overlap") << collide;
  EXPECT_EQ(revision(), at);

  // Converted after the last revision check, since this command changes the document.
  const std::string mesh = result_of("body.to_mesh", {{"body", box}})["bodyId"];
  // 10 / 0.019 is 526.3, so 527 layers are reported, and 1e-300 must get the same refusal although
  // its count is too large for any integer type. A clearance of 0 is still refused in a stack, so
  // it is the field's presence that counts and not its value. A pitch of 3.1 against a 3.1 slot
  // shows that equality is not enough. Two rows also fix an order: a field of another mode is
  // refused before a missing pitch or path.
  expect_refusals(
      "export.slices",
      {
          {"too many layers", {{"bodyId", box}, {"mode", "stack"}, {"thickness", 0.019}, {"preview", true}},
           "INVALID_ARGUMENT", "slice_layers.too_many_layers",
           {{"id", box}, {"extent", "10"}, {"direction", "+Z"}, {"thickness", "0.019"}, {"count", 527}}, {box}},
          {"a units slip", {{"bodyId", box}, {"mode", "stack"}, {"thickness", 1e-300}, {"preview", true}},
           "INVALID_ARGUMENT", "slice_layers.too_many_layers"},
          {"clearance in a stack", {{"bodyId", box}, {"mode", "stack"}, {"thickness", 3}, {"clearance", 0}}, "INVALID_ARGUMENT",
           "slice_layers.field_of_other_mode", {{"field", "clearance"}, {"mode", "stack"}}},
          {"finger in a hash, before its missing pitch", {{"bodyId", box}, {"mode", "hash"}, {"thickness", 3}, {"finger", 6}},
           "INVALID_ARGUMENT", "slice_layers.field_of_other_mode", {{"field", "finger"}, {"mode", "hash"}}},
          {"hash without pitch", {{"bodyId", box}, {"mode", "hash"}, {"thickness", 3}}, "INVALID_ARGUMENT",
           "slice_layers.hash_needs_pitch"},
          {"pitch no wider than a slot", {{"bodyId", grid}, {"mode", "hash"}, {"thickness", 3}, {"clearance", 0.1}, {"pitch", 3.1}},
           "INVALID_ARGUMENT", "slice_layers.pitch_not_above_slot", {{"pitch", "3.1"}, {"width", "3.1"}}},
          {"clearance eating a finger", {{"bodyId", shell}, {"mode", "plates"}, {"thickness", 3}, {"clearance", 12}, {"preview", true}},
           "INVALID_ARGUMENT", "slice_layers.clearance_eats_finger"},
          {"a mesh", {{"bodyId", mesh}, {"mode", "stack"}, {"thickness", 3}, {"preview", true}}, "INVALID_ARGUMENT",
           "not_exact.untaught", nullptr, {mesh}, "not_exact_hint.other"},
          {"no such body", {{"bodyId", "bd:999"}, {"mode", "stack"}, {"thickness", 3}}, "UNKNOWN_ENTITY",
           "entity.unknown_body"},
          {"no path", {{"bodyId", box}, {"mode", "stack"}, {"thickness", 3}}, "INVALID_ARGUMENT",
           "path_argument.path_required"},
          {"zero thickness", {{"bodyId", box}, {"mode", "stack"}, {"thickness", 0}}, "SCHEMA_VALIDATION_FAILED"},
          {"unknown direction", {{"bodyId", box}, {"mode", "stack"}, {"thickness", 3}, {"direction", "up"}},
           "SCHEMA_VALIDATION_FAILED"},
      });
}

}  // namespace
}  // namespace kelvo::e2e
