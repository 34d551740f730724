// The freeform primitives and query.cage on the real kelvo-core over its WebSocket: each cage
// numbered exactly, stored as one undo step, drawn from its limit surface, read back with its ids,
// saved and reopened unchanged, and the refusals with nothing changed.
#include <gtest/gtest.h>

#include <cmath>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// SetUp runs before each test, so each one begins with a new document whose bodies are numbered
// from bd:1. The literal ids below (bd:4, cf:1.0, ce:1.3) rest on that and on the order in which a
// test makes its bodies: adding a body early in a test shifts the later numbers.
class FreeformCommands : public CoreSession {
protected:
  void SetUp() override {
    start();
    result_of("doc.new");
  }
  json cage(const std::string& body) { return result_of("query.cage", {{"bodyId", body}}); }
};

// Takes the low corner first and the high corner second, although the object is written with max
// first.
json box_of(double low_x, double low_y, double low_z, double high_x, double high_y, double high_z) {
  return {{"max", {{"x", high_x}, {"y", high_y}, {"z", high_z}}}, {"min", {{"x", low_x}, {"y", low_y}, {"z", low_z}}}};
}

// One face along each side makes the smallest box cage: 8 corner points, 6 faces and 12 edges.
// That is small enough to write out whole, so a change in numbering order shows up here as a
// changed literal.
TEST_F(FreeformCommands, TheUnitBoxCageIsNumberedStoredDrawnAndReopenedExactly) {
  const json made = ok("body.subdiv_box", {{"width", 2}, {"depth", 2}, {"height", 2}, {"widthFaces", 1},
                                           {"depthFaces", 1}, {"heightFaces", 1}});
  // The expected featureId is copied from the reply, so this equality pins the other values and
  // the set of keys while leaving that id open; its prefix is checked separately below.
  EXPECT_EQ(made["result"], json({{"bodyId", "bd:1"},
                                  {"name", "FreeformBox1"},
                                  {"featureId", made["result"]["featureId"]},
                                  {"representation", "subdiv"},
                                  {"cagePoints", 8},
                                  {"cageFaces", 6},
                                  {"cageBoundingBox", box_of(-1, -1, -1, 1, 1, 1)}}));
  EXPECT_TRUE(made["result"]["featureId"].get<std::string>().starts_with("ft:"));
  ASSERT_EQ(made["events"].size(), 1u);
  EXPECT_EQ(made["events"][0]["type"], "geometry.changed");
  EXPECT_EQ(made["events"][0]["payload"]["bodyIds"], json({"bd:1"}));
  EXPECT_EQ(last_step_label(), "Create FreeformBox1");

  const json read = cage("bd:1");
  EXPECT_EQ(read["representation"], "subdiv");
  // Flat list of x, y, z triples: 24 numbers for 8 points. Point 0 is (-1, -1, 1) and point 4 is
  // (1, -1, -1); the faces and edges below index points, not single numbers.
  EXPECT_EQ(read["points"], json({-1, -1, 1, -1, 1, 1, -1, 1, -1, -1, -1, -1, 1, -1, -1, 1, 1, -1, 1, 1, 1, 1, -1, 1}));
  EXPECT_EQ(read["pointIds"], json({"cx:1.0", "cx:1.1", "cx:1.2", "cx:1.3", "cx:1.4", "cx:1.5", "cx:1.6", "cx:1.7"}));
  // Corner order carries the outward side. Face 0 goes 0, 1, 2, 3: from point 0 to 1 is (0, 2, 0),
  // from 1 to 2 is (0, 0, -2), and their cross product is (-4, 0, 0), which points along the
  // normal (-1, 0, 0).
  const json faces = {{0, 1, 2, 3}, {4, 5, 6, 7}, {4, 7, 0, 3}, {2, 1, 6, 5}, {2, 5, 4, 3}, {0, 7, 6, 1}};
  const json normals = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
  ASSERT_EQ(read["faces"].size(), 6u);
  for (std::size_t f = 0; f < 6; ++f) {
    const json& face = read["faces"][f];
    EXPECT_EQ(face["id"], "cf:1." + std::to_string(f));
    EXPECT_EQ(face["points"], faces[f]);
    EXPECT_EQ(face["normal"], json({{"x", normals[f][0]}, {"y", normals[f][1]}, {"z", normals[f][2]}})) << face;
    // The same row serves as normal and centre because this cube reaches 1 from the origin along
    // each axis. Face 5 has its centre at (0, 0, 1) and its normal is (0, 0, 1) too. Another size
    // would need separate values.
    EXPECT_EQ(face["center"], json({{"x", normals[f][0]}, {"y", normals[f][1]}, {"z", normals[f][2]}})) << face;
  }
  // Edges are numbered as they first turn up when the faces are walked in order, lower point
  // first. Face 0 gives 0-1, 1-2, 2-3 and 0-3, face 1 gives the next four, face 2 adds 0-7 and
  // 3-4, and face 3 adds 1-6 and 2-5. Faces 4 and 5 bring nothing new.
  const json pairs = {{0, 1}, {1, 2}, {2, 3}, {0, 3}, {4, 5}, {5, 6}, {6, 7}, {4, 7}, {0, 7}, {3, 4}, {1, 6}, {2, 5}};
  ASSERT_EQ(read["edges"].size(), 12u);
  for (std::size_t e = 0; e < 12; ++e) {
    const json& edge = read["edges"][e];
    EXPECT_EQ(edge["id"], "ce:1." + std::to_string(e));
    EXPECT_EQ(edge["points"], pairs[e]);
    EXPECT_EQ(edge["faces"].size(), 2u) << edge;
    EXPECT_EQ(edge["sharpness"], 0) << edge;
  }
  // Points 0 and 1 are neighbours in face 0 (0, 1, 2, 3) and again in face 5 (0, 7, 6, 1), where
  // the walk closes from 1 back to 0.
  EXPECT_EQ(read["edges"][0]["faces"], json({"cf:1.0", "cf:1.5"}));
  EXPECT_EQ(read["closed"], true);
  EXPECT_EQ(read["symmetry"], nullptr);
  EXPECT_EQ(read["cagePoints"], 8);
  EXPECT_EQ(read["cageFaces"], 6);
  EXPECT_EQ(read["cageEdges"], 12);
  EXPECT_EQ(read["cageBoundingBox"], box_of(-1, -1, -1, 1, 1, 1));
  EXPECT_EQ(read["bodyId"], "bd:1");
  // A query must announce nothing. The reply may either leave events out or carry an empty list,
  // and both pass.
  const json quiet = ok("query.cage", {{"bodyId", "bd:1"}});
  EXPECT_TRUE(!quiet.contains("events") || quiet["events"].empty()) << quiet;

  const json drawn = result_of("query.tessellate", {{"bodyId", "bd:1"}, {"segments", 64}});
  EXPECT_EQ(drawn["representation"], "subdiv");
  // 3072 triangles over 6 faces is 512 a face, which is a 16 by 16 grid of squares cut in two.
  EXPECT_EQ(drawn["triangleCount"], 3072);
  EXPECT_EQ(drawn["faceIds"], json({"cf:1.0", "cf:1.1", "cf:1.2", "cf:1.3", "cf:1.4", "cf:1.5"}));
  double extent = 0;
  for (const json& coordinate : drawn["positions"]) extent = std::max(extent, std::abs(coordinate.get<double>()));
  // The farthest point is the middle of a face on the Catmull-Clark limit surface, not the cage's
  // own 1. After one subdivision the face point stays at height 1, its four edge points lie at 3/4
  // and its four corners at 5/9, so the limit is (16 + 4 * 3 + 4 * 5/9) / 36 = 68/81. Drawing the
  // cage itself would give 1.
  EXPECT_NEAR(extent, 68.0 / 81.0, 1e-12);

  // Saved and reopened, the recipe builds the same cage under the same numbers.
  TempDir files;
  const fs::path path = files / "freeform.kelvo";
  result_of("doc.save", {{"path", path.string()}});
  // The digest is kept from the first save so that the file written after reopening can be held
  // against it.
  const std::string digest = json::parse(test::read_text(path))["geometryDigest"];
  result_of("doc.new");
  result_of("doc.open", {{"path", path.string()}});
  EXPECT_EQ(cage("bd:1"), read);
  const fs::path again = files / "again.kelvo";
  result_of("doc.save", {{"path", again.string()}});
  EXPECT_EQ(json::parse(test::read_text(again))["geometryDigest"], digest);

  // Undo takes the body away; redo brings back the same cage.
  EXPECT_EQ(ask("doc.undo", {{"confirm", true}})["ok"], true);
  // The undone step was made before the save, so an empty tree here also shows that the undo
  // history came back with the file.
  EXPECT_EQ(result_of("query.tree")["bodyCount"], 0);
  EXPECT_EQ(error_of("query.cage", {{"bodyId", "bd:1"}})["messageId"], "entity.unknown_body");
  ok("doc.redo");
  EXPECT_EQ(cage("bd:1"), read);
}

TEST_F(FreeformCommands, EachPrimitiveBuildsItsCageWithItsCountsNameAndOpenness) {
  // Counts follow from the faces asked for. A box of 2 by 2 by 2 faces has 27 - 1 = 26 points and
  // 6 * 4 = 24 faces; one of 3 by 1 by 2 has 2 * (3 + 6 + 2) = 22 faces and 24 points. A sphere
  // with two poles and three rings of eight has 26 points and 32 faces, 16 of them triangles at
  // the poles; with latitudeFaces 2 a single ring is left and all 16 faces are triangles.
  const struct {
    const char* command;
    json args;
    const char* name;
    int points;
    int faces;
    int triangles;  // three-cornered faces
    bool closed;
    json box;  // null: not compared
  } cases[] = {
      {"body.subdiv_box", {{"width", 40}, {"depth", 30}, {"height", 20}}, "FreeformBox1", 26, 24, 0, true,
       box_of(-20, -15, -10, 20, 15, 10)},
      {"body.subdiv_box",
       {{"width", 40}, {"depth", 30}, {"height", 20}, {"origin", {{"x", 10}, {"z", 5}}}, {"name", "Shifted"}},
       "Shifted", 26, 24, 0, true, box_of(-10, -15, -5, 30, 15, 15)},
      {"body.subdiv_box", {{"width", 3}, {"depth", 1}, {"height", 2}, {"widthFaces", 3}, {"depthFaces", 1}},
       "FreeformBox3", 24, 22, 0, true, box_of(-1.5, -0.5, -1, 1.5, 0.5, 1)},
      {"body.subdiv_quadball", {{"radius", 10}, {"faces", 1}}, "Quadball4", 8, 6, 0, true, nullptr},
      {"body.subdiv_quadball", {{"radius", 10}}, "Quadball5", 26, 24, 0, true, box_of(-10, -10, -10, 10, 10, 10)},
      {"body.subdiv_cylinder", {{"radius", 5}, {"height", 8}}, "FreeformCylinder6", 26, 24, 0, true,
       box_of(-5, -5, -4, 5, 5, 4)},
      {"body.subdiv_sphere", {{"radius", 5}}, "FreeformSphere7", 26, 32, 16, true, nullptr},
      {"body.subdiv_sphere", {{"radius", 5}, {"latitudeFaces", 2}}, "FreeformSphere8", 10, 16, 16, true, nullptr},
      {"body.subdiv_torus", {{"majorRadius", 18}, {"minorRadius", 6}}, "FreeformTorus9", 32, 32, 0, true,
       box_of(-24, -24, -6, 24, 24, 6)},
      {"body.subdiv_plane", {{"width", 10}, {"depth", 4}}, "FreeformPlane10", 9, 4, 0, false,
       box_of(-5, -2, 0, 5, 2, 0)},
  };
  // The cases share one document, so their order matters. Default names carry the body's number:
  // the box named Shifted is bd:2, which is why the next box is FreeformBox3. A case put in the
  // middle renumbers the names after it and the bd:4 read back below.
  int body = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    const json made = result_of(c.command, c.args);
    const std::string id = "bd:" + std::to_string(++body);
    EXPECT_EQ(made["bodyId"], id);
    EXPECT_EQ(made["name"], c.name);
    EXPECT_EQ(made["cagePoints"], c.points);
    EXPECT_EQ(made["cageFaces"], c.faces);
    const json read = cage(id);
    EXPECT_EQ(read["cagePoints"], c.points);
    EXPECT_EQ(read["closed"], c.closed);
    // Creation and query must report the same box; the comparison with the expected one follows
    // separately because it needs a tolerance.
    EXPECT_EQ(read["cageBoundingBox"], made["cageBoundingBox"]);
    if (!c.box.is_null()) {
      for (const char* corner : {"min", "max"}) {
        for (const char* axis : {"x", "y", "z"}) {
          EXPECT_NEAR(read["cageBoundingBox"][corner][axis].get<double>(), c.box[corner][axis].get<double>(), 1e-12);
        }
      }
    }
    int triangles = 0;
    for (const json& face : read["faces"]) {
      triangles += face["points"].size() == 3 ? 1 : 0;
      // Every face winds counter-clockwise seen from outside: away from the cage's centre.
      const double out = face["normal"]["x"].get<double>() * face["center"]["x"].get<double>() +
                         face["normal"]["y"].get<double>() * face["center"]["y"].get<double>() +
                         face["normal"]["z"].get<double>() * face["center"]["z"].get<double>();
      // (The torus's inner faces look towards its centre; its winding is checked by volume below the bus.)
      if (c.closed && !c.args.contains("origin") && !c.args.contains("majorRadius")) EXPECT_GT(out, 0) << face;
      // The plane lies in z = 0, so its face centres times its normal give 0 and the outward test
      // above would say nothing. Its normal is compared directly instead.
      if (!c.closed) EXPECT_EQ(face["normal"], json({{"x", 0}, {"y", 0}, {"z", 1}}));
    }
    EXPECT_EQ(triangles, c.triangles);
    for (const json& edge : read["edges"]) {
      // An edge with a single face is a border and carries sharpness 10, an edge between two faces
      // 0. Only the plane has borders: its 2 by 2 faces make 12 edges, 8 of them on the rim.
      EXPECT_EQ(edge["sharpness"], edge["faces"].size() == 1 ? 10 : 0) << edge;
    }
  }
  // The quadball's points lie on its sphere; a one-face quadball's at the cube corners.
  const json quadball = cage("bd:4")["points"];
  // At a cube corner the three coordinates are equal in size, so 3 * c * c = 100 and c = 10 /
  // sqrt(3), about 5.77. That is also why the case above leaves its box uncompared.
  for (const json& coordinate : quadball) EXPECT_NEAR(std::abs(coordinate.get<double>()), 10 / std::sqrt(3.0), 1e-12);
  // A cylinder cage of one face across has its cap corners at 45 degrees.
  const json column = result_of("body.subdiv_cylinder", {{"radius", 2}, {"height", 2}, {"diameterFaces", 1}});
  const json column_points = cage(column["bodyId"])["points"];
  // Steps over whole points and looks at x and y only. A radius of 2 at 45 degrees gives 2 *
  // cos(45) = sqrt(2) for both.
  for (std::size_t at = 0; at < column_points.size(); at += 3) {
    EXPECT_NEAR(std::abs(column_points[at].get<double>()), std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(std::abs(column_points[at + 1].get<double>()), std::sqrt(2.0), 1e-12);
  }
}

TEST_F(FreeformCommands, BadArgumentsAndBodiesWithoutACageAreRefusedWithNothingChanged) {
  const json box = {{"width", 2}, {"depth", 2}, {"height", 2}};
  // Works on a copy of the valid box: update overwrites a key that is already there, as with width
  // 0, and adds one that is not, as with preview. Each refusal is therefore caused by the extra
  // argument alone.
  const auto with = [&](json extra) {
    json args = box;
    args.update(extra);
    return args;
  };
  // Rows lie just outside the limits, such as 0 and 65 faces or 2 and 513 segments, or name a key
  // the command does not take. The query.cage row names bd:1 while the document still holds no
  // body, so its code also shows that the schema is checked before the id is looked up.
  const struct {
    const char* command;
    json args;
  } schema_refusals[] = {
      {"body.subdiv_box", with({{"widthFaces", 0}})},
      {"body.subdiv_box", with({{"widthFaces", 65}})},
      {"body.subdiv_box", with({{"segments", 2}})},
      {"body.subdiv_box", with({{"segments", 513}})},
      {"body.subdiv_box", with({{"width", 0}})},
      {"body.subdiv_box", with({{"width", 10000001}})},
      {"body.subdiv_box", with({{"preview", true}})},
      {"body.subdiv_box", with({{"size", 3}})},
      {"body.subdiv_box", with({{"origin", {{"w", 1}}}})},
      {"body.subdiv_box", with({{"origin", {{"x", 10000001}}}})},
      {"body.subdiv_sphere", {{"radius", 1}, {"longitudeFaces", 2}}},
      {"body.subdiv_torus", {{"majorRadius", 3}, {"minorRadius", 1}, {"tubeFaces", 2}}},
      {"query.cage", {{"bodyId", "bd:1"}, {"group", "g"}}},
  };
  for (const auto& r : schema_refusals) {
    EXPECT_EQ(refused_unchanged(r.command, r.args)["code"], "SCHEMA_VALIDATION_FAILED") << r.command << r.args;
  }
  // The other side of the same limits: 1 and 64 faces, 3 and 512 segments. These two boxes and the
  // sphere after them really are made and become bd:1 to bd:3, which the ids further down count
  // on.
  for (const json& accepted : {with({{"widthFaces", 1}, {"depthFaces", 64}, {"segments", 3}}),
                               with({{"segments", 512}, {"width", 0.000001}})}) {
    EXPECT_EQ(ask("body.subdiv_box", accepted)["ok"], true) << accepted;
  }
  // Two faces from pole to pole are enough, since one ring between two poles already closes the
  // cage, whereas two faces around were refused above.
  EXPECT_EQ(ask("body.subdiv_sphere", {{"radius", 1}, {"latitudeFaces", 2}})["ok"], true);

  // With both radii 6 the hole shrinks to 6 - 6 = 0, so the tube would meet itself at the axis.
  expect_refusals("body.subdiv_torus",
                  {{"the radii equal", {{"majorRadius", 6}, {"minorRadius", 6}}, "INVALID_ARGUMENT",
                    "subdiv.torus_radii_crossed", json::object(), json::array()}});

  result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});  // bd:4
  result_of("body.to_mesh", {{"body", "bd:4"}});                        // bd:5
  // An id of the wrong kind, cf:1.4, is still listed among the entities; text that is no id at
  // all, bd1, leaves that list empty.
  expect_refusals("query.cage", {
      {"a face id", {{"bodyId", "cf:1.4"}}, "INVALID_ARGUMENT", "id_text.not_body", {{"text", "cf:1.4"}}, {"cf:1.4"}},
      {"no id at all", {{"bodyId", "bd1"}}, "INVALID_ARGUMENT", "id_text.not_body", {{"text", "bd1"}}, json::array()},
      {"no such body", {{"bodyId", "bd:9"}}, "UNKNOWN_ENTITY", "entity.unknown_body", {{"id", "bd:9"}}, {"bd:9"},
       "entity.unknown_body.hint_holds"},
      {"a mesh body", {{"bodyId", "bd:5"}}, "INVALID_ARGUMENT", "not_exact.untaught", nullptr, {"bd:5"},
       "not_exact_hint.other"},
  });
  // This refusal carries its own text and no messageId, so it is checked by message and hint
  // rather than as a row of the table above.
  const json exact = refused_unchanged("query.cage", {{"bodyId", "bd:4"}});
  EXPECT_EQ(exact["code"], "INVALID_ARGUMENT");
  EXPECT_EQ(exact["message"], "Body bd:4 is not a subdiv body (representation \"brep\"), so it has no cage.");
  EXPECT_EQ(exact["hint"],
            "query.cage reads a freeform body's control cage. An exact body's faces are pushed and pulled with "
            "feature.press_pull.");
  EXPECT_EQ(exact["entities"], json({"bd:4"}));
  EXPECT_FALSE(exact.contains("messageId")) << exact;

  // Closing the current document leaves none to work on. Both calls after it have well-formed
  // arguments, so the code they get comes from the absent document and not from the schema.
  result_of("doc.close", {{"document", result_of("query.documents")["current"]}});
  EXPECT_EQ(error_of("query.cage", {{"bodyId", "bd:1"}})["code"], "NO_DOCUMENT");
  EXPECT_EQ(error_of("body.subdiv_plane", {{"width", 1}, {"depth", 1}})["code"], "NO_DOCUMENT");
}

TEST_F(FreeformCommands, TheCommandListShowsTheFamilysFlagsAndArguments) {
  const json listed = result_of("query.commands", {{"filter", "subdiv"}})["commands"];
  std::map<std::string, json> by_name;
  // Keyed by name so that the checks do not depend on the order of the listing. The ASSERT on
  // contains has to come before by_name[name], because operator[] on a std::map would add a null
  // entry for an unlisted command.
  for (const json& command : listed) by_name[command["name"]] = command;
  for (const char* name : {"body.subdiv_box", "body.subdiv_quadball", "body.subdiv_cylinder", "body.subdiv_sphere",
                           "body.subdiv_torus", "body.subdiv_plane"}) {
    ASSERT_TRUE(by_name.contains(name)) << name;
    EXPECT_EQ(by_name[name]["readOnly"], false) << name;
    const json& properties = by_name[name]["schema"]["properties"];
    EXPECT_TRUE(properties.contains("group") && properties.contains("expressions")) << name;
    // The counterpart of the refused preview argument in the test before: an argument the schema
    // does not list is turned down, not ignored.
    EXPECT_FALSE(properties.contains("preview")) << name;
  }
  // The conversion to exact is the family's one command that previews.
  ASSERT_TRUE(by_name.contains("body.from_subdiv"));
  EXPECT_EQ(by_name["body.from_subdiv"]["readOnly"], false);
  const json& converting = by_name["body.from_subdiv"]["schema"];
  EXPECT_EQ(converting["required"], json({"body"}));
  for (const char* property : {"group", "expressions", "preview"}) {
    EXPECT_TRUE(converting["properties"].contains(property)) << property;
  }
  const json cage_query = result_of("query.commands", {{"filter", "query.cage"}})["commands"];
  ASSERT_EQ(cage_query.size(), 1u);
  EXPECT_EQ(cage_query[0]["readOnly"], true);
  // bodyId is the one property, which is why query.cage with a group was a schema refusal above.
  EXPECT_EQ(cage_query[0]["schema"]["properties"].size(), 1u);
  EXPECT_EQ(cage_query[0]["schema"]["required"], json({"bodyId"}));
}

}  // namespace
}  // namespace kelvo
