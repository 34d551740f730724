// Mesh, picture and drawing files as the real core writes them (a 10 mm cube as OBJ, text STL and
// 3MF; a sketch as DXF), as ezdxf writes a drawing, and as a picture writer writes a PNG or a JPEG,
// damaged as a file is damaged in transit or by a careless writer. Each is read whole, with what it
// left out counted, or refused naming the line, vertex, item or member; by every road a file comes
// in by, and by a recovery after a killed core. Never a different size, scale or count without a
// word.
#include <cstring>
#include <functional>
#include <regex>

#include "base/base64.hpp"
#include "core_runner.hpp"
#include "picture_files.hpp"

namespace kelvo::e2e {
namespace {

// The text with the first match of `pattern` replaced by `replacement` (its groups as $1...).
std::string first_replaced(const std::string& text, const std::string& pattern, const std::string& replacement) {
  return std::regex_replace(text, std::regex(pattern), replacement, std::regex_constants::format_first_only);
}

// A 3MF package with its model part's text altered as `alter` does: the core's writer stores it
// deflated, so the package is unpacked and packed again by Python's zip module.
std::string three_mf_altered(const std::string& package, const std::function<std::string(std::string)>& alter,
                             const fs::path& scratch) {
  static constexpr const char* kRepack =
      "import sys, zipfile\n"
      "source, model, target = sys.argv[1:4]\n"
      "with zipfile.ZipFile(source) as given:\n"
      "    parts = [(item.filename, given.read(item.filename)) for item in given.infolist()]\n"
      "if target == '-':\n"
      "    open(model, 'wb').write(dict(parts)['3D/3dmodel.model'])\n"
      "else:\n"
      "    with zipfile.ZipFile(target, 'w', zipfile.ZIP_DEFLATED) as written:\n"
      "        for name, data in parts:\n"
      "            written.writestr(name, open(model, 'rb').read() if name == '3D/3dmodel.model' else data)\n";
  const fs::path in = scratch / "in.3mf", model = scratch / "3dmodel.model", out = scratch / "out.3mf";
  test::write_text(in, package);
  program_output("/usr/bin/python3", {"-c", kRepack, in.string(), model.string(), "-"}, scratch);
  test::write_text(model, alter(test::read_text(model)));
  program_output("/usr/bin/python3", {"-c", kRepack, in.string(), model.string(), out.string()}, scratch);
  return test::read_text(out);
}

// The PNG with its header's byte `at` (from the file's start) set to `value`.
std::string png_byte_set(std::string png, std::size_t at, char value) {
  png[at] = value;
  return png;
}

std::string be32(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

// The PNG with its first pixel data chunk's length stated `more` bytes longer than it is.
std::string png_chunk_lying(std::string png, std::uint32_t more) {
  const std::size_t type = png.find("IDAT");
  const std::uint32_t length = static_cast<std::uint32_t>(static_cast<unsigned char>(png[type - 4])) << 24 |
                               static_cast<std::uint32_t>(static_cast<unsigned char>(png[type - 3])) << 16 |
                               static_cast<std::uint32_t>(static_cast<unsigned char>(png[type - 2])) << 8 |
                               static_cast<unsigned char>(png[type - 1]);
  png.replace(type - 4, 4, be32(length + more));
  return png;
}

// The PNG's header claiming `height` rows, over the pixel data of the rows it holds.
std::string png_claiming_rows(std::string png, std::uint32_t height) {
  png.replace(20, 4, be32(height));
  return png;
}

class DamagedFiles : public CoreSession {
protected:
  void SetUp() override {
    start(core_binary(), {{"KELVO_OPEN_EXTERNAL", "off"}});
    ok("doc.new");
    ok("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
    obj = exported("export.obj", "cube.obj", json::object());
    stl = exported("export.stl", "cube.stl", {{"format", "ascii"}});
    binary_stl = exported("export.stl", "cube-binary.stl", {{"format", "binary"}});
    three_mf = exported("export.3mf", "cube.3mf", json::object());
    const std::string sketch = result_of("sketch.new", {{"plane", "XY"}})["sketchId"];
    ok("sketch.draw", {{"sketchId", sketch},
                       {"curves", {{{"type", "line"}, {"start", xy(0, 0)}, {"end", xy(10, 0)}},
                                   {{"type", "circle"}, {"center", xy(20, 0)}, {"radius", 5}}}}});
    dxf = exported("export.dxf", "part.dxf", {{"sketchId", sketch}});
    ok("doc.new");
  }
  std::string exported(const std::string& command, const std::string& name, json args) {
    args["path"] = (files.path() / name).string();
    ok(command, args);
    return test::read_text(args["path"].get<std::string>());
  }
  // What ezdxf writes for one of its drawings.
  std::string ezdxf_drawing(const std::string& drawing) {
    const fs::path path = files.path() / (drawing + ".dxf");
    program_output("/usr/bin/python3", {KELVO_EZDXF_DRAWINGS, drawing, path.string()}, files.path());
    return test::read_text(path);
  }

  test::TempDir files;
  std::string obj, stl, binary_stl, three_mf, dxf;
};

// The text with every match of `pattern` replaced by `replacement`.
std::string every_replaced(const std::string& text, const std::string& pattern, const std::string& replacement) {
  return std::regex_replace(text, std::regex(pattern), replacement);
}

// The binary STL with its first facet's first corner at x = `x`, as a float.
std::string first_corner_at(std::string stl, float x) {
  std::memcpy(stl.data() + 84 + 12, &x, sizeof x);  // the format is little-endian, as this machine
  return stl;
}

// The file a command reads, and where its support goes.
struct Format {
  const char* extension;
  json place;  // the arguments that say where the file lands
};

Format format_of(const std::string& command) {
  if (command == "import.png") return {".png", {{"support", {{"plane", "XY"}}}}};
  if (command == "import.jpeg") return {".jpg", {{"support", {{"plane", "XY"}}}}};
  if (command == "import.dxf") return {".dxf", {{"plane", "XY"}}};
  return {command == "import.obj" ? ".obj" : command == "import.stl" ? ".stl" : ".3mf", json::object()};
}

// Every road a file comes in by answers alike for each alteration: the import by content and by
// path, the open of a document whose recipe imports it, and a recovery after the core that had that
// document open was killed; a file refused is refused by its line, vertex, item or member on each of
// them, and by the roads that build a document as a part too (inserted, put in a placement's stead,
// derived from). What is read comes in at the same count everywhere, with what it left out counted.
TEST_F(DamagedFiles, EveryRoadReadsEachFileWholeOrRefusesItNamingWhatItCannotRead) {
  const std::string fit_spline = ezdxf_drawing("fit-spline");
  const std::string block_insert = ezdxf_drawing("block-insert");
  const std::string ring_only = ezdxf_drawing("ring-only");
  const std::string png = test::ramp_png(40, 30, 1);
  const std::string jpeg = test::ramp_jpeg(40, 30);
  const auto three_mf_with = [&](const std::string& pattern, const std::string& replacement) {
    return three_mf_altered(three_mf, [&](std::string model) { return first_replaced(model, pattern, replacement); },
                            files.path());
  };
  // The line `start` begins on, its newline first.
  const auto line_of = [](const std::string& text, const std::string& start) {
    return std::to_string(2 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(text.find(start)), '\n'));
  };
  const struct Case {
    const char* what;
    const char* command;
    std::string bytes;
    const char* message_id;  // of the refusal; nullptr: read
    std::string said;        // in the refusal; read: in the drawing's skipped list, or nothing
    std::uint64_t count;     // read: triangles, curves or pixels across
    std::uint64_t left_out = 0;  // read: the OBJ faces left out
  } cases[] = {
      {"the OBJ file as written", "import.obj", obj, nullptr, "", 12},
      {"an OBJ face naming vertex 0", "import.obj", first_replaced(obj, R"(\nf \d+)", "\nf 0"),
       "kernel.obj_file_corner_names_zero", "Line " + line_of(obj, "\nf ") + " of that OBJ file gives the face corner \"0/", 0},
      {"an OBJ face naming a vertex past the end", "import.obj", first_replaced(obj, R"(\nf \d+)", "\nf 99"),
       "kernel.obj_file_corner_names_nothing", "corner \"99/2/2\", which names a vertex the file has not given: it gives 4", 0},
      {"an OBJ face counting back past the first vertex", "import.obj", first_replaced(obj, R"(\nf \d+)", "\nf -5"),
       "kernel.obj_file_corner_names_nothing", "corner \"-5/2/2\"", 0},
      {"an OBJ corner past 64 bits", "import.obj", first_replaced(obj, R"(\nf \d+)", "\nf 99999999999999999999"),
       "kernel.obj_file_corner_names_nothing", "corner \"99999999999999999999/2/2\"", 0},
      {"an OBJ corner 2^32 + 2", "import.obj", first_replaced(obj, R"(\nf \d+)", "\nf 4294967298"),
       "kernel.obj_file_corner_names_nothing", "corner \"4294967298/2/2\"", 0},
      {"an OBJ corner 2^64 + 3", "import.obj", first_replaced(obj, R"(\nf \d+)", "\nf 18446744073709551619"),
       "kernel.obj_file_corner_names_nothing", "corner \"18446744073709551619/2/2\"", 0},
      {"an OBJ vertex without its z", "import.obj", first_replaced(obj, R"(\nv (\S+) (\S+) \S+)", "\nv $1 $2"),
       "kernel.obj_file_line_too_few_numbers", "Line " + line_of(obj, "\nv ") + " of that OBJ file gives a vertex only 2 numbers", 0},
      {"an OBJ number with letters after it", "import.obj", first_replaced(obj, R"(\nv (\S+))", "\nv 10abc"),
       "kernel.obj_file_line_not_number", "gives \"10abc\" where a number belongs", 0},
      {"an OBJ number with a decimal comma", "import.obj", first_replaced(obj, R"(\nv (\S+))", "\nv 10,5"),
       "kernel.obj_file_line_not_number", "gives \"10,5\" where a number belongs", 0},
      {"the OBJ file after a byte-order mark", "import.obj", "\xEF\xBB\xBF" + obj, nullptr, "", 12},
      {"an OBJ face naming one vertex twice", "import.obj", obj + "f 1 1 2\n", nullptr, "", 12, 1},
      {"an OBJ face going on past a backslash", "import.obj", first_replaced(obj, R"(\nf (\S+) )", "\nf $1 \\\n"), nullptr, "", 12},
      {"the OBJ file's lines ended by lone CRs", "import.obj", every_replaced(obj, "\n", "\r"), nullptr, "", 12},
      {"an OBJ vertex at x = 1e30", "import.obj", first_replaced(obj, R"(\nv (\S+))", "\nv 1e30"),
       "import.point_past_model_reach",
       "puts the vertex on line " + line_of(obj, "\nv ") + " at (1e+30, ", 0},
      {"the STL file as written", "import.stl", stl, nullptr, "", 12},
      {"an STL number with a decimal comma", "import.stl", first_replaced(stl, R"(vertex (\S+))", "vertex 10,5"),
       "kernel.stl_file_line_unreadable", "Line 4 of that STL file gives \"10,5\" where a number belongs", 0},
      {"the STL file after a byte-order mark", "import.stl", "\xEF\xBB\xBF" + stl, nullptr, "", 12},
      {"STL facet normals of no numbers", "import.stl", every_replaced(stl, R"(normal \S+ \S+ \S+)", "normal nan nan nan"),
       nullptr, "", 12},
      {"the STL file's lines ended by lone CRs", "import.stl", every_replaced(stl, "\n", "\r"), nullptr, "", 12},
      {"a binary STL corner at x = 3e38", "import.stl", first_corner_at(binary_stl, 3e38f), "import.point_past_model_reach",
       "puts a corner of facet 1 at (3.0000000054977558e+38, ", 0},
      {"the 3MF file as written", "import.3mf", three_mf, nullptr, "", 12},
      {"a 3MF unit the format lacks", "import.3mf", three_mf_with(R"(unit="millimeter")", R"(unit="furlong")"),
       "kernel.3mf_file_unit_unknown", "gives its unit as \"furlong\", which is none of the six", 0},
      {"a 3MF unit in capitals", "import.3mf", three_mf_with(R"(unit="millimeter")", R"(unit="INCH")"),
       "kernel.3mf_file_unit_unknown", "gives its unit as \"INCH\"", 0},
      {"a 3MF coordinate left empty", "import.3mf", three_mf_with(R"(<vertex x="[^"]*")", R"(<vertex x="")"),
       "kernel.3mf_vertex_coordinate_not_number", "gives vertex 0 of object 1 the x coordinate \"\", which is not a number", 0},
      {"a 3MF coordinate with letters after it", "import.3mf", three_mf_with(R"(<vertex x="[^"]*")", R"(<vertex x="10abc")"),
       "kernel.3mf_vertex_coordinate_not_number", "the x coordinate \"10abc\"", 0},
      {"a 3MF coordinate with a decimal comma", "import.3mf", three_mf_with(R"(<vertex x="[^"]*")", R"(<vertex x="10,5")"),
       "kernel.3mf_vertex_coordinate_not_number", "the x coordinate \"10,5\"", 0},
      {"a 3MF build transform all zero", "import.3mf",
       three_mf_with(R"x(<item objectid="(\d+)")x", R"(<item objectid="$1" transform="0 0 0 0 0 0 0 0 0 0 0 0")"),
       "kernel.3mf_build_item_flattens", "places build item 1 (object 1) by a transform that flattens it to nothing: its "
       "matrix is all zero", 0},
      {"a 3MF triangle's corner 2^32 + 5", "import.3mf", three_mf_with(R"(v2="\d+")", R"(v2="4294967301")"),
       "kernel.3mf_triangle_names_no_vertex", "the vertex \"4294967301\" as its corner v2, where the object gives 8 vertices", 0},
      {"a 3MF build item naming object 2^32 + 2", "import.3mf",
       three_mf_with(R"x(<item objectid="(\d+)")x", R"(<item objectid="4294967298")"), "kernel.3mf_file_id_not_whole",
       "gives build item 1 the objectid \"4294967298\", which is no 3MF id", 0},
      {"a 3MF build item moved 1e12 along x", "import.3mf",
       three_mf_with(R"x(<item objectid="(\d+)")x", R"(<item objectid="$1" transform="1 0 0 0 1 0 0 0 1 1e12 0 0")"),
       "import.point_past_model_reach", "as build item 1 places it, at (999999995", 0},
      {"a singular 3MF build transform", "import.3mf",
       three_mf_with(R"x(<item objectid="(\d+)")x", R"(<item objectid="$1" transform="1 0 0 0 1 0 1 1 0 0 0 0")"),
       "kernel.3mf_build_item_flattens", "its matrix is singular", 0},
      {"the PNG as written", "import.png", png, nullptr, "", 40},
      {"a PNG cut short", "import.png", png.substr(0, png.size() / 2), "image.undecodable",
       "The image could not be decoded - the file is damaged", 0},
      {"a PNG claiming more rows than its pixel data holds", "import.png", png_claiming_rows(png, 60), "image.undecodable",
       "(the decoder said: not enough pixels)", 0},
      {"a palette PNG with no palette", "import.png", png_byte_set(png, 25, '\x03'), "image.undecodable",
       "The image could not be decoded", 0},
      {"a PNG chunk whose length lies", "import.png", png_chunk_lying(png, 1000), "image.undecodable",
       "The image could not be decoded", 0},
      {"a PNG claiming 2,000,000,000 x 2,000,000,000 pixels", "import.png",
       test::header_only_png(2'000'000'000, 2'000'000'000), "image.too_many_pixels",
       "The image is 2000000000 x 2000000000 pixels, more than the 100 million Kelvo will decode for one picture", 0},
      {"the JPEG as written", "import.jpeg", jpeg, nullptr, "", 40},
      {"a JPEG cut short", "import.jpeg", jpeg.substr(0, jpeg.size() * 2 / 3), "image.undecodable",
       "The image could not be decoded", 0},
      {"the DXF file as written", "import.dxf", dxf, nullptr, "", 2},
      {"a DXF number with letters after it", "import.dxf", first_replaced(dxf, R"(\n40\n5\.0\n)", "\n40\n40.0abc\n"),
       "dxf_read.number_unreadable", " of that DXF gives group 40 the value \"40.0abc\", which is not a number", 0},
      {"ezdxf's spline through fit points alone", "import.dxf", fit_spline, nullptr, "", 1},
      {"ezdxf's block inserted at scale 0", "import.dxf",
       first_replaced(block_insert, R"x(\n  2\nRING\n( 10\n50))x", "\n  2\nRING\n 41\n0.0\n$1"), nullptr, "INSERT at scale 0", 1},
      {"ezdxf's drawing of only a block inserted at scale 0", "import.dxf",
       first_replaced(ring_only, R"x(\n  2\nRING\n( 10\n50))x", "\n  2\nRING\n 41\n0.0\n$1"), "dxf_read.everything_left_out",
       "holds no geometry Kelvo can import: all it draws was left out (INSERT at scale 0)", 0},
      {"ezdxf's spline through 1,001 fit points alone", "import.dxf", ezdxf_drawing("many-fit"), "dxf_read.everything_left_out",
       "(SPLINE through more than 1000 fit points, the most a spline is fitted through)", 0},
      {"ezdxf's line to 1e18 mm", "import.dxf", ezdxf_drawing("far-line"), "import.point_past_model_reach",
       "DXF file puts the LINE on line ", 0},
      // A billionth of 5 m is 5 micrometres, five times the least a sketch holds: read as drawn.
      {"ezdxf's 5 m line in a block inserted at a billionth", "import.dxf", ezdxf_drawing("tiny-block"), nullptr, "", 1},
      {"the DXF file's lines ended by lone CRs", "import.dxf", every_replaced(dxf, "\r?\n", "\r"), nullptr, "", 2},
  };

  // What one road answered: a refusal naming the fault, or the file's count read and what it left
  // out counted.
  const auto road = [&](const Case& c, const std::string& name, const json& reply) {
    SCOPED_TRACE(name);
    const json& said = reply["ok"] == true ? reply["result"] : reply["error"];
    std::cout << "[ figures ] " << c.what << " by " << name << ": "
              << (reply["ok"] == true ? said.dump().substr(0, 160) : said.value("message", "")) << "\n";
    if (c.message_id) {
      ASSERT_NE(reply["ok"], true) << reply;
      const std::string words = json(c.said).dump();
      EXPECT_NE(reply.dump().find(words.substr(1, words.size() - 2)), std::string::npos) << reply;
      if (name.starts_with("import")) {
        EXPECT_EQ(said["code"], "IMPORT_FAILED") << reply;
        EXPECT_EQ(said["messageId"], c.message_id) << reply;
      }
      return;
    }
    ASSERT_EQ(reply["ok"], true) << reply;
    if (!name.starts_with("import")) return;
    const std::string command = c.command;
    if (command == "import.png" || command == "import.jpeg") {
      EXPECT_EQ(said["widthPx"], c.count) << said;
    } else if (command == "import.dxf") {
      EXPECT_EQ(said["curveIds"].size(), c.count) << said;
      EXPECT_EQ(said["skipped"], c.said.empty() ? json::array() : json::array({c.said})) << said;
    } else {
      EXPECT_EQ(said["triangles"], c.count) << said;
      EXPECT_NEAR(said["boundingBox"]["max"]["z"].get<double>(), 10, 1e-6) << said;
      if (command == "import.obj") {
        EXPECT_EQ(said["skippedFaces"], c.left_out) << said;
      }
    }
  };
  // The client's document holds what the file reads as, at the file's own count.
  const auto holds = [&](test::WsClient& on, const Case& c) {
    const std::string command = c.command;
    if (command == "import.png" || command == "import.jpeg") {
      EXPECT_EQ(ok(on, "query.canvas", {{"canvas", "cv:1"}})["result"]["widthPx"], c.count);
    } else if (command == "import.dxf") {
      const json sketch = ok(on, "query.sketch", {{"sketchId", "sk:1"}})["result"];
      EXPECT_EQ(sketch["curveTotal"], c.count) << sketch;
      if (std::string(c.what).find("spline") != std::string::npos) {
        EXPECT_EQ(sketch["curves"][0]["type"], "spline");
      }
    } else {
      EXPECT_EQ(ok(on, "query.reference_mesh", {{"meshId", "rm:1"}})["result"]["triangleCount"], c.count);
    }
  };
  std::vector<std::string> parts;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A client of its own for each file: one client's commands are held to a rate, and this table
    // sends many.
    const std::unique_ptr<test::WsClient> on = core->connect();
    const Format format = format_of(c.command);
    json args = format.place;
    args["content"] = base64url_encode(c.bytes);
    args["name"] = "parts";
    const std::string part = (files.path() / ("part" + std::to_string(parts.size()) + ".kelvo")).string();
    parts.push_back(part);
    const json operations = {{{"command", "doc.new"}, {"args", json::object()}}, {{"command", c.command}, {"args", args}}};
    test::write_text(part, json{{"kelvo", 1}, {"generator", ""}, {"savedAt", ""}, {"operations", operations}}.dump());

    ok(*on, "doc.new");
    const std::uint64_t at = revision(*on);
    road(c, "import", ask(*on, c.command, args));
    if (c.message_id) {
      EXPECT_EQ(revision(*on), at) << "a refusal changes nothing";
    }
    ok(*on, "doc.new");
    const std::string file = (files.path() / (std::string("file") + format.extension)).string();
    test::write_text(file, c.bytes);
    json by_path = format.place;
    by_path["path"] = file;
    road(c, "import by path", ask(*on, c.command, by_path));
    json opened = ask(*on, "doc.open", {{"path", part}});
    if (opened["ok"] == true && opened["result"].contains("failedSteps")) {
      opened = {{"ok", false}, {"error", opened["result"]["failedSteps"][0]["refusal"]}};
    } else if (opened["ok"] == true) {
      holds(*on, c);
    }
    road(c, "doc.open", opened);
    if (!c.message_id) continue;
    // A file a part's recipe cannot read leaves no part to build from.
    ok(*on, "doc.new");
    road(c, "assembly.insert_component", ask(*on, "assembly.insert_component", {{"path", part}}));
    ok(*on, "doc.new");
    ok(*on, "body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
    ok(*on, "assembly.create_component", {{"bodies", {"bd:1"}}, {"name", "Block"}});
    road(c, "assembly.replace_component", ask(*on, "assembly.replace_component", {{"occurrence", "oc:1"}, {"path", part}}));
    ok(*on, "doc.new");
    road(c, "body.derive", ask(*on, "body.derive", {{"path", part}}));
  }

  // Outside programs read what was accepted as it was read: the OBJ face naming one vertex twice is
  // a line to assimp, and admesh finds the one triangle without area it makes.
  for (const Case& c : cases) {
    if (std::string(c.command) != "import.obj" || c.message_id || c.what == std::string("the OBJ file after a byte-order mark")) {
      continue;
    }
    SCOPED_TRACE(c.what);
    const fs::path file = files.path() / "outside.obj";
    test::write_text(file, c.bytes);
    const json read = json::parse(program_output("/usr/bin/python3", {KELVO_OUTSIDE_READERS, file.string()}, files.path()));
    for (const json& reader : read["readers"]) {
      if (reader["reader"] == "assimp") {
        EXPECT_EQ(reader["faces"], c.count + c.left_out) << read;
      }
      if (reader["reader"] == "admesh") {
        EXPECT_EQ(reader["degenerateFacets"], c.left_out) << read;
      }
    }
  }

  // And a recovery: a core that had each document open in a tab of its own is killed, and its
  // recording brings every one back as the open did.
  const json recovered = recovered_after(
      [&](test::WsClient& on) {
        for (const std::string& part : parts) {
          ok(on, "doc.new", {{"keepCurrent", true}});
          ok(on, "doc.open", {{"path", part}});
        }
      },
      files.path() / "journal");
  const std::size_t back = each_recovered_part(recovered, std::size(cases), [&](std::size_t i, const json& document) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    if (document.contains("failedSteps")) {
      road(c, "doc.recover", {{"ok", false}, {"error", document["failedSteps"][0]["refusal"]}});
      return;
    }
    road(c, "doc.recover", {{"ok", true}, {"result", document}});
    holds(*client, c);
  });
  EXPECT_EQ(back, parts.size());
}

}  // namespace
}  // namespace kelvo::e2e
