// Real parts modelled on the real kelvo-core, each written in every format it goes to and read back
// twice: by the core's own import, and by the programs people read such files with (gmsh, admesh,
// assimp, the slicer's command line, the glTF validator, ezdxf; outside_readers.py runs them). Volumes, closedness and
// triangles without area are compared, so that a file nobody else can read is a failure here.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <regex>
#include <sstream>

#include "core_runner.hpp"
#include "kelvo/geometry.hpp"
#include "nested_files.hpp"
#include "surface_checks.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// What the outside programs found in one file: the readers' answers, by reader name.
json read_outside(const fs::path& file, const fs::path& scratch) {
  const fs::path out = scratch / (file.filename().string() + ".readers");
  std::vector<std::string> texts{"PATH=/usr/bin:/bin", "HOME=" + scratch.string(), "LC_ALL=C.UTF-8"};
  std::vector<char*> env;
  for (std::string& text : texts) env.push_back(text.data());
  env.push_back(nullptr);
  const pid_t pid = spawn("/usr/bin/python3", {KELVO_OUTSIDE_READERS, file.string()}, env.data(), out, scratch / "stderr");
  EXPECT_GT(pid, 0);
  EXPECT_EQ(wait_exit(pid, std::chrono::minutes(4)), 0) << test::read_text(scratch / "stderr");
  std::istringstream lines(test::read_text(out));
  std::string line, last;
  while (std::getline(lines, line)) {
    if (!line.empty()) last = line;
  }
  json by_reader = json::object();
  const json answer = json::parse(last, nullptr, false);
  if (!answer.is_object()) {
    ADD_FAILURE() << file << ": the readers said " << test::read_text(out);
    return by_reader;
  }
  // A reader that could not run at all is an empty answer, whose every check then fails.
  for (const char* name : {"gmsh", "admesh", "stl triangles", "assimp", "prusa-slicer", "gltf-validator", "ezdxf"}) {
    by_reader[name] = json::object();
  }
  for (const json& reader : answer["readers"]) by_reader[reader.value("reader", "")] = reader;
  return by_reader;
}

// Two corners at one point, or a height below a ten-billionth of the longest edge.
std::size_t triangles_without_area(const std::vector<double>& p, const std::vector<std::uint32_t>& t) {
  std::size_t count = 0;
  for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
    const Vec3 a{p[3 * t[i]], p[3 * t[i] + 1], p[3 * t[i] + 2]};
    const Vec3 b{p[3 * t[i + 1]], p[3 * t[i + 1] + 1], p[3 * t[i + 1] + 2]};
    const Vec3 c{p[3 * t[i + 2]], p[3 * t[i + 2] + 1], p[3 * t[i + 2] + 2]};
    const Vec3 n = cross3(sub3(b, a), sub3(c, a));
    const double longest = std::max({dot3(sub3(b, a), sub3(b, a)), dot3(sub3(c, b), sub3(c, b)), dot3(sub3(a, c), sub3(a, c))});
    if (!(std::sqrt(dot3(n, n)) > 1e-10 * longest)) ++count;
  }
  return count;
}

void expect_near_relative(double found, double expected, double relative, const std::string& what) {
  EXPECT_NEAR(found, expected, relative * std::abs(expected)) << what;
}

class ExchangeReaders : public CoreSession {
protected:
  void SetUp() override {
    start(core_binary(), {{"KELVO_OPEN_EXTERNAL", "off"}});
    ok("doc.new");
  }

  std::vector<std::vector<double>> points_of(const json& edge) {
    std::vector<std::vector<double>> points;
    for (std::size_t i = 0; i + 2 < edge["points"].size(); i += 3) {
      points.push_back({edge["points"][i].get<double>(), edge["points"][i + 1].get<double>(),
                        edge["points"][i + 2].get<double>()});
    }
    return points;
  }
  // A box from the origin, its upright edges rounded by `upright`, then the rim at height `rim_z`.
  std::string rounded_box(double w, double d, double h, double upright, double rim, double rim_z) {
    const std::string box = result_of("body.box", {{"width", w}, {"depth", d}, {"height", h}})["bodyId"];
    json uprights = json::array();
    const json before = result_of("query.edges", {{"bodyId", box}});
    for (const json& edge : before["edges"]) {
      const auto p = points_of(edge);
      if (std::abs(p.front()[2] - p.back()[2]) > 1e-6) uprights.push_back({{"edge", edge["id"]}, {"radius", upright}});
    }
    ok("feature.fillet", {{"edges", uprights}});
    const json rounded = result_of("query.edges", {{"bodyId", box}});
    for (const json& edge : rounded["edges"]) {
      const auto p = points_of(edge);
      if (std::all_of(p.begin(), p.end(), [&](const auto& q) { return std::abs(q[2] - rim_z) < 1e-6; })) {
        ok("feature.fillet", {{"edges", {{{"edge", edge["id"]}, {"radius", rim}}}}});
        break;
      }
    }
    return box;
  }
  // The faces of the body whose centroids stand above `z`.
  json faces_above(const std::string& body, double z) {
    json faces = json::array();
    for (int i = 0; i < 64; ++i) {
      const std::string id = "fc:" + body.substr(3) + "." + std::to_string(i);
      const json reply = ask("query.measure", {{"entities", {id}}});
      if (reply["ok"] == true && reply["result"]["entities"][0]["centroid"]["z"].get<double>() > z) faces.push_back(id);
    }
    return faces;
  }
  // The enclosure of a moulded part: the rounded box shelled open at its top, the wall inward.
  std::string enclosure(double w, double d, double h, double upright, double bottom, double wall) {
    const std::string box = rounded_box(w, d, h, upright, bottom, 0);
    ok("feature.shell", {{"faces", {face_facing(box, 1)}}, {"thickness", wall}});
    return box;
  }
  std::string mesh_box(double side, json origin = xyz(0, 0, 0)) {
    const std::string box =
        result_of("body.box", {{"width", side}, {"depth", side}, {"height", side}, {"origin", origin}})["bodyId"];
    return result_of("body.to_mesh", {{"body", box}})["bodyId"];
  }

  // The body exported in the format, read back by the core's import and by the outside readers.
  void check_export(const std::string& body, bool exact, const std::string& format, const std::string& extension) {
    SCOPED_TRACE(format);
    const fs::path file = files.path() / (body.substr(3) + "-" + std::to_string(++exports) + extension);
    const json written = ask("export." + format, {{"path", file.string()}, {"bodies", {body}}});
    ASSERT_EQ(written["ok"], true) << written;
    const json readers = read_outside(file, files.path());
    const double volume = exact ? this->volume(body) : 0.0;
    if (exact && (format == "step" || format == "iges")) {
      const json imported = result_of("import." + format, {{"path", file.string()}});
      ASSERT_EQ(imported["bodyIds"].size(), 1u) << imported;
      expect_near_relative(this->volume(imported["bodyIds"][0]), volume, 1e-6, "our import");
      const json& gmsh = readers["gmsh"];
      EXPECT_EQ(gmsh.value("solids", json()), 1) << gmsh;
      EXPECT_EQ(gmsh.value("facesWithoutArea", json()), 0) << gmsh;
      expect_near_relative(gmsh.value("volume", 0.0), volume, 1e-6, "gmsh");
      return;
    }
    const std::uint64_t triangles = written["result"]["triangles"];
    EXPECT_EQ(written["result"]["watertight"], true);
    // What a reader welds and sums from the triangles as the file holds them (for glTF, through
    // assimp): glTF holds metres.
    const json& summed = readers["stl triangles"];
    const double unit = format == "gltf" ? 1e9 : 1.0;
    const double file_volume = summed.value("volume", 0.0) * unit;
    EXPECT_EQ(summed.value("triangles", json()), triangles) << summed;
    EXPECT_EQ(summed.value("twoCornersAtOnePoint", json()), 0) << summed;
    EXPECT_EQ(summed.value("closed", json()), true) << summed;
    // The triangles follow an exact body within the export tolerance.
    expect_near_relative(file_volume, exact ? volume : mesh_volume, exact ? 2e-3 : 1e-6, "the file's triangles");
    const json& admesh = readers["admesh"];
    EXPECT_EQ(admesh.value("ok", json()), true) << admesh;
    EXPECT_EQ(admesh.value("facets", json()), triangles) << admesh;
    EXPECT_EQ(admesh.value("degenerateFacets", json()), 0) << admesh;
    EXPECT_EQ(admesh.value("disconnectedFacets", json()), 0) << admesh;
    EXPECT_EQ(admesh.value("backwardsEdges", json()), 0) << admesh;
    if (format != "stl") {
      const json& assimp = readers["assimp"];
      EXPECT_EQ(assimp.value("ok", json()), true) << assimp;
      EXPECT_EQ(assimp.value("faces", json()), triangles) << assimp;
    }
    if (format == "3mf") {
      const json& slicer = readers["prusa-slicer"];
      EXPECT_EQ(slicer.value("ok", json()), true) << slicer;
      EXPECT_EQ(slicer.value("manifold", json()), true) << slicer;
      EXPECT_EQ(slicer.value("facets", json()), triangles) << slicer;
      expect_near_relative(slicer.value("volume", 0.0), file_volume, 1e-3, "the slicer");
    }
    if (format == "stl") stl_points = summed.value("points", std::uint64_t{0});
    // A mesh body's OBJ lists its vertices as the body holds them: as many as the points they are at.
    if (format == "obj" && !exact) {
      std::istringstream lines(test::read_text(file));
      std::uint64_t vertices = 0;
      for (std::string line; std::getline(lines, line);) vertices += line.rfind("v ", 0) == 0 ? 1 : 0;
      EXPECT_EQ(vertices, stl_points);
    }
    if (format == "gltf") {
      const json& validator = readers["gltf-validator"];
      EXPECT_EQ(validator.value("ok", json()), true) << validator;
      EXPECT_EQ(validator.value("errors", json()), 0) << validator;
      EXPECT_EQ(validator.value("warnings", json()), 0) << validator;
      return;  // the core reads no glTF
    }
    const json imported = result_of("import." + format, {{"path", file.string()}});
    EXPECT_EQ(imported["triangles"], triangles);
    const std::string copy = result_of("body.from_reference_mesh", {{"mesh", imported["meshId"]}})["bodyId"];
    expect_near_relative(this->volume(copy), file_volume, 1e-5, "our import");
  }

  TempDir files;
  int exports = 0;
  double mesh_volume = 0.0;
  std::uint64_t stl_points = 0;
};

// The parts each format is checked on, one test each so that no one test runs for minutes.
class ExchangeReadersOfAPart : public ExchangeReaders, public ::testing::WithParamInterface<std::size_t> {
public:
  struct ExchangePart {
    const char* name;
    bool exact;
    std::function<std::string(ExchangeReadersOfAPart&)> build;
  };
  static const std::vector<ExchangePart>& parts() {
    static const std::vector<ExchangePart> table = {
      {"the enclosure, 80 x 50 x 30, rounds 6 and 3, a 2 mm shell", true, [](ExchangeReadersOfAPart& t) { return t.enclosure(80, 50, 30, 6, 3, 2); }},
      {"40 x 30 x 20, rounds 6 and 3, a 2 mm shell", true, [](ExchangeReadersOfAPart& t) { return t.enclosure(40, 30, 20, 6, 3, 2); }},
      {"40 x 30 x 20, rounds 6 and 2, a 2 mm shell: the inner round closes up", true,
       [](ExchangeReadersOfAPart& t) { return t.enclosure(40, 30, 20, 6, 2, 2); }},
      {"40 x 30 x 20, rounds 5 and 2, a 1.5 mm shell", true, [](ExchangeReadersOfAPart& t) { return t.enclosure(40, 30, 20, 5, 2, 1.5); }},
      {"40 x 30 x 20, rounds 4 and 4, a 2 mm shell", true, [](ExchangeReadersOfAPart& t) { return t.enclosure(40, 30, 20, 4, 4, 2); }},
      {"a lid thickened from the rounded top of a box", true,
       [](ExchangeReadersOfAPart& t) {
         const std::string box = t.rounded_box(40, 30, 20, 6, 3, 20);
         const std::string sheet = t.result_of("feature.offset", {{"faces", t.faces_above(box, 16)}, {"distance", 1}})["bodyId"];
         t.ok("feature.thicken", {{"body", sheet}, {"thickness", 2}});
         return sheet;
       }},
      {"a hollowed mesh", false,
       [](ExchangeReadersOfAPart& t) {
         const std::string cube = t.mesh_box(30);
         t.ok("feature.hollow", {{"body", cube}, {"thickness", 2}});
         return cube;
       }},
      {"a lattice", false,
       [](ExchangeReadersOfAPart& t) {
         const std::string cube = t.mesh_box(20);
         t.ok("feature.lattice", {{"body", cube}, {"pattern", "wireframe"}, {"strutDiameter", 2}});
         return cube;
       }},
      {"a gyroid in a skin, from its field", false,
       [](ExchangeReadersOfAPart& t) {
         const json nodes = {{{"type", "box"}, {"center", xyz(0, 0, 0)}, {"size", xyz(20, 20, 20)}},
                             {{"type", "shell"}, {"of", {0}}, {"thickness", 2}},
                             {{"type", "gyroid"}, {"cellSize", 10}, {"thickness", 1}},
                             {{"type", "intersect"}, {"of", {0, 2}}},
                             {{"type", "union"}, {"of", {1, 3}}}};
         const std::string field = t.result_of("body.field", {{"nodes", nodes}})["bodyId"];
         return t.result_of("body.from_field", {{"body", field}, {"edgeLength", 0.5}})["bodyId"].get<std::string>();
       }},
      {"a mesh ball cut off a rounding error from its middle", false,
       [](ExchangeReadersOfAPart& t) {
         const std::string ball = t.result_of("body.sphere", {{"radius", 10}})["bodyId"];
         const std::string mesh = t.result_of("body.to_mesh", {{"body", ball}})["bodyId"];
         t.ok("feature.combine", {{"target", mesh}, {"tools", {t.mesh_box(30, xyz(-15, 3.3, -15))}}, {"operation", "cut"}});
         return mesh;
       }},
  };
    return table;
  }
};

TEST_P(ExchangeReadersOfAPart, ReadsBackInEveryFormatWithItsVolumeClosedAndNoTriangleWithoutArea) {
  const ExchangePart& part = parts().at(GetParam());
  SCOPED_TRACE(part.name);
  const std::pair<const char*, const char*> exact_formats[] = {{"step", ".step"}, {"iges", ".igs"}};
  const std::pair<const char*, const char*> mesh_formats[] = {
      {"stl", ".stl"}, {"obj", ".obj"}, {"3mf", ".3mf"}, {"gltf", ".glb"}};
  ok("doc.new");
  const std::string body = part.build(*this);
  if (!part.exact) {
    // The mesh the core made: closed, each point one vertex, no triangle without area.
    const json drawn = result_of("query.tessellate", {{"bodyId", body}});
    const auto positions = drawn["positions"].get<std::vector<double>>();
    const auto indices = drawn["indices"].get<std::vector<std::uint32_t>>();
    EXPECT_TRUE(test::count_surface(positions, indices).closed_oriented);
    EXPECT_EQ(triangles_without_area(positions, indices), 0u);
    mesh_volume = volume(body);
  }
  if (part.exact) {
    for (const auto& [format, extension] : exact_formats) check_export(body, true, format, extension);
  }
  for (const auto& [format, extension] : mesh_formats) check_export(body, part.exact, format, extension);
}

INSTANTIATE_TEST_SUITE_P(Parts, ExchangeReadersOfAPart,
                         ::testing::Range<std::size_t>(0, ExchangeReadersOfAPart::parts().size()));

// A sheet-metal blank drawn flat: every curve and bend line reaches the DXF reader on its layer.
TEST_F(ExchangeReaders, AFlatBlankReachesTheDxfReaderWithEveryCurveAndBendLineOnItsLayer) {
  ok("doc.new");
  const std::string sketch = result_of("sketch.new", {{"plane", "XY"}})["sketchId"];
  ok("sketch.draw", {{"sketchId", sketch}, {"curves", {{{"type", "rectangle"}, {"start", xy(0, 0)}, {"end", xy(100, 50)}}}}});
  const json rule = {{"thickness", 1.5}, {"bendRadius", 1.5}, {"kFactor", 0.42},
                     {"relief", {{"type", "rectangular"}, {"width", 2}, {"depth", 4}}}};
  const std::string plate =
      result_of("feature.base_flange", {{"profile", "pr:" + sketch.substr(3) + ".0"}, {"rule", rule}})["bodyId"];
  const json plate_edges = result_of("query.edges", {{"bodyId", plate}});
  for (const json& edge : plate_edges["edges"]) {
    const auto p = points_of(edge);
    if (p.size() == 2 && p[0][1] == 50 && p[1][1] == 50 && p[0][2] == 1.5 && p[1][2] == 1.5) {
      ok("feature.edge_flange", {{"edges", {edge["id"]}}, {"height", 20}});
      break;
    }
  }
  const fs::path dxf = files.path() / "blank.dxf";
  const json flat = result_of("export.flat_pattern", {{"bodyId", plate}, {"path", dxf.string()}});
  const json readers = read_outside(dxf, files.path());
  const json& ezdxf = readers["ezdxf"];
  EXPECT_EQ(ezdxf.value("ok", json()), true) << ezdxf;
  EXPECT_EQ(ezdxf.value("units", json()), 4) << ezdxf;
  std::uint64_t entities = 0;
  const json layers = ezdxf.value("entities", json::object());
  for (const auto& [key, count] : layers.items()) entities += count.get<std::uint64_t>();
  EXPECT_EQ(entities, flat["curves"].get<std::uint64_t>() + flat["bendLines"].get<std::uint64_t>()) << ezdxf;
}

}  // namespace
}  // namespace kelvo

namespace kelvo {
namespace {

// The file's lines starting with `start`, from 0.
std::vector<std::size_t> lines_starting(const std::string& text, const std::string& start) {
  std::vector<std::size_t> found;
  std::istringstream lines(text);
  std::size_t at = 0;
  for (std::string line; std::getline(lines, line); ++at) {
    if (line.rfind(start, 0) == 0) found.push_back(at);
  }
  return found;
}

// The text with `added` put before its line `at` (from 0).
std::string put_before_line(const std::string& text, std::size_t at, const std::string& added) {
  std::size_t offset = 0;
  for (std::size_t line = 0; line < at; ++line) offset = text.find('\n', offset) + 1;
  return text.substr(0, offset) + added + text.substr(offset);
}

// Valid files in the forms writers write and other programs read whole: faces going on past a
// backslash, a closed mesh in two groups on one vertex list, facet normals of no numbers, a STEP
// part placed by a transformation operator, an IGES solid placed by a chain of matrices. Each is
// read whole, counted and measured as an outside reader counts and measures it, and placed where
// the file puts it.
TEST_F(ExchangeReaders, ValidFormsOtherReadersReadWholeAreReadWholeAndWhereTheFilePutsThem) {
  ok("doc.new");
  ok("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  const auto exported = [&](const std::string& command, const std::string& name, json args) {
    args["path"] = (files.path() / name).string();
    ok(command, args);
    return test::read_text(args["path"].get<std::string>());
  };
  // A cube as a writer that shares its corners writes it, each face its own normal.
  const std::string obj =
      "v 0 0 0\nv 10 0 0\nv 10 10 0\nv 0 10 0\nv 0 0 10\nv 10 0 10\nv 10 10 10\nv 0 10 10\nvn 0 0 -1\nvn 0 0 1\n"
      "vn 0 -1 0\nvn 1 0 0\nvn 0 1 0\nvn -1 0 0\nf 1//1 4//1 3//1\nf 1//1 3//1 2//1\nf 5//2 6//2 7//2\nf 5//2 7//2 8//2\n"
      "f 1//3 2//3 6//3\nf 1//3 6//3 5//3\nf 2//4 3//4 7//4\nf 2//4 7//4 6//4\nf 3//5 4//5 8//5\nf 3//5 8//5 7//5\n"
      "f 4//6 1//6 5//6\nf 4//6 5//6 8//6\n";
  const std::string stl = exported("export.stl", "cube.stl", {{"format", "ascii"}});
  ok("body.cylinder", {{"radius", 5}, {"height", 10}, {"origin", xyz(30, 0, 0)}});
  ok("body.box", {{"width", 5}, {"depth", 5}, {"height", 5}, {"origin", xyz(60, 0, 0)}});
  const std::string step = exported("export.step", "parts.step", {{"bodies", {"bd:1", "bd:2", "bd:3"}}});
  const std::string iges = exported("export.iges", "parts.igs", {{"bodies", {"bd:1", "bd:2", "bd:3"}}});
  const double parts_volume = volume("bd:1") + volume("bd:2") + volume("bd:3");
  const std::vector<std::size_t> faces = lines_starting(obj, "f ");
  ASSERT_EQ(faces.size(), 12u);
  std::string continued = obj;
  continued.replace(continued.find(' ', continued.find("\nf ") + 3), 1, " \\\n  ");
  const std::string grouped = put_before_line(put_before_line(obj, faces[6], "g second\nusemtl other\ns 1\n"), faces[0], "g first\n");
  const std::string no_normals = std::regex_replace(stl, std::regex(R"(normal \S+ \S+ \S+)"), "normal nan nan nan");
  // The cube is the IGES file's first solid (its directory entry, from 0), and the STEP file's first part.
  std::size_t cube_entry = 0;
  {
    std::istringstream cards(iges);
    std::size_t entry = 0;
    for (std::string card; std::getline(cards, card);) {
      if (card.size() < 80 || card[72] != 'D' || std::stoul(card.substr(73)) % 2 == 0) continue;
      if (std::stol(card.substr(0, 8)) == 186) break;
      cube_entry = ++entry;
    }
  }
  const struct {
    const char* what;
    const char* command;
    const char* extension;
    std::string bytes;
    double volume;
    double max_x;  // of all it holds, where the file puts it
  } forms[] = {
      {"OBJ faces going on past a backslash", "import.obj", ".obj", continued, 1000, 10},
      {"an OBJ cube in two groups of two materials on one vertex list", "import.obj", ".obj", grouped, 1000, 10},
      {"STL facet normals of no numbers", "import.stl", ".stl", no_normals, 1000, 10},
      {"a STEP part placed 100 along x by an operator at the scale 1", "import.step", ".step",
       test::step_part_mapped(step, "1.", "100.,0.,0."), parts_volume, 110},
      {"an IGES solid moved 50 by a matrix a second moves 50 more", "import.iges", ".igs",
       test::iges_entity_placed_twice(iges, cube_entry, "1.,0.,0.,50.,0.,1.,0.,0.,0.,0.,1.,0.",
                                      "1.,0.,0.,50.,0.,1.,0.,0.,0.,0.,1.,0."),
       parts_volume, 110},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.what);
    ASSERT_NE(form.bytes, obj);
    ASSERT_NE(form.bytes, stl);
    ASSERT_NE(form.bytes, step);
    ASSERT_NE(form.bytes, iges);
    ok("doc.new");
    const fs::path file = files.path() / (std::string("form-") + std::to_string(&form - forms) + form.extension);
    test::write_text(file, form.bytes);
    const json imported = result_of(form.command, {{"path", file.string()}});
    EXPECT_NEAR(imported["boundingBox"]["max"]["x"].get<double>(), form.max_x, 1e-4) << imported;
    const json readers = read_outside(file, files.path());
    if (std::string(form.command) == "import.step" || std::string(form.command) == "import.iges") {
      // gmsh counts the solids and their volume; where it puts them is its translator's business.
      EXPECT_EQ(imported["bodyIds"].size(), readers["gmsh"].value("solids", json())) << readers["gmsh"];
      EXPECT_EQ(imported["solidsSkipped"], 0);
      double read = 0;
      for (const json& body : imported["bodyIds"]) read += volume(body);
      expect_near_relative(read, parts_volume, 1e-6, "our import");
      expect_near_relative(readers["gmsh"].value("volume", 0.0), read, 1e-6, "gmsh");
      continue;
    }
    // One vertex where the file gives one: a cube of eight, whatever its groups and normals, which
    // makes a body as closed as the cube was.
    EXPECT_EQ(imported["triangles"], 12);
    EXPECT_EQ(imported["vertices"], 8);
    const std::string body = result_of("body.from_reference_mesh", {{"mesh", imported["meshId"]}})["bodyId"];
    expect_near_relative(volume(body), form.volume, 1e-6, "our import");
    if (std::string(form.command) == "import.stl") {
      EXPECT_EQ(readers["admesh"].value("facets", json()), 12) << readers["admesh"];
      expect_near_relative(readers["admesh"].value("volume", 0.0), form.volume, 1e-5, "admesh");
    } else {
      EXPECT_EQ(readers["assimp"].value("faces", json()), 12) << readers["assimp"];
      expect_near_relative(readers["admesh"].value("volume", 0.0), form.volume, 1e-5, "admesh, through assimp");
    }
  }
}

}  // namespace
}  // namespace kelvo
