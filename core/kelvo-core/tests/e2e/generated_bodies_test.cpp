// Bodies built by rule on the real kelvo-core: field bodies from node lists, the meshes sampled from
// them, mesh bodies turned into strut lattices where they stand, chains of links along a path and
// mesh bodies cut into jointed segments. Previews change nothing, real calls make one undo step
// each, and every refusal, with its exact code, arguments and entities, leaves the document as it
// was.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <numeric>
#include <tuple>

#include "core_runner.hpp"
#include "surface_checks.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// The three curve helpers write the objects that sketch.draw takes. Circles and arcs are centred
// on the sketch's origin.
json line(double x0, double y0, double x1, double y1) {
  return {{"type", "line"}, {"start", xy(x0, y0)}, {"end", xy(x1, y1)}};
}
json circle(double radius) { return {{"type", "circle"}, {"center", xy(0, 0)}, {"radius", radius}}; }
// Angles are in degrees: arc(40, 0, 90) is a quarter turn 62.8 long, which is what lets four links
// of pitch 15 fit on it below.
json arc(double radius, double from, double to) {
  return {{"type", "arc"}, {"center", xy(0, 0)}, {"radius", radius}, {"startAngle", from}, {"endAngle", to}};
}

// Axis-aligned blocks as one triangle mesh, each outward unless turned over (a cavity).
struct Block {
  // Opposite corners; low must not exceed high on any axis, or the block would turn inside out.
  std::array<double, 3> low, high;
  bool cavity = false;
};
json blocks_mesh(const std::vector<Block>& blocks) {
  // Corner i has its high x when bit 0 is set, its high y for bit 1 and its high z for bit 2, so
  // corner 5 (binary 101) is high x, low y, high z. The triangles are wound outward under that
  // numbering: 0, 2, 3 on the low z side faces down. Changing the numbering in the loop below
  // would spoil this table.
  const std::vector<int> cube = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                                 2, 7, 3, 2, 6, 7, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
  json positions = json::array(), triangles = json::array();
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    for (int i = 0; i < 8; ++i) {
      for (int axis = 0; axis < 3; ++axis) positions.push_back((i >> axis & 1) ? blocks[b].high[axis] : blocks[b].low[axis]);
    }
    for (std::size_t k = 0; k < cube.size(); k += 3) {
      // Swapping the second and third corner reverses the winding, so a cavity's skin faces into
      // the void and its volume is taken away rather than added.
      const int second = blocks[b].cavity ? cube[k + 2] : cube[k + 1], third = blocks[b].cavity ? cube[k + 1] : cube[k + 2];
      // Each block owns eight points, so block 1 starts at index 8. Points are not shared even
      // where blocks touch or cross, which later tests use to make a mesh that runs through
      // itself.
      for (const int index : {cube[k], second, third}) triangles.push_back(index + 8 * static_cast<int>(b));
    }
  }
  return {{"positions", positions}, {"triangles", triangles}};
}

json sphere(double x, double y, double z, double radius) {
  return {{"type", "sphere"}, {"center", xyz(x, y, z)}, {"radius", radius}};
}
json box_node(double x, double y, double z, double size) {
  return {{"type", "box"}, {"center", xyz(x, y, z)}, {"size", xyz(size, size, size)}};
}
// The inputs are positions in the node list, counted from 0, so inserting a node before them means
// renumbering them.
json of(const char* type, json inputs) { return {{"type", type}, {"of", std::move(inputs)}}; }

// The two balls joined by a smooth neck.
json two_balls() {
  // Nodes 0 and 1 are the balls, which must come first in the array returned below. Their radii
  // add up to 18 and their centres are 16 apart, so they overlap even before the blend rounds the
  // join.
  json neck = of("union", {0, 1});
  neck["blend"] = 6;
  return json::array({sphere(0, 0, 10, 10), sphere(16, 0, 10, 8), neck});
}

// The document is new for each test, so sketches count from 1. Ids such as cu:5.0 or pr:4.0 in the
// tests name the n-th sketch drawn there, and drawing another one earlier shifts them.
class GeneratedBodies : public CoreSession {
 protected:
  void SetUp() override {
    start(geometry_core_binary());
    ok("doc.new");
  }

  // A new sketch holding the curves; their ids.
  json sketch_with(const std::vector<json>& curves, const std::string& plane = "XY") {
    const std::string sketch = result_of("sketch.new", {{"plane", plane}})["sketchId"];
    return result_of("sketch.draw", {{"sketchId", sketch}, {"curves", json(curves)}})["curveIds"];
  }
  std::string mesh_of(const std::vector<Block>& blocks) {
    return result_of("body.test_mesh", blocks_mesh(blocks))["bodyId"];
  }
  // Keeps the points and indices only, so two results can be compared whole to prove that a body's
  // geometry came back unchanged.
  json triangles_of(const std::string& body) {
    json drawn = result_of("query.tessellate", {{"bodyId", body}});
    json triangles = json::object();
    triangles["positions"] = std::move(drawn["positions"]);
    triangles["indices"] = std::move(drawn["indices"]);
    return triangles;
  }
  // How many separate surfaces the body's drawing falls into, its points welded where they coincide.
  std::size_t separate_surfaces(const std::string& body) {
    // Joins points into groups with union-find and counts the groups. The skin of a closed cavity
    // counts as a surface of its own, and bodies that share even one point count as one.
    const json drawn = triangles_of(body);
    const std::vector<double> p = drawn["positions"];
    const std::vector<std::uint32_t> indices = drawn["indices"];
    std::map<std::tuple<double, double, double>, std::size_t> welded;
    std::vector<std::size_t> point(p.size() / 3);
    for (std::size_t v = 0; v < point.size(); ++v) {
      // emplace keeps an existing entry, so a repeated position gets its first number back and a
      // new one gets the next: positions A, B, A become 0, 1, 0. The match is on exact
      // coordinates; points that differ in the last digit stay apart.
      point[v] = welded.emplace(std::make_tuple(p[3 * v], p[3 * v + 1], p[3 * v + 2]), welded.size()).first->second;
    }
    std::vector<std::size_t> parent(welded.size());
    std::iota(parent.begin(), parent.end(), 0);
    const std::function<std::size_t(std::size_t)> root = [&](std::size_t v) {
      // Points each visited entry straight at its root, which keeps later lookups short on large
      // drawings.
      return parent[v] == v ? v : parent[v] = root(parent[v]);
    };
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
      // Ties the first corner to the second and then to the third. The root is looked up again for
      // the second tie because the first may have changed it.
      parent[root(point[indices[t]])] = root(point[indices[t + 1]]);
      parent[root(point[indices[t]])] = root(point[indices[t + 2]]);
    }
    std::size_t roots = 0;
    // An entry that is its own parent stands for one whole group, so counting those counts the
    // surfaces.
    for (std::size_t v = 0; v < parent.size(); ++v) roots += root(v) == v;
    return roots;
  }
  json schema_of(const std::string& command) {
    const json listing = result_of("query.commands", {{"filter", command}});
    for (const json& listed : listing["commands"]) {
      // The filter may match more than one command, hence the comparison with the full name. If
      // nothing matches, the test is marked as failed and a null schema is returned.
      if (listed["name"] == command) return listed["schema"];
    }
    ADD_FAILURE() << command << " is not listed";
    return {};
  }
  // Gives whether the drawing is closed with consistent winding, and its Euler number: 2 for a
  // ball-like surface, and 2 less for each tunnel through it.
  test::SurfaceCount surface_of(const std::string& body) {
    const json drawn = triangles_of(body);
    return test::count_surface(drawn["positions"].get<std::vector<double>>(),
                               drawn["indices"].get<std::vector<std::uint32_t>>());
  }
  std::size_t triangle_count(const std::string& body) { return triangles_of(body)["indices"].size() / 3; }
  // Relies on name_of giving an empty name for a body that is not there, so it needs no refusal to
  // be caught.
  bool exists(const std::string& body) { return !name_of(body).empty(); }
  std::string field_body(json nodes) { return result_of("body.field", {{"nodes", std::move(nodes)}})["bodyId"]; }
  // A 20 mm cube as a mesh body of 12 triangles.
  std::string mesh_cube() {
    const std::string box = result_of("body.box", {{"width", 20}, {"depth", 20}, {"height", 20}})["bodyId"];
    return result_of("body.to_mesh", {{"body", box}})["bodyId"];
  }
};

// Runs the same arguments first as a preview and then for real, and holds the two replies against
// each other.
TEST_F(GeneratedBodies, ABallChainAlongALineIsOneBodyOfSeparateLinks) {
  const json path = sketch_with({line(0, 0, 100, 0)});
  const json args = {{"path", path}, {"joint", "ball"}, {"ballDiameter", 8}, {"pitch", 30}};
  json asked = args;
  asked["preview"] = true;
  const json plan = unchanged_result("body.chain", asked);
  // The 100 mm path holds three whole links of 30 mm and leaves 10.
  EXPECT_EQ(plan["links"], 3);
  EXPECT_NEAR(plan["leftover"].get<double>(), 10, 1e-9);
  EXPECT_EQ(plan["closed"], false);
  // The sizes hang together. The cavity is 8 + 2 * 0.4 = 8.8, the socket 8.8 + 2 * 1.2 = 11.2, and
  // the least pitch 11.2 + 0.4 = 11.6. The swing is the opening angle 50.5994 less 21.3237, the
  // angle whose sine is (1.2 + 0.4) / 4.4: neck radius plus clearance over cavity radius.
  EXPECT_NEAR(plan["swing"].get<double>(), 29.2757, 1e-4);
  EXPECT_NEAR(plan["minPitch"].get<double>(), 11.6, 1e-9);
  EXPECT_NEAR(plan["length"].get<double>(), 100, 1e-9);
  EXPECT_EQ(plan["joint"], "ball");
  EXPECT_EQ(plan["preview"], true);
  EXPECT_FALSE(plan.contains("bodyId"));
  const json& link = plan["link"];
  for (const auto& [key, value] : std::map<std::string, double>{{"ballDiameter", 8},
                                                                 {"cavityDiameter", 8.8},
                                                                 {"socketDiameter", 11.2},
                                                                 {"neckDiameter", 2.4},
                                                                 {"wall", 1.2},
                                                                 {"openingAngle", 50.5994}}) {
    EXPECT_NEAR(link[key].get<double>(), value, 1e-4) << key;
  }

  const std::size_t steps = history_steps();
  const json reply = ok("body.chain", args);
  const json& made = reply["result"];
  EXPECT_EQ(event_types(reply), std::vector<std::string>{"geometry.changed"});
  const std::string chain = made["bodyId"];
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json::array({chain}));
  EXPECT_EQ(made["name"], "Chain1");
  EXPECT_TRUE(made.contains("featureId"));
  EXPECT_FALSE(made["faceIds"].empty());
  EXPECT_NEAR(made["boundingBox"]["min"]["x"].get<double>(), -4.4, 1e-6);
  // Each number the preview gave must come back equal, not merely near, in the real reply; only
  // the preview flag itself is left out.
  for (const auto& [key, value] : plan.items()) {
    if (key != "preview") {
      EXPECT_EQ(made[key], value) << key;
    }
  }
  EXPECT_FALSE(made.contains("preview"));
  EXPECT_EQ(history_steps(), steps + 1);
  // Three links make three surfaces, which shows that balls and sockets interlock without
  // touching. A clearance lost anywhere would fuse two of them into one.
  EXPECT_EQ(separate_surfaces(chain), 3u);
  ok("doc.undo");
  EXPECT_FALSE(exists(chain));
}

TEST_F(GeneratedBodies, RingsHingesAndNeckSectionsAreChainsToo) {
  const json ring = sketch_with({circle(50)});
  const json round = result_of("body.chain", {{"path", ring}, {"joint", "ball"}, {"ballDiameter", 8}, {"pitch", 20}});
  EXPECT_EQ(round["closed"], true);
  // The circle is 2 * pi * 50 = 314.16 long, or 15.7 pitches of 20. A ring has to close, so it
  // takes 16 whole links and gives up the requested pitch instead of leaving a remainder.
  EXPECT_EQ(round["links"], 16);
  EXPECT_EQ(round["requestedPitch"], 20);
  // The pitch is the straight distance between neighbouring joints, not the arc: 100 * sin(pi /
  // 16) = 19.51, against 19.63 along the circle.
  EXPECT_NEAR(round["pitch"].get<double>(), 2 * 50 * std::sin(3.141592653589793 / 16), 1e-3);
  EXPECT_EQ(round["leftover"], 0);
  EXPECT_EQ(separate_surfaces(round["bodyId"]), 16u);

  const json bend = sketch_with({arc(40, 0, 90)});
  const json hinged = result_of("body.chain", {{"path", bend}, {"joint", "hinge"}, {"pinDiameter", 3}, {"pitch", 15}});
  // A hinge turns about the normal of the plane its path lies in, here z for a sketch on XY.
  EXPECT_EQ(hinged["hingeAxis"], xyz(0, 0, 1));
  EXPECT_EQ(hinged["links"], 4);
  EXPECT_NEAR(hinged["swing"].get<double>(), 125.6028, 1e-4);
  EXPECT_NEAR(hinged["minPitch"].get<double>(), 11.656735, 1e-6);
  const json& link = hinged["link"];
  for (const auto& [key, value] : std::map<std::string, double>{
           {"pinDiameter", 3}, {"boreDiameter", 3.8}, {"knuckleDiameter", 6.8}, {"width", 14.4}, {"barThickness", 3.4}}) {
    EXPECT_NEAR(link[key].get<double>(), value, 1e-9) << key;
  }
  EXPECT_EQ(separate_surfaces(hinged["bodyId"]), 4u);

  // A sketch region as every neck: the reply tells its reach and area in place of the neck's size.
  const json path = sketch_with({line(0, 0, 100, 0)});
  // The fourth sketch of this test, hence pr:4.0. Its circle sits away from the sketch's origin,
  // yet the reach below is its radius 1, so where the section was drawn does not matter.
  sketch_with({{{"type", "circle"}, {"center", xy(3, 4)}, {"radius", 1}}});  // pr:4.0
  const json sectioned =
      result_of("body.chain", {{"path", path}, {"joint", "ball"}, {"ballDiameter", 8}, {"pitch", 30}, {"profile", "pr:4.0"}});
  EXPECT_EQ(sectioned["profile"], "pr:4.0");
  EXPECT_NEAR(sectioned["link"]["sectionReach"].get<double>(), 1, 1e-9);
  EXPECT_NEAR(sectioned["link"]["sectionArea"].get<double>(), 3.14159265, 1e-6);
  EXPECT_FALSE(sectioned["link"].contains("neckDiameter"));
  // A thinner neck than the round one swings further.
  EXPECT_GT(sectioned["swing"].get<double>(), 29.3);
  EXPECT_EQ(separate_surfaces(sectioned["bodyId"]), 3u);
}

TEST_F(GeneratedBodies, ChainRefusalsChangeNothing) {
  const json path = sketch_with({line(0, 0, 100, 0)});                      // cu:1.0
  const json corner = sketch_with({line(0, 0, 50, 0), line(50, 0, 50, 50)});  // cu:2.0, cu:2.1
  const json short_path = sketch_with({line(0, 0, 30.5, 0)});               // cu:3.0
  const json small_ring = sketch_with({circle(5)});                          // cu:4.0
  const json tight = sketch_with({arc(15, 0, 180)});                         // cu:5.0
  const json coil = sketch_with({arc(40, 0, 350)});                          // cu:6.0
  sketch_with({{{"type", "circle"}, {"center", xy(3, 4)}, {"radius", 3}}});  // pr:7.0
  const json long_path = sketch_with({line(0, 0, 3010, 0)});                // cu:8.0
  const std::string helix = result_of("body.helix", {{"radius", 20}, {"pitch", 10}, {"turns", 2}})["bodyId"];
  // Drops the leading "bd:" of the helix's id and keeps its number to name that body's first edge,
  // so bd:1 gives eg:1.0.
  const std::string coil_edge = "eg:" + helix.substr(3) + ".0";
  // Starts from a chain with an 8 mm ball; the extra arguments add to it or overwrite it, so each
  // row below shows just what makes it fail.
  const auto ball = [&](const json& on, double pitch, json more = json::object()) {
    json args = {{"path", on}, {"joint", "ball"}, {"ballDiameter", 8}, {"pitch", pitch}};
    args.update(more);
    return args;
  };
  // Several figures can be checked by hand. The small ring is 31.4 long, too short for three links
  // of 12. On radius 15 a chord of 12 turns 2 * asin(6 / 15) = 47.2 degrees, past the swing of
  // 29.3. On radius 40 twenty links of 12 turn 345.1 degrees, so the ends come within 10.39 of
  // each other, under the needed 11.6. A section reaching 3 leaves no swing, as (3 + 0.4) / 4.4
  // already gives the whole opening angle.
  expect_refusals(
      "body.chain",
      {{"a pitch under the sockets", ball(path, 11.5), "INVALID_ARGUMENT", "chain_body.ball_pitch_too_short",
        {{"pitch", "11.5"}, {"diameter", "8"}, {"socket", "11.2"}, {"minimum", "11.6"}}, json::array()},
       {"a pitch under the hinges",
        {{"path", path}, {"joint", "hinge"}, {"pinDiameter", 3}, {"pitch", 11.6}},
        "INVALID_ARGUMENT",
        "chain_body.hinge_pitch_too_short",
        {{"pitch", "11.6"}, {"diameter", "3"}, {"knuckle", "6.8"}, {"reach", "5.5"}, {"minimum", "11.656735"}}},
       {"a hinge given a ball", {{"path", path}, {"joint", "hinge"}, {"ballDiameter", 8}, {"pinDiameter", 3}, {"pitch", 30}},
        "INVALID_ARGUMENT", "chain_body.other_joint_size", {{"joint", "hinge"}}},
       {"a ball without its size", {{"path", path}, {"joint", "ball"}, {"pitch", 30}}, "INVALID_ARGUMENT",
        "chain_body.joint_size_missing", {{"joint", "ball"}}},
       {"a clearance that leaves no swing", ball(path, 30, {{"clearance", 5}}), "INVALID_ARGUMENT",
        "chain_body.ball_makes_no_joint", {{"diameter", "8"}, {"clearance", "5"}}},
       {"a hinge given a section", {{"path", path}, {"joint", "hinge"}, {"pinDiameter", 3}, {"pitch", 30}, {"profile", "pr:7.0"}},
        "INVALID_ARGUMENT", "chain_profile.hinge_takes_no_profile", json::object(), json::array({"pr:7.0"})},
       {"a section too wide for the rim", ball(path, 30, {{"profile", "pr:7.0"}}), "INVALID_ARGUMENT",
        "chain_profile.section_too_wide",
        {{"profile", "pr:7.0"}, {"reach", "3"}, {"diameter", "8"}, {"most", "3"}, {"clearance", "0.4"}},
        json::array({"pr:7.0", "sk:7"})},
       {"a path shorter than one link", ball(short_path, 31), "INVALID_ARGUMENT", "chain_body.path_shorter_than_pitch",
        {{"length", "30.5"}, {"pitch", "31"}}, json::array({"cu:3.0"}), "chain_body.longer_path.hint"},
       {"a hard corner", ball(corner, 12), "INVALID_ARGUMENT", "chain_path.hard_corner",
        {{"follower", "chain"}, {"station", "50"}}, json::array({"cu:2.0", "cu:2.1"})},
       {"a ring of fewer than three links", ball(small_ring, 12), "INVALID_ARGUMENT", "chain_body.ring_too_few_links",
        {{"length", "31.415927"}, {"pitch", "12"}, {"minimum", "11.6"}, {"joint", "ball"}}, json::array({"cu:4.0"})},
       {"a bend past the swing", ball(tight, 12), "INVALID_ARGUMENT", "chain_body.joint_bent_too_far",
        {{"turn", "47.2"}, {"before", 1}, {"after", 2}, {"swing", "29.3"}, {"joint", "ball"}, {"minimum", "11.6"}},
        json::array({"cu:5.0"})},
       {"links coming back on themselves", ball(coil, 12), "INVALID_ARGUMENT", "chain_body.links_would_fuse",
        {{"first", 1}, {"second", 20}, {"gap", "10.38797"}, {"apart", "11.6"}, {"joint", "ball"}}, json::array({"cu:6.0"})},
       {"1001 links", {{"path", long_path}, {"joint", "ball"}, {"ballDiameter", 2}, {"clearance", 0.1}, {"pitch", 3}},
        "INVALID_ARGUMENT", "chain_body.too_many_links", json::object(), json::array({"cu:8.0"})},
       {"a hinge along a coil", {{"path", {coil_edge}}, {"joint", "hinge"}, {"pinDiameter", 2}, {"pitch", 10}},
        "INVALID_ARGUMENT", "chain_body.hinge_leaves_plane", nullptr, json::array({coil_edge})}});

  // Exactly 1000 links pass.
  const json thousand = sketch_with({line(0, 0, 3000.5, 0)});
  // 3000.5 / 3 gives 1000 whole links and half a millimetre over, so rounding cannot turn it into
  // 999 or 1001.
  const json plan = unchanged_result(
      "body.chain", {{"path", thousand}, {"joint", "ball"}, {"ballDiameter", 2}, {"clearance", 0.1}, {"pitch", 3}, {"preview", true}});
  EXPECT_EQ(plan["links"], 1000);
}

TEST_F(GeneratedBodies, AMeshBarIsCutIntoJointedSegmentsAndUndone) {
  // body.box grows from its origin as a corner, so the bar runs from x = 0 to 100 with its axis on
  // the x axis, where the spine is drawn.
  const std::string exact = result_of("body.box", {{"width", 100}, {"depth", 10}, {"height", 10}, {"origin", xyz(0, -5, -5)}})["bodyId"];
  const std::string bar = result_of("body.to_mesh", {{"body", exact}})["bodyId"];
  const std::string name = name_of(bar);
  const json spine = sketch_with({line(5, 0, 95, 0)});
  const json before = triangles_of(bar);
  // 36 indices are the 12 triangles of a plain box; the drawing is kept to compare with the body
  // after undo.
  ASSERT_EQ(before["indices"].size(), 36u);

  const json args = {{"body", bar}, {"path", spine}, {"ballDiameter", 4}, {"pitch", 20}};
  json asked = args;
  asked["preview"] = true;
  const json plan = unchanged_result("feature.flexify", asked);
  // The spine is 90 long and joints sit at whole pitches along it: 20, 40, 60 and 80. Four joints
  // cut five segments, and 90 - 80 = 10 is left over.
  EXPECT_EQ(plan["segments"], 5);
  ASSERT_EQ(plan["joints"].size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    const json& joint = plan["joints"][k];
    EXPECT_NEAR(joint["along"].get<double>(), 20.0 * (k + 1), 1e-9);
    // along is counted from the start of the spine, which lies at x = 5, so the first joint stands
    // at x = 25. The room of 5 is the distance from the bar's axis to its skin.
    EXPECT_NEAR(joint["centre"]["x"].get<double>(), 5 + 20.0 * (k + 1), 1e-9);
    EXPECT_EQ(joint["axis"], xyz(1, 0, 0));
    EXPECT_NEAR(joint["room"].get<double>(), 5, 1e-9);
  }
  EXPECT_EQ(plan["bend"], 15);
  EXPECT_NEAR(plan["swing"].get<double>(), 20.4752, 1e-4);
  EXPECT_NEAR(plan["minPitch"].get<double>(), 7, 1e-9);
  EXPECT_NEAR(plan["leftover"].get<double>(), 10, 1e-9);
  EXPECT_EQ(plan["trianglesBefore"], 12);
  EXPECT_EQ(plan["jointType"], "ball");
  EXPECT_EQ(plan["preview"], true);
  // Nothing has been cut in a preview, so these keys are absent rather than null or zero.
  for (const char* key : {"featureId", "triangles", "volume", "volumeBefore"}) EXPECT_FALSE(plan.contains(key)) << key;

  const json reply = ok("feature.flexify", args);
  const json& cut = reply["result"];
  EXPECT_EQ(event_types(reply), std::vector<std::string>{"geometry.changed"});
  // The cut changes the body where it stands: the event names the same id, the name is kept and no
  // second body appears.
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json::array({bar}));
  EXPECT_EQ(cut["bodyId"], bar);
  EXPECT_TRUE(cut.contains("featureId"));
  EXPECT_EQ(cut["closed"], true);
  EXPECT_NEAR(cut["volumeBefore"].get<double>(), 10000, 1e-6);
  EXPECT_GT(cut["volume"].get<double>(), 0);
  // The gaps around the balls take material away, so the volume must end up between nothing and
  // the 100 * 10 * 10 it started with.
  EXPECT_LT(cut["volume"].get<double>(), 10000);
  EXPECT_GT(cut["triangles"].get<std::uint64_t>(), 12u);
  EXPECT_FALSE(cut.contains("changed"));
  EXPECT_EQ(cut["segments"], plan["segments"]);
  EXPECT_EQ(name_of(bar), name);
  EXPECT_EQ(last_step_label(), "Make " + name + " flexible");
  EXPECT_EQ(separate_surfaces(bar), 5u);
  ok("doc.undo");
  // Undo must bring back the very same points in the same order, not just an equal shape.
  EXPECT_EQ(triangles_of(bar), before);
}

TEST_F(GeneratedBodies, HollowBodiesKeepTheirVoidsAndHingesTurnAboutTheSpinesPlane) {
  const json spine = sketch_with({line(5, 0, 55, 0)});
  const std::vector<Block> solid = {{{0, -5, -5}, {60, 5, 5}}};
  std::vector<Block> hollow = solid;
  // Joints at x = 25 and 45 part the bar into three, and each part holds one of these cavities, at
  // 10, 35 and 55. They lie at y from 2 to 4, off the axis.
  for (const double x : {10.0, 35.0, 55.0}) hollow.push_back({{x - 1, 2, -1}, {x + 1, 4, 1}, true});
  const json args = {{"path", spine}, {"ballDiameter", 4}, {"pitch", 20}};
  json on_solid = args, on_hollow = args;
  on_solid["body"] = mesh_of(solid);
  on_hollow["body"] = mesh_of(hollow);
  const json whole = result_of("feature.flexify", on_solid);
  const json voided = result_of("feature.flexify", on_hollow);
  // Each segment keeps the cavity it holds: one piece, eight cubic millimetres less.
  EXPECT_EQ(voided["segments"], 3);
  // Three cavities of 2 * 2 * 2 make 24. If a cut filled a void or lost one, the difference
  // between the two results would no longer be 24.
  EXPECT_NEAR(whole["volume"].get<double>() - voided["volume"].get<double>(), 24, 1e-6);
  EXPECT_NEAR(voided["volumeBefore"].get<double>(), 6000 - 24, 1e-6);
  EXPECT_EQ(voided["closed"], true);

  // A hinge needs no fitBalls refusal when fitBalls is left out, and turns about the sketch's normal.
  const json hinged = result_of("feature.flexify", {{"body", mesh_of({{{0, -5, -10}, {60, 5, 10}}})},
                                                    {"path", spine},
                                                    {"joint", "hinge"},
                                                    {"pinDiameter", 2.5},
                                                    {"pitch", 20}});
  // This bar is 20 high along z, the hinge's axis, so knuckles 12.4 wide fit in it. The refusals
  // below show the same hinge turned down in a bar 10 high.
  EXPECT_EQ(hinged["hingeAxis"], xyz(0, 0, 1));
  EXPECT_EQ(hinged["jointType"], "hinge");
  EXPECT_EQ(hinged["closed"], true);
  EXPECT_EQ(hinged["bend"], 15);
  EXPECT_NEAR(hinged["minPitch"].get<double>(), 9.5, 1e-9);
  // A hinge reports its bend but no swing, so a reader of the reply has to allow for the missing
  // key.
  EXPECT_FALSE(hinged.contains("swing"));
  const json& joint = hinged["joint"];
  for (const auto& [key, value] :
       std::map<std::string, double>{{"pinDiameter", 2.5}, {"boreDiameter", 3.3}, {"knuckleDiameter", 5.8}, {"width", 12.4}}) {
    EXPECT_NEAR(joint[key].get<double>(), value, 1e-9) << key;
  }

  // Sizing balls to the room: a 9 mm ball does not fit a 10 mm bar, the 7 mm one that does is used.
  const json fitted = unchanged_result(
      "feature.flexify", {{"body", mesh_of(solid)}, {"path", spine}, {"ballDiameter", 9}, {"pitch", 20}, {"fitBalls", true}, {"preview", true}});
  EXPECT_EQ(fitted["fitBalls"], true);
  // The 10 mm bar leaves 5 mm around the spine. A refusal below gives the need of a 9 mm ball as
  // 6.25 and names 7 as the largest that fits; with fitBalls that size is used instead of
  // refusing.
  for (const json& row : fitted["joints"]) EXPECT_EQ(row["ballDiameter"], 7);
  EXPECT_EQ(fitted["bend"], 15);
}

TEST_F(GeneratedBodies, AClosedSpineCutsARingOfSegments) {
  const std::string torus = result_of("body.torus", {{"majorRadius", 30}, {"minorRadius", 6}})["bodyId"];
  const std::string ring = result_of("body.to_mesh", {{"body", torus}})["bodyId"];
  const json loop = sketch_with({circle(30)});
  const json plan = unchanged_result("feature.flexify",
                                     {{"body", ring}, {"path", loop}, {"ballDiameter", 4}, {"pitch", 20}, {"preview", true}});
  EXPECT_EQ(plan["ring"], true);
  EXPECT_EQ(plan["requestedPitch"], 20);
  // The loop is 2 * pi * 30 = 188.5 long, 9.4 pitches of 20, so nine segments are cut and the
  // pitch grows to 60 * sin(pi / 9) = 20.52.
  EXPECT_EQ(plan["segments"], 9);
  // A closed spine has as many joints as segments, since no end is left over, and the first joint
  // stands at its very start. On an open spine there is one joint fewer than segments.
  EXPECT_EQ(plan["joints"].size(), 9u);
  EXPECT_NEAR(plan["pitch"].get<double>(), 2 * 30 * std::sin(3.141592653589793 / 9), 1e-3);
  EXPECT_EQ(plan["leftover"], 0);
  EXPECT_NEAR(plan["joints"][0]["along"].get<double>(), 0, 1e-9);

  const json cut = result_of("feature.flexify", {{"body", ring}, {"path", loop}, {"ballDiameter", 4}, {"pitch", 20}});
  EXPECT_EQ(cut["segments"], 9);
  EXPECT_EQ(cut["closed"], true);
  EXPECT_LT(cut["volume"].get<double>(), cut["volumeBefore"].get<double>());
  EXPECT_EQ(separate_surfaces(ring), 9u);
}

TEST_F(GeneratedBodies, FlexifyRefusalsChangeNothing) {
  const std::string exact = result_of("body.box", {{"width", 100}, {"depth", 10}, {"height", 10}, {"origin", xyz(0, -5, -5)}})["bodyId"];
  const std::string bar = mesh_of({{{0, -5, -5}, {100, 5, 5}}});
  const std::string open = result_of("body.test_mesh", {{"open", true}})["bodyId"];
  // The second block stands 5 mm clear of the bar, between the joints at x = 45 and 65. The mesh
  // is closed and accepted as input, but the third segment would come out in two pieces.
  const std::string finned = mesh_of({{{0, -5, -5}, {100, 5, 5}}, {{50, 10, -4}, {60, 18, 4}}});
  // This block passes right through the bar without being joined to it, so the two skins cross.
  // That is noticed only in the cut itself, which is why its code differs from the other rows.
  const std::string crossed = mesh_of({{{0, -5, -5}, {100, 5, 5}}, {{30, -8, -2}, {35, 8, 2}}});
  const std::string thin = mesh_of({{{0, -3, -3}, {100, 3, 3}}});
  const std::string long_bar = mesh_of({{{0, -5, -5}, {1000, 5, 5}}});
  const json spine = sketch_with({line(5, 0, 95, 0)});        // cu:1.0
  const json leaving = sketch_with({line(5, 0, 195, 0)});     // cu:2.0
  const json long_spine = sketch_with({line(50, 0, 950, 0)});  // cu:3.0
  // A null path means the usual spine. The extra arguments are applied last and so win over the
  // defaults set here.
  const auto ball = [&](const std::string& body, json more = json::object(), const json& on = nullptr) {
    json args = {{"body", body}, {"path", on.is_null() ? spine : on}, {"ballDiameter", 4}, {"pitch", 20}};
    args.update(more);
    return args;
  };
  const auto hinge = [&](json more) {
    json args = {{"body", bar}, {"path", spine}, {"joint", "hinge"}, {"pinDiameter", 2.5}, {"pitch", 20}};
    args.update(more);
    return args;
  };
  const std::string name = name_of(bar);
  // The numbers follow from the layouts above. The spine that leaves the bar starts at x = 5, so
  // its fifth joint, 100 along, falls at x = 105, past the bar's end at 100. A pitch of 95 is
  // longer than the whole 90 mm spine. The long spine would take 900 / 8 = 112 joints, over the
  // limit of 100 that makes 101 segments.
  expect_refusals(
      "feature.flexify",
      {{"an exact body", ball(exact), "INVALID_ARGUMENT", "flexify_body.exact_geometry",
        {{"id", exact}, {"representation", "brep"}}, json::array({exact})},
       {"a face id", ball("fc:1.2"), "INVALID_ARGUMENT", "id_text.not_body", {{"text", "fc:1.2"}}, json::array({"fc:1.2"})},
       {"no id at all", ball("hello"), "INVALID_ARGUMENT", "id_text.not_body", {{"text", "hello"}}, json::array()},
       {"an open mesh", ball(open), "INVALID_ARGUMENT", "flexify_body.mesh_not_closed", {{"id", open}}, json::array({open})},
       {"a hinge given a ball", hinge({{"ballDiameter", 4}}), "INVALID_ARGUMENT", "flexify_hinge.other_joint_size",
        {{"joint", "hinge"}}},
       {"a hinge told not to fit balls", hinge({{"fitBalls", false}}), "INVALID_ARGUMENT", "flexify_fit.hinge_takes_no_fit",
        json::object()},
       {"a ball without its size", {{"body", bar}, {"path", spine}, {"pitch", 20}}, "INVALID_ARGUMENT",
        "flexify_hinge.joint_size_missing", {{"joint", "ball"}}},
       {"a clearance that leaves no swing", ball(bar, {{"clearance", 5}}), "INVALID_ARGUMENT",
        "flexify_body.ball_makes_no_joint", {{"diameter", "4"}, {"clearance", "5"}}, json::array(),
        "chain_body.ball_makes_no_joint.hint"},
       {"a bend past the swing", ball(bar, {{"bend", 25}}), "INVALID_ARGUMENT", "flexify_body.bend_beyond_swing",
        {{"bend", "25"}, {"diameter", "4"}, {"clearance", "0.4"}, {"swing", "20.5"}}},
       {"a pitch under the joints", ball(bar, {{"pitch", 6.9}}), "INVALID_ARGUMENT", "flexify_body.pitch_too_short",
        {{"pitch", "6.9"}, {"diameter", "4"}, {"socket", "6"}, {"neck", "4"}, {"minimum", "7"}}, json::array(),
        "chain_body.ball_pitch_too_short.hint"},
       {"a spine shorter than a pitch", ball(bar, {{"pitch", 95}}), "INVALID_ARGUMENT",
        "flexify_body.spine_shorter_than_pitch", {{"length", "90"}, {"pitch", "95"}}, json::array({"cu:1.0"}),
        "flexify_body.longer_spine.hint"},
       {"too many segments", ball(long_bar, {{"pitch", 8}}, long_spine), "INVALID_ARGUMENT",
        "flexify_body.too_many_segments", {{"name", name_of(long_bar)}, {"id", long_bar}, {"most", 101}, {"length", "900"}},
        json::array({"cu:3.0"})},
       {"a ball too big for the bar", ball(bar, {{"ballDiameter", 9}}), "INVALID_ARGUMENT", "flexify_body.joint_near_skin",
        {{"joint", 1}, {"station", "20"}, {"distance", "5"}, {"name", name}, {"needs", "6.25"}, {"across", "12.5"},
         {"fits", "yes"}, {"largest", "7"}},
        json::array({bar})},
       {"a spine out of the body", ball(bar, json::object(), leaving), "INVALID_ARGUMENT", "flexify_body.joint_outside",
        {{"joint", 5}, {"station", "100"}, {"name", name}, {"id", bar}}, json::array({bar})},
       {"a hinge wider than the bar", hinge(json::object()), "INVALID_ARGUMENT", "flexify_hinge.knuckle_leaves_skin",
        {{"joint", 1}, {"station", "20"}, {"width", "12.4"}, {"name", name}}, json::array({bar})},
       // The fitted ball of the 6 mm bar swings below zero with this clearance: a sizing refusal, not a cut failure.
       {"a fitted ball that cannot swing",
        ball(thin, {{"ballDiameter", 9}, {"clearance", 1}, {"fitBalls", true}}), "INVALID_ARGUMENT",
        "flexify_body.ball_makes_no_joint", {{"diameter", "3"}, {"clearance", "1"}}, json::array(),
        "chain_body.ball_makes_no_joint.hint"},
       {"a fin the gap cuts off", ball(finned), "INVALID_ARGUMENT", "flexify_body.segment_falls_apart",
        {{"segment", 3}, {"where", "between"}, {"joints", 4}, {"at", 2}, {"next", 3}, {"empty", "no"}, {"pieces", 2},
         {"name", name_of(finned)}},
        json::array({finned})},
       {"a body through itself", ball(crossed), "KERNEL_OP_FAILED", "feature.flexify.cut_failed", nullptr,
        json::array({crossed})}});
  // The table leaves the arguments of this row open because the cause is nested; it is dug out
  // here from the reason inside the message's arguments.
  const json through_itself = error_of("feature.flexify", ball(crossed));
  EXPECT_EQ(through_itself["messageArgs"]["reason"]["messageArgs"]["error"], "notManifold") << through_itself;

  // Exactly 100 joints pass.
  const json hundred = sketch_with({line(50, 0, 850, 0)});
  // 800 / 8 is exactly 100, so the last joint stands on the very end of the spine and must still
  // be counted.
  EXPECT_EQ(unchanged_result("feature.flexify", ball(long_bar, {{"pitch", 8}, {"preview", true}}, hundred))["segments"], 101);
}

// For these keys, being given at all has a meaning: a hinge refuses fitBalls even when it is
// false. A default in the schema would suggest that the key may be filled in for the caller.
TEST_F(GeneratedBodies, SizesWhosePresenceDecidesHaveNoSchemaDefault) {
  const json flexify = schema_of("feature.flexify")["properties"];
  for (const char* key : {"fitBalls", "ballDiameter", "pinDiameter", "bend", "preview"}) {
    EXPECT_FALSE(flexify[key].contains("default")) << key;
  }
  EXPECT_EQ(flexify["joint"]["default"], "ball");
  EXPECT_EQ(flexify["clearance"]["default"], 0.4);
  const json chain = schema_of("body.chain");
  for (const char* key : {"ballDiameter", "pinDiameter", "profile", "preview", "joint"}) {
    EXPECT_FALSE(chain["properties"][key].contains("default")) << key;
  }
  // joint is required for a chain but has the default ball for flexify, so the two commands cannot
  // share one rule for it.
  EXPECT_EQ(chain["required"], json::array({"path", "joint", "pitch"}));
}

TEST_F(GeneratedBodies, AFieldBodyIsMadeFromItsNodeListAndDrawnClosed) {
  const json reply = ok("body.field", {{"nodes", two_balls()}});
  const json& made = reply["result"];
  const std::string body = made["bodyId"];
  EXPECT_EQ(made["representation"], "field");
  EXPECT_EQ(made["nodes"], 3);
  // The smaller ball's radius. The neck's blend of 6 is a smaller number but is not taken as a
  // size.
  EXPECT_EQ(made["smallestSize"], 8);
  // The box of both balls, widened by 1.5 on each side, a quarter of the blend of 6. In x that is
  // from 0 - 10 - 1.5 to 16 + 8 + 1.5.
  EXPECT_EQ(made["fieldBoundingBox"],
            (json{{"min", xyz(-11.5, -11.5, -1.5)}, {"max", xyz(25.5, 11.5, 21.5)}}));
  EXPECT_TRUE(made["featureId"].get<std::string>().starts_with("ft:")) << made;
  EXPECT_FALSE(made.contains("preview"));
  ASSERT_EQ(event_types(reply), std::vector<std::string>{"geometry.changed"});
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json::array({body}));
  EXPECT_EQ(made["name"], name_of(body));
  EXPECT_EQ(last_step_label(), "Create " + made["name"].get<std::string>());

  const test::SurfaceCount drawn = surface_of(body);
  EXPECT_TRUE(drawn.closed_oriented);
  // An Euler number of 2 means one ball-like surface without tunnels; two balls that failed to
  // join would give 4.
  EXPECT_EQ(drawn.euler(), 2);
  ok("doc.undo");
  EXPECT_FALSE(exists(body));

  // The segment count is kept with the body and is what it is drawn at when not told otherwise.
  const std::string coarse = result_of("body.field", {{"nodes", two_balls()}, {"segments", 8}, {"name", "Blob"}})["bodyId"];
  EXPECT_EQ(name_of(coarse), "Blob");
  // Asked without a segment count, the drawing must match the one asked with 8, the number given
  // when the body was made.
  const std::size_t kept = triangle_count(coarse);
  EXPECT_EQ(kept, result_of("query.tessellate", {{"bodyId", coarse}, {"segments", 8}})["indices"].size() / 3);
  EXPECT_LT(kept, result_of("query.tessellate", {{"bodyId", coarse}, {"segments", 64}})["indices"].size() / 3);
}

TEST_F(GeneratedBodies, AFieldThatIsMalformedUnboundedOrEmptyIsRefused) {
  const json gyroid = {{"type", "gyroid"}, {"cellSize", 10}, {"thickness", 1}};
  const json half_space = {{"type", "halfSpace"}, {"point", xyz(0, 0, 0)}, {"normal", xyz(0, 0, 1)}};
  json foreign = two_balls();
  // A sphere takes no inputs, so this otherwise valid list is wrong in one key, and the refusal
  // can name both the node and the key.
  foreign[1]["of"] = {0};
  json offset = of("offset", {0});
  // Pulls the surface of a sphere of radius 5 inward by 6, past its centre, so nothing is left.
  offset["distance"] = -6;
  const std::string hint = "field_nodes.hint";
  // The rows fail at different stages: a node list that is wrong in itself, a shape that fills
  // endless space, and shapes that are well formed but come out empty. Each stage has its own
  // messageId.
  expect_refusals("body.field", {
      {"a lone gyroid", {{"nodes", {gyroid}}}, "INVALID_ARGUMENT", "body.field.unbounded", json::object(), json::array()},
      {"a lone halfSpace", {{"nodes", {half_space}}}, "INVALID_ARGUMENT", "body.field.unbounded"},
      {"disjoint spheres intersected",
       {{"nodes", {sphere(0, 0, 0, 5), sphere(20, 0, 0, 5), of("intersect", {0, 1})}}},
       "INVALID_ARGUMENT", "body.field.no_material", json::object(), json::array()},
      {"a sphere subtracted away",
       {{"nodes", {sphere(0, 0, 0, 5), sphere(0, 0, 0, 8), of("subtract", {0, 1})}}},
       "INVALID_ARGUMENT", "body.field.surface_nowhere"},
      {"an offset deeper than the sphere", {{"nodes", {sphere(0, 0, 0, 5), offset}}}, "INVALID_ARGUMENT",
       "body.field.surface_nowhere"},
      {"a sphere that names an input", {{"nodes", foreign}}, "INVALID_ARGUMENT", "field_nodes.wrong_key",
       {{"node", 1}, {"type", "sphere"}, {"article", "a"}, {"count", 2}, {"first", "center"}, {"rest", "center"},
        {"last", "radius"}, {"key", "of"}},
       json::array(), hint.c_str()},
      {"a node no later node uses", {{"nodes", {sphere(0, 0, 0, 5), sphere(9, 0, 0, 5)}}}, "INVALID_ARGUMENT",
       "field_nodes.problem", nullptr, json::array(), hint.c_str()},
  });
  // The outer message only says that there is a problem; which one is nested in its arguments.
  // Here two spheres stand in the list and nothing joins them.
  const json unused =
      error_of("body.field", {{"nodes", {sphere(0, 0, 0, 5), sphere(9, 0, 0, 5)}}})["messageArgs"]["problem"];
  EXPECT_EQ(unused["messageId"], "field_check.unused");
  EXPECT_EQ(error_of("body.field", {{"nodes", foreign}})["message"],
            "Node 1 is a sphere, which takes center and radius - not of.");
  // The schema names every type, so a type no kind has never reaches the node list's own check.
  json capital = two_balls();
  capital[1]["type"] = "Sphere";
  EXPECT_EQ(error_of("body.field", {{"nodes", capital}})["code"], "SCHEMA_VALIDATION_FAILED");
  // Cut off by a bounded shape, the same infills make bodies.
  for (const json& infill : {gyroid, half_space}) {
    SCOPED_TRACE(infill.dump());
    // Intersecting with a 20 mm box bounds the shape, so what was refused alone is accepted as the
    // second of three nodes.
    EXPECT_EQ(result_of("body.field", {{"nodes", {box_node(0, 0, 0, 20), infill, of("intersect", {0, 1})}}})["nodes"], 3);
  }
}

TEST_F(GeneratedBodies, AFieldBodyConvertsToAClosedMeshBesideIt) {
  const std::string ball = field_body(json::array({sphere(0, 0, 0, 10)}));
  const json asked = {{"body", ball}, {"preview", true}};
  const json preview = unchanged_result("body.from_field", asked);
  EXPECT_EQ(preview["preview"], true);
  for (const char* key : {"bodyId", "name", "featureId"}) EXPECT_FALSE(preview.contains(key)) << key;

  const json reply = ok("body.from_field", {{"body", ball}});
  const json& made = reply["result"];
  // Compares the listed figures one by one because the real reply also carries ids that the
  // preview does not have.
  for (const char* key : {"edgeLength", "smallestSize", "triangles", "vertices", "closed", "area", "volume", "boundingBox"}) {
    EXPECT_EQ(made[key], preview[key]) << key;
  }
  EXPECT_EQ(made["fromBody"], ball);
  EXPECT_EQ(made["representation"], "mesh");
  // No edge length was given; the one chosen is an eighth of the smallest size, 10 / 8 = 1.25.
  EXPECT_EQ(made["edgeLength"], 1.25);
  EXPECT_EQ(made["smallestSize"], 10);
  EXPECT_EQ(made["closed"], true);
  // The flat triangles cut a little off the ball, so its 4188.79 is only met to within 2 percent.
  EXPECT_NEAR(made["volume"].get<double>(), 4.0 / 3.0 * std::numbers::pi * 1000, 0.02 * 4188.79);
  const std::string mesh = made["bodyId"];
  EXPECT_EQ(made["name"], name_of(ball) + " (mesh)");
  EXPECT_TRUE(made["featureId"].get<std::string>().starts_with("ft:"));
  ASSERT_EQ(event_types(reply), std::vector<std::string>{"geometry.changed"});
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json::array({mesh}));
  EXPECT_TRUE(surface_of(mesh).closed_oriented);
  ok("doc.undo");
  EXPECT_FALSE(exists(mesh));
  // The mesh is a body of its own beside the field body, so undo removes the one and leaves the
  // other.
  EXPECT_TRUE(exists(ball));

  // An edge as long as the smallest size is accepted; a hair longer is not.
  EXPECT_EQ(unchanged_result("body.from_field", {{"body", ball}, {"edgeLength", 10}, {"preview", true}})["edgeLength"], 10);
  const std::string box = result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}})["bodyId"];
  const std::string box_mesh = result_of("body.to_mesh", {{"body", box}})["bodyId"];
  // A wall of 0.1 on a box of 1000 needs a spacing so fine that the whole box would take far too
  // many samples.
  const std::string shell = field_body(json::array({box_node(0, 0, 0, 1000), {{"type", "shell"}, {"of", {0}}, {"thickness", 0.1}}}));
  // Two 20 mm cubes overlapping by 1 mm: a wall far thinner than any size the list names.
  const std::string slab = field_body(json::array({box_node(0, 0, 0, 20), box_node(19, 0, 0, 20), of("intersect", {0, 1})}));
  // The limit for the ball is its smallest size, 10. An edge of 10.00001 is written with five
  // decimals, because with four it would read 10.0000 and seem equal to the limit it breaks. The
  // slab's 1 mm wall slips between samples both at 5 and at the chosen 1.25; since the list names
  // no such thin size, this shows only after sampling.
  expect_refusals("body.from_field", {
      {"an edge coarser than the ball", {{"body", ball}, {"edgeLength", 10.5}}, "INVALID_ARGUMENT",
       "body.from_field.edge_too_coarse",
       {{"edge", "10.5000"}, {"id", ball}, {"smallest", "10.0000"}, {"most", "10.0000"}}, {ball}},
      {"an edge a hair coarser than the ball", {{"body", ball}, {"edgeLength", 10.00001}}, "INVALID_ARGUMENT",
       "body.from_field.edge_too_coarse",
       {{"edge", "10.00001"}, {"id", ball}, {"smallest", "10.0000"}, {"most", "10.0000"}}, {ball}},
      {"a spacing the slab's wall falls between", {{"body", slab}, {"edgeLength", 5}}, "RESULT_INVALID",
       "body.from_field.walls_between_samples", {{"edge", "5.0000"}, {"id", slab}, {"holds", "0.6200"}}, {slab}},
      {"the spacing chosen for the slab", {{"body", slab}}, "RESULT_INVALID", "body.from_field.walls_between_samples",
       {{"edge", "1.2500"}, {"id", slab}, {"holds", "0.6200"}}, {slab}},
      {"a face id", {{"body", "fc:1.2"}}, "INVALID_ARGUMENT", "body.from_field.not_body_id", {{"text", "fc:1.2"}},
       {"fc:1.2"}},
      {"no id at all", {{"body", "hello"}}, "INVALID_ARGUMENT", "body.from_field.not_body_id", {{"text", "hello"}},
       json::array()},
      {"an exact body", {{"body", box}}, "INVALID_ARGUMENT", "body.from_field.not_field_body",
       {{"id", box}, {"representation", "brep"}}, {box}},
      {"a mesh body", {{"body", box_mesh}}, "INVALID_ARGUMENT", "not_exact.untaught", nullptr, {box_mesh},
       "not_exact_hint.other"},
      {"a metre box with a tenth of a millimetre wall", {{"body", shell}}, "RESULT_INVALID", "body.from_field.too_large",
       nullptr, {shell}},
  });
  EXPECT_EQ(error_of("body.from_field", {{"body", box}})["hint"], "To mesh an exact body, use body.to_mesh.");
  const json fine = error_of("body.from_field", {{"body", ball}, {"edgeLength", 0.001}});
  EXPECT_EQ(fine["messageId"], "body.from_field.edge_too_fine");
  EXPECT_EQ(fine["messageArgs"]["edge"], "0.0010");
}

// The box in a 2 mm skin with a gyroid inside that body.field's description offers: by default it
// is sampled as finely as one mesh body's triangles allow, and a spacing whose triangles would pass
// them by far is refused before it is meshed, naming one that fits.
TEST_F(GeneratedBodies, TheSkinnedGyroidConvertsByDefaultAndAFarTooFineSpacingIsRefusedAhead) {
  // Node 3 keeps the gyroid inside the box, and node 4 adds the shell, node 1, around it. The box
  // itself, node 0, is used twice and is not part of the result directly.
  const std::string skinned = field_body(json::array({{{"type", "box"}, {"center", xyz(0, 0, 10)}, {"size", xyz(40, 40, 20)}},
                                                      {{"type", "shell"}, {"of", {0}}, {"thickness", 2}},
                                                      {{"type", "gyroid"}, {"cellSize", 10}, {"thickness", 1}},
                                                      of("intersect", {0, 2}), of("union", {1, 3})}));
  const json made = unchanged_result("body.from_field", {{"body", skinned}, {"preview", true}});
  // The default spacing has to use most of the 5,000,000 triangles a mesh may have without passing
  // them; the lower bound catches a default that is needlessly coarse.
  EXPECT_LE(made["triangles"].get<double>(), 5000000) << made;
  EXPECT_GT(made["triangles"].get<double>(), 3000000) << made;
  EXPECT_EQ(made["closed"], true);
  const json ahead = refused_unchanged("body.from_field", {{"body", skinned}, {"edgeLength", 0.162}});
  EXPECT_EQ(ahead["messageId"], "body.from_field.too_many_triangles_ahead") << ahead;
  EXPECT_EQ(ahead["messageArgs"]["edge"], "0.1620");
  EXPECT_EQ(ahead["messageArgs"]["most"], 5000000);
  // 6,250,000 is a quarter above the limit of 5,000,000, so the count estimated ahead is well past
  // it and not a borderline case.
  EXPECT_GT(ahead["messageArgs"]["count"].get<double>(), 6250000);
  // The suggested spacing comes as text and must be coarser than the refused one, or following the
  // advice would fail again.
  EXPECT_GT(std::stod(ahead["messageArgs"]["fits"].get<std::string>()), 0.162);
  EXPECT_EQ(ahead["entities"], json::array({skinned}));
}

TEST_F(GeneratedBodies, AFieldThatNamesNoSizeIsSampledFromItsBox) {
  // A 10 mm cube cut from six halfSpaces: bounded, yet no node names a size.
  json nodes = json::array();
  json sides = json::array();
  for (int axis = 0; axis < 3; ++axis) {
    for (const double sign : {1.0, -1.0}) {
      json normal = xyz(0, 0, 0);
      // One half space for each direction along each axis: the normal (1, 0, 0) gets the point (5,
      // 0, 0), and its opposite gets (-5, 0, 0). Together they bound a cube from -5 to 5.
      normal[axis == 0 ? "x" : axis == 1 ? "y" : "z"] = sign;
      json point = normal;
      for (const char* key : {"x", "y", "z"}) point[key] = 5 * point[key].get<double>();
      // Taken before the push, nodes.size() is the index the new node is about to get. Swapping
      // these two statements would make each entry one too high.
      sides.push_back(nodes.size());
      nodes.push_back({{"type", "halfSpace"}, {"point", point}, {"normal", normal}});
    }
  }
  nodes.push_back(of("intersect", sides));
  const json made = result_of("body.field", {{"nodes", nodes}});
  // Half spaces have no size to report, so the value is null, and the conversion must still find a
  // spacing of its own.
  EXPECT_TRUE(made["smallestSize"].is_null()) << made;
  const json mesh = unchanged_result("body.from_field", {{"body", made["bodyId"]}, {"preview", true}});
  EXPECT_TRUE(mesh["smallestSize"].is_null());
  EXPECT_GT(mesh["edgeLength"].get<double>(), 0);
  EXPECT_EQ(mesh["closed"], true);
  EXPECT_NEAR(mesh["volume"].get<double>(), 1000, 0.1);
}

TEST_F(GeneratedBodies, AMeshCubeBecomesALatticeWhereItStands) {
  const std::string cube = mesh_cube();
  const std::string name = name_of(cube);
  const json wireframe = {{"body", cube}, {"pattern", "wireframe"}, {"strutDiameter", 2}};
  json asked = wireframe;
  asked["preview"] = true;
  const json plan = unchanged_result("feature.lattice", asked);
  // Twelve triangles with three sides each, every side shared by two, make 18 edges: the cube's 12
  // and one diagonal on each of 6 faces. The nodes are the 8 corners.
  EXPECT_EQ(plan["struts"], 18);
  EXPECT_EQ(plan["nodes"], 8);
  EXPECT_EQ(plan["rimEdges"], 0);
  // The mean edge: (12 * 20 + 6 * 28.284) / 18 = 22.7614. The opening below is that over sqrt(3),
  // 13.1413, less the strut's 2, which is the circle inside an even triangle of that side minus
  // one strut.
  EXPECT_NEAR(plan["cell"].get<double>(), 22.7614, 1e-4);
  EXPECT_NEAR(plan["opening"].get<double>(), 11.1413, 1e-4);
  EXPECT_EQ(plan["remeshed"], false);
  EXPECT_EQ(plan["trianglesBefore"], 12);
  // Not given, the node's diameter takes the strut's.
  EXPECT_EQ(plan["nodeDiameter"], 2);
  EXPECT_EQ(plan["pattern"], "wireframe");
  EXPECT_FALSE(plan.contains("featureId"));

  const json reply = ok("feature.lattice", wireframe);
  const json& made = reply["result"];
  EXPECT_EQ(made["bodyId"], cube);
  EXPECT_EQ(made["pieces"], 1);
  EXPECT_EQ(made["closed"], true);
  EXPECT_NEAR(made["volumeBefore"].get<double>(), 8000, 1e-6);
  EXPECT_GT(made["volume"].get<double>(), 0);
  EXPECT_FALSE(made.contains("changed"));
  EXPECT_TRUE(made["featureId"].get<std::string>().starts_with("ft:"));
  for (int axis = 0; axis < 3; ++axis) {
    const char* key = axis == 0 ? "x" : axis == 1 ? "y" : "z";
    // The cube starts at 0 and the struts run along its edges, so half their 2 mm thickness stands
    // out on each side. A little more is allowed, up to 1.3, but never less than 1.
    EXPECT_GT(-made["boundingBox"]["min"][key].get<double>(), 1.0);
    EXPECT_LT(-made["boundingBox"]["min"][key].get<double>(), 1.3);
  }
  ASSERT_EQ(event_types(reply), std::vector<std::string>{"geometry.changed"});
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json::array({cube}));
  EXPECT_EQ(name_of(cube), name);
  EXPECT_EQ(last_step_label(), "Make " + name + " a lattice");
  // One piece with a tunnel through every strut a spanning tree of the nodes leaves over.
  const test::SurfaceCount lattice = surface_of(cube);
  EXPECT_TRUE(lattice.closed_oriented);
  // 18 struts on 8 nodes leave 18 - 8 + 1 = 11 tunnels, and 2 - 2 * 11 = -20.
  EXPECT_EQ(lattice.euler(), 2 - 2 * (18 - 8 + 1));
  ok("doc.undo");
  // The lattice replaced the cube's own mesh, so the undo is needed before the next pattern can
  // start from the 12 triangles again.
  EXPECT_EQ(triangle_count(cube), 12u);

  json voronoi = wireframe;
  voronoi["pattern"] = "voronoi";
  const json cells = result_of("feature.lattice", voronoi);
  // The voronoi pattern swaps the roles: one node for each of the 12 triangles and one strut
  // across each of the 18 edges. That leaves 18 - 12 + 1 = 7 tunnels and an Euler number of -12.
  EXPECT_EQ(cells["nodes"], 12);
  EXPECT_EQ(cells["struts"], 18);
  EXPECT_EQ(cells["pieces"], 1);
  EXPECT_EQ(surface_of(cube).euler(), 2 - 2 * (18 - 12 + 1));
}

TEST_F(GeneratedBodies, ALatticeThePlanRulesOutIsRefusedBeforeAnythingIsBuilt) {
  const std::string cube = mesh_cube();
  const std::string exact = result_of("body.box", {{"width", 5}, {"depth", 5}, {"height", 5}})["bodyId"];
  // extra may replace the body too, which the last rows use to pass an exact body or text that
  // names none.
  const auto lattice = [&](json extra) {
    json args = {{"body", cube}, {"pattern", "wireframe"}, {"strutDiameter", 2}};
    args.update(extra);
    return args;
  };
  // A 14 mm strut is wider than the 13.14 mm that each cell leaves open. The estimate for 0.01 mm
  // cells is the cube's 2400 square millimetres over the area of an even triangle of that side,
  // times 1.5 edges a triangle, about 83 million. By the same sum the limit of 10000 struts is met
  // at a side of about 0.92, the cell the refusal names.
  expect_refusals("feature.lattice", {
      {"balls thinner than the struts", lattice({{"nodeDiameter", 1.5}}), "INVALID_ARGUMENT",
       "lattice_body.node_thinner_than_strut", {{"node", "1.5"}, {"strut", "2"}}, {cube}},
      {"struts that close the cells", lattice({{"strutDiameter", 14}}), "INVALID_ARGUMENT",
       "lattice_body.struts_close_cells",
       {{"strut", "14"}, {"id", cube}, {"cell", "22.76"}, {"pattern", "wireframe"}, {"opening", "13.14"}, {"least", "49"}},
       {cube}},
      {"cells too small to remesh to", lattice({{"cellSize", 0.01}}), "INVALID_ARGUMENT", "lattice_body.too_many_struts",
       {{"estimated", "yes"}, {"id", cube}, {"struts", 83138439}, {"most", 10000}, {"cell", "0.92"}}, {cube}},
      {"an exact body", lattice({{"body", exact}}), "INVALID_ARGUMENT", "lattice_body.not_mesh",
       {{"id", exact}, {"representation", "brep"}}, {exact}},
      {"a sketch id", lattice({{"body", "sk:1"}}), "INVALID_ARGUMENT", "id_text.not_body", {{"text", "sk:1"}}, {"sk:1"}},
      {"no id at all", lattice({{"body", "hello"}}), "INVALID_ARGUMENT", "id_text.not_body", {{"text", "hello"}},
       json::array()},
  });
}

}  // namespace
}  // namespace kelvo
