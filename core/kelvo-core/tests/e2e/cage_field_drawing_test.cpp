// Subdivision and field bodies drawn over the bus by the real kelvo-core: a cage from its limit
// surface face by face, a field from its zero surface, the refusals of what cannot be drawn, and a
// repeated drawing served from the display cache.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <regex>

#include "surface_checks.hpp"
#include "core_runner.hpp"
#include "kelvo/geometry.hpp"

namespace kelvo {
namespace {

using namespace e2e;

using CageAndFieldDrawing = CoreSession;

// A cube of side 2 about the origin. Each face lists its points counter-clockwise as seen from
// outside, so the drawn surface is oriented outwards.
json cube_cage() {
  json points = json::array();
  for (int i = 0; i < 8; ++i) {
    // Bits 1, 2 and 4 of the index choose the signs of x, y and z, so point 5 is (1, -1, 1). The
    // coordinates go in flat, three to a point.
    for (const int bit : {1, 2, 4}) points.push_back(i & bit ? 1.0 : -1.0);
  }
  return {{"points", points},
          {"faces", {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}}}};
}

test::SurfaceCount surface_of(const json& reply) {
  return test::count_surface(reply["positions"].get<std::vector<double>>(),
                             reply["indices"].get<std::vector<std::uint32_t>>());
}

// Sums the signed tetrahedra between the origin and each triangle. The sum is the enclosed volume
// only for a closed surface, and it turns negative if the triangles wind inwards, so comparing it
// with a positive volume checks orientation too.
double volume_of(const json& reply) {
  const std::vector<double> p = reply["positions"].get<std::vector<double>>();
  const std::vector<std::uint32_t> t = reply["indices"].get<std::vector<std::uint32_t>>();
  double volume = 0;
  for (std::size_t i = 0; i < t.size(); i += 3) {
    const Vec3 a{p[3 * t[i]], p[3 * t[i] + 1], p[3 * t[i] + 2]};
    const Vec3 b{p[3 * t[i + 1]], p[3 * t[i + 1] + 1], p[3 * t[i + 1] + 2]};
    const Vec3 c{p[3 * t[i + 2]], p[3 * t[i + 2] + 1], p[3 * t[i + 2] + 2]};
    volume += dot3(a, cross3(b, c)) / 6;
  }
  return volume;
}

// The inputs are positions in the field's node list, counted from 0.
json node(const char* type, std::vector<double> numbers, std::vector<int> inputs = {}) {
  return {{"type", type}, {"numbers", numbers}, {"inputs", inputs}};
}

// Bodies are numbered in the order they are made, so the ids bd:1 to bd:4 below depend on the
// order of the body.test_cage calls.
TEST_F(CageAndFieldDrawing, CagesAreDrawnFaceByFaceFromTheirLimitSurface) {
  start(geometry_core_binary());
  result_of("doc.new");
  EXPECT_EQ(result_of("body.test_cage", cube_cage())["bodyId"], "bd:1");

  const json cube = result_of("query.tessellate", {{"bodyId", "bd:1"}, {"segments", 64}});
  EXPECT_EQ(cube["representation"], "subdiv");
  // 64 segments give each of the six faces a 16 by 16 grid of quads, two triangles each: 6 * 16 *
  // 16 * 2 = 3072.
  EXPECT_EQ(cube["triangleCount"], 3072);
  EXPECT_EQ(cube["faceTriangleCounts"], json(std::vector<int>(6, 512)));
  EXPECT_EQ(cube["faceIds"], json({"cf:1.0", "cf:1.1", "cf:1.2", "cf:1.3", "cf:1.4", "cf:1.5"}));
  EXPECT_EQ(cube["faceEnclosed"], json(std::vector<bool>(6, false)));
  const test::SurfaceCount count = surface_of(cube);
  // Points shared between faces count once here: a closed quad mesh with Euler number 2 has two
  // more points than quads, 1536 + 2.
  EXPECT_EQ(count.points, 1538u);
  EXPECT_EQ(count.euler(), 2);
  EXPECT_TRUE(count.closed_oriented);
  double extent = 0;
  int corners = 0;
  const std::vector<double> p = cube["positions"].get<std::vector<double>>();
  for (std::size_t i = 0; i < p.size(); i += 3) {
    extent = std::max({extent, std::abs(p[i]), std::abs(p[i + 1]), std::abs(p[i + 2])});
    const bool corner = std::abs(std::abs(p[i]) - 0.5) + std::abs(std::abs(p[i + 1]) - 0.5) +
                            std::abs(std::abs(p[i + 2]) - 0.5) < 1e-12;
    corners += corner ? 1 : 0;
  }
  // The limit surface lies well inside the cage's ±1. It reaches furthest at the middle of each
  // face, 68/81, and its corners shrink to ±0.5.
  EXPECT_NEAR(extent, 68.0 / 81.0, 1e-12);
  EXPECT_EQ(corners, 8 * 3);  // each corner limit is drawn by the three quads that meet there

  // A face an edit emptied keeps its number out of the drawing's ids.
  json emptied = cube_cage();
  emptied["faces"][2] = json::array();
  emptied["points"].push_back(0);  // a trailing incomplete point is ignored
  result_of("body.test_cage", emptied);
  // 8 segments leave a 2 by 2 grid on each face, so 2 * 4 triangles on each of the five that
  // remain.
  const json open_box = result_of("query.tessellate", {{"bodyId", "bd:2"}, {"segments", 8}});
  EXPECT_EQ(open_box["faceIds"], json({"cf:2.0", "cf:2.1", "cf:2.3", "cf:2.4", "cf:2.5"}));
  EXPECT_EQ(open_box["faceTriangleCounts"], json(std::vector<int>(5, 2 * 4)));

  json deep = cube_cage();
  deep["creases"] = {{{"from", 0}, {"to", 1}, {"sharpness", 12}}};
  result_of("body.test_cage", deep);
  json stray = cube_cage();
  // The cube's points run from 0 to 7, so point 8 is the first number out of range.
  stray["faces"][5] = {1, 3, 8, 5};
  result_of("body.test_cage", stray);
  const struct {
    const char* body;
    const char* reason;
    json reason_args;
  } refused[] = {
      {"bd:3", "subdiv.crease_too_deep", {{"sharpness", "12"}, {"samples", 4000000}}},
      {"bd:4", "subdiv.face_names_missing_point", {{"face", 5}, {"point", 8}, {"points", 8}}},
  };
  // Both cages were accepted when made and have their ids; the refusal comes only on drawing. The
  // outer message names the body and the nested reason says what is wrong with its cage.
  for (const auto& r : refused) {
    const json error = error_of("query.tessellate", {{"bodyId", r.body}});
    EXPECT_EQ(error["code"], "KERNEL_OP_FAILED") << error;
    EXPECT_EQ(error["messageId"], "query.tessellate.cage_undrawn") << error;
    EXPECT_EQ(error["hintId"], "query.tessellate.cage_undrawn.hint") << error;
    EXPECT_EQ(error["entities"], json({r.body})) << error;
    EXPECT_EQ(error["messageArgs"]["id"], r.body) << error;
    EXPECT_EQ(error["messageArgs"]["reason"]["messageId"], r.reason) << error;
    EXPECT_EQ(error["messageArgs"]["reason"]["messageArgs"], r.reason_args) << error;
  }
  EXPECT_EQ(error_of("query.tessellate", {{"bodyId", "bd:4"}})["message"],
            "The cage of bd:4 cannot be drawn: face 5 names point 8, and the cage has 8 points.");
}

// Bodies bd:1 and bd:2 can be drawn and bd:3 to bd:5 cannot. The cache count at the end depends on
// how often each one is asked for, so another repeated query here would change it.
TEST_F(CageAndFieldDrawing, FieldsAreDrawnFromTheirZeroSurfaceAndRepeatsComeFromTheCache) {
  start(geometry_core_binary());
  result_of("doc.new");
  result_of("body.test_field", {{"nodes", {node("sphere", {0, 0, 0, 10})}}});
  result_of("body.test_field", {{"nodes", {node("torus", {0, 0, 0, 0, 0, 1, 20, 5})}}});
  // Two spheres of radius 10 with centres 100 apart share no point, so their intersection is
  // empty.
  result_of("body.test_field", {{"nodes",
                                 {node("sphere", {-50, 0, 0, 10}), node("sphere", {50, 0, 0, 10}),
                                  node("intersect", {0}, {0, 1})}}});
  // A gyroid repeats through all of space, so nothing bounds it.
  result_of("body.test_field", {{"nodes", {node("gyroid", {10, 1, 1, 0, 0, 0, 0, 0, 0})}}});
  // Input 5 points past the end of a list that holds only nodes 0 and 1.
  result_of("body.test_field", {{"nodes", {node("sphere", {0, 0, 0, 10}), node("union", {0}, {0, 5})}}});

  const struct {
    const char* body;
    long euler;
    // The exact volumes: 4/3 πr³ for the sphere with r = 10, and 2π²Rr² for the torus with R = 20
    // and r = 5.
    double volume;
  } drawn[] = {{"bd:1", 2, 4.0 / 3 * std::numbers::pi * 1000}, {"bd:2", 0, 2 * std::numbers::pi * std::numbers::pi * 20 * 25}};
  for (const auto& d : drawn) {
    const json field = result_of("query.tessellate", {{"bodyId", d.body}});
    EXPECT_EQ(field["representation"], "field") << d.body;
    EXPECT_EQ(field["faceTriangleCounts"], json::array()) << d.body;
    EXPECT_EQ(field["faceIds"], json::array()) << d.body;
    EXPECT_EQ(field["normals"].size(), field["positions"].size()) << d.body;
    const test::SurfaceCount count = surface_of(field);
    EXPECT_TRUE(count.closed_oriented) << d.body;
    EXPECT_EQ(count.euler(), d.euler) << d.body;
    // The triangles only approximate the curved surface, hence the one percent margin, about 42
    // for the sphere's 4189.
    EXPECT_NEAR(volume_of(field), d.volume, d.volume * 0.01) << d.body;
    // The second identical query must return the same reply in full, and it is the one counted as
    // a cache hit below.
    EXPECT_EQ(result_of("query.tessellate", {{"bodyId", d.body}}), field) << d.body;
  }

  const struct {
    const char* body;
    const char* reason;
    const char* message;
  } refused[] = {
      {"bd:3", "field.display.no_material", "The field of bd:3 cannot be drawn: it holds no material."},
      {"bd:4", "field.display.unbounded", "The field of bd:4 cannot be drawn: it has no outer limit."},
      {"bd:5", "field.display.malformed_node", nullptr},
  };
  for (const auto& r : refused) {
    const json error = error_of("query.tessellate", {{"bodyId", r.body}});
    EXPECT_EQ(error["code"], "KERNEL_OP_FAILED") << error;
    EXPECT_EQ(error["messageId"], "query.tessellate.field_undrawn") << error;
    EXPECT_EQ(error["hint"], "Edit its list with feature.edit, or undo the step that made it.") << error;
    EXPECT_EQ(error["entities"], json({r.body})) << error;
    EXPECT_EQ(error["messageArgs"]["reason"]["messageId"], r.reason) << error;
    // A null message leaves the text unchecked; the reason's id is still compared.
    if (r.message) {
      EXPECT_EQ(error["message"], r.message) << error;
    }
  }

  core->stop();
  std::smatch hits;
  // The match results point into this string, so it has to be a named variable that outlives them.
  const std::string log = core->log();
  ASSERT_TRUE(std::regex_search(log, hits, std::regex("mesh cache ([0-9]+) hits, ([0-9]+) misses"))) << log;
  EXPECT_EQ(hits[1], "2");  // each drawn body's repeat
}

}  // namespace
}  // namespace kelvo
