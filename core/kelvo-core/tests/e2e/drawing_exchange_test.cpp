// Flat drawings in and out on the real kelvo-core: a sketch, a flat face and a sheet of faces
// written as DXF and SVG, with and without a cutter's kerf. Exports change nothing in the document
// and every refusal carries its code and texts.
#include <cmath>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "base/base64.hpp"
#include "core_runner.hpp"

namespace kelvo::e2e {
namespace {

// Every value of an SVG attribute, in document order.
std::vector<double> svg_values(const std::string& text, const std::string& name) {
  std::vector<double> out;
  // The leading space makes the name match a whole attribute, so "r" is not found at the tail of a
  // longer name. The group takes one number and stops at the first character that cannot belong to
  // one: "10.1mm" gives 10.1, and viewBox="-0.05 -5.05 10.1 5.1" gives just -0.05.
  const std::regex pattern(" " + name + "=\"(-?[0-9.e+-]+)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it) {
    out.push_back(std::stod((*it)[1]));
  }
  return out;
}

// Fixture for flat drawings. Google Test builds a new one for each test, so each has its own
// document and folder and ids start afresh. Helpers return ids as strings that the tests paste
// into later commands.
class DrawingExchange : public CoreSession {
protected:
  void SetUp() override {
    // With opening switched off, an export that asks for it must report opened false and give a
    // reason, which the first test relies on.
    start(core_binary(), {{"KELVO_OPEN_EXTERNAL", "off"}});
    result_of("doc.new");
  }

  // Draws on the XY plane and returns the sketch's id. An empty array skips the draw and leaves a
  // sketch without curves, which the tests need for the refusal of an empty export.
  std::string sketch(const json& curves) {
    const std::string id = result_of("sketch.new", {{"plane", "XY"}})["sketchId"];
    if (!curves.empty()) ok("sketch.draw", {{"sketchId", id}, {"curves", curves}});
    return id;
  }
  // A 100 x 50 x 10 plate from z 0 with a 10 mm hole through its middle; its top face.
  std::string plate_top() {
    const std::string drawn = sketch({{{"type", "rectangle"}, {"start", xy(0, 0)}, {"end", xy(100, 50)}},
                                      {{"type", "circle"}, {"center", xy(50, 25)}, {"radius", 5}}});
    // Profile ids carry the sketch's number: dropping the three characters of "sk:" turns sk:1
    // into pr:1.0, the first profile of that sketch.
    const std::string body =
        result_of("feature.extrude", {{"profiles", {"pr:" + drawn.substr(3) + ".0"}},
                                      {"extent", {{"end", {{"type", "distance"}, {"distance", 10}}}}}})["bodyId"];
    // Proves that profile .0 is the rectangle less the circle and not the disc. The plate holds
    // 50000 - 250 pi, about 49214.6, while the disc alone would give about 785.4.
    EXPECT_NEAR(volume(body), 100 * 50 * 10 - std::numbers::pi * 25 * 10, 1e-6);
    return face_facing(body, 1);
  }
  std::string out(const std::string& name) { return (files.path() / name).string(); }

  TempDir files;
};

TEST_F(DrawingExchange, ASketchIsWrittenAsItsOwnPlaneInBothFormats) {
  const std::string line = sketch({{{"type", "line"}, {"start", xy(0, 0)}, {"end", xy(10, 5)}}});
  // Both counters are read after the sketch is drawn and compared again once the exports and
  // previews below have run, so a command that touches the document or its history shows up there.
  const std::uint64_t at = revision();
  const std::size_t steps = history_steps();

  const json dxf = ok("export.dxf", {{"sketchId", line}, {"path", out("line.dxf")}});
  EXPECT_EQ(event_types(dxf), std::vector<std::string>{});
  const std::string dxf_text = test::read_text(out("line.dxf"));
  EXPECT_EQ(dxf["result"]["path"], out("line.dxf"));
  // The reported size is held against the bytes on disk, and the previews further down are held
  // against the same two texts.
  EXPECT_EQ(dxf["result"]["bytes"], dxf_text.size());
  EXPECT_FALSE(dxf["result"].contains("message"));
  EXPECT_FALSE(dxf["result"].contains("opened"));
  // DXF puts each value on a line of its own, so the newlines on both sides make the version mark
  // match as a whole value and not as part of another.
  EXPECT_NE(dxf_text.find("\nAC1015\n"), std::string::npos);
  // The closing pair must be the last thing in the file, which also shows that the text was
  // written to its end.
  EXPECT_TRUE(dxf_text.ends_with("0\nEOF\n"));

  const json svg = ok("export.svg", {{"sketchId", line}, {"path", out("line.svg")}});
  EXPECT_EQ(event_types(svg), std::vector<std::string>{});
  const std::string svg_text = test::read_text(out("line.svg"));
  EXPECT_EQ(svg["result"]["bytes"], svg_text.size());
  // The line spans 10 x 5 and the page adds 0.05 on each side, hence 10.1 x 5.1. SVG counts y
  // downwards, so the sketch's top at y 5 lies at -5 and the box starts at -5.05.
  EXPECT_NE(svg_text.find("width=\"10.1mm\" height=\"5.1mm\" viewBox=\"-0.05 -5.05 10.1 5.1\""), std::string::npos);
  // The endpoints keep the sketch's own coordinates with y upwards, so the flip that the viewBox
  // shows is not worked into the numbers of the line.
  EXPECT_NE(svg_text.find("<line x1=\"0\" y1=\"0\" x2=\"10\" y2=\"5\"/>"), std::string::npos);

  // Opening is asked for but this desktop opens nothing: the file is written all the same.
  const json opened = result_of("export.svg", {{"sketchId", line}, {"path", out("open.svg")}, {"open", true}});
  // The reply still counts as a success: being unable to open the result is told in openError
  // beside opened, and does not turn the export into a refusal.
  EXPECT_EQ(opened["opened"], false);
  EXPECT_TRUE(opened.contains("openError")) << opened;
  EXPECT_TRUE(std::filesystem::exists(out("open.svg")));

  // A preview says the same size and writes nothing.
  for (const char* command : {"export.dxf", "export.svg"}) {
    const json preview = result_of(command, {{"sketchId", line}, {"preview", true}});
    // The whole reply is compared, so a path, a message or any other extra field would fail here
    // as well as a wrong size.
    EXPECT_EQ(preview, json({{"preview", true}, {"bytes", std::string(command) == "export.dxf" ? dxf_text.size()
                                                                                                 : svg_text.size()}}));
  }
  // By now each format has been written and previewed and one file was asked to be opened; none of
  // it may have moved the revision or added a step.
  EXPECT_EQ(revision(), at);
  EXPECT_EQ(history_steps(), steps);

  // A cubic with weights is held exactly by DXF and refused by SVG, with or without a preview.
  const std::string rational = sketch({{{"type", "spline"},
                                        {"controlPoints", {xy(0, 0), xy(1, 2), xy(3, 2), xy(4, 0)}},
                                        {"weights", {1, 2, 2, 1}}}});
  EXPECT_TRUE(result_of("export.dxf", {{"sketchId", rational}, {"preview", true}})["bytes"].get<std::size_t>() > 0);
  const std::string empty = sketch(json::array());
  // A path beside a preview is refused for that reason alone, so each pass gives exactly one of
  // the two. Otherwise the refusal of the curve would never be reached.
  for (const bool preview : {false, true}) {
    json args = {{"sketchId", rational}};
    if (preview) args["preview"] = true;
    else args["path"] = out("rational.svg");
    const json error = error_of("export.svg", args);
    EXPECT_EQ(error["messageId"], "export_2d.unwritten") << error;
    EXPECT_EQ(error["hintId"], "export_2d.unwritten.svg_hint") << error;
    // The text names the sketch first and then a curve. The curve's own id is left open, so the
    // check does not depend on how curves are numbered.
    EXPECT_TRUE(error["message"].get<std::string>().starts_with("Cannot export " + rational + ": curve ")) << error;
  }
  // The second case of the loop, preview false, did name this file; the refusal has to come before
  // anything is created at that path.
  EXPECT_FALSE(std::filesystem::exists(out("rational.svg")));
  const json unwritten = error_of("export.dxf", {{"sketchId", empty}, {"preview", true}});
  EXPECT_EQ(unwritten["message"], "Cannot export " + empty +
                                      ": that sketch has no curves in it, so there is nothing to export; draw something "
                                      "first, or export a different sketch.");
  EXPECT_EQ(unwritten["hintId"], "export_2d.unwritten.sketch_hint");
  // The sketch is listed as an entity as well as named in the text, so a client can point at it
  // without parsing the message.
  EXPECT_EQ(unwritten["entities"], json::array({empty}));
}

TEST_F(DrawingExchange, AFlatFaceIsItsOutlineAndHolesOrTheCuttersPath) {
  const std::string top = plate_top();
  const std::string saved = out("plate.kelvo");
  // This file is the "before" side of the comparison that ends the test, so it has to be saved
  // ahead of the first export. The revision is read after the save and covers the exports alone.
  result_of("doc.save", {{"path", saved}});
  const std::uint64_t at = revision();

  // The face's own loops: a 100 x 50 outline and the 10 mm hole.
  const json plain = ok("export.svg", {{"faceId", top}, {"path", out("top.svg")}});
  const std::string own = test::read_text(out("top.svg"));
  // An assertion and not an expectation, because the next line reads element 0. The single r also
  // shows that the hole stayed a circle.
  ASSERT_EQ(svg_values(own, "r").size(), 1u) << own;
  EXPECT_NEAR(svg_values(own, "r")[0], 5, 1e-9);
  // The page is the 100 x 50 outline plus the 0.05 margin on each side.
  EXPECT_NEAR(svg_values(own, "width")[0], 100.1, 1e-9);
  EXPECT_NEAR(svg_values(own, "height")[0], 50.1, 1e-9);
  // kerf 0 and no kerf are the same drawing.
  EXPECT_EQ(result_of("export.svg", {{"faceId", top}, {"kerf", 0}, {"preview", true}})["bytes"], plain["result"]["bytes"]);

  // The cutter's path: half a kerf away from the material, corners kept sharp.
  ok("export.svg", {{"faceId", top}, {"kerf", 0.2}, {"path", out("kerf.svg")}});
  const std::string cut = test::read_text(out("kerf.svg"));
  ASSERT_EQ(svg_values(cut, "r").size(), 1u) << cut;
  // The two loops move in opposite directions. Half of 0.2 is 0.1, so the hole shrinks from 5 to
  // 4.9, while the outline grows by 0.1 on each side to 100.2 x 50.2, and the page margin makes
  // that 100.3 x 50.3.
  EXPECT_NEAR(svg_values(cut, "r")[0], 4.9, 1e-7);
  EXPECT_NEAR(svg_values(cut, "width")[0], 100.3, 1e-7);
  EXPECT_NEAR(svg_values(cut, "height")[0], 50.3, 1e-7);
  // The hole is a circle and has no x1, so the four values belong to the four sides of the
  // outline.
  EXPECT_EQ(svg_values(cut, "x1").size(), 4u) << "sharp corners add no arcs: " << cut;

  const json dxf = result_of("export.dxf", {{"faceId", top}, {"kerf", 0.2}, {"path", out("kerf.dxf")}});
  EXPECT_EQ(dxf["bytes"], test::read_text(out("kerf.dxf")).size());
  // The narrowed hole must remain a circle entity in DXF too, and not become a chain of short
  // segments.
  EXPECT_NE(test::read_text(out("kerf.dxf")).find("\nCIRCLE\n"), std::string::npos);

  // A sheet: the plate twice, once turned a quarter, each corner where it was put.
  const json sheet = result_of("export.svg", {{"faces",
                                               {{{"face", top}, {"position", {0, 0}}},
                                                {{"face", top}, {"position", {120, -10}}, {"rotation", 90}}}},
                                              {"kerf", 0.2},
                                              {"path", out("sheet.svg")}});
  ASSERT_EQ(sheet["parts"].size(), 2u) << sheet;
  // A part's size includes the kerf but not the page margin: 100 + 0.2 by 50 + 0.2. The quarter
  // turn swaps the two numbers for the second part.
  EXPECT_NEAR(sheet["parts"][0]["size"][0].get<double>(), 100.2, 1e-7);
  EXPECT_NEAR(sheet["parts"][0]["size"][1].get<double>(), 50.2, 1e-7);
  EXPECT_NEAR(sheet["parts"][1]["size"][0].get<double>(), 50.2, 1e-7);
  EXPECT_NEAR(sheet["parts"][1]["size"][1].get<double>(), 100.2, 1e-7);
  const std::string laid = test::read_text(out("sheet.svg"));
  // The sheet's box runs from the first part's corner at the origin to the turned part's far corner.
  EXPECT_NEAR(svg_values(laid, "width")[0], 120 + 50.2 + 0.1, 1e-7);
  // The turned part runs from y -10 to 90.2 and the first from 0 to 50.2. Top less bottom is
  // (100.2 - 10) + 10, which is 100.2, and the margin comes on top.
  EXPECT_NEAR(svg_values(laid, "height")[0], 100.2 - 10 + 10 + 0.1, 1e-7);
  // The position places the corner of the cutter's path, not of the bare face. Had the face's
  // corner been put at 0, the path would start at -0.1 and the box at -0.15.
  EXPECT_NEAR(svg_values(laid, "viewBox")[0], -0.05, 1e-9);
  const json preview = result_of("export.dxf", {{"faces", {{{"face", top}, {"position", {5, 5}}}}}, {"preview", true}});
  // Without a kerf the size is the bare face, and the position (5, 5) does not enter into it. The
  // numbers are compared exactly.
  EXPECT_EQ(preview["parts"], json::array({{{"size", {100.0, 50.0}}}}));
  EXPECT_EQ(revision(), at);
  // Bit for bit as saved: a drawing laid out of the face wrote nothing into the body's edges.
  const json geometry = result_of("query.diff", {{"before", saved}})["geometry"];
  // The revision alone would not show an edit made to the geometry underneath it, so the saved
  // file and the live document are compared as well.
  EXPECT_EQ(geometry["before"], geometry["after"]);
}

TEST_F(DrawingExchange, ExportRefusals) {
  // Leaves the core without a document. The sketch asked for below does not exist either, so
  // NO_DOCUMENT also shows that the document is looked for before the sketch.
  ok("doc.close", {{"document", result_of("query.documents")["current"]}});
  for (const char* command : {"export.dxf", "export.svg"}) {
    EXPECT_EQ(error_of(command, {{"sketchId", "sk:1"}, {"preview", true}})["code"], "NO_DOCUMENT");
  }
  result_of("doc.new");
  const std::string top = plate_top();
  // Finds the hole's wall by measuring, since the order of face numbers is not fixed here. The
  // plate has seven faces, six of the box and the wall, so twelve tries are enough to reach it.
  const std::string hole_wall = [&] {
    for (int i = 0; i < 12; ++i) {
      const std::string id = "fc:1." + std::to_string(i);
      const json row = result_of("query.measure", {{"entities", {id}}})["entities"][0];
      if (row.value("surface", "") == "cylinder") return id;
    }
    // The explicit std::string keeps both returns of the lambda the same type. If no cylinder
    // turned up, the first face would be used and the curved-face rows below would tell.
    return std::string("fc:1.0");
  }();
  const std::string line = sketch({{{"type", "line"}, {"start", xy(0, 0)}, {"end", xy(10, 5)}}});
  for (const char* command : {"export.dxf", "export.svg"}) {
    // Cutting the seven characters of "export." leaves dxf or svg, which serves as format word,
    // file ending and end of the hint's id.
    const std::string word = std::string(command).substr(7);
    const std::string a_format = word == "dxf" ? "A DXF" : "An SVG";
    // Kept in a named string because the table below holds pointers from c_str(), which must stay
    // valid while the rows are checked.
    const std::string curved_hint = "support_curved_face.export_" + word;
    SCOPED_TRACE(command);
    // Columns are label, arguments, code, message id, message arguments, entities and hint id, and
    // the later ones may be left off. Some rows fix an order of checks: an unknown sketch is named
    // before a missing path. A kerf of 12 takes 6 from the hole's radius of 5, so nothing of the
    // hole is left.
    expect_refusals(
        command,
        {
            {"sketch and face", {{"sketchId", line}, {"faceId", top}, {"preview", true}}, "INVALID_ARGUMENT",
             "sketch.export_one_source", {{"command", command}, {"format", word}, {"aFormat", a_format}}, {line, top}},
            {"face and faces", {{"faceId", top}, {"faces", {{{"face", top}, {"position", {0, 0}}}}}, {"preview", true}},
             "INVALID_ARGUMENT", "sketch.export_one_source", nullptr, {top}},
            {"nothing", {{"sketchId", ""}, {"preview", true}}, "INVALID_ARGUMENT", "sketch.export_nothing_to_draw",
             {{"command", command}, {"kernel", "yes"}}, json::array()},
            {"kerf on a sketch", {{"sketchId", line}, {"kerf", 0.2}, {"preview", true}}, "INVALID_ARGUMENT",
             "sketch.apply_kerf_sketch", {{"command", command}}, {line}},
            {"no such sketch before the missing path", {{"sketchId", "sk:99"}}, "UNKNOWN_ENTITY",
             "entity.unknown_sketch"},
            {"no path", {{"sketchId", line}}, "INVALID_ARGUMENT", "path_argument.path_required",
             {{"extension", word}}},
            {"a path beside a preview", {{"sketchId", line}, {"path", ""}, {"preview", true}}, "INVALID_ARGUMENT",
             "path_argument.path_beside_preview"},
            {"a folder that is not there", {{"sketchId", line}, {"path", out("nowhere/a." + word)}}, "INVALID_ARGUMENT",
             "path_argument.no_folder"},
            {"a kerf wider than the hole", {{"faceId", top}, {"kerf", 12}, {"preview", true}}, "INVALID_ARGUMENT",
             "sketch.export_kerf_closes", {{"hole", "yes"}, {"kerf", "12"}, {"face", top}}, {top}},
            {"a curved face", {{"faceId", hole_wall}, {"preview", true}}, "INVALID_ARGUMENT",
             "sketch.support_face_not_flat", nullptr, {hole_wall}, curved_hint.c_str()},
            {"a curved face on a sheet", {{"faces", {{{"face", hole_wall}, {"position", {0, 0}}}}}, {"preview", true}},
             "INVALID_ARGUMENT", "sketch.support_face_not_flat", nullptr, {hole_wall},
             curved_hint.c_str()},
            {"an empty sheet", {{"faces", json::array()}, {"preview", true}}, "SCHEMA_VALIDATION_FAILED"},
            {"a negative kerf", {{"faceId", top}, {"kerf", -1}, {"preview", true}}, "SCHEMA_VALIDATION_FAILED"},
            {"open with the wrong extension",
             {{"sketchId", line}, {"path", out(word == "dxf" ? "a.svg" : "a.dxf")}, {"open", true}},
             "INVALID_ARGUMENT", "path_argument.open_unopenable"},
        });
  }
  // Both parts lie on the same spot, yet it is the kerf that is refused. The sheet must name the
  // face whose hole closes, just as the export of a single face does.
  const json sheet = error_of("export.dxf", {{"faces",
                                              {{{"face", top}, {"position", {0, 0}}},
                                               {{"face", top}, {"position", {0, 0}}}}},
                                             {"kerf", 12},
                                             {"preview", true}});
  EXPECT_EQ(sheet["messageId"], "sketch.export_kerf_closes");
  EXPECT_EQ(sheet["message"], "A kerf of 12 mm closes a hole in " + top + ".");
}

// A drawing of the given entity pairs (code, value lines) with its unit, layers and one block.
std::string dxf_text(const std::string& entities, const std::string& layers = "", const std::string& block = "",
                     int units = 4) {
  // DXF is a run of pairs, a group code on one line and its value on the next. The fragments are
  // glued in as they are, so each must consist of complete pairs and end in a newline. Unit 4
  // means millimetres and 1 means inches.
  return "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n" + std::to_string(units) +
         "\n0\nENDSEC\n0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n" + layers +
         "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nBLOCKS\n" + block + "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + entities +
         "0\nENDSEC\n0\nEOF\n";
}
// Code 2 is the layer's name and 70 its flags. A line may name a layer that has no record, and the
// tests use that.
std::string layer_record(const std::string& name) { return "0\nLAYER\n2\n" + name + "\n70\n0\n"; }
std::string dxf_line(const std::string& layer, double x1, double y1, double x2, double y2) {
  // Code 8 is the layer, 10 and 20 the start point, 11 and 21 the end point. std::to_string writes
  // six decimals, which is enough for the whole numbers used here.
  return "0\nLINE\n8\n" + layer + "\n10\n" + std::to_string(x1) + "\n20\n" + std::to_string(y1) + "\n11\n" +
         std::to_string(x2) + "\n21\n" + std::to_string(y2) + "\n";
}

TEST_F(DrawingExchange, ASketchGoesOutAndComesBackAsItLeft) {
  // One curve of each kind, and straight lines in three roles: real, construction and, after the
  // next command, centerline.
  const std::string drawn = sketch({{{"type", "line"}, {"start", xy(0, 0)}, {"end", xy(10, 0)}},
                                    {{"type", "line"}, {"start", xy(0, 5)}, {"end", xy(10, 5)}, {"construction", true}},
                                    {{"type", "line"}, {"start", xy(-5, -5)}, {"end", xy(-5, 5)}},
                                    {{"type", "arc"}, {"center", xy(0, 0)}, {"radius", 3}, {"startAngle", 0}, {"endAngle", 90}},
                                    {{"type", "circle"}, {"center", xy(20, 0)}, {"radius", 2.5}},
                                    {{"type", "ellipse"}, {"center", xy(0, 20)}, {"end", xy(5, 20)}, {"minorRadius", 3}},
                                    {{"type", "spline"}, {"controlPoints", {xy(0, 0), xy(1, 2), xy(3, 2), xy(4, 0)}}}});
  // Curves count from 0, so .2 is the third one, the upright line at x -5.
  ok("sketch.centerline", {{"sketchId", drawn}, {"curves", {"cu:" + drawn.substr(3) + ".2"}}, {"centerline", true}});
  ok("export.dxf", {{"sketchId", drawn}, {"path", out("round.dxf")}});
  // Read after the centerline edit and the export, so that the step counted below belongs to the
  // import.
  const std::size_t steps = history_steps();

  const json reply = ok("import.dxf", {{"path", out("round.dxf")}, {"plane", "XY"}});
  EXPECT_EQ(event_types(reply), std::vector<std::string>{"sketch.changed"});
  const json& made = reply["result"];
  // No name was given, so the sketch takes the file's name without its ending.
  EXPECT_EQ(made["name"], "round");
  EXPECT_EQ(made["curveIds"].size(), 7u) << made;
  EXPECT_EQ(made["skipped"], json::array());
  EXPECT_EQ(made["unitDeclared"], true);
  EXPECT_EQ(made["scaleToMm"], 1.0);
  // The two guide roles travel as layers: the construction line and the centerline come back
  // through the names of the layers they were written on.
  EXPECT_EQ(made["layers"], json({"0", "CONSTRUCTION", "CENTERLINE"}));
  // A sketch and seven curves arrive as one step, which is why the single undo further down
  // removes them together.
  EXPECT_EQ(history_steps(), steps + 1);
  EXPECT_EQ(last_step_label(), "Import round");
  const json curves = result_of("query.sketch", {{"sketchId", made["sketchId"]}})["curves"];
  const json original = result_of("query.sketch", {{"sketchId", drawn}})["curves"];
  ASSERT_EQ(curves.size(), 7u);
  // Comparing by position also proves that the order is kept, and that ellipse and spline return
  // as such instead of as line segments.
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(curves[i]["type"], original[i]["type"]) << i;
    EXPECT_EQ(curves[i]["construction"], original[i]["construction"]) << i;
    EXPECT_EQ(curves[i]["centerline"], original[i]["centerline"]) << i;
  }

  // The timeline keeps the drawing, not the path.
  ok("doc.save", {{"path", out("round.kelvo")}});
  const json saved = json::parse(test::read_text(out("round.kelvo")));
  json operation;
  for (const json& one : saved["operations"]) {
    if (one["command"] == "import.dxf") operation = one;
  }
  // The value stays null if the loop finds no import, and this stops the test before the arguments
  // are read from it.
  ASSERT_TRUE(operation.is_object()) << saved["operations"];
  EXPECT_FALSE(operation["args"].contains("path")) << operation;
  EXPECT_EQ(operation["args"]["name"], "round");
  // The file's bytes are stored whole in the document, so what was imported can still be read if
  // the file is later moved or changed.
  EXPECT_EQ(base64_decode(operation["args"]["content"].get<std::string>()), test::read_text(out("round.dxf")));

  ok("doc.undo");
  // The id must be gone altogether, not left behind as an empty sketch.
  EXPECT_EQ(error_of("query.sketch", {{"sketchId", made["sketchId"]}})["code"], "UNKNOWN_ENTITY");

  // With the guide layers turned off every curve is real.
  const json plain = result_of("import.dxf", {{"content", base64url_encode(test::read_text(out("round.dxf")))},
                                              {"plane", "XZ"},
                                              {"constructionLayers", json::array()},
                                              {"centerlineLayers", json::array()}});
  // Content comes without a file name, so the sketch is called after its own number, sk:5 giving
  // Sketch5, and the step gets a general label.
  EXPECT_EQ(plain["name"], "Sketch" + plain["sketchId"].get<std::string>().substr(3));
  EXPECT_EQ(last_step_label(), "Import drawing");
  const json sketch = result_of("query.sketch", {{"sketchId", plain["sketchId"]}});
  for (const json& curve : sketch["curves"]) {
    EXPECT_EQ(curve["construction"], false) << curve;
  }
}

TEST_F(DrawingExchange, ImportedDrawingsHonourUnitsBlocksAndLayers) {
  // A circle of radius 1 at (1, 0) in a block, inserted at (10, 10) at scale 2 turned a quarter. The
  // block's circle keeps the block's own layer.
  const std::string block = "0\nBLOCK\n8\n0\n2\nRING\n70\n0\n10\n0\n20\n0\n0\nCIRCLE\n8\n0\n10\n1\n20\n0\n40\n1\n0\nENDBLK\n";
  // Codes 41 and 42 are the scales in x and y and 50 is the turn in degrees. The insert sits on
  // PARTS while the circle in the block is on layer 0, so the two can be told apart.
  const std::string insert = "0\nINSERT\n8\nPARTS\n2\nRING\n10\n10\n20\n10\n41\n2\n42\n2\n50\n90\n";
  const std::string text = "0\nTEXT\n8\nNOTES\n10\n0\n20\n0\n40\n2\n1\nhello\n";
  // The line says Outline where the table says OUTLINE, which sets up the pick without regard to
  // case and the spelling in the refusals below. The final 1 declares inches.
  const std::string drawing =
      dxf_text(insert + dxf_line("Outline", 0, 0, 1, 0) + text, layer_record("0") + layer_record("OUTLINE") +
                                                                    layer_record("PARTS") + layer_record("NOTES"),
               block, 1);
  const std::string content = base64url_encode(drawing);
  const json made = result_of("import.dxf", {{"content", content}, {"plane", "XY"}, {"name", "bracket"}});
  EXPECT_EQ(made["scaleToMm"], 25.4);
  EXPECT_EQ(made["skipped"], json({"TEXT"}));
  const json curves = result_of("query.sketch", {{"sketchId", made["sketchId"]}})["curves"];
  // The insert yields the circle and the line follows; the text makes no curve and is reported as
  // skipped.
  ASSERT_EQ(curves.size(), 2u) << curves;
  EXPECT_EQ(curves[0]["type"], "circle");
  // Scaling takes the centre from (1, 0) to (2, 0), the quarter turn to (0, 2) and the insertion
  // to (10, 12). With 25.4 mm to the inch that is (254, 304.8), and the radius of 2 becomes 50.8.
  EXPECT_NEAR(curves[0]["radius"].get<double>(), 2 * 25.4, 1e-4) << curves[0];
  EXPECT_NEAR(curves[0]["center"]["x"].get<double>(), 10 * 25.4, 1e-4) << curves[0];
  EXPECT_NEAR(curves[0]["center"]["y"].get<double>(), 12 * 25.4, 1e-4) << curves[0];

  // Layers are picked without regard to case.
  const json picked = result_of("import.dxf", {{"content", content}, {"plane", "XY"}, {"layers", {"outline"}}});
  // The one curve is the line. The circle stays out because it is on layer 0.
  EXPECT_EQ(picked["curveIds"].size(), 1u);

  const std::string top = plate_top();
  const std::string none_declared = base64url_encode(dxf_text(dxf_line("0", 0, 0, 1, 0)));
  // One unknown layer refuses the whole pick even though OUTLINE exists. That refusal lists the
  // layer table, whereas the one for a layer without curves lists the layers that hold some,
  // spelled as the entities spell them; PARTS is missing there because it holds just the insert.
  // With an empty table even layer 0 is unknown, though the line is on it.
  expect_refusals(
      "import.dxf",
      {
          {"a layer the drawing lacks", {{"content", content}, {"plane", "XY"}, {"layers", {"OUTLINE", "Holes"}}},
           "INVALID_ARGUMENT", "sketch.import_no_such_layer",
           {{"layer", "Holes"}, {"names", "0, OUTLINE, PARTS, NOTES"}, {"none", "no"}}},
          {"a drawing with no layers", {{"content", none_declared}, {"plane", "XY"}, {"layers", {"0"}}},
           "INVALID_ARGUMENT", "sketch.import_no_such_layer", {{"layer", "0"}, {"names", ""}, {"none", "yes"}}},
          {"a layer with only text", {{"content", content}, {"plane", "XY"}, {"layers", {"NOTES"}}}, "INVALID_ARGUMENT",
           "sketch.import_layers_empty", {{"names", "0, Outline"}, {"none", "no"}}},
          {"an empty pick", {{"content", content}, {"plane", "XY"}, {"layers", json::array()}}, "INVALID_ARGUMENT",
           "sketch.import_layers_empty"},
          {"only text", {{"content", base64url_encode(dxf_text(text))}, {"plane", "XY"}}, "IMPORT_FAILED",
           "dxf_read.no_geometry", json::object(), nullptr, "dxf_read.empty.hint"},
          {"not a drawing", {{"content", base64url_encode("PK\x03\x04 not a drawing")}, {"plane", "XY"}},
           "IMPORT_FAILED", "dxf_read.unreadable", json::object(), nullptr, "dxf_read.parse.hint"},
          {"both path and content", {{"content", content}, {"path", out("x.dxf")}, {"plane", "XY"}}, "INVALID_ARGUMENT",
           "import_source.path_xor_content"},
          {"no support", {{"content", content}}, "INVALID_ARGUMENT", nullptr},
          {"content that is not base64", {{"content", "a b"}, {"plane", "XY"}}, "INVALID_ARGUMENT",
           "import_source.content_not_base64"},
          {"a path of another kind", {{"path", out("part.step")}, {"plane", "XY"}}, "INVALID_ARGUMENT",
           "path_argument.other_door"},
      });
  const json only_text = error_of("import.dxf", {{"content", base64url_encode(dxf_text(text))}, {"plane", "XY"}});
  // The skipped kinds come with the refusal too, so a user learns what the drawing did hold.
  EXPECT_EQ(only_text["details"], json({{"skipped", {"TEXT"}}}));
  // A flat face serves as support in place of a plane; the same content was imported on XY above.
  EXPECT_EQ(ok("import.dxf", {{"content", content}, {"face", top}})["ok"], true);
}

}  // namespace
}  // namespace kelvo::e2e
