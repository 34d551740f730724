// Bodies built by rule on the real kelvo-core: field bodies from node lists, the meshes sampled from
// them, and mesh bodies turned into strut lattices where they stand. Each refusal leaves the
// document as it was, and one undo takes each body or lattice back.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core_runner.hpp"
#include "surface_checks.hpp"

namespace kelvo {
namespace {

using namespace e2e;

json sphere(double x, double y, double z, double radius) {
  return {{"type", "sphere"}, {"center", xyz(x, y, z)}, {"radius", radius}};
}
json box_node(double x, double y, double z, double size) {
  return {{"type", "box"}, {"center", xyz(x, y, z)}, {"size", xyz(size, size, size)}};
}
json of(const char* type, json inputs) { return {{"type", type}, {"of", std::move(inputs)}}; }

// The two balls joined by a smooth neck.
json two_balls() {
  json neck = of("union", {0, 1});
  neck["blend"] = 6;
  return json::array({sphere(0, 0, 10, 10), sphere(16, 0, 10, 8), neck});
}

class GeneratedBodies : public CoreSession {
 protected:
  void SetUp() override {
    start(geometry_core_binary());
    ok("doc.new");
  }

  test::SurfaceCount surface_of(const std::string& body) {
    const json drawn = result_of("query.tessellate", {{"bodyId", body}});
    return test::count_surface(drawn["positions"].get<std::vector<double>>(),
                               drawn["indices"].get<std::vector<std::uint32_t>>());
  }
  std::size_t triangle_count(const std::string& body) {
    return result_of("query.tessellate", {{"bodyId", body}})["indices"].size() / 3;
  }
  bool exists(const std::string& body) { return !name_of(body).empty(); }
  std::string field_body(json nodes) { return result_of("body.field", {{"nodes", std::move(nodes)}})["bodyId"]; }
  // A 20 mm cube as a mesh body of 12 triangles.
  std::string mesh_cube() {
    const std::string box = result_of("body.box", {{"width", 20}, {"depth", 20}, {"height", 20}})["bodyId"];
    return result_of("body.to_mesh", {{"body", box}})["bodyId"];
  }
};

TEST_F(GeneratedBodies, AFieldBodyIsMadeFromItsNodeListAndDrawnClosed) {
  const json reply = ok("body.field", {{"nodes", two_balls()}});
  const json& made = reply["result"];
  const std::string body = made["bodyId"];
  EXPECT_EQ(made["representation"], "field");
  EXPECT_EQ(made["nodes"], 3);
  EXPECT_EQ(made["smallestSize"], 8);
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
  EXPECT_EQ(drawn.euler(), 2);
  ok("doc.undo");
  EXPECT_FALSE(exists(body));

  // The segment count is kept with the body and is what it is drawn at when not told otherwise.
  const std::string coarse = result_of("body.field", {{"nodes", two_balls()}, {"segments", 8}, {"name", "Blob"}})["bodyId"];
  EXPECT_EQ(name_of(coarse), "Blob");
  const std::size_t kept = triangle_count(coarse);
  EXPECT_EQ(kept, result_of("query.tessellate", {{"bodyId", coarse}, {"segments", 8}})["indices"].size() / 3);
  EXPECT_LT(kept, result_of("query.tessellate", {{"bodyId", coarse}, {"segments", 64}})["indices"].size() / 3);
}

TEST_F(GeneratedBodies, AFieldThatIsMalformedUnboundedOrEmptyIsRefused) {
  const json gyroid = {{"type", "gyroid"}, {"cellSize", 10}, {"thickness", 1}};
  const json half_space = {{"type", "halfSpace"}, {"point", xyz(0, 0, 0)}, {"normal", xyz(0, 0, 1)}};
  json foreign = two_balls();
  foreign[1]["of"] = {0};
  json offset = of("offset", {0});
  offset["distance"] = -6;
  const std::string hint = "field_nodes.hint";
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
  for (const char* key : {"edgeLength", "smallestSize", "triangles", "vertices", "closed", "area", "volume", "boundingBox"}) {
    EXPECT_EQ(made[key], preview[key]) << key;
  }
  EXPECT_EQ(made["fromBody"], ball);
  EXPECT_EQ(made["representation"], "mesh");
  EXPECT_EQ(made["edgeLength"], 1.25);
  EXPECT_EQ(made["smallestSize"], 10);
  EXPECT_EQ(made["closed"], true);
  EXPECT_NEAR(made["volume"].get<double>(), 4.0 / 3.0 * std::numbers::pi * 1000, 0.02 * 4188.79);
  const std::string mesh = made["bodyId"];
  EXPECT_EQ(made["name"], name_of(ball) + " (mesh)");
  EXPECT_TRUE(made["featureId"].get<std::string>().starts_with("ft:"));
  ASSERT_EQ(event_types(reply), std::vector<std::string>{"geometry.changed"});
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json::array({mesh}));
  EXPECT_TRUE(surface_of(mesh).closed_oriented);
  ok("doc.undo");
  EXPECT_FALSE(exists(mesh));
  EXPECT_TRUE(exists(ball));

  // An edge as long as the smallest size is accepted; a hair longer is not.
  EXPECT_EQ(unchanged_result("body.from_field", {{"body", ball}, {"edgeLength", 10}, {"preview", true}})["edgeLength"], 10);
  const std::string box = result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}})["bodyId"];
  const std::string box_mesh = result_of("body.to_mesh", {{"body", box}})["bodyId"];
  const std::string shell = field_body(json::array({box_node(0, 0, 0, 1000), {{"type", "shell"}, {"of", {0}}, {"thickness", 0.1}}}));
  expect_refusals("body.from_field", {
      {"an edge coarser than the ball", {{"body", ball}, {"edgeLength", 10.5}}, "INVALID_ARGUMENT",
       "body.from_field.edge_too_coarse",
       {{"edge", "10.5000"}, {"id", ball}, {"smallest", "10.0000"}, {"most", "10.0000"}}, {ball}},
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

TEST_F(GeneratedBodies, AFieldThatNamesNoSizeIsSampledFromItsBox) {
  // A 10 mm cube cut from six halfSpaces: bounded, yet no node names a size.
  json nodes = json::array();
  json sides = json::array();
  for (int axis = 0; axis < 3; ++axis) {
    for (const double sign : {1.0, -1.0}) {
      json normal = xyz(0, 0, 0);
      normal[axis == 0 ? "x" : axis == 1 ? "y" : "z"] = sign;
      json point = normal;
      for (const char* key : {"x", "y", "z"}) point[key] = 5 * point[key].get<double>();
      sides.push_back(nodes.size());
      nodes.push_back({{"type", "halfSpace"}, {"point", point}, {"normal", normal}});
    }
  }
  nodes.push_back(of("intersect", sides));
  const json made = result_of("body.field", {{"nodes", nodes}});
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
  EXPECT_EQ(plan["struts"], 18);
  EXPECT_EQ(plan["nodes"], 8);
  EXPECT_EQ(plan["rimEdges"], 0);
  EXPECT_NEAR(plan["cell"].get<double>(), 22.7614, 1e-4);
  EXPECT_NEAR(plan["opening"].get<double>(), 11.1413, 1e-4);
  EXPECT_EQ(plan["remeshed"], false);
  EXPECT_EQ(plan["trianglesBefore"], 12);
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
  EXPECT_EQ(lattice.euler(), 2 - 2 * (18 - 8 + 1));
  ok("doc.undo");
  EXPECT_EQ(triangle_count(cube), 12u);

  json voronoi = wireframe;
  voronoi["pattern"] = "voronoi";
  const json cells = result_of("feature.lattice", voronoi);
  EXPECT_EQ(cells["nodes"], 12);
  EXPECT_EQ(cells["struts"], 18);
  EXPECT_EQ(cells["pieces"], 1);
  EXPECT_EQ(surface_of(cube).euler(), 2 - 2 * (18 - 12 + 1));
}

TEST_F(GeneratedBodies, ALatticeThePlanRulesOutIsRefusedBeforeAnythingIsBuilt) {
  const std::string cube = mesh_cube();
  const std::string exact = result_of("body.box", {{"width", 5}, {"depth", 5}, {"height", 5}})["bodyId"];
  const auto lattice = [&](json extra) {
    json args = {{"body", cube}, {"pattern", "wireframe"}, {"strutDiameter", 2}};
    args.update(extra);
    return args;
  };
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
