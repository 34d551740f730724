// Lithophanes and reliefs against the real core: pictures drawn in the test and imported as
// canvases, raised into mesh bodies and STL files, the files read back and checked closed and
// outward, and the refusals - none of which changes the document or writes a file.
#include <array>
#include <cstring>
#include <map>

#include "base/base64.hpp"
#include "core_runner.hpp"
#include "picture_files.hpp"

namespace kelvo::e2e {
namespace {

// An STL file's facets merged by exact float patterns: whether every directed edge is matched by
// its reverse exactly once, and the signed volume.
struct StlSolid {
  // Taken from the count field in the file, not from counting records, so comparing it with the
  // reply's triangles tests what was written there.
  std::size_t facets = 0;
  // Starts true and is cleared by a size that does not match the count or by an unpaired edge.
  bool closed = true;
  // Positive when the facets wind counter-clockwise seen from outside, negative when the solid is
  // inside out.
  double volume = 0;
};
// Reads the binary layout: an 80-byte header, a 32-bit count, then 50 bytes a facet. Corners
// become indices, the indices become directed edges, and the edges decide closedness once all
// facets are in.
StlSolid read_stl(const std::string& bytes) {
  StlSolid solid;
  // Without a full header and count the defaults go back, so it is the zero volume that fails a
  // caller's check.
  if (bytes.size() < 84) return solid;
  std::uint32_t count;
  std::memcpy(&count, bytes.data() + 80, 4);
  solid.facets = count;
  // The size must match exactly, with nothing missing and nothing trailing: 380,250 facets need 84
  // + 19,012,500 = 19,012,584 bytes. Widening the count first keeps the product from wrapping at
  // 32 bits.
  if (bytes.size() != 84 + 50 * std::size_t{count}) {
    solid.closed = false;
    return solid;
  }
  // Keys are the raw bits of x, y and z, so corners merge only when bit-identical. Neighbouring
  // facets that differ in the last bit, or by the sign of a zero, count as apart and show up as
  // open edges.
  std::map<std::array<std::uint32_t, 3>, std::uint32_t> vertices;
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
  for (std::size_t f = 0; f < count; ++f) {
    std::uint32_t index[3];
    float corner[3][3];
    for (int j = 0; j < 3; ++j) {
      std::array<std::uint32_t, 3> key;
      // The 12 bytes skipped are the facet's stored normal, which plays no part here; orientation
      // is judged from the winding alone.
      std::memcpy(key.data(), bytes.data() + 84 + 50 * f + 12 + 12 * j, 12);
      std::memcpy(corner[j], key.data(), 12);
      // A new corner takes the next free index, the map's size before insertion; for a known one
      // emplace inserts nothing and returns the entry already there.
      index[j] = vertices.emplace(key, static_cast<std::uint32_t>(vertices.size())).first->second;
    }
    // Direction is kept: a facet 0, 1, 2 adds 0-1, 1-2 and 2-0, and its neighbour across the first
    // edge must supply 1-0.
    for (int j = 0; j < 3; ++j) ++edges[{index[j], index[(j + 1) % 3]}];
    const float* a = corner[0];
    const float* b = corner[1];
    const float* c = corner[2];
    // Six times the signed volume of the tetrahedron from the origin to this facet is a · (b × c).
    // Over a closed surface the parts outside the solid cancel, so the sum does not depend on
    // where the solid lies. Products are taken in double to keep float rounding out of the total.
    solid.volume += (double{a[0]} * (double{b[1]} * c[2] - double{b[2]} * c[1]) -
                     double{a[1]} * (double{b[0]} * c[2] - double{b[2]} * c[0]) +
                     double{a[2]} * (double{b[0]} * c[1] - double{b[1]} * c[0])) / 6;
  }
  for (const auto& [edge, uses] : edges) {
    // A missing reverse is a hole or a flipped neighbour; a second use is a doubled facet or more
    // than two facets meeting at one edge.
    const auto reverse = edges.find({edge.second, edge.first});
    if (uses != 1 || reverse == edges.end() || reverse->second != 1) solid.closed = false;
  }
  return solid;
}

class LithophaneCommands : public CoreSession {
protected:
  // With external opening off, a request to open a written file still writes it but reports opened
  // false and an openError, which the first test relies on.
  void start_core() { start(core_binary(), {{"KELVO_OPEN_EXTERNAL", "off"}}); }
  // Keys in extra are merged last, so they add to the defaults or replace them, the XY support
  // included.
  std::string import(const std::string& png, json extra = json::object()) {
    json args = {{"content", base64url_encode(png)}, {"support", {{"plane", "XY"}}}};
    args.update(extra);
    return result_of("import.png", args)["canvasId"];
  }
  // Gives files a place in the running core's own directory; the export refuses a bare relative
  // name.
  std::string out(const std::string& name) const { return (core->dir / name).string(); }
};

TEST_F(LithophaneCommands, AnUncalibratedPhotoBecomesAFileAndABodyOfTheSameTriangles) {
  start_core();
  ok("doc.new");
  const std::string canvas = import(test::GreyDrawing(800, 600).disc(400, 300, 200).box(0, 0, 100, 600, 128).png());
  const json args = {{"canvas", canvas}, {"width", 100}};

  json previewed = args;
  previewed["preview"] = true;
  const json measured = unchanged_result("export.lithophane", previewed);
  EXPECT_EQ(measured["canvasId"], canvas);
  EXPECT_EQ(measured["shape"], "flat");
  EXPECT_EQ(measured["width"], 100.0);
  // The height follows the picture's proportions: 100 x 600 / 800 = 75.
  EXPECT_EQ(measured["height"], 75.0);
  // 100 mm over 500 columns and 75 mm over 375 rows are both 0.2 mm a cell, the resolution used
  // when none is given.
  EXPECT_EQ(measured["grid"], json({{"columns", 500}, {"rows", 375}}));
  // Two triangles for each of 500 x 375 cells make 375,000; the other 5,250 equal three for each
  // of the 1,750 cell edges around the rim.
  EXPECT_EQ(measured["triangles"], 380'250);
  EXPECT_EQ(measured["bytes"], 19'012'584);
  EXPECT_EQ(measured["preview"], true);
  EXPECT_FALSE(measured.contains("path"));
  EXPECT_NEAR(measured["size"]["x"].get<double>(), 100, 1e-9);
  EXPECT_NEAR(measured["size"]["y"].get<double>(), 75, 1e-9);
  EXPECT_LE(measured["size"]["z"].get<double>(), 3.0);
  EXPECT_FALSE(fs::exists(out("plate.stl")));

  // Without a width the calibrated one: an uncalibrated photo is 1 mm a pixel.
  const json whole = unchanged_result("export.lithophane", {{"canvas", canvas}, {"resolution", 4}, {"preview", true}});
  // The coarse 4 mm resolution keeps this plate under the triangle limit: at 0.2 mm it would be
  // 4000 x 3000 cells, about 24 million triangles.
  EXPECT_EQ(whole["width"], 800.0);
  EXPECT_EQ(whole["height"], 600.0);

  json written_args = args;
  written_args["path"] = out("plate.stl");
  written_args["open"] = true;
  const json written = unchanged_result("export.lithophane", written_args);
  EXPECT_EQ(written["path"], out("plate.stl"));
  EXPECT_EQ(written["bytes"], 19'012'584);
  EXPECT_EQ(written["opened"], false);
  EXPECT_TRUE(written.contains("openError"));
  const std::string file = test::read_text(out("plate.stl"));
  ASSERT_EQ(file.size(), 19'012'584u);
  // The text opens the 80-byte header. It must not begin with "solid", which many readers take as
  // the mark of an ASCII STL.
  EXPECT_EQ(file.substr(0, 48), "Kelvo lithophane - binary STL, millimetres, Z up");

  // Counted after the preview and the export, so the difference below belongs to the body alone.
  const std::size_t steps = history_steps();
  const json reply = ok("body.lithophane", args);
  const json& body = reply["result"];
  EXPECT_EQ(body["triangles"], 380'250);
  EXPECT_EQ(body["representation"], "mesh");
  EXPECT_EQ(body["name"], "Canvas1 lithophane");
  EXPECT_EQ(body["canvasId"], canvas);
  EXPECT_EQ(body["shape"], "flat");
  // The plate's back lies on the canvas plane and the plate is centred on the origin, so 100 mm of
  // width runs from -50 to 50.
  EXPECT_EQ(body["boundingBox"]["min"]["z"], 0.0);
  EXPECT_NEAR(body["boundingBox"]["min"]["x"].get<double>(), -50, 1e-5);
  EXPECT_NEAR(body["boundingBox"]["max"]["x"].get<double>(), 50, 1e-5);
  // An assertion that stops the test, because the next line indexes the first event.
  ASSERT_EQ(event_types(reply), std::vector<std::string>{"geometry.changed"});
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json::array({body["bodyId"]}));
  // The whole body is one history step, which is why the single undo below removes it and leaves
  // the canvas.
  EXPECT_EQ(history_steps(), steps + 1);

  // The body's mesh written out again is the file's solid, facet for facet.
  const json again = result_of("export.stl", {{"path", out("body.stl")}, {"bodies", {body["bodyId"]}}});
  EXPECT_EQ(again["triangles"], 380'250);
  EXPECT_EQ(again["watertight"], true);

  ok("doc.undo");
  EXPECT_EQ(error_of("query.measure", {{"entities", {body["bodyId"]}}})["code"], "UNKNOWN_ENTITY");
  EXPECT_EQ(result_of("query.canvas", {{"canvas", canvas}})["canvasId"], canvas);
}

TEST_F(LithophaneCommands, EveryShapeReadBackFromItsFileIsClosedAndOutward) {
  start_core();
  ok("doc.new");
  // 80 x 60 pixels at 0.5 mm each make a plate of 40 x 30 mm, the sizes the diameter and radius
  // checks below come from.
  const std::string canvas = import(test::GreyDrawing(80, 60).disc(40, 30, 40).png(), {{"mmPerPixel", 0.5}});
  struct Case {
    const char* name;
    const char* shape;
    std::optional<double> angle;
  };
  // The angles sit on the edges of each shape: 359.9 degrees leaves a thin gap with two ends, 360
  // joins them into a tube, and 180 is the largest dome accepted.
  const Case cases[] = {{"flat", "flat", std::nullopt},   {"panel", "cylinder", 359.9}, {"tube", "cylinder", 360.0},
                        {"hemisphere", "dome", 180.0}, {"cap", "dome", 90.0}};
  for (const Case& c : cases) {
    for (const double frame : {0.0, 1.5}) {
      SCOPED_TRACE(std::string(c.name) + " frame " + std::to_string(frame));
      json args = {{"canvas", canvas}, {"shape", c.shape}, {"resolution", 1.5}, {"frame", frame},
                   {"path", out(std::string(c.name) + ".stl")}};
      // Sent only for bent shapes, since an angle on a flat plate is refused.
      if (c.angle) args["angle"] = *c.angle;
      const json written = unchanged_result("export.lithophane", args);
      // Both frame widths write to the same name, so the second pass also has the export replace
      // an existing file.
      const StlSolid solid = read_stl(test::read_text(out(std::string(c.name) + ".stl")));
      EXPECT_EQ(solid.facets, written["triangles"].get<std::size_t>());
      EXPECT_TRUE(solid.closed);
      EXPECT_GT(solid.volume, 0);
      if (std::string(c.shape) != "flat") {
        EXPECT_EQ(written["angle"], c.angle.value());
        EXPECT_GT(written["radius"].get<double>(), 0);
      }
      // A dome's diameter is the shorter side of the 40 x 30 mm plate.
      if (std::string(c.shape) == "dome") EXPECT_EQ(written["diameter"], 30.0);
    }
  }
  // A cylinder without an angle is a closed tube; its back's circumference is the plate's width.
  const json tube = unchanged_result("export.lithophane", {{"canvas", canvas}, {"shape", "cylinder"}, {"preview", true}, {"resolution", 2}});
  EXPECT_EQ(tube["angle"], 360.0);
  // A 40 mm circumference means a radius of about 6.366 mm.
  EXPECT_NEAR(tube["radius"].get<double>() * 2 * 3.141592653589793, 40, 1e-9);
}

TEST_F(LithophaneCommands, RefusalsChangeNothingAndWriteNothing) {
  start_core();
  // The canvas does not exist either, so these three also fix the order: a missing document is
  // reported before the canvas is looked up.
  EXPECT_EQ(error_of("body.lithophane", {{"canvas", "cv:1"}})["messageId"], "doc.none_open.short");
  EXPECT_EQ(error_of("body.relief", {{"canvas", "cv:1"}, {"plane", "XY"}})["messageId"], "doc.none_open.short");
  EXPECT_EQ(error_of("export.lithophane", {{"canvas", "cv:1"}, {"preview", true}})["messageId"], "doc.none_open.short");
  ok("doc.new");
  const std::string canvas = import(test::GreyDrawing(800, 600).png());
  // 100 x 75 mm at 0.01 mm is 10,000 x 7,500 cells, about 150 million triangles.
  const json too_fine = {{"canvas", canvas}, {"width", 100}, {"resolution", 0.01}};

  for (const char* command : {"body.lithophane", "export.lithophane"}) {
    SCOPED_TRACE(command);
    // The export needs either a path or preview; preview lets both commands share one table of
    // cases without writing files.
    const json export_extra = std::string(command) == "export.lithophane" ? json{{"preview", true}} : json::object();
    // Takes its arguments by value, so too_fine stays as it was for the later uses.
    const auto with = [&](json args) {
      args.update(export_extra);
      return args;
    };
    const bool file = std::string(command) == "export.lithophane";
    // The limits are tested just past their edge: 181 degrees where 180 is accepted, and a maximum
    // thickness equal to the minimum, which must be strictly greater.
    expect_refusals(
        command,
        {{"unknown canvas", with({{"canvas", "cv:9"}}), "UNKNOWN_ENTITY", "entity.unknown_canvas"},
         {"angle on a flat plate", with({{"canvas", canvas}, {"angle", 90}}), "INVALID_ARGUMENT",
          "lithophane.angle_bends_cylinder_dome", nullptr},
         {"a dome over a hemisphere", with({{"canvas", canvas}, {"shape", "dome"}, {"angle", 181}}), "INVALID_ARGUMENT",
          "lithophane.dome_angle_over_half", {{"angle", "181"}}},
         {"equal thicknesses", with({{"canvas", canvas}, {"minThickness", 2}, {"maxThickness", 2}}), "INVALID_ARGUMENT",
          "lithophane.thickness_max_not_above_min", {{"maximum", "2"}, {"minimum", "2"}}}});
    const json refused = refused_unchanged(command, with(too_fine));
    EXPECT_EQ(refused["messageId"], "lithophane.too_many_triangles");
    const json& reasons = refused["messageArgs"];
    EXPECT_EQ(reasons["noun"], file ? "file" : "body");
    EXPECT_EQ(reasons["limit"], 4'000'000);
    EXPECT_EQ(reasons["resolution"], "0.01");
    EXPECT_GT(reasons["triangles"].get<std::uint64_t>(), 4'000'000u);
    EXPECT_EQ(refused["message"],
              "A 100 x 75 mm lithophane at 0.01 mm resolution would be " + std::to_string(reasons["triangles"].get<std::uint64_t>()) +
                  " triangles, more than the 4000000 " + (file ? "one file" : "one body") + " may hold.");
    // A fractional width must appear in the message as 100.5, and a leftover brace would mean a
    // placeholder was not filled in.
    json fractional = with(too_fine);
    fractional["width"] = 100.5;
    const std::string odd = refused_unchanged(command, fractional)["message"];
    EXPECT_EQ(odd.rfind("A 100.5 x ", 0), 0u) << odd;
    EXPECT_EQ(odd.find('{'), std::string::npos) << odd;
    // Sent back as the resolution, the suggestion is taken.
    json fits = with(too_fine);
    // The suggestion arrives as text, while the resolution argument is a number.
    fits["resolution"] = std::stod(reasons["fits"].get<std::string>());
    EXPECT_LE(result_of(command, fits)["triangles"].get<std::uint64_t>(), 4'000'000u);
    // The accepted body went into the document, so it is undone before the next command; the
    // export was only a preview and left nothing to undo.
    if (!file) ok("doc.undo");
  }

  expect_refusals("export.lithophane",
                  {{"path beside preview", {{"canvas", canvas}, {"preview", true}, {"path", out("a.stl")}},
                    "INVALID_ARGUMENT", "path_argument.path_beside_preview"},
                   {"neither", {{"canvas", canvas}}, "INVALID_ARGUMENT", "path_argument.path_required"},
                   {"open beside preview", {{"canvas", canvas}, {"preview", true}, {"open", true}}, "INVALID_ARGUMENT",
                    "path_argument.open_beside_preview"},
                   {"relative", {{"canvas", canvas}, {"path", "a.stl"}}, "INVALID_ARGUMENT", "path_argument.relative"},
                   {"no folder", {{"canvas", canvas}, {"path", out("none/a.stl")}}, "INVALID_ARGUMENT",
                    "path_argument.no_folder"},
                   {"unopenable", {{"canvas", canvas}, {"path", out("a.txt")}, {"open", true}}, "INVALID_ARGUMENT",
                    "path_argument.open_unopenable"}});
  // Two of the refused requests named these very files with otherwise writable paths, so neither
  // may be there.
  EXPECT_FALSE(fs::exists(out("a.stl")));
  EXPECT_FALSE(fs::exists(out("a.txt")));
}

TEST_F(LithophaneCommands, AReliefStandsOnItsSupportAndRaisesTheToneAsked) {
  start_core();
  ok("doc.new");
  const std::string canvas = import(test::GreyDrawing(40, 20).box(0, 0, 20, 20, 0).png());

  // On XY: the back on z = 0, centred on the origin, the picture's top along +y.
  const json relief = result_of("body.relief", {{"canvas", canvas}, {"plane", "XY"}, {"resolution", 1}});
  EXPECT_EQ(relief["raise"], "light");
  EXPECT_EQ(relief["name"], "Canvas1 relief");
  // The 40 x 20 pixel picture is 40 x 20 mm at 1 mm a pixel, and its white half reaches the
  // default full height of 4 mm.
  EXPECT_EQ(relief["boundingBox"], json({{"min", xyz(-20, -10, 0)}, {"max", xyz(20, 10, 4)}}));
  // raise dark is a lithophane between base and base + depth, triangle for triangle.
  const json dark = result_of("body.relief", {{"canvas", canvas}, {"plane", "XY"}, {"resolution", 1}, {"raise", "dark"},
                                              {"base", 1}, {"depth", 2}});
  // Base 1 with depth 2 spans 1 to 3 mm, the same range as these two thicknesses.
  const json plate = result_of("body.lithophane", {{"canvas", canvas}, {"resolution", 1}, {"minThickness", 1},
                                                   {"maxThickness", 3}});
  ok("export.stl", {{"path", out("dark.stl")}, {"bodies", {dark["bodyId"]}}});
  ok("export.stl", {{"path", out("plate.stl")}, {"bodies", {plate["bodyId"]}}});
  // Skipping the 80 header bytes leaves the count and the facet records, so the order of the
  // triangles must agree too, not only the shape.
  EXPECT_EQ(test::read_text(out("dark.stl")).substr(80), test::read_text(out("plate.stl")).substr(80));

  // On XZ the relief rises along that plane's normal, its picture's top up the plane's y axis.
  const json upright = result_of("body.relief", {{"canvas", canvas}, {"plane", "XZ"}, {"resolution", 1}});
  // The normal of XZ points along -y, so the 4 mm of height run from y = 0 down to -4, and the
  // picture's 20 mm run along z.
  EXPECT_EQ(upright["boundingBox"], json({{"min", xyz(-20, -4, -10)}, {"max", xyz(20, 0, 10)}}));

  // On a box's top face: centred on the face, standing on it.
  const json box = result_of("body.box", {{"width", 60}, {"depth", 40}, {"height", 10}});
  const std::string top = face_facing(box["bodyId"], 1);
  const json raised = result_of("body.relief", {{"canvas", canvas}, {"face", top}, {"resolution", 1}, {"width", 20}});
  const json& low = raised["boundingBox"]["min"];
  const json& high = raised["boundingBox"]["max"];
  EXPECT_NEAR(low["z"].get<double>(), 10, 1e-5);
  const json& shelf = box["boundingBox"];
  // Minimum plus maximum is twice the centre, so equal sums mean equal centres.
  EXPECT_NEAR(low["x"].get<double>() + high["x"].get<double>(), shelf["min"]["x"].get<double>() + shelf["max"]["x"].get<double>(), 1e-5);
  EXPECT_NEAR(low["y"].get<double>() + high["y"].get<double>(), shelf["min"]["y"].get<double>() + shelf["max"]["y"].get<double>(), 1e-5);
  EXPECT_NEAR(high["x"].get<double>() - low["x"].get<double>(), 20, 1e-5);

  // A curved face is refused with the relief's own advice.
  const json cylinder = result_of("body.cylinder", {{"radius", 2}, {"height", 5}});
  int curved = 0;
  for (const json& face : cylinder["faceIds"]) {
    const json reply = ask("body.relief", {{"canvas", canvas}, {"face", face}, {"resolution", 1}});
    // The flat caps accept a relief, even one of 40 x 20 mm on a face 4 mm across; only the curved
    // side should get past this line.
    if (reply["ok"] == true) continue;
    ++curved;
    EXPECT_EQ(reply["error"]["messageId"], "sketch.support_face_not_flat");
    EXPECT_EQ(reply["error"]["hintId"], "support_curved_face.relief");
  }
  EXPECT_EQ(curved, 1);
  // The second case lacks a support as well, which shows that the canvas is checked before the
  // support.
  expect_refusals("body.relief", {{"no support", {{"canvas", canvas}}, "INVALID_ARGUMENT", "sketch.support_none_given",
                                   nullptr, nullptr, "sketch.support_exactly_one.hint"},
                                  {"unknown canvas first", {{"canvas", "cv:7"}}, "UNKNOWN_ENTITY", "entity.unknown_canvas"}});

  // A fully transparent picture reads as white: a light relief at its full height all over.
  const std::string clear = import(test::png_file(4, 4, 2, std::vector<std::uint8_t>(32, 0)));
  // The stored bytes are all zero, so the grey under the transparency is black; reaching 4 mm
  // shows that the alpha decides the tone, not that grey.
  const json ghost = result_of("body.relief", {{"canvas", clear}, {"plane", "XY"}, {"width", 8}, {"resolution", 1}});
  EXPECT_EQ(ghost["boundingBox"]["min"]["z"], 0.0);
  EXPECT_EQ(ghost["boundingBox"]["max"]["z"], 4.0);
  ok("doc.undo");
  EXPECT_EQ(error_of("query.measure", {{"entities", {ghost["bodyId"]}}})["code"], "UNKNOWN_ENTITY");
  EXPECT_EQ(result_of("query.canvas", {{"canvas", clear}})["canvasId"], clear);
}

}  // namespace
}  // namespace kelvo::e2e
