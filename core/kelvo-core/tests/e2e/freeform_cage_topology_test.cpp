// The cage edits that change what a freeform cage is made of, on the real kelvo-core over its
// WebSocket: creases that make the limit the cage itself, a whole refinement step, holes and tubes.
// Each is one undo step that gives the cage back exactly; each refusal changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "surface_checks.hpp"
#include "core_runner.hpp"
#include "kelvo/geometry.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// Checks the edits that add or remove parts of a freeform cage, or change how sharply its edges
// are drawn, by sending commands to a running core and reading back the cage and its drawn mesh.
// Many edits go through recorded(), which also undoes and redoes them and leaves the edit applied,
// so later lines build on it. The mesh is reduced to a box, a volume and topology counts, which
// show what shape the surface took. Ids are written out by number, so the order of creation,
// deletion and undo within a test matters.
class FreeformCageTopology : public CoreSession {
protected:
  // Each test begins with an empty document, so its bodies are numbered from bd:1 in the order
  // they are made.
  void SetUp() override {
    start();
    result_of("doc.new");
  }
  json cage(const std::string& body) { return result_of("query.cage", {{"bodyId", body}}); }
  // The +-1 box of one face a side: faces x-, x+, y-, y+, bottom (cf:.4) and top (cf:.5), edges 0 to 11.
  void unit_box() {
    // The face counts are given because the command makes two faces a side without them. One a
    // side gives 8 points, 6 faces and 12 edges.
    result_of("body.subdiv_box",
              {{"width", 2}, {"depth", 2}, {"height", 2}, {"widthFaces", 1}, {"depthFaces", 1}, {"heightFaces", 1}});
  }
  // Both ends of the range are included: ids("ce", 1, 0, 11) gives the twelve ids from "ce:1.0" to
  // "ce:1.11".
  static json ids(const char* kind, int body, int from, int to) {
    json list = json::array();
    for (int n = from; n <= to; ++n) list.push_back(std::string(kind) + ":" + std::to_string(body) + "." + std::to_string(n));
    return list;
  }
  // The step recorded, its label, its one event, and undo giving the cage back exactly.
  json recorded(const std::string& command, const json& args, const std::string& label, const std::string& body) {
    // Reads the cage before and after the edit, then compares both readings across one undo and
    // one redo. An edit that recorded two steps would fail, since a single undo would not reach
    // the first reading. The body must exist beforehand, and on return the edit is in force again.
    const json before = cage(body);
    const json reply = ok(command, args);
    EXPECT_EQ(event_types(reply), std::vector<std::string>{"geometry.changed"}) << reply;
    EXPECT_EQ(last_step_label(), label);
    const json after = cage(body);
    ok("doc.undo");
    EXPECT_EQ(cage(body), before) << command;
    ok("doc.redo");
    EXPECT_EQ(cage(body), after) << command;
    // This is the reply to the first call. It still describes the document, because the redo has
    // just been shown to give the same cage.
    return reply["result"];
  }
  // Here the command must succeed, report a null featureId, send no event and leave the step count
  // as it was.
  void expect_no_step(const std::string& command, const json& args) {
    const std::size_t steps = history_steps();
    const json reply = ok(command, args);
    EXPECT_EQ(reply["result"]["featureId"], nullptr) << reply;
    EXPECT_TRUE(event_types(reply).empty()) << reply;
    EXPECT_EQ(history_steps(), steps);
  }
  // What the tests need to know of a drawn mesh: its topology counts, its extent, and its volume,
  // which carries a sign that depends on the winding of the triangles.
  struct Drawn {
    test::SurfaceCount count;
    Box box;
    double volume = 0.0;
  };
  // Asks for the mesh of the drawn surface, not of the cage, and measures it. The volume means
  // something for a closed mesh; for an open one it depends on where the origin lies.
  Drawn drawn(const std::string& body) {
    const json mesh = result_of("query.tessellate", {{"bodyId", body}, {"segments", 16}});
    const auto positions = mesh["positions"].get<std::vector<double>>();
    const auto indices = mesh["indices"].get<std::vector<std::uint32_t>>();
    Drawn d{test::count_surface(positions, indices), {}, 0.0};
    const auto at = [&](std::uint32_t v) { return Vec3{positions[3 * v], positions[3 * v + 1], positions[3 * v + 2]}; };
    // Both corners start at the first vertex and not at zero, so a body away from the origin gets
    // a true box. The mesh must have at least one vertex.
    d.box = {at(0), at(0)};
    for (std::uint32_t v = 0; v < positions.size() / 3; ++v) {
      const Vec3 p = at(v);
      d.box.min = {std::min(d.box.min.x, p.x), std::min(d.box.min.y, p.y), std::min(d.box.min.z, p.z)};
      d.box.max = {std::max(d.box.max.x, p.x), std::max(d.box.max.y, p.y), std::max(d.box.max.z, p.z)};
    }
    // Adds the signed volume of the tetrahedron between the origin and each triangle, a . (b x c)
    // / 6. For the cube from -1 to 1, a side of area 4 at distance 1 adds 4/3, and six sides give
    // 8. Triangles wound inwards would give a negative sum.
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
      d.volume += dot3(at(indices[i]), cross3(at(indices[i + 1]), at(indices[i + 2]))) / 6.0;
    }
    return d;
  }
};

TEST_F(FreeformCageTopology, CreasingEveryEdgeOfABoxMakesItsLimitTheCube) {
  unit_box();
  // No sharpness is passed, and the reply shows that 10, the full crease, is used.
  const json creased = recorded("feature.crease_cage", {{"edges", ids("ce", 1, 0, 11)}}, "Crease 12 edges of FreeformBox1",
                                "bd:1");
  EXPECT_EQ(creased["changed"], ids("ce", 1, 0, 11));
  EXPECT_EQ(creased["followed"], json::array());
  EXPECT_EQ(creased["sharpness"], 10.0);
  EXPECT_EQ(creased["creasedEdges"], 12);
  EXPECT_EQ(creased["cageEdges"], 12);
  const Drawn cube = drawn("bd:1");
  // The corners are compared exactly because fully creased corners must not move at all. The
  // volume below is a sum of many terms and gets a small tolerance.
  EXPECT_EQ(cube.box, (Box{{-1, -1, -1}, {1, 1, 1}}));
  EXPECT_NEAR(cube.volume, 8.0, 1e-9);
  EXPECT_TRUE(cube.count.closed_oriented);
  const json hard = cage("bd:1");
  for (const json& edge : hard["edges"]) EXPECT_EQ(edge["sharpness"], 10.0);
  // Creasing again, or smoothing an edge that has no crease, changes nothing.
  expect_no_step("feature.crease_cage", {{"edges", {"ce:1.3", "ce:1.3"}}});
  // The same call again, now for the reply itself: `changed` is empty and the count of creased
  // edges is left out.
  const json again = result_of("feature.crease_cage", {{"edges", {"ce:1.3"}}});
  EXPECT_EQ(again["changed"], json::array());
  EXPECT_FALSE(again.contains("creasedEdges"));

  // A softer crease on two edges that were hard is a change, yet they are still creased, so the
  // count stays 12. The label names the sharpness, as it does for creases between smooth and full.
  const json soft = recorded("feature.crease_cage", {{"edges", {"ce:1.3", "ce:1.4"}}, {"sharpness", 2.5}},
                             "Soft-crease 2 edges of FreeformBox1 (2.5)", "bd:1");
  EXPECT_EQ(soft["creasedEdges"], 12);
  const json smooth = recorded("feature.crease_cage", {{"edges", {"ce:1.3"}}, {"sharpness", 0}},
                               "Uncrease 1 edge of FreeformBox1", "bd:1");
  // Sharpness 0 takes the crease away, so 12 creased edges become 11.
  EXPECT_EQ(smooth["creasedEdges"], 11);
  EXPECT_EQ(smooth["sharpness"], 0);

  // On a mirrored box the edge's mirror image follows; an edge on the plane is its own partner.
  result_of("body.subdiv_box", {{"width", 2}, {"depth", 2}, {"height", 2}});  // bd:2, 48 edges
  // The mirror has to be set before the crease, since partners follow an edit made while the
  // symmetry is in force.
  result_of("feature.symmetry_cage",
            {{"body", "bd:2"}, {"type", "mirror"}, {"plane", {{"normal", xyz(1, 0, 0)}}}});
  const json read = cage("bd:2");
  // Adds the x of the edge's two ends. On this box x is -1, 0 or 1, so an edge lying in the x = -1
  // side gives -2 and one running from there to the middle gives -1.
  const auto x_of = [&](const json& edge) {
    const json& p = read["points"];
    return p[3 * edge["points"][0].get<std::size_t>()].get<double>() + p[3 * edge["points"][1].get<std::size_t>()].get<double>();
  };
  std::string off_plane;
  for (const json& edge : read["edges"]) {
    // Below -1.5 leaves just the edges with both ends at x = -1. The last match is kept, and any
    // of them will do because its image lies on the side x = 1.
    if (x_of(edge) < -1.5 && edge["faces"].size() == 2) off_plane = edge["id"];
  }
  const json mirrored = result_of("feature.crease_cage", {{"edges", {off_plane}}, {"sharpness", 3}});
  EXPECT_EQ(mirrored["followed"].size(), 1u) << mirrored;
  // `changed` holds the named edge and its image, and the label counts both.
  EXPECT_EQ(mirrored["changed"].size(), 2u) << mirrored;
  EXPECT_EQ(last_step_label(), "Soft-crease 2 edges of FreeformBox2 (3)");
}

// The four bodies play set parts: bd:1 is a closed cage, bd:2 a single quad whose four edges are
// open rim, bd:3 an exact body, and bd:4 a sheet of 40 x 25 = 1000 quads for the depth limit.
TEST_F(FreeformCageTopology, BadEdgesAndTooDeepACreaseAreRefusedWithNothingChanged) {
  unit_box();
  result_of("body.subdiv_plane", {{"width", 4}, {"depth", 4}, {"widthFaces", 1}, {"depthFaces", 1}});  // bd:2
  result_of("body.box", {{"width", 1}, {"depth", 1}, {"height", 1}});                                  // bd:3
  result_of("body.subdiv_plane", {{"width", 4}, {"depth", 4}, {"widthFaces", 40}, {"depthFaces", 25}});  // bd:4
  // Wraps a list of edges as arguments and lays extra keys over them; without extras the request
  // uses the default sharpness.
  const auto edges = [](json list, json extra = json::object()) {
    json args = {{"edges", std::move(list)}};
    args.update(extra);
    return args;
  };
  // A rim edge is refused for sharpness 0 too. That differs from smoothing an uncreased inner
  // edge, which is accepted and changes nothing.
  expect_refusals(
      "feature.crease_cage",
      {
          {"a face id", edges({"cf:1.0"}), "INVALID_ARGUMENT", "subdiv.cage_edge_id", {{"text", "cf:1.0"}}, {"cf:1.0"}},
          {"two bodies", edges({"ce:1.0", "ce:2.0"}), "INVALID_ARGUMENT", "subdiv_edges.two_bodies",
           {{"first", "ce:1.0"}, {"second", "ce:2.0"}, {"command", "feature.crease_cage"}}, {"ce:1.0", "ce:2.0"}},
          {"no such body", edges({"ce:9.0"}), "UNKNOWN_ENTITY", "entity.unknown_body.names_nothing",
           {{"id", "bd:9"}, {"first", "ce:9.0"}}, {"ce:9.0"}, "entity.unknown_body.hint_holds"},
          {"past the edge names", edges({"ce:1.12"}), "UNKNOWN_ENTITY", "cage_name.edge_out_of_range",
           {{"body", "bd:1"}, {"count", "12"}, {"id", "ce:1.12"}}, {"ce:1.12"}},
          {"an open rim edge", edges({"ce:2.0"}), "INVALID_ARGUMENT", "subdiv.open_rim_body_cage",
           {{"id", "ce:2.0"}, {"body", "bd:2"}}, {"ce:2.0"}},
          {"an open rim edge smoothed", edges({"ce:2.1"}, {{"sharpness", 0}}), "INVALID_ARGUMENT",
           "subdiv.open_rim_body_cage", {{"id", "ce:2.1"}, {"body", "bd:2"}}, {"ce:2.1"}},
          {"a sharpness past 10", edges({"ce:1.0"}, {{"sharpness", 10.5}}), "SCHEMA_VALIDATION_FAILED"},
          {"a sharpness below 0", edges({"ce:1.0"}, {{"sharpness", -0.1}}), "SCHEMA_VALIDATION_FAILED"},
          {"no edges", edges(json::array()), "SCHEMA_VALIDATION_FAILED"},
      });
  EXPECT_EQ(error_of("feature.crease_cage", edges({"ce:2.0"}))["message"],
            "ce:2.0 is on the open rim of body bd:2's cage, where the surface is always sharp - there is nothing to "
            "crease or smooth.");
  const json exact = refused_unchanged("feature.crease_cage", edges({"ce:3.0"}));
  EXPECT_EQ(exact["message"], "Body bd:3 is not a subdiv body (representation \"brep\"); feature.crease_cage creases "
                              "the edges of a freeform body's cage.");
  EXPECT_EQ(exact["hint"], "An exact body's edges are rounded with feature.fillet or cut with feature.chamfer.");

  // 1000 quads: a soft crease of 3 draws 64000 quads, one of 4 would draw 256000.
  const json inner = cage("bd:4")["edges"];
  // Any edge with two faces will do, as the rim cannot be creased; the loop keeps the last one it
  // meets.
  std::string between;
  for (const json& edge : inner) {
    if (edge["faces"].size() == 2) between = edge["id"];
  }
  // Each level splits a quad into four, so sharpness s draws 1000 x 4^s quads: 64000 for 3, and
  // 256000 for 4, which is past 250000.
  const json deep = refused_unchanged("feature.crease_cage", edges({between}, {{"sharpness", 4}}));
  EXPECT_EQ(deep["message"], "A soft crease of sharpness 4 stays sharp for 4 subdivision levels, and drawing body "
                             "bd:4's cage that deep is 256000 quads - past the 250000 a freeform body is drawn with.");
  EXPECT_EQ(deep["hint"], "Nothing was changed. Use a sharpness of at most 3, or 10 for a crease at every level.");
  EXPECT_EQ(deep["entities"], json({"bd:4"}));
  EXPECT_EQ(result_of("feature.crease_cage", edges({between}, {{"sharpness", 3}}))["changed"], json({between}));
  // The full crease is accepted although 10 is a larger number than 4, because it holds at every
  // level and asks for no fixed drawing depth.
  EXPECT_EQ(result_of("feature.crease_cage", edges({between}, {{"sharpness", 10}}))["changed"], json({between}));
}

// The creases are set first so that the step can show two things at once: which ids survive it,
// and that both halves of a split edge inherit the crease.
TEST_F(FreeformCageTopology, SubdividingKeepsPointAndFaceIdsAndRetiresEveryEdge) {
  unit_box();
  ok("feature.crease_cage", {{"edges", ids("ce", 1, 0, 11)}});
  const json finer =
      recorded("feature.subdivide_cage", {{"body", "bd:1"}}, "Subdivide FreeformBox1", "bd:1");
  // Six quads become 24. The old numbers 0 to 5 stay in use, so the reply lists the 18 new ones, 6
  // to 23.
  EXPECT_EQ(finer["faces"], ids("cf", 1, 6, 23));
  EXPECT_EQ(finer["cagePointsBefore"], 8);
  EXPECT_EQ(finer["cageFacesBefore"], 6);
  // The refined cage has a point for each old point, edge and face: 8 + 12 + 6 = 26. Its edges are
  // two halves of each old edge and four inside each old face: 24 + 24 = 48.
  EXPECT_EQ(finer["cagePoints"], 26);
  EXPECT_EQ(finer["cageFaces"], 24);
  EXPECT_EQ(finer["cageEdges"], 48);
  // Hard creases stay hard on both halves: the limit is still the cube.
  const Drawn cube = drawn("bd:1");
  EXPECT_EQ(cube.box, (Box{{-1, -1, -1}, {1, 1, 1}}));
  EXPECT_NEAR(cube.volume, 8.0, 1e-9);
  const json old_edge = refused_unchanged("feature.crease_cage", {{"edges", {"ce:1.0"}}});
  // The id was valid once, so the refusal has its own message and does not say that the number is
  // out of range.
  EXPECT_EQ(old_edge["messageId"], "subdiv.longer_edge_body_cage");
  EXPECT_EQ(old_edge["messageArgs"], (json{{"id", "ce:1.0"}, {"body", "bd:1"}}));
  // New edges are numbered after the 12 retired ones. Smoothing ce:1.12 reports a change, which it
  // could not do if the edge had not inherited a crease.
  EXPECT_EQ(result_of("feature.crease_cage", {{"edges", {"ce:1.12"}}, {"sharpness", 0}})["changed"],
            json({"ce:1.12"}));

  // 62,500 faces pass: a 64 x 64 x 30 box (15,872 quads) with 247 faces of its top deleted.
  result_of("body.subdiv_box", {{"width", 64}, {"depth", 64}, {"height", 30}, {"widthFaces", 64}, {"depthFaces", 64},
                                {"heightFaces", 30}});  // bd:2
  // The four sides hold 4 x 64 x 30 = 7680 faces and the bottom 64 x 64 = 4096, so the top begins
  // at 11776. Taking 247 of its faces leaves 15872 - 247 = 15625, and four times that is exactly
  // 62500.
  ok("feature.delete_cage", {{"faces", ids("cf", 2, 11776, 11776 + 246)}});
  EXPECT_EQ(result_of("feature.subdivide_cage", {{"body", "bd:2"}})["cageFaces"], 62500);

  result_of("body.subdiv_box", {{"width", 64}, {"depth", 64}, {"height", 64}, {"widthFaces", 64}, {"depthFaces", 64},
                                {"heightFaces", 64}});  // bd:3
  result_of("body.box", {{"width", 1}, {"depth", 1}, {"height", 1}});  // bd:4
  // This box has 6 x 64 x 64 = 24576 faces. Four times that is 98304, so the step is refused
  // before the cage is changed.
  const json big = refused_unchanged("feature.subdivide_cage", {{"body", "bd:3"}});
  EXPECT_EQ(big["code"], "INVALID_ARGUMENT");
  EXPECT_EQ(big["message"], "Subdividing body bd:3's cage would give it 98304 faces - past the 62500 a freeform cage "
                            "may have.");
  EXPECT_EQ(big["entities"], json({"bd:3"}));
  expect_refusals("feature.subdivide_cage",
                  {
                      {"a face id", {{"body", "cf:1.0"}}, "INVALID_ARGUMENT", "id_text.not_body", {{"text", "cf:1.0"}},
                       {"cf:1.0"}, "id_text.not_body.hint_subdiv"},
                      {"no such body", {{"body", "bd:9"}}, "UNKNOWN_ENTITY", "entity.unknown_body", {{"id", "bd:9"}},
                       {"bd:9"}, "entity.unknown_body.hint_holds"},
                      {"a preview", {{"body", "bd:1"}, {"preview", true}}, "SCHEMA_VALIDATION_FAILED"},
                  });
  const json exact = refused_unchanged("feature.subdivide_cage", {{"body", "bd:4"}});
  EXPECT_EQ(exact["hint"], "An exact body has faces, not a cage: divide one of them with feature.split_face.");
}

TEST_F(FreeformCageTopology, DeletingFacesOpensAHoleWhoseNumbersAreNeverGivenAgain) {
  unit_box();
  const json top = recorded("feature.delete_cage", {{"faces", {"cf:1.5", "cf:1.5"}}}, "Delete 1 face of FreeformBox1",
                            "bd:1");
  // The face was named twice and is reported once; the step label counts it once as well.
  EXPECT_EQ(top["faces"], json({"cf:1.5"}));
  EXPECT_EQ(top["rim"].size(), 4u);
  // No point goes with the face, because the side faces still use all four of its corners.
  EXPECT_EQ(top["points"], json::array());
  EXPECT_EQ(top["followed"], json::array());
  EXPECT_EQ(top["closed"], false);
  EXPECT_EQ(top["cageFaces"], 5);
  EXPECT_EQ(cage("bd:1")["closed"], false);
  // The next face the cage gains is numbered 6, never 5 again.
  EXPECT_EQ(result_of("feature.subdivide_cage", {{"body", "bd:1"}})["faces"][0], "cf:1.6");
  // Takes back the subdivision and not the deletion, so the body below has the five faces cf:1.0
  // to cf:1.4.
  ok("doc.undo");

  const json gone = refused_unchanged("feature.delete_cage", {{"faces", {"cf:1.5"}}});
  // A deleted number is told apart from one that was not given yet: cf:1.5 gets this message,
  // while cf:1.6 in the table below is past the last number given.
  EXPECT_EQ(gone["messageId"], "subdiv.longer_face_body_cage");
  // With the top gone, 0 to 4 are the faces that remain, and a body has to keep at least one.
  const json every = refused_unchanged("feature.delete_cage", {{"faces", ids("cf", 1, 0, 4)}});
  EXPECT_EQ(every["message"], "Those are every face body bd:1's cage has, so deleting them would leave nothing.");
  EXPECT_EQ(every["hint"], "Delete the whole body with doc.delete, or keep at least one face.");

  // A mirrored box: a face on one side takes its mirror image with it.
  result_of("body.subdiv_box", {{"width", 2}, {"depth", 2}, {"height", 2}});  // bd:2
  result_of("feature.symmetry_cage", {{"body", "bd:2"}, {"type", "mirror"}, {"plane", {{"normal", xyz(1, 0, 0)}}}});
  // Face 4 is the mirror image of face 0 across x = 0. The label and `faces` count the pair, while
  // `followed` names just the face that was not asked for.
  const json pair = recorded("feature.delete_cage", {{"faces", {"cf:2.0"}}}, "Delete 2 faces of FreeformBox2", "bd:2");
  EXPECT_EQ(pair["followed"], json({"cf:2.4"}));
  EXPECT_EQ(pair["faces"], json({"cf:2.0", "cf:2.4"}));
  // Two faces of the top meeting only at its centre would leave the other two touching there by a corner.
  std::vector<std::string> top_faces;
  // The reply is kept in a variable because looping straight over cage("bd:2")["faces"] would
  // leave a reference into a temporary that is already destroyed.
  const json faces = cage("bd:2");
  for (const json& face : faces["faces"]) {
    if (face["center"]["z"] == 1.0) top_faces.push_back(face["id"]);
  }
  ASSERT_EQ(top_faces.size(), 4u);
  // The symmetry must go first. With it in force, the images of the two diagonal faces would be
  // deleted too, and the whole top would open cleanly without a pinched corner.
  result_of("feature.symmetry_cage", {{"body", "bd:2"}, {"type", "none"}});
  // The top is a 2 x 2 patch, so the first and the last of its faces in number order lie
  // diagonally across.
  const json pinched = refused_unchanged("feature.delete_cage", {{"faces", {top_faces[0], top_faces[3]}}});
  EXPECT_EQ(pinched["messageId"], "feature.delete_cage.refused") << pinched;
  EXPECT_EQ(pinched["messageArgs"]["reason"]["messageId"], "subdiv.delete.not_one_surface") << pinched;

  result_of("body.box", {{"width", 1}, {"depth", 1}, {"height", 1}});  // bd:3
  // In the last row the message gives 5 as the last number and not a count of faces, because after
  // the deletion the body has five faces but its numbers still run to 5.
  expect_refusals("feature.delete_cage",
                  {
                      {"an edge id", {{"faces", {"ce:1.0"}}}, "INVALID_ARGUMENT", "id_text.not_cage_face",
                       {{"text", "ce:1.0"}}, {"ce:1.0"}, "id_text.not_cage_face.hint_subdiv"},
                      {"two bodies", {{"faces", {"cf:1.0", "cf:2.1"}}}, "INVALID_ARGUMENT",
                       "subdiv.faces_two_different_bodies", {{"first", "cf:1.0"}, {"text", "cf:2.1"}},
                       {"cf:1.0", "cf:2.1"}, "subdiv.faces_two_different_bodies.hint_subdiv"},
                      {"past every number given", {{"faces", {"cf:1.6"}}}, "UNKNOWN_ENTITY",
                       "cage_name.face_past_numbered", {{"body", "bd:1"}, {"last", "5"}, {"id", "cf:1.6"}}, {"cf:1.6"},
                       "cage_name.face_out_of_range.hint"},
                  });
  const json exact = refused_unchanged("feature.delete_cage", {{"faces", {"cf:3.0"}}});
  EXPECT_EQ(exact["message"], "Body bd:3 is not a subdiv body (representation \"brep\"); feature.delete_cage deletes "
                              "the faces of a freeform body's cage.");
}

TEST_F(FreeformCageTopology, ABridgeFromTopToBottomMakesATunnelThroughTheBox) {
  unit_box();
  // `from` is the top and `to` the bottom. No length is passed, and the reply's 3 rings show the
  // default.
  const json tunnel = recorded("feature.bridge_cage", {{"from", {"cf:1.5"}}, {"to", {"cf:1.4"}}}, "Bridge FreeformBox1",
                               "bd:1");
  EXPECT_EQ(tunnel["closed"], true);
  EXPECT_EQ(tunnel["deleted"], json({"cf:1.4", "cf:1.5"}));
  // Twelve new faces, four round the tube times three along it, numbered after the six faces the
  // box was made with.
  EXPECT_EQ(tunnel["faces"], ids("cf", 1, 6, 17));
  EXPECT_EQ(tunnel["around"], 4);
  EXPECT_EQ(tunnel["rings"], 3);
  // Three faces along the tube need two rings of new points between its ends: 8 + 2 x 4 = 16. The
  // faces come to 6 - 2 + 12 = 16.
  EXPECT_EQ(tunnel["cagePoints"], 16);
  EXPECT_EQ(tunnel["cageFaces"], 16);
  const Drawn drawn_tunnel = drawn("bd:1");
  // A closed surface with one tunnel has Euler number 0, where the plain box has 2, so this shows
  // that the tube really runs through.
  EXPECT_EQ(drawn_tunnel.count.euler(), 0) << "a hole through the box";
  EXPECT_TRUE(drawn_tunnel.count.closed_oriented);

  // Two holes opened first bridge by their rim edges, deleting nothing.
  ok("doc.undo");
  // The undo has given the box its top and bottom back, so both can be deleted here as a step of
  // their own.
  ok("feature.delete_cage", {{"faces", {"cf:1.4", "cf:1.5"}}});
  std::vector<std::string> top_rim, bottom_rim;
  const json read = cage("bd:1");
  for (const json& edge : read["edges"]) {
    // Edges with two faces are inside the surface; those with one face border the holes.
    if (edge["faces"].size() != 1) continue;
    // One end is enough to sort an edge, since each rim edge lies wholly in the top or wholly in
    // the bottom.
    const double z = read["points"][3 * edge["points"][0].get<std::size_t>() + 2];
    (z > 0 ? top_rim : bottom_rim).push_back(edge["id"]);
  }
  // Two faces along four sides make 8. The faces at both ends were deleted beforehand, so the
  // bridge itself has nothing to delete.
  const json through = result_of("feature.bridge_cage", {{"from", top_rim}, {"to", bottom_rim}, {"faces", 2}});
  EXPECT_EQ(through["deleted"], json::array());
  EXPECT_EQ(through["faces"].size(), 8u);
  EXPECT_EQ(through["closed"], true);
}

TEST_F(FreeformCageTopology, EndsThatCannotBeBridgedAreRefusedWithNothingChanged) {
  result_of("body.subdiv_box",
            {{"width", 4}, {"depth", 2}, {"height", 2}, {"widthFaces", 2}, {"depthFaces", 1}, {"heightFaces", 1}});
  unit_box();                                                           // bd:2
  result_of("body.box", {{"width", 1}, {"depth", 1}, {"height", 1}});  // bd:3
  // The box is two faces long, so top and bottom have two faces each, and naming one or both gives
  // ends with different numbers of points.
  std::vector<std::string> top, bottom;
  const json faces = cage("bd:1");
  for (const json& face : faces["faces"]) {
    if (face["center"]["z"] == 1.0) top.push_back(face["id"]);
    if (face["center"]["z"] == -1.0) bottom.push_back(face["id"]);
  }
  ASSERT_EQ(top.size(), 2u);
  // One quad has 4 points round it. Two joined quads have 6, because the edge they share is not
  // part of the outline.
  const json sizes = refused_unchanged("feature.bridge_cage", {{"from", {top[0]}}, {"to", bottom}});
  EXPECT_EQ(sizes["messageId"], "feature.bridge_cage.refused");
  EXPECT_EQ(sizes["messageArgs"]["reason"]["messageId"], "subdiv.bridge.rim_sizes_differ");
  EXPECT_EQ(sizes["messageArgs"]["reason"]["messageArgs"], (json{{"first", 4}, {"second", 6}}));
  EXPECT_EQ(sizes["message"], "Body bd:1's cage cannot be bridged there: the first side's edge has 4 points and the "
                              "second's 6, and a bridge joins them point to point.");

  const json mixed = refused_unchanged("feature.bridge_cage", {{"from", {"cf:2.5", "ce:2.0"}}, {"to", {"cf:2.4"}}});
  EXPECT_EQ(mixed["message"], "The first end (from) mixes cage faces and cage edges.");
  // Repeating a face within one end does no harm; the refusal is for the face being in both ends.
  const json both = refused_unchanged("feature.bridge_cage", {{"from", {"cf:2.5", "cf:2.5"}}, {"to", {"cf:2.5"}}});
  EXPECT_EQ(both["message"], "cf:2.5 is in both ends of the bridge.");
  // The top and a side face meet along an edge, so the two ends have points in common and there is
  // no gap for a tube.
  const json touching = refused_unchanged("feature.bridge_cage", {{"from", {"cf:2.5"}}, {"to", {"cf:2.0"}}});
  EXPECT_EQ(touching["messageArgs"]["reason"]["messageId"], "subdiv.bridge.sides_share_point");
  // cf:9.4 belongs to a body that does not exist, yet the refusal is for naming two bodies, so
  // that check comes first. ce:2.0 is refused because the box is closed and none of its edges is
  // open rim.
  expect_refusals("feature.bridge_cage",
                  {
                      {"a point id", {{"from", {"cx:2.0"}}, {"to", {"cf:2.4"}}}, "INVALID_ARGUMENT",
                       "subdiv.cage_face_cage_edge", {{"text", "cx:2.0"}}, {"cx:2.0"}},
                      {"two bodies", {{"from", {"cf:2.5"}}, {"to", {"cf:9.4"}}}, "INVALID_ARGUMENT",
                       "subdiv.parts_two_different_bodies", {{"first", "cf:2.5"}, {"text", "cf:9.4"}},
                       {"cf:2.5", "cf:9.4"}, "subdiv.parts_two_different_bodies.hint_subdiv"},
                      {"an edge between two faces", {{"from", {"ce:2.0"}}, {"to", {"cf:2.4"}}}, "INVALID_ARGUMENT",
                       "feature.bridge_cage.refused"},
                      {"no length", {{"from", {"cf:2.5"}}, {"to", {"cf:2.4"}}, {"faces", 0}}, "SCHEMA_VALIDATION_FAILED"},
                      {"too long", {{"from", {"cf:2.5"}}, {"to", {"cf:2.4"}}, {"faces", 65}}, "SCHEMA_VALIDATION_FAILED"},
                      {"an empty end", {{"from", json::array()}, {"to", {"cf:2.4"}}}, "SCHEMA_VALIDATION_FAILED"},
                  });
  const json exact = refused_unchanged("feature.bridge_cage", {{"from", {"cf:3.0"}}, {"to", {"cf:3.1"}}});
  EXPECT_EQ(exact["message"], "Body bd:3 is not a subdiv body (representation \"brep\"); feature.bridge_cage bridges "
                              "two ends of a freeform body's cage.");
}

TEST_F(FreeformCageTopology, AnEdgeLoopRoundABoxClosesAndRetiresTheEdgesItCrosses) {
  unit_box();
  const json read = cage("bd:1");
  std::string side;  // an edge between two side faces: its loop runs round the box's waist
  for (const json& edge : read["edges"]) {
    // Faces 0 and 2 are the x- and y- sides, so this is an upright edge. JSON arrays compare in
    // order, so the match relies on the faces being listed lowest first.
    if (edge["faces"] == json({"cf:1.0", "cf:1.2"})) side = edge["id"];
  }
  const json cut = recorded("feature.insert_cage_loop", {{"edges", {side}}}, "Insert 1 edge loop in FreeformBox1", "bd:1");
  ASSERT_EQ(cut["loops"].size(), 1u);
  const json& loop = cut["loops"][0];
  EXPECT_EQ(loop["closed"], true);
  // The loop crosses the four upright edges, with one new point on each: 8 + 4 = 12. It cuts each
  // of the four sides in two, and the new halves take the numbers 6 to 9, which makes 10 faces.
  EXPECT_EQ(loop["points"], 4);
  EXPECT_EQ(loop["faces"], ids("cf", 1, 6, 9));
  EXPECT_EQ(loop["edges"], json({side}));
  EXPECT_EQ(loop["split"].size(), 4u);
  EXPECT_EQ(cut["loopEdges"].size(), 4u);
  // No position was passed, so the cut runs through the middle of the edges.
  EXPECT_EQ(cut["at"], 0.5);
  EXPECT_EQ(cut["cagePoints"], 12);
  EXPECT_EQ(cut["cageFaces"], 10);
  // The crossed edges no longer exist as they were, so a request that still uses one of their old
  // ids must be refused and not land on one of the halves.
  for (const json& split : loop["split"]) {
    EXPECT_EQ(refused_unchanged("feature.insert_cage_loop", {{"edges", {split}}})["messageId"],
              "subdiv.longer_edge_body_cage");
  }
  EXPECT_TRUE(drawn("bd:1").count.closed_oriented);

  // A sphere's pole edge has a triangle on both sides: there is no ring to cut.
  result_of("body.subdiv_sphere", {{"radius", 5}});  // bd:2
  result_of("body.box", {{"width", 1}, {"depth", 1}, {"height", 1}});  // bd:3
  const json sphere = cage("bd:2");
  // Edges list their faces by id, so the corner counts are gathered by face id first and looked up
  // for both sides below.
  std::map<std::string, std::size_t> corners;
  for (const json& face : sphere["faces"]) corners[face["id"]] = face["points"].size();
  json pole;
  for (const json& edge : sphere["edges"]) {
    // A loop runs from quad to quad across opposite edges. An edge between two triangles gives it
    // no quad to start in, which is the case wanted here.
    if (corners[edge["faces"][0]] == 3 && corners[edge["faces"][1]] == 3) pole = edge;
  }
  // `pole` stays null if no such edge is found, and the lines below would then index into nothing.
  ASSERT_TRUE(pole.is_object());
  const json refused = refused_unchanged("feature.insert_cage_loop", {{"edges", {pole["id"]}}});
  EXPECT_EQ(refused["messageId"], "cage_loop.no_quad_beside");
  EXPECT_EQ(refused["message"], pole["id"].get<std::string>() + " has no four-sided face on either side (" +
                                    pole["faces"][0].get<std::string>() + " and " + pole["faces"][1].get<std::string>() +
                                    "), so there is no loop to cut across it.");
  EXPECT_EQ(refused["messageArgs"]["faces"]["messageId"], "id_list.and");
  EXPECT_EQ(refused["entities"], json({pole["id"]}));
  // Both ends of the range are refused, because a cut at 0 or 1 would fall on an existing point
  // and split nothing.
  expect_refusals("feature.insert_cage_loop",
                  {
                      {"at 0", {{"edges", {side}}, {"at", 0}}, "SCHEMA_VALIDATION_FAILED"},
                      {"at 1", {{"edges", {side}}, {"at", 1}}, "SCHEMA_VALIDATION_FAILED"},
                      {"a point id", {{"edges", {"cx:1.0"}}}, "INVALID_ARGUMENT", "subdiv.cage_edge_id",
                       {{"text", "cx:1.0"}}, {"cx:1.0"}},
                  });
  const json exact = refused_unchanged("feature.insert_cage_loop", {{"edges", {"ce:3.0"}}});
  EXPECT_EQ(exact["hint"], "An exact body's faces are divided with feature.split_face.");
}

// The sheet bd:1 spans -2 to 2, and its single face makes all four edges rim. The box bd:2
// provides straight target edges, and the 2 x 2 sheet bd:3 has the middle point that the later
// cases need.
TEST_F(FreeformCageTopology, ARimEdgeMatchedToAStraightEdgeLandsItsCornersOnTheEdgesEnds) {
  result_of("body.subdiv_plane", {{"width", 4}, {"depth", 4}, {"widthFaces", 1}, {"depthFaces", 1}});  // bd:1
  result_of("body.box", {{"width", 8}, {"depth", 6}, {"height", 2}});                                  // bd:2
  result_of("body.subdiv_plane", {{"width", 4}, {"depth", 4}});                                        // bd:3, 2 x 2
  // Finds the rim edge whose two ends both lie at the given y. Both return statements have to give
  // std::string, since the lambda's return type is deduced from them.
  const auto rim_edge = [&](const std::string& body, double y) {
    const json read = cage(body);
    for (const json& edge : read["edges"]) {
      const json& p = read["points"];
      const std::size_t a = edge["points"][0], b = edge["points"][1];
      if (edge["faces"].size() == 1 && p[3 * a + 1] == y && p[3 * b + 1] == y) return edge["id"].get<std::string>();
    }
    ADD_FAILURE() << "no rim edge at y " << y;
    return std::string();
  };
  // The box's edges along X, each with its two ends.
  const json edges = result_of("query.edges", {{"bodyId", "bd:2"}})["edges"];
  std::vector<json> along_x;
  for (const json& edge : edges) {
    const json& p = edge["points"];
    // The points are a flat list, so size - 3 is where the x of the last point sits.
    const std::size_t last = p.size() - 3;
    // The same y and z at both ends with different x means that the edge runs along X.
    if (p[1] == p[last + 1] && p[2] == p[last + 2] && p[0] != p[last]) along_x.push_back(edge);
  }
  ASSERT_FALSE(along_x.empty());
  const json& straight = along_x[0];
  const std::string rim = rim_edge("bd:1", -2);
  // The rim edge is named twice and must count once, which gives two rim points in the label.
  const json matched = recorded("feature.match_cage", {{"edges", {rim, rim}}, {"target", {straight["id"]}}},
                                "Match 2 rim points of FreeformPlane1", "bd:1");
  EXPECT_EQ(matched["edges"], json({rim}));
  EXPECT_EQ(matched["closed"], false);
  // With a straight target, a rim that is a single cage edge can follow it without error, so the
  // deviation is nothing but rounding.
  EXPECT_LE(matched["deviation"].get<double>(), 1e-9);
  EXPECT_EQ(matched["moved"].size(), 2u);
  EXPECT_EQ(matched["followed"], json::array());
  EXPECT_FALSE(matched.contains("cageEdges"));
  // Both corners sit on the edge's two ends.
  const json read = cage("bd:1");
  const json& p = straight["points"];
  const std::size_t last = p.size() - 3;
  // The test does not fix which corner goes to which end. Both lists are sorted before they are
  // compared, so either direction passes, while the places must agree exactly.
  std::vector<std::vector<double>> ends = {{p[0], p[1], p[2]}, {p[last], p[last + 1], p[last + 2]}};
  std::vector<std::vector<double>> corners;
  for (const json& id : matched["points"]) {
    const std::size_t at = std::stoul(id.get<std::string>().substr(id.get<std::string>().find('.') + 1));
    corners.push_back({read["points"][3 * at], read["points"][3 * at + 1], read["points"][3 * at + 2]});
  }
  std::sort(ends.begin(), ends.end());
  std::sort(corners.begin(), corners.end());
  EXPECT_EQ(corners, ends);
  // Matching again moves nothing and records nothing.
  expect_no_step("feature.match_cage", {{"edges", {rim}}, {"target", {straight["id"]}}});

  // Refusals, each with nothing changed.
  const json opposite_sides = json::array({rim_edge("bd:1", 2), rim});
  // A target with a corner in it: the straight edge and a second one that shares its last point.
  std::string corner_pair[2];
  for (const json& edge : edges) {
    const json& q = edge["points"];
    if (edge["id"] == straight["id"]) continue;
    const std::size_t end = q.size() - 3;
    for (std::size_t at : {std::size_t{0}, end}) {
      // The second edge must touch the straight one's last point with either of its ends, and keep
      // the same x along its length. It therefore stands at a right angle to the straight edge,
      // which runs along X.
      if (q[at] == p[last] && q[at + 1] == p[last + 1] && q[at + 2] == p[last + 2] && q[0] == q[end]) {
        corner_pair[0] = straight["id"];
        corner_pair[1] = edge["id"];
      }
    }
  }
  ASSERT_FALSE(corner_pair[1].empty());
  const json hard = refused_unchanged("feature.match_cage", {{"edges", {rim}}, {"target", {corner_pair[0], corner_pair[1]}}});
  EXPECT_EQ(hard["messageId"], "chain_path.hard_corner") << hard;
  // The message id serves chains in general, so this argument says what was meant to follow the
  // chain.
  EXPECT_EQ(hard["messageArgs"]["follower"], "rim");
  EXPECT_EQ(hard["hint"], "Round the corner with a fillet (sketch.fillet on a sketch, feature.fillet on a body's "
                          "edges) so the path is smooth, or match the rim to each smooth piece in a call of its own.");
  // On the 2 x 2 plane: the inner edge from the middle of its y = -2 side, and that side's two rim edges.
  const json fine = cage("bd:3");
  const auto point_at = [&](double x, double y) {
    for (std::size_t i = 0; 3 * i < fine["points"].size(); ++i) {
      if (fine["points"][3 * i] == x && fine["points"][3 * i + 1] == y) return i;
    }
    ADD_FAILURE() << "no point at " << x << ", " << y;
    return std::size_t{0};
  };
  const std::size_t middle = point_at(0, -2);
  // The id is built from the place in the point list, which holds for this sheet because no point
  // of it has been deleted.
  const std::string middle_id = "cx:3." + std::to_string(middle);
  std::string inner;
  json side = json::array();
  // Three edges meet at this point: two along the side, with one face each, and one running
  // inwards, with two.
  for (const json& edge : fine["edges"]) {
    const std::size_t a = edge["points"][0], b = edge["points"][1];
    if (a != middle && b != middle) continue;
    if (edge["faces"].size() == 2) {
      inner = edge["id"];
    } else {
      side.push_back(edge["id"]);
    }
  }
  ASSERT_EQ(side.size(), 2u);
  // The soft crease ends at the rim's middle point. It is set up for the last refusal in the table
  // and made full further down.
  ok("feature.crease_cage", {{"edges", {inner}}, {"sharpness", 2}});
  // A box this thin has edges along X so short that a target made of one counts as having no
  // length.
  result_of("body.box", {{"width", 0.0005}, {"depth", 1}, {"height", 1}});  // bd:4
  std::string speck;  // an edge 0.0005 mm long
  const json tiny = result_of("query.edges", {{"bodyId", "bd:4"}});
  for (const json& edge : tiny["edges"]) {
    const json& q = edge["points"];
    const std::size_t end = q.size() - 3;
    if (q[1] == q[end + 1] && q[2] == q[end + 2] && q[0] != q[end]) speck = edge["id"];
  }
  ASSERT_FALSE(speck.empty());
  // The sheet is a single face, so its complete list of edges is the whole rim loop.
  json loop = json::array();
  const json sheet = cage("bd:1");
  for (const json& edge : sheet["edges"]) loop.push_back(edge["id"]);
  const std::string edge_hint =
      "A cage edge is \"ce:<body>.<n>\", e.g. \"ce:1.4\" - name the edges of the rim to match. query.cage lists a "
      "freeform body's edges, and a click on its cage frame selects one; the curve to match them to goes in `target`.";
  // These refusals are compared by their full text: a row holds a label, the arguments, the code,
  // the message, the hint and the entities named. "rim" is not an id at all, so that row names no
  // entity, while cf:1.0 is a readable id of another kind and is named.
  expect_plain_refusals(
      "feature.match_cage",
      {
          {"a face id", {{"edges", {"cf:1.0"}}, {"target", {straight["id"]}}}, "INVALID_ARGUMENT",
           "\"cf:1.0\" is not a cage edge ID.", edge_hint, {"cf:1.0"}},
          {"no id at all", {{"edges", {"rim"}}, {"target", {straight["id"]}}}, "INVALID_ARGUMENT",
           "\"rim\" is not a cage edge ID.", edge_hint, json::array()},
          {"an exact body", {{"edges", {"ce:2.0"}}, {"target", {straight["id"]}}}, "INVALID_ARGUMENT",
           "Body bd:2 is not a subdiv body (representation \"brep\"); feature.match_cage matches the rim of a "
           "freeform body's cage.",
           "An exact body's edges are what a freeform rim is matched TO - name them in `target`.", {"bd:2"}},
          {"an edge between two faces", {{"edges", {inner}}, {"target", {straight["id"]}}}, "INVALID_ARGUMENT",
           inner + " runs between two faces of body bd:3's cage; feature.match_cage matches the cage's OPEN RIM - "
                   "the edges with one face.",
           "Name edges of the rim (query.cage lists each edge's faces, and a rim edge has one), or open the cage "
           "there first by deleting the faces beyond it with feature.delete_cage.",
           {inner}},
          {"two pieces of rim", {{"edges", opposite_sides}, {"target", {straight["id"]}}}, "INVALID_ARGUMENT",
           "The named edges are 2 separate runs of body bd:1's rim; feature.match_cage matches one run to one "
           "target.",
           "Match each run in a call of its own, with the same group to undo them together - or name the edges "
           "between them too, so they join into one.",
           opposite_sides},
          {"a loop against an open edge", {{"edges", loop}, {"target", {straight["id"]}}}, "INVALID_ARGUMENT",
           "The named rim is a whole loop and the target has two ends; a loop cannot follow a run that does not "
           "close.",
           "Name a target that closes - a circular edge, or a loop of edges or curves - or only part of the rim.",
           {straight["id"]}},
          {"a target shorter than the pitch", {{"edges", {rim}}, {"target", {speck}}}, "INVALID_ARGUMENT",
           "The target has no length, so there is nothing to match the rim to.",
           "Name the edges or sketch curves the rim should follow.", {speck}},
          {"a soft crease at the rim", {{"edges", side}, {"target", {straight["id"]}}}, "INVALID_ARGUMENT",
           "A soft crease meets the rim at " + middle_id +
               ", so the rim's curve there changes its rule level by level and has no one shape to match.",
           "Crease that edge fully (sharpness 10) or smooth it (sharpness 0) with feature.crease_cage, then match "
           "the rim.",
           {middle_id}},
      });
  // Fully creased, the middle point is a corner of the run: it lands exactly on the target's middle.
  ok("feature.crease_cage", {{"edges", {inner}}, {"sharpness", 10}});
  // The side has two edges and so three points. The middle one comes second, because `points`
  // follows the run from end to end.
  const json creased = recorded("feature.match_cage", {{"edges", side}, {"target", {straight["id"]}}},
                                "Match 3 rim points of FreeformPlane3", "bd:3");
  EXPECT_EQ(creased["points"][1], middle_id);
  EXPECT_LE(creased["deviation"].get<double>(), 1e-9);
  const json laid = cage("bd:3");
  for (int axis = 0; axis < 3; ++axis) {
    // Both edges of the side are equally long, so the middle point's share of the run is one half,
    // and that puts it at the middle of the straight target.
    const double half_way = (p[axis].get<double>() + p[last + axis].get<double>()) / 2;
    EXPECT_NEAR(laid["points"][3 * middle + axis].get<double>(), half_way, 1e-12) << axis;
  }
  EXPECT_EQ(error_of("feature.match_cage", {{"edges", {rim}}, {"target", {1}}})["code"], "SCHEMA_VALIDATION_FAILED");
}

TEST_F(FreeformCageTopology, AHoleLoopMatchedToACircularEdgePutsItsLimitOnTheCircle) {
  unit_box();
  ok("feature.subdivide_cage", {{"body", "bd:1"}});
  json top = json::array();
  const json subdivided = cage("bd:1");
  for (const json& face : subdivided["faces"]) {
    // This box has no creases, so the step rounds it and the top is no longer flat at z = 1. The
    // top faces are therefore picked by a threshold and not by an exact height.
    if (face["center"]["z"].get<double>() > 0.5) top.push_back(face["id"]);
  }
  ASSERT_EQ(top.size(), 4u);
  ok("feature.delete_cage", {{"faces", top}});
  const json before = cage("bd:1");
  json hole = json::array();
  for (const json& edge : before["edges"]) {
    if (edge["faces"].size() == 1) hole.push_back(edge["id"]);
  }
  // The deleted 2 x 2 patch has eight outer edges, and these are the whole open rim.
  ASSERT_EQ(hole.size(), 8u);
  constexpr double radius = 1.5, rim_z = 1.0;
  result_of("body.cylinder", {{"radius", radius}, {"height", rim_z}});  // bd:2, its top circle at z 1
  std::string circle;
  const json cylinder = result_of("query.edges", {{"bodyId", "bd:2"}});
  for (const json& edge : cylinder["edges"]) {
    const json& q = edge["points"];
    bool on_top = true;
    // Starts at 2 to read the z of each point. An edge qualifies when its whole polyline is at the
    // top height, which rules out the bottom circle and an edge that climbs the side.
    for (std::size_t i = 2; i < q.size(); i += 3) on_top = on_top && q[i] == rim_z;
    if (on_top) circle = edge["id"];
  }
  ASSERT_FALSE(circle.empty());

  const json matched = recorded("feature.match_cage", {{"edges", hole}, {"target", {circle}}},
                                "Match 8 rim points of FreeformBox1", "bd:1");
  EXPECT_EQ(matched["closed"], true);
  EXPECT_EQ(matched["moved"].size(), 8u);
  const double deviation = matched["deviation"].get<double>();
  // The rim's curve is made of polynomial pieces and cannot be a true circle, so the deviation has
  // to be above zero. The bound is 1 % of the radius, 0.015.
  EXPECT_GT(deviation, 0.0);
  EXPECT_LT(deviation, 0.01 * radius);
  // The rim's limit passes through (a + 4p + b) / 6 at each point p between its rim neighbours a and b.
  const json after = cage("bd:1");
  const auto position = [](const json& read, const json& id) {
    const std::string text = id.get<std::string>();
    const std::size_t at = std::stoul(text.substr(text.find('.') + 1));
    return Vec3{read["points"][3 * at], read["points"][3 * at + 1], read["points"][3 * at + 2]};
  };
  const json& run = matched["points"];
  const std::size_t count = run.size();
  ASSERT_EQ(count, 8u);
  // The lengths are measured on the cage as it was before the match and added up: shares[0] is 0
  // and shares[count] is the whole way round. The step with j % count closes the loop back to the
  // first point.
  std::vector<double> shares(count + 1, 0.0);  // each point's share of the rim's length, before the match
  for (std::size_t j = 1; j <= count; ++j) {
    const Vec3 a = position(before, run[j - 1]), b = position(before, run[j % count]);
    shares[j] = shares[j - 1] + std::hypot(b.x - a.x, b.y - a.y, b.z - a.z);
  }
  std::vector<double> angles;
  for (std::size_t j = 0; j < count; ++j) {
    const Vec3 a = position(after, run[(j + count - 1) % count]), p = position(after, run[j]),
               b = position(after, run[(j + 1) % count]);
    // The point on the surface is a weighted mean and lies inside the cage point. For eight evenly
    // spaced points at radius R it is at R x (4 + 2 cos 45°) / 6, about 0.902 R, so the cage
    // points must sit near 1.66 for the limit to reach 1.5.
    const Vec3 limit{(a.x + 4 * p.x + b.x) / 6, (a.y + 4 * p.y + b.y) / 6, (a.z + 4 * p.z + b.z) / 6};
    EXPECT_NEAR(std::hypot(limit.x, limit.y), radius, 1e-8) << run[j];
    EXPECT_NEAR(limit.z, rim_z, 1e-12) << run[j];
    angles.push_back(std::atan2(limit.y, limit.x));
  }
  // The first point lands on the circle point nearest where it was, to within the target's sampling: the
  // circle is read as a polyline of at most 40000 steps, and a point inside it finds its nearest polyline
  // point inside a chord, up to half a step from the sample nearest the circle point.
  const Vec3 first = position(before, run[0]);
  // One step of the polyline is 2 pi x 1.5 / 40000, so half a step is about 0.00012.
  const double half_step = M_PI * radius / 40000;
  // remainder() brings the difference of two angles into the range from -pi to pi, so a pair on
  // either side of the atan2 jump is not taken for nearly a full turn. Times the radius, it is a
  // length along the circle.
  EXPECT_LE(std::abs(std::remainder(angles[0] - std::atan2(first.y, first.x), 2 * M_PI)) * radius, half_step);
  for (std::size_t j = 1; j < count; ++j) {
    // The size of the turn is taken without its sign, because the run may go round the circle in
    // either direction.
    const double turned = std::abs(std::remainder(angles[j] - angles[j - 1], 2 * M_PI));
    // Points keep their spacing along the rim: one with an eighth of the old length before it must
    // turn by an eighth of the circle, 2 pi / 8 or about 0.785.
    EXPECT_NEAR(turned, 2 * M_PI * (shares[j] - shares[j - 1]) / shares[count], 1e-7) << run[j];
  }

  // Taking one edge out of the loop leaves seven that still hang together, so the refusal is for
  // the two open ends and not for separate runs.
  json open_run = hole;
  open_run.erase(open_run.begin());
  expect_plain_refusals(
      "feature.match_cage",
      {
          {"a run with two ends against a circle", {{"edges", open_run}, {"target", {circle}}}, "INVALID_ARGUMENT",
           "The named rim is a run with two ends and the target closes on itself; a run's two ends cannot both "
           "follow a loop.",
           "Name the whole rim loop - every edge round the hole, or round the sheet's edge - or a target with two "
           "ends.",
           {circle}},
      });
}

}  // namespace
}  // namespace kelvo
