// body.from_mesh on the real kelvo-core over its WebSocket: exact bodies meshed and converted back
// into solids (round faces crossing one another, balls ground flat, round faces with straight sides,
// cones cut along their length, cylinders cut through along theirs and roofed pins among them),
// scans read through their noise, a preview that leaves no trace, round and curved parts refused or
// left as a mesh beside an exact sheet, the refusals with nothing changed, and a converted solid
// surviving save and open.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/base64.hpp"
#include "core_runner.hpp"
#include "scanned_block.hpp"

namespace kelvo {
namespace scan_to_solid_test {

using namespace e2e;

// What a body with round faces is checked against: the faces of each kind and the corners it
// converts into, and the source's own volume.
struct RoundCase {
  const char* name;
  std::string exact;
  std::size_t faces;
  int cylinders, spheres, corners;
};

class ScanToSolid : public CoreSession {
protected:
  void SetUp() override {
    start();
    result_of("doc.new");
  }

  // The mesh body (its id and name) of a new exact body made by `command`.
  json meshed(const std::string& command, const json& args) {
    const std::string exact = result_of(command, args)["bodyId"];
    return result_of("body.to_mesh", {{"body", exact}, {"tolerance", 0.01}, {"angularTolerance", 10}});
  }
  int body_count() { return result_of("query.tree")["bodyCount"]; }
  // A 20 x 20 x 10 box with a round boss 5 high on its top, centred at (at, at).
  std::string bossed_box(double at, double radius) {
    const std::string box = result_of("body.box", {{"width", 20}, {"depth", 20}, {"height", 10}})["bodyId"];
    const std::string sketch = result_of("sketch.new", {{"plane", "XY"}})["sketchId"];
    ok("sketch.draw", {{"sketchId", sketch},
                       {"curves", {{{"type", "circle"}, {"center", {{"x", at}, {"y", at}}}, {"radius", radius}}}}});
    const json circles = result_of("query.profiles", {{"sketchId", sketch}})["profiles"];
    ok("feature.extrude", {{"profiles", {circles[0]["id"]}},
                           {"extent",
                            {{"start", {{"type", "distance"}, {"distance", 10}}},
                             {"end", {{"type", "distance"}, {"distance", 15}}}}},
                           {"operation", "join"},
                           {"targets", {box}}});
    return box;
  }
  // A body turned whole about the last of its profile's lines, drawn on XZ down the Z axis.
  std::string turned(const json& curves) {
    const std::string sketch = result_of("sketch.new", {{"plane", "XZ"}})["sketchId"];
    ok("sketch.draw", {{"sketchId", sketch}, {"curves", curves}});
    const json profiles = result_of("query.profiles", {{"sketchId", sketch}})["profiles"];
    const json axis = result_of("query.sketch", {{"sketchId", sketch}})["curves"].back()["id"];
    return result_of("feature.revolve",
                     {{"profiles", {profiles[0]["id"]}}, {"axis", axis}, {"extent", {{"end", {{"angle", 360}}}}}})
        ["bodyId"];
  }
  // The closed outline drawn on `plane`, extruded from `from` to `to` along its normal, cut out of
  // `body`.
  void cut_away(const std::string& body, const char* plane, const json& outline, double from, double to) {
    const std::string sketch = result_of("sketch.new", {{"plane", plane}})["sketchId"];
    ok("sketch.draw", {{"sketchId", sketch}, {"curves", outline}});
    const json profiles = result_of("query.profiles", {{"sketchId", sketch}})["profiles"];
    ok("feature.extrude", {{"profiles", {profiles[0]["id"]}},
                           {"extent",
                            {{"start", {{"type", "distance"}, {"distance", from}}},
                             {"end", {{"type", "distance"}, {"distance", to}}}}},
                           {"operation", "cut"},
                           {"targets", {body}}});
  }
  // How many faces of each kind of surface the body's faces lie on.
  std::map<std::string, int> face_kinds(const json& face_ids) {
    const json measured = result_of("query.measure", {{"entities", face_ids}});
    std::map<std::string, int> kinds;
    for (const json& face : measured["entities"]) ++kinds[face["surfaceKind"]];
    return kinds;
  }
  // Each source meshed at 0.01 mm and 10 degrees converts into the faces it was made of, its volume
  // the source's within the tolerance over its area, in a step that undo takes back.
  void expect_converted(const std::vector<RoundCase>& cases) {
    for (const RoundCase& c : cases) {
      const json source = result_of("query.measure", {{"entities", {c.exact}}})["totals"];
      const std::string mesh =
          result_of("body.to_mesh", {{"body", c.exact}, {"tolerance", 0.01}, {"angularTolerance", 10}})["bodyId"];
      const int bodies = body_count();
      const json reply = ok("body.from_mesh", {{"body", mesh}});
      const json& made = reply["result"];
      EXPECT_EQ(made["faceIds"].size(), c.faces) << c.name << made;
      EXPECT_EQ(made["cylinders"], c.cylinders) << c.name;
      EXPECT_EQ(made["cones"], 0) << c.name;
      EXPECT_EQ(made["spheres"], c.spheres) << c.name;
      EXPECT_EQ(made["corners"], c.corners) << c.name;
      EXPECT_EQ(made["unfittedBodyId"], nullptr) << c.name;
      EXPECT_LE(made["maxDeviation"].get<double>(), 0.01) << c.name;
      EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json({made["bodyId"]})) << c.name;
      EXPECT_NEAR(volume(made["bodyId"]), source["volume"].get<double>(), 0.01 * source["area"].get<double>())
          << c.name;
      result_of("doc.undo");
      EXPECT_EQ(body_count(), bodies) << c.name;
    }
  }

  // A 60 x 40 x 20 block with a bore of 16 through it and a boss of 12 standing 8 on its top.
  std::string bored_block() {
    const std::string block = result_of("body.box", {{"width", 60}, {"depth", 40}, {"height", 20}})["bodyId"];
    const auto extruded = [&](double x, double y, double radius, double from, double to, const char* operation) {
      const std::string sketch = result_of("sketch.new", {{"plane", "XY"}})["sketchId"];
      ok("sketch.draw", {{"sketchId", sketch},
                         {"curves", {{{"type", "circle"}, {"center", {{"x", x}, {"y", y}}}, {"radius", radius}}}}});
      const json circles = result_of("query.profiles", {{"sketchId", sketch}})["profiles"];
      ok("feature.extrude", {{"profiles", {circles[0]["id"]}},
                             {"extent",
                              {{"start", {{"type", "distance"}, {"distance", from}}},
                               {"end", {{"type", "distance"}, {"distance", to}}}}},
                             {"operation", operation},
                             {"targets", {block}}});
    };
    extruded(20, 20, 8, -1, 21, "cut");
    extruded(45, 20, 6, 20, 28, "join");
    return block;
  }

  // Exact body `exact` as a scanner would read it: meshed, evened out to `edge` with its sharper
  // edges kept, every corner moved by up to `noise` along each axis, written as STL and read back
  // as a mesh body. The noise is drawn from the corner's own position, so that a corner the
  // triangles list once each moves as one.
  std::string scanned(const std::string& exact, double edge, double noise) {
    const std::string mesh =
        result_of("body.to_mesh", {{"body", exact}, {"tolerance", 0.01}, {"angularTolerance", 10}})["bodyId"];
    ok("feature.remesh_mesh", {{"body", mesh}, {"edgeLength", edge}, {"creaseAngle", 30}});
    const json drawn = result_of("query.tessellate", {{"bodyId", mesh}});
    const std::vector<double> positions = drawn["positions"];
    const std::vector<std::uint32_t> indices = drawn["indices"];
    const auto shaken = [&](std::uint32_t v) {
      std::uint64_t state = 42;
      for (std::size_t axis = 0; axis < 3; ++axis) {
        state = state * 31 + std::bit_cast<std::uint64_t>(positions[3 * v + axis]);
      }
      std::string text;
      for (std::size_t axis = 0; axis < 3; ++axis) {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        const double unit = 2.0 * static_cast<double>(z >> 11) / 9007199254740992.0 - 1.0;
        char number[32];
        std::snprintf(number, sizeof number, " %.9g", positions[3 * v + axis] + noise * unit);
        text += number;
      }
      return text;
    };
    std::string stl = "solid scan\n";
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
      stl += "facet normal 0 0 0\nouter loop\n";
      for (std::size_t k = 0; k < 3; ++k) stl += "vertex" + shaken(indices[t + k]) + "\n";
      stl += "endloop\nendfacet\n";
    }
    stl += "endsolid scan\n";
    return read_scan(stl);
  }
  // STL bytes read as a mesh body, from a file: a fine scan is tens of megabytes.
  std::string read_scan(const std::string& stl) {
    TempDir files;
    const fs::path path = files / "scan.stl";
    test::write_text(path, stl);
    const std::string read = result_of("import.stl", {{"path", path.string()}})["meshId"];
    return result_of("body.from_reference_mesh", {{"mesh", read}})["bodyId"];
  }
  // The document saved and opened again rebuilds `body` with its volume, and saves again with the
  // same geometry digest: the conversion replays to the very same solid.
  void expect_reopened_alike(const std::string& body) {
    const double before = volume(body);
    TempDir files;
    const fs::path path = files / "scan.kelvo";
    ASSERT_EQ(ask("doc.save", {{"path", path.string()}})["ok"], true);
    const std::string digest = json::parse(test::read_text(path))["geometryDigest"];
    result_of("doc.new", {{"name", "Other"}});
    const json opened = result_of("doc.open", {{"path", path.string()}});
    EXPECT_FALSE(opened.contains("firstFailure")) << opened;
    EXPECT_EQ(volume(body), before);
    const fs::path copy = files / "copy.kelvo";
    ASSERT_EQ(ask("doc.save", {{"path", copy.string()}, {"keepName", true}})["ok"], true);
    EXPECT_EQ(json::parse(test::read_text(copy))["geometryDigest"], digest);
  }
};

json line(double x0, double y0, double x1, double y1) {
  return json{{"type", "line"}, {"start", {{"x", x0}, {"y", y0}}}, {"end", {{"x", x1}, {"y", y1}}}};
}
// The closed polygon through the points.
json polygon(const std::vector<std::pair<double, double>>& points) {
  json curves = json::array();
  for (std::size_t i = 0; i < points.size(); ++i) {
    const auto [x0, y0] = points[i];
    const auto [x1, y1] = points[(i + 1) % points.size()];
    curves.push_back(line(x0, y0, x1, y1));
  }
  return curves;
}

void expect_box(const json& box, double low, double high) {
  for (const char* axis : {"x", "y", "z"}) {
    EXPECT_NEAR(box["min"][axis].get<double>(), low, 1e-9) << box;
    EXPECT_NEAR(box["max"][axis].get<double>(), high, 1e-9) << box;
  }
}

TEST_F(ScanToSolid, AMeshedBoxBecomesASolidAgainBesideIt) {
  const json scan = meshed("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  const std::string mesh = scan["bodyId"];
  const std::string mesh_name = scan["name"];
  ASSERT_EQ(mesh, "bd:2");
  const json mesh_drawn = result_of("query.tessellate", {{"bodyId", mesh}});
  const std::size_t steps = history_steps();
  const std::uint64_t at = revision();

  // The preview changes nothing and reserves nothing; an empty name is no name.
  const json preview = ok("body.from_mesh", {{"body", mesh}, {"preview", true}, {"name", ""}});
  EXPECT_TRUE(preview.value("events", json::array()).empty()) << preview;
  const json& drawn = preview["result"];
  EXPECT_EQ(drawn["preview"], true);
  EXPECT_EQ(drawn["kind"], "solid");
  EXPECT_EQ(drawn["faces"], 6);
  EXPECT_EQ(drawn["faceTriangleCounts"].size(), 6u);
  EXPECT_FALSE(drawn["positions"].empty());
  EXPECT_EQ(drawn["normals"].size(), drawn["positions"].size());
  for (const char* absent : {"bodyId", "faceIds", "featureId", "unfittedBodyId"}) EXPECT_FALSE(drawn.contains(absent));
  EXPECT_EQ(revision(), at);
  EXPECT_EQ(history_steps(), steps);

  const json reply = ok("body.from_mesh", {{"body", mesh}});
  const json& made = reply["result"];
  EXPECT_EQ(made["bodyId"], "bd:3");
  EXPECT_EQ(made["name"], mesh_name + " (solid)");
  EXPECT_EQ(made["faceIds"].size(), 6u);
  EXPECT_EQ(made["featureId"], "ft:3");  // the number the preview did not take
  EXPECT_EQ(made["fromBody"], mesh);
  EXPECT_EQ(made["trianglesUsed"], 12);
  EXPECT_EQ(made["corners"], 8);
  EXPECT_EQ(made["cylinders"], 0);
  EXPECT_EQ(made["cones"], 0);
  EXPECT_EQ(made["spheres"], 0);
  EXPECT_EQ(made["tolerance"], 0.01);
  EXPECT_LE(made["maxDeviation"].get<double>(), 1e-12);
  EXPECT_EQ(made["unfittedBodyId"], nullptr);
  EXPECT_EQ(made["unfittedTriangles"], 0);
  expect_box(made["boundingBox"], 0, 10);
  ASSERT_EQ(reply["events"].size(), 1u);
  EXPECT_EQ(reply["events"][0]["type"], "geometry.changed");
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json({"bd:3"}));
  EXPECT_NEAR(volume("bd:3"), 1000, 1e-6);
  EXPECT_EQ(last_step_label(), "Create " + mesh_name + " (solid)");
  // The preview answered what the real call made.
  for (const char* key : {"name", "trianglesUsed", "corners", "maxDeviation", "unfittedTriangles", "boundingBox"}) {
    EXPECT_EQ(drawn[key], made[key]) << key;
  }

  result_of("doc.undo");
  EXPECT_EQ(body_count(), 2);
  EXPECT_EQ(result_of("query.tessellate", {{"bodyId", mesh}})["positions"], mesh_drawn["positions"]);

  // Named as asked; partial on a scan with nothing curved is still a solid.
  EXPECT_EQ(result_of("body.from_mesh", {{"body", mesh}, {"name", "Block"}})["name"], "Block");
  const json again = result_of("body.from_mesh", {{"body", mesh}, {"partial", true}});
  EXPECT_EQ(again["name"], mesh_name + " (solid)");
  EXPECT_EQ(again["unfittedBodyId"], nullptr);
}

TEST_F(ScanToSolid, AnLShapedBlockKeepsItsEightFacesAndSurvivesSaveAndOpen) {
  const std::string sketch = result_of("sketch.new", {{"plane", "XY"}})["sketchId"];
  const std::vector<std::pair<int, int>> corners = {{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}};
  json lines = json::array();
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const auto [x0, y0] = corners[i];
    const auto [x1, y1] = corners[(i + 1) % corners.size()];
    lines.push_back({{"type", "line"}, {"start", {{"x", x0}, {"y", y0}}}, {"end", {{"x", x1}, {"y", y1}}}});
  }
  ok("sketch.draw", {{"sketchId", sketch}, {"curves", lines}});
  const std::string block =
      result_of("feature.extrude", {{"profiles", {"pr:1.0"}}, {"extent", {{"end", {{"type", "distance"}, {"distance", 10}}}}}})
          ["bodyId"];
  const std::string mesh = result_of("body.to_mesh", {{"body", block}})["bodyId"];
  const json made = result_of("body.from_mesh", {{"body", mesh}, {"tolerance", 0.05}});
  EXPECT_EQ(made["faceIds"].size(), 8u);
  EXPECT_EQ(made["corners"], 12);
  EXPECT_NEAR(volume(made["bodyId"]), 3000, 1e-6);
  expect_reopened_alike(made["bodyId"]);
}

TEST_F(ScanToSolid, MeshedRoundSolidsBecomeSolidsOfTheirKindAgain) {
  const double pi = std::acos(-1.0);
  // A block with a hole drilled through it.
  const std::string block = result_of("body.box", {{"width", 30}, {"depth", 30}, {"height", 10}})["bodyId"];
  const json top =
      result_of("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", 10}})["planeId"];
  const std::string entry = result_of("sketch.new", {{"constructionPlane", top}})["sketchId"];
  ok("sketch.draw", {{"sketchId", entry}, {"curves", {{{"type", "point"}, {"start", {{"x", 15}, {"y", 15}}}}}}});
  const json points = result_of("query.sketch", {{"sketchId", entry}})["curves"];
  ok("feature.hole", {{"points", {points[0]["id"]}}, {"diameter", 8}, {"depth", -10}});
  // Profiles on XZ, each turned about its last line, which runs down the Z axis: a right triangle,
  // a quarter disc, a pin with a domed end and a shaft stepping down.
  const auto arc = [](double y, double radius) {
    return json{{"type", "arc"}, {"center", {{"x", 0}, {"y", y}}}, {"radius", radius}, {"startAngle", 0}, {"endAngle", 90}};
  };
  const std::string cone = turned({line(0, 0, 10, 0), line(10, 0, 0, 30), line(0, 30, 0, 0)});
  const std::string domed = turned({line(0, 0, 10, 0), arc(0, 10), line(0, 10, 0, 0)});
  const std::string pin = turned({line(0, 0, 5, 0), line(5, 0, 5, 10), arc(10, 5), line(0, 15, 0, 0)});
  const std::string stepped = turned(
      {line(0, 0, 10, 0), line(10, 0, 10, 10), line(10, 10, 5, 10), line(5, 10, 5, 25), line(5, 25, 0, 25),
       line(0, 25, 0, 0)});

  // A cylinder whose top is cut away above the slanted plane z = 15 + x / 4.
  const std::string slanted = result_of("body.cylinder", {{"radius", 10}, {"height", 20}})["bodyId"];
  cut_away(slanted, "XZ", polygon({{-15, 11.25}, {15, 18.75}, {15, 30}, {-15, 30}}), -15, 15);

  struct Case {
    const char* name;
    std::string exact;
    std::size_t faces;
    int cylinders, cones, spheres;
    double volume, within;
  };
  const double drilled_area = 2 * (900 - 16 * pi) + 4 * 300 + 8 * pi * 10;
  const std::vector<Case> cases = {
      {"a cylinder", result_of("body.cylinder", {{"radius", 10}, {"height", 20}})["bodyId"], 3, 1, 0, 0, 2000 * pi,
       20 * pi},
      {"a ball", result_of("body.sphere", {{"radius", 10}})["bodyId"], 1, 0, 0, 1, 4000 * pi / 3, 40 * pi / 3},
      {"a block drilled through", block, 7, 1, 0, 0, 9000 - 160 * pi, 0.01 * drilled_area},
      {"a cone", cone, 2, 0, 1, 0, 1000 * pi, 10 * pi},
      {"a dome on a flat base", domed, 2, 0, 0, 1, 2000 * pi / 3, 20 * pi / 3},
      {"a pin with a domed end", pin, 3, 1, 0, 1, 1000 * pi / 3, 10 * pi / 3},
      {"a pin cut at a slant", slanted, 3, 1, 0, 0, 1500 * pi, 15 * pi},
      {"a shaft stepping down", stepped, 5, 2, 0, 0, 1375 * pi, 13.75 * pi},
  };
  for (const Case& c : cases) {
    const json scan = result_of("body.to_mesh", {{"body", c.exact}, {"tolerance", 0.01}, {"angularTolerance", 10}});
    const std::string mesh = scan["bodyId"];
    const json drawn = result_of("query.tessellate", {{"bodyId", mesh}});
    const int bodies = body_count();
    const json reply = ok("body.from_mesh", {{"body", mesh}});
    const json& made = reply["result"];
    EXPECT_EQ(made["faceIds"].size(), c.faces) << c.name << made;
    EXPECT_EQ(made["cylinders"], c.cylinders) << c.name;
    EXPECT_EQ(made["cones"], c.cones) << c.name;
    EXPECT_EQ(made["spheres"], c.spheres) << c.name;
    EXPECT_EQ(made["unfittedBodyId"], nullptr) << c.name;
    EXPECT_LE(made["maxDeviation"].get<double>(), 0.01) << c.name;
    if (c.exact != block) EXPECT_EQ(made["corners"], 0) << c.name;
    EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json({made["bodyId"]})) << c.name;
    EXPECT_NEAR(volume(made["bodyId"]), c.volume, c.within) << c.name;
    result_of("doc.undo");
    EXPECT_EQ(body_count(), bodies) << c.name;
    EXPECT_EQ(result_of("query.tessellate", {{"bodyId", mesh}})["positions"], drawn["positions"]) << c.name;
  }
}

// A ball of radius 10 as a scanner or another program writes it: 12 bands of latitude, each of 24
// facets round, fanning into a point at each pole (where a meshed exact sphere has nodes inside its
// face instead), as STL text.
std::string banded_ball_stl() {
  const double pi = std::acos(-1.0);
  const auto at = [&](int band, int step) {
    const double latitude = -pi / 2 + pi * band / 12, longitude = 2 * pi * (step % 24) / 24;
    const bool pole = band == 0 || band == 12;
    const double ring = pole ? 0.0 : 10 * std::cos(latitude);
    char text[96];
    std::snprintf(text, sizeof text, "vertex %.9g %.9g %.9g\n", ring * std::cos(longitude), ring * std::sin(longitude),
                  pole ? (band == 0 ? -10.0 : 10.0) : 10 * std::sin(latitude));
    return std::string(text);
  };
  std::string stl = "solid ball\n";
  const auto facet = [&](const std::string& a, const std::string& b, const std::string& c) {
    stl += "facet normal 0 0 0\nouter loop\n" + a + b + c + "endloop\nendfacet\n";
  };
  for (int band = 0; band < 12; ++band) {
    for (int step = 0; step < 24; ++step) {
      if (band > 0) facet(at(band, step), at(band, step + 1), at(band + 1, step + 1));
      if (band < 11) facet(at(band, step), at(band + 1, step + 1), at(band + 1, step));
    }
  }
  return stl + "endsolid ball\n";
}

TEST_F(ScanToSolid, ABallScannedInBandsBecomesOneSphere) {
  const std::string mesh = result_of("import.stl", {{"content", base64url_encode(banded_ball_stl())}})["meshId"];
  const std::string ball = result_of("body.from_reference_mesh", {{"mesh", mesh}})["bodyId"];
  const int bodies = body_count();
  const json made = result_of("body.from_mesh", {{"body", ball}});
  EXPECT_EQ(made["spheres"], 1) << made;
  EXPECT_EQ(made["faceIds"].size(), 1u) << made;
  EXPECT_EQ(made["corners"], 0);
  EXPECT_LE(made["maxDeviation"].get<double>(), 0.01);
  EXPECT_NEAR(volume(made["bodyId"]), 4000 * std::acos(-1.0) / 3, 40 * std::acos(-1.0) / 3);
  result_of("doc.undo");
  EXPECT_EQ(body_count(), bodies);
}

// A block with a round hole through it, meshed by gmsh from its exact solid: every corner lies on
// the surfaces and the triangles run every way over the hole, some wide enough to lean well off its
// normal. It converts at every tolerance from the default up, each time to six flats and a cylinder.
TEST_F(ScanToSolid, ACadMeshOfABoredBlockConvertsAtTheDefaultAndEveryLargerTolerance) {
  const struct {
    double radius;
    double mesh_size;
  } holes[] = {{5, 3}, {8, 4}};
  for (const auto& hole : holes) {
    SCOPED_TRACE(hole.radius);
    TempDir files;
    test::write_text(files / "bored.geo", "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, 40, 30, 20};\n"
                                          "Cylinder(2) = {20, 15, -1, 0, 0, 22, " + std::to_string(hole.radius) + "};\n"
                                          "BooleanDifference{ Volume{1}; Delete; }{ Volume{2}; Delete; }\n"
                                          "Mesh.MeshSizeMax = " + std::to_string(hole.mesh_size) + ";\n");
    std::vector<std::string> texts{"PATH=/usr/bin:/bin", "HOME=" + files.path().string(), "LC_ALL=C.UTF-8"};
    std::vector<char*> env;
    for (std::string& text : texts) env.push_back(text.data());
    env.push_back(nullptr);
    const pid_t gmsh = spawn("/usr/bin/gmsh", {(files / "bored.geo").string(), "-2", "-format", "stl", "-o",
                                               (files / "bored.stl").string()},
                             env.data(), files / "gmsh.out", files / "gmsh.err");
    ASSERT_GT(gmsh, 0);
    ASSERT_EQ(wait_exit(gmsh, std::chrono::minutes(2)), 0) << test::read_text(files / "gmsh.err");
    const std::string mesh =
        result_of("import.stl", {{"content", base64url_encode(test::read_text(files / "bored.stl"))}})["meshId"];
    const std::string block = result_of("body.from_reference_mesh", {{"mesh", mesh}})["bodyId"];
    for (const json tolerance : {json(), json(0.02), json(0.05), json(0.1), json(0.2), json(0.5)}) {
      SCOPED_TRACE(tolerance.dump());
      json args = {{"body", block}, {"preview", true}};
      if (!tolerance.is_null()) args["tolerance"] = tolerance;
      const json made = result_of("body.from_mesh", args);
      EXPECT_EQ(made["faces"], 7) << made;
      EXPECT_EQ(made["cylinders"], 1) << made;
      EXPECT_LE(made["maxDeviation"].get<double>(), 1e-9) << made;
    }
  }
}

TEST_F(ScanToSolid, ABumpNoSurfaceFitsIsLeftAsMeshBesideAnExactBossAndBox) {
  // A 20 x 20 x 10 box with a round boss of radius 3 on its top, and beside the boss a bump: the
  // upper half of a ring (radius 3, tube 1) standing on the top.
  const std::string box = bossed_box(6, 3);
  const std::string ring = result_of("body.torus", {{"majorRadius", 3},
                                                    {"minorRadius", 1},
                                                    {"origin", {{"x", 14}, {"y", 14}, {"z", 10}}}})["bodyId"];
  ok("feature.combine", {{"target", box}, {"tools", {ring}}, {"operation", "join"}});
  const std::string mesh =
      result_of("body.to_mesh", {{"body", box}, {"tolerance", 0.01}, {"angularTolerance", 10}})["bodyId"];

  // The box's six faces, the boss's wall and top, and the disc the ring closes round are exact; the
  // ring's triangles, and only they, are left as mesh.
  const json made = result_of("body.from_mesh", {{"body", mesh}, {"partial", true}, {"tolerance", 0.002}});
  EXPECT_EQ(made["faceIds"].size(), 9u) << made;
  EXPECT_EQ(made["cylinders"], 1);
  ASSERT_TRUE(made["unfittedBodyId"].is_string()) << made;
  const json leftover = result_of("query.tessellate", {{"bodyId", made["unfittedBodyId"]}});
  const std::vector<double> positions = leftover["positions"];
  ASSERT_FALSE(positions.empty());
  for (std::size_t i = 0; i < positions.size(); i += 3) {
    const double off_centre = std::hypot(positions[i] - 14, positions[i + 1] - 14);
    EXPECT_TRUE(off_centre > 2 - 1e-6 && off_centre < 4 + 1e-6 && positions[i + 2] > 10 - 1e-6)
        << positions[i] << " " << positions[i + 1] << " " << positions[i + 2];
  }
}

class ScanToSolidCrossings : public ScanToSolid {
protected:
  json line(double x0, double y0, double x1, double y1) {
    return {{"type", "line"}, {"start", {{"x", x0}, {"y", y0}}}, {"end", {{"x", x1}, {"y", y1}}}};
  }
  json circle(double x, double y, double radius) {
    return {{"type", "circle"}, {"center", {{"x", x}, {"y", y}}}, {"radius", radius}};
  }
  json rectangle(double x0, double y0, double x1, double y1) {
    return {line(x0, y0, x1, y0), line(x1, y0, x1, y1), line(x1, y1, x0, y1), line(x0, y1, x0, y0)};
  }
  // The region drawn on a sketch of `plane` extruded between two distances along its normal, cut
  // from the target or joined to it.
  void extrude_onto(const std::string& target, const json& plane, const json& curves, double from, double to,
                    const char* operation = "cut") {
    const std::string sketch = result_of("sketch.new", plane)["sketchId"];
    ok("sketch.draw", {{"sketchId", sketch}, {"curves", curves}});
    const json profiles = result_of("query.profiles", {{"sketchId", sketch}})["profiles"];
    ok("feature.extrude", {{"profiles", {profiles[0]["id"]}},
                           {"extent",
                            {{"start", {{"type", "distance"}, {"distance", from}}},
                             {"end", {{"type", "distance"}, {"distance", to}}}}},
                           {"operation", operation},
                           {"targets", {target}}});
  }
  std::string shaft() { return result_of("body.cylinder", {{"radius", 10}, {"height", 60}})["bodyId"]; }
  std::string ball() { return result_of("body.sphere", {{"radius", 10}})["bodyId"]; }
};

TEST_F(ScanToSolidCrossings, HolesAcrossAShaftBecomeCylindersCrossingIt) {
  const json xz{{"plane", "XZ"}};
  const std::string through = shaft();
  extrude_onto(through, xz, json::array({circle(0, 30, 3)}), -15, 15);
  // A blind hole drilled in from the side along X, its flat bottom at x = 2.
  const std::string blind = shaft();
  const json side = result_of("construct.plane", {{"type", "offset"}, {"plane", "YZ"}, {"distance", 12}})["planeId"];
  extrude_onto(blind, {{"constructionPlane", side}}, json::array({circle(0, 30, 3)}), 0, -10);
  expect_converted({
      {"a shaft with a hole across it", through, 4, 2, 0, 0},
      {"a shaft with a blind hole", blind, 5, 2, 0, 0},
  });
  // The crossing replays to the very same solid.
  const std::string mesh =
      result_of("body.to_mesh", {{"body", through}, {"tolerance", 0.01}, {"angularTolerance", 10}})["bodyId"];
  expect_reopened_alike(result_of("body.from_mesh", {{"body", mesh}})["bodyId"]);
}

TEST_F(ScanToSolidCrossings, BallsGroundFlatBecomeSpheresBoundedByTheirCuts) {
  const json xy{{"plane", "XY"}};
  // Three flats apart from one another, beyond x = 8, y = 8 and z = 8.
  const std::string flats = ball();
  extrude_onto(flats, xy, rectangle(8, -12, 12, 12), -12, 12);
  extrude_onto(flats, xy, rectangle(-12, 8, 12, 12), -12, 12);
  extrude_onto(flats, xy, rectangle(-12, -12, 12, 12), 8, 12);
  // Two flats whose cuts cross, beyond x = 6 and y = 6.
  const std::string crossing = ball();
  extrude_onto(crossing, xy, rectangle(6, -12, 12, 12), -12, 12);
  extrude_onto(crossing, xy, rectangle(-12, 6, 12, 12), -12, 12);
  // A V-groove along Y, its bottom on the line x = 0, z = 4.
  const std::string grooved = ball();
  extrude_onto(grooved, {{"plane", "XZ"}}, {line(-6, 12, 0, 4), line(0, 4, 6, 12), line(6, 12, -6, 12)}, -15, 15);
  expect_converted({
      {"a ball with three flats", flats, 4, 0, 1, 0},
      {"a ball with two flats that cross", crossing, 3, 0, 1, 2},
      {"a ball with a V-groove", grooved, 3, 0, 1, 2},
  });
}

TEST_F(ScanToSolidCrossings, BallsBoredOrPeggedOffTheirCentreBecomeSpheresTrimmedByTheirRoundFaces) {
  const json xy{{"plane", "XY"}};
  // A bore of radius 2 along Z, 4 from the centre.
  const std::string bored = ball();
  extrude_onto(bored, xy, json::array({circle(4, 0, 2)}), -15, 15);
  // A peg of radius 2 sunk into the ball, its top at z = 9.5 running into the ball's side.
  const std::string pegged = ball();
  extrude_onto(pegged, xy, json::array({circle(4, 0, 2)}), 0, 9.5, "join");
  expect_converted({
      {"a ball bored off its centre", bored, 2, 1, 1, 0},
      {"a ball with a peg", pegged, 3, 1, 1, 2},
  });
}

TEST_F(ScanToSolid, AConvertedRoundSolidSurvivesSaveAndOpen) {
  const std::string mesh = meshed("body.cylinder", {{"radius", 10}, {"height", 20}})["bodyId"];
  expect_reopened_alike(result_of("body.from_mesh", {{"body", mesh}})["bodyId"]);
}

TEST_F(ScanToSolid, CylindersCutThroughAlongTheirLengthOrEndingInARoofBecomeSolidsAgain) {
  const double lean = std::tan(10 * std::acos(-1.0) / 180);
  // A cylinder of radius 5, 40 high, its side beyond a plane running 10 degrees off its axis cut
  // away: through (1, y, 20) the plane crosses both ends, so one flat face runs its whole length;
  // through (2, y, 20) it leaves through the side below the top, a slanted end meeting the bottom.
  const auto cut_through = [&](double at) {
    const std::string shaft = result_of("body.cylinder", {{"radius", 5}, {"height", 40}})["bodyId"];
    cut_away(shaft, "XZ", polygon({{at - 30 * lean, -10}, {at + 30 * lean, 50}, {20, 50}, {20, -10}}), -10, 10);
    return shaft;
  };
  // A pin roofed by two flats that meet along a ridge across its top.
  const std::string roofed = result_of("body.cylinder", {{"radius", 10}, {"height", 20}})["bodyId"];
  cut_away(roofed, "XZ", polygon({{-15, 11.25}, {0, 15}, {15, 11.25}, {15, 30}, {-15, 30}}), -15, 15);
  expect_converted({
      {"a cylinder cut through along its length", cut_through(1), 4, 1, 0, 4},
      {"a cylinder cut from its bottom out through its side", cut_through(2), 4, 1, 0, 2},
      {"a pin with a roof", roofed, 4, 1, 0, 2},
  });
}

TEST_F(ScanToSolid, RoundFacesTheConversionCannotReadAreRefusedOrLeftAsAMeshBesideAnExactSheet) {
  // A pin whose top falls from a ridge into a valley on either side.
  const std::string pin = result_of("body.cylinder", {{"radius", 10}, {"height", 20}})["bodyId"];
  cut_away(pin, "XZ", polygon({{-15, 17}, {-5, 15}, {0, 17}, {5, 15}, {15, 17}, {15, 30}, {-15, 30}}), -15, 15);
  const json scan = result_of("body.to_mesh", {{"body", pin}, {"tolerance", 0.01}, {"angularTolerance", 10}});
  const std::string mesh = scan["bodyId"];
  const std::string name = scan["name"];
  const json refused = refused_unchanged("body.from_mesh", {{"body", mesh}});
  EXPECT_EQ(refused["code"], "RESULT_INVALID");
  EXPECT_EQ(refused["messageId"], "body.from_mesh.round_unfitted");
  const json& reason = refused["messageArgs"]["reason"];
  ASSERT_TRUE(reason.is_object()) << refused;
  EXPECT_EQ(reason["messageId"], "mesh_planes_gable.valley") << reason;
  EXPECT_EQ(reason["message"],
            "a round face's end runs along flat faces that meet in a valley, which this conversion does not fit yet")
      << reason;

  // The flat faces are kept as an open sheet, the round side's triangles as a mesh, in one undo
  // step.
  const std::size_t steps = history_steps();
  const json reply = ok("body.from_mesh", {{"body", mesh}, {"partial", true}});
  const json& made = reply["result"];
  EXPECT_EQ(made["name"], name + " (surfaces)");
  EXPECT_EQ(made["faceIds"].size(), 5u);
  EXPECT_EQ(made["cylinders"], 0);
  ASSERT_TRUE(made["unfittedBodyId"].is_string()) << made;
  EXPECT_GT(made["unfittedTriangles"].get<int>(), 0);
  EXPECT_LT(made["unfittedTriangles"].get<int>(), made["trianglesUsed"].get<int>());
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json({made["bodyId"], made["unfittedBodyId"]}));
  EXPECT_EQ(history_steps(), steps + 1);
  const json leftover = result_of("query.tessellate", {{"bodyId", made["unfittedBodyId"]}});
  EXPECT_EQ(leftover["indices"].size(), 3 * made["unfittedTriangles"].get<std::size_t>());
  EXPECT_EQ(last_step_label(), "Create " + name + " (surfaces)");
  const int bodies = body_count();
  result_of("doc.undo");
  EXPECT_EQ(body_count(), bodies - 2);

  // A box with a round boss converts whole, the boss's wall a cylinder.
  const std::string box = bossed_box(10, 4);
  const json bossed = result_of("body.to_mesh", {{"body", box}, {"tolerance", 0.01}, {"angularTolerance", 10}});
  const json solid = result_of("body.from_mesh", {{"body", bossed["bodyId"]}, {"partial", true}});
  EXPECT_EQ(solid["faceIds"].size(), 8u) << solid;
  EXPECT_EQ(solid["cylinders"], 1);
  EXPECT_EQ(solid["unfittedBodyId"], nullptr) << solid;
  EXPECT_NEAR(volume(solid["bodyId"]), 4000 + 5 * 16 * std::acos(-1.0), 0.01 * 2000);

  // A ring has no flat part to keep, nor any part a cylinder, cone or sphere fits.
  const std::string ring = meshed("body.torus", {{"majorRadius", 10}, {"minorRadius", 3}})["bodyId"];
  const json all_over = refused_unchanged("body.from_mesh", {{"body", ring}, {"partial", true}, {"tolerance", 0.002}});
  EXPECT_EQ(all_over["messageId"], "body.from_mesh.curved_all_over");
  EXPECT_EQ(all_over["messageArgs"]["tolerance"], "0.002 mm");
}

TEST_F(ScanToSolid, RoundFacesWithStraightSidesAndConesCutAlongTheirLengthBecomeSolidsAgain) {
  // A cylinder of radius 5, 20 high, with a flat 3 from its axis or through it.
  const auto flattened = [&](double flat) {
    const std::string shaft = result_of("body.cylinder", {{"radius", 5}, {"height", 20}})["bodyId"];
    cut_away(shaft, "XY", polygon({{flat, -10}, {10, -10}, {10, 10}, {flat, 10}}), -1, 21);
    return shaft;
  };
  // A frustum about Z, 8 high from radius `bottom` to `top`, cut away beyond x = 3, and its top
  // cut away above the roof or slant through `top_line` (points on XZ) when there is one.
  const auto cut_frustum = [&](double bottom, double top, std::vector<std::pair<double, double>> top_line = {}) {
    const std::string frustum = turned(polygon({{0, 0}, {bottom, 0}, {top, 8}, {0, 8}}));
    if (!top_line.empty()) {
      top_line.insert(top_line.end(), {{15, 40}, {-15, 40}});
      cut_away(frustum, "XZ", polygon(top_line), -20, 20);
    }
    cut_away(frustum, "XY", polygon({{3, -10}, {10, -10}, {10, 10}, {3, 10}}), -1, 9);
    return frustum;
  };
  const std::string notched = cut_frustum(4, 8);
  cut_away(notched, "XY", polygon({{-10, -10}, {10, -10}, {10, -7.5}, {-10, -7.5}}), -1, 9);
  const std::string pointed = turned(polygon({{0, 0}, {6, 0}, {0, 12}}));
  cut_away(pointed, "XY", polygon({{3, -10}, {10, -10}, {10, 10}, {3, 10}}), -1, 13);
  const std::string stepped = turned(polygon({{0, -5}, {4, -5}, {4, 0}, {8, 8}, {0, 8}}));
  cut_away(stepped, "XY", polygon({{3, -10}, {10, -10}, {10, 10}, {3, 10}}), -6, 9);
  struct Case {
    const char* name;
    std::string exact;
    int planes, cylinders, cones, corners;
  };
  const std::vector<Case> cases = {
      {"a D-shaft", flattened(3), 3, 1, 0, 4},
      {"a half cylinder", flattened(0), 3, 1, 0, 4},
      {"a frustum cut across its wide end", cut_frustum(2, 6), 3, 0, 1, 2},
      {"a frustum cut along its whole length", cut_frustum(4, 8), 3, 0, 1, 4},
      {"the same notched at its wide end by a second cut", notched, 4, 0, 1, 6},
      {"the same with its top cut at a slant", cut_frustum(4, 8, {{-15, 5}, {15, 7}}), 3, 0, 1, 4},
      {"the same with a roof for its top", cut_frustum(4, 8, {{-15, 5}, {0, 7}, {15, 5}}), 4, 0, 1, 6},
      {"a cone on its base cut across it", pointed, 2, 0, 1, 2},
      {"a shaft widening into a frustum, cut along both", stepped, 3, 1, 1, 6},
  };
  for (const Case& c : cases) {
    const json source = result_of("query.measure", {{"entities", {c.exact}}})["totals"];
    const std::string mesh =
        result_of("body.to_mesh", {{"body", c.exact}, {"tolerance", 0.01}, {"angularTolerance", 10}})["bodyId"];
    const json made = result_of("body.from_mesh", {{"body", mesh}});
    EXPECT_EQ(made["faceIds"].size(), static_cast<std::size_t>(c.planes + c.cylinders + c.cones)) << c.name;
    EXPECT_EQ(made["cylinders"], c.cylinders) << c.name;
    EXPECT_EQ(made["cones"], c.cones) << c.name;
    EXPECT_EQ(made["corners"], c.corners) << c.name;
    std::map<std::string, int> kinds = face_kinds(made["faceIds"]);
    EXPECT_EQ(kinds["plane"], c.planes) << c.name;
    EXPECT_EQ(kinds["cylinder"], c.cylinders) << c.name;
    EXPECT_EQ(kinds["cone"], c.cones) << c.name;
    EXPECT_NEAR(volume(made["bodyId"]), source["volume"].get<double>(), 0.01 * source["area"].get<double>()) << c.name;
  }

  // Two cuts whose arcs overlap on the wide end meet on it, which the conversion does not build.
  const std::string twice = cut_frustum(2, 6);
  cut_away(twice, "XY", polygon({{-10, -10}, {10, -10}, {10, -3}, {-10, -3}}), -1, 9);
  const std::string mesh = result_of("body.to_mesh", {{"body", twice}, {"tolerance", 0.01}, {"angularTolerance", 10}})["bodyId"];
  const json refused = refused_unchanged("body.from_mesh", {{"body", mesh}});
  EXPECT_EQ(refused["code"], "RESULT_INVALID");
  EXPECT_EQ(refused["messageId"], "body.from_mesh.round_unfitted");
  EXPECT_EQ(refused["messageArgs"]["reason"]["messageId"], "mesh_planes.cone_cut_along_length") << refused;
  EXPECT_EQ(refused["entities"], json({mesh}));
}

// The conversions of the bodies only the test core makes.
class ScanToSolidOfTestBodies : public ScanToSolid {
protected:
  void SetUp() override {
    start(geometry_core_binary());
    result_of("doc.new");
  }
};

TEST_F(ScanToSolidOfTestBodies, ACubeWithRoundedEdgesBecomesSixFlatsAndFourQuarterCylinders) {
  const std::string cube = result_of("body.test_rounded", {{"size", 20}, {"radius", 3}})["bodyId"];
  const double area = result_of("query.measure", {{"entities", {cube}}})["totals"]["area"];
  const std::string mesh =
      result_of("body.to_mesh", {{"body", cube}, {"tolerance", 0.01}, {"angularTolerance", 10}})["bodyId"];
  const int bodies = body_count();
  const json reply = ok("body.from_mesh", {{"body", mesh}});
  const json& made = reply["result"];
  EXPECT_EQ(made["cylinders"], 4);
  EXPECT_EQ(made["cones"], 0);
  EXPECT_EQ(made["spheres"], 0);
  EXPECT_EQ(made["faceIds"].size(), 10u);
  EXPECT_EQ(made["corners"], 16);
  EXPECT_EQ(made["unfittedBodyId"], nullptr);
  EXPECT_LE(made["maxDeviation"].get<double>(), 0.01);
  EXPECT_EQ(face_kinds(made["faceIds"]), (std::map<std::string, int>{{"cylinder", 4}, {"plane", 6}}));
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json({made["bodyId"]}));
  const double pi = std::acos(-1.0);
  EXPECT_NEAR(volume(made["bodyId"]), (400 - 9 * (4 - pi)) * 20, 0.01 * area);
  result_of("doc.undo");
  EXPECT_EQ(body_count(), bodies);
  EXPECT_EQ(error_of("query.measure", {{"entities", {made["bodyId"]}}})["code"], "UNKNOWN_ENTITY");
  result_of("doc.redo");
  expect_reopened_alike(made["bodyId"]);
}

// A 60 x 40 x 20 box scanned at 2 mm with its corners moved up to 0.03 mm is six flat faces at a
// tolerance of 0.05 or 0.1; moved up to 0.05 mm it is refused at 0.05 as below its noise, the
// refusal naming the noise measured and the tolerance at which it converts, and converts there.
TEST_F(ScanToSolid, AScannedBoxIsSixFlatFacesThroughTheScannersNoise) {
  const std::string box = result_of("body.box", {{"width", 60}, {"depth", 40}, {"height", 20}})["bodyId"];
  const std::string rough = scanned(box, 2, 0.03);
  for (const double tolerance : {0.05, 0.1}) {
    SCOPED_TRACE(tolerance);
    const json made = result_of("body.from_mesh", {{"body", rough}, {"tolerance", tolerance}});
    EXPECT_EQ(face_kinds(made["faceIds"]), (std::map<std::string, int>{{"plane", 6}})) << made;
    EXPECT_EQ(made["corners"], 8);
    EXPECT_LE(made["maxDeviation"].get<double>(), tolerance);
    EXPECT_NEAR(volume(made["bodyId"]), 48000, 0.005 * 48000);
  }

  const std::string rougher = scanned(box, 2, 0.05);
  const json refused = error_of("body.from_mesh", {{"body", rougher}, {"tolerance", 0.05}});
  EXPECT_EQ(refused["messageId"], "body.from_mesh.below_noise") << refused;
  EXPECT_EQ(refused["messageArgs"]["tolerance"], "0.05 mm");
  const double noise = std::stod(refused["messageArgs"]["noise"].get<std::string>());
  EXPECT_TRUE(noise > 0.04 && noise < 0.06) << refused;
  EXPECT_EQ(refused["messageArgs"]["converts"], "0.1 mm");
  EXPECT_NE(refused["hint"].get<std::string>().find("at 0.1 mm it converts"), std::string::npos) << refused["hint"];
  const json made = result_of("body.from_mesh", {{"body", rougher}, {"tolerance", 0.1}});
  EXPECT_EQ(made["faceIds"].size(), 6u) << made;
}

// The same block with a bore of 16 through it and a boss of 12 standing 8 on its top, scanned at
// 2 mm with its corners moved up to 0.03 mm: its bore and boss are cylinders again.
TEST_F(ScanToSolid, AScannedBlockKeepsItsBoreAndBossRound) {
  const std::string block = bored_block();
  const double exact = volume(block);
  const json made = result_of("body.from_mesh", {{"body", scanned(block, 2, 0.03)}, {"tolerance", 0.1}});
  EXPECT_EQ(face_kinds(made["faceIds"]), (std::map<std::string, int>{{"cylinder", 2}, {"plane", 7}})) << made;
  EXPECT_EQ(made["cylinders"], 2);
  EXPECT_NEAR(volume(made["bodyId"]), exact, 0.005 * exact);
}

// A 40 x 30 x 20 box scanned as finely as a scanner gives, 751,400 triangles about 0.12 mm
// across, every corner moved up to 0.02 mm: at a tolerance of 0.05 it is six flat faces again,
// though the noise turns a single triangle by tens of degrees.
TEST_F(ScanToSolid, AFineScanOfABoxIsSixFlatFacesWhenItsCornersLieWithinTheTolerance) {
  const std::string scan = read_scan(test::binary_stl(test::scanned_block({{340, 255, 170}, 0, 2.0 / 17.0, 0.02})));
  const json made = result_of("body.from_mesh", {{"body", scan}, {"tolerance", 0.05}});
  EXPECT_EQ(face_kinds(made["faceIds"]), (std::map<std::string, int>{{"plane", 6}})) << made;
  EXPECT_EQ(made["corners"], 8);
  EXPECT_EQ(made["trianglesUsed"], 751'400);
  EXPECT_LE(made["maxDeviation"].get<double>(), 0.05);
  EXPECT_NEAR(volume(made["bodyId"]), 24000, 0.005 * 24000);
}

// The block with a bore of 16 and a boss of 12, scanned at 0.5 mm with its corners moved up to
// 0.03 mm, within 0.05 of its faces: at 0.05, under twice the noise, it is its seven flat faces and
// two cylinders, where a few noisy triangles by the boss's rim once read as a sphere crossing it.
TEST_F(ScanToSolid, ANoisyBoredBlockConvertsAtAToleranceUnderTwiceItsNoise) {
  const std::string block = bored_block();
  const double exact = volume(block);
  const json made = result_of("body.from_mesh", {{"body", scanned(block, 0.5, 0.03)}, {"tolerance", 0.05}});
  EXPECT_EQ(face_kinds(made["faceIds"]), (std::map<std::string, int>{{"cylinder", 2}, {"plane", 7}})) << made;
  EXPECT_LE(made["maxDeviation"].get<double>(), 0.05);
  EXPECT_NEAR(volume(made["bodyId"]), exact, 0.005 * exact);

}

TEST_F(ScanToSolid, RefusalsChangeNothing) {
  result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  expect_refusals("body.from_mesh",
                  {
                      {"an exact body", {{"body", "bd:1"}}, "INVALID_ARGUMENT", "from_mesh.already_exact",
                       {{"body", "bd:1"}, {"representation", "brep"}}, {"bd:1"}},
                      {"a face id", {{"body", "fc:1.2"}}, "INVALID_ARGUMENT", "id_text.not_body", {{"text", "fc:1.2"}},
                       {"fc:1.2"}},
                      {"no id at all", {{"body", "foo"}}, "INVALID_ARGUMENT", "id_text.not_body", {{"text", "foo"}},
                       json::array()},
                      {"no such body", {{"body", "bd:99"}}, "UNKNOWN_ENTITY", "entity.unknown_body", {{"id", "bd:99"}},
                       {"bd:99"}, "entity.unknown_body.hint_holds"},
                      {"no tolerance", {{"body", "bd:1"}, {"tolerance", 0}}, "SCHEMA_VALIDATION_FAILED"},
                      {"too coarse", {{"body", "bd:1"}, {"tolerance", 10.5}}, "SCHEMA_VALIDATION_FAILED"},
                      {"an argument it does not take", {{"body", "bd:1"}, {"angle", 5}}, "SCHEMA_VALIDATION_FAILED"},
                      {"no body", json::object(), "SCHEMA_VALIDATION_FAILED"},
                  });
  // The coarsest tolerance passes the schema and reaches the body.
  EXPECT_EQ(error_of("body.from_mesh", {{"body", "bd:1"}, {"tolerance", 10}})["messageId"], "from_mesh.already_exact");
}

}  // namespace scan_to_solid_test
}  // namespace kelvo
