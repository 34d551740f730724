// Mesh bodies joined, cut, intersected and split by a plane on the real kelvo-core: the pieces stay
// mesh bodies, a cavity stays inside its shell, a refusal changes nothing and undo gives back the
// very same triangles.
#include <gtest/gtest.h>

#include "core_runner.hpp"
#include "surface_checks.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// Two blocks in one mesh, crossing each other: each closed, together passing through themselves.
json crossing_blocks() {
  // Corner numbers carry their position in bits: bit 0 is high x, bit 1 high y, bit 2 high z. Each
  // triple runs anticlockwise seen from outside, so 0, 2, 3 on the low z face has its normal along
  // -z. Reversing one triple would leave that block no longer consistently oriented, and a test
  // could then be refused for the wrong reason.
  const std::vector<int> cube = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                                 2, 7, 3, 2, 6, 7, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
  json positions = json::array();
  json triangles = json::array();
  // Each row is a low corner followed by a high corner. The blocks share x 8 to 12, y 4 to 6 and
  // all of z, while each also reaches outside the other, so their walls cross instead of one lying
  // within the other.
  const double blocks[2][6] = {{5, 2, -2, 12, 8, 12}, {8, 4, -2, 15, 6, 12}};
  for (int b = 0; b < 2; ++b) {
    for (int i = 0; i < 8; ++i) {
      // The shift binds tighter than the mask, so this reads bit `axis` of i. Corner 5, binary
      // 101, of the first block takes high x, low y and high z: (12, 2, 12).
      for (int axis = 0; axis < 3; ++axis) positions.push_back(blocks[b][(i >> axis & 1) ? axis + 3 : axis]);
    }
    // The second block counts from 8, so the two blocks share no vertex and each stays a closed
    // surface by itself.
    for (const int index : cube) triangles.push_back(index + 8 * b);
  }
  return {{"positions", positions}, {"triangles", triangles}};
}

// Gives each test a fresh document on the geometry core. Boxes are placed by their lowest corner,
// so a 40 x 10 x 10 box at (-20, -5, -5) spans x from -20 to 20; the volumes expected below rest
// on that.
class MeshSolids : public CoreSession {
 protected:
  void SetUp() override {
    start(geometry_core_binary());
    ok("doc.new");
  }

  // An exact box turned into a mesh body; the mesh body's id.
  std::string mesh_box(double width, double depth, double height, json origin) {
    const std::string box =
        result_of("body.box", {{"width", width}, {"depth", depth}, {"height", height}, {"origin", origin}})["bodyId"];
    return result_of("body.to_mesh", {{"body", box}})["bodyId"];
  }
  // Keeps only the coordinates and the indices of the drawn mesh. Two results are compared with no
  // tolerance, so a reordered triangle counts as a change just as a moved vertex does.
  json triangles_of(const std::string& body) {
    json drawn = result_of("query.tessellate", {{"bodyId", body}});
    return {{"positions", drawn["positions"]}, {"indices", drawn["indices"]}};
  }
  // Counts over the drawn triangles, so closedness and the Euler number are judged from what a
  // client receives, not from what the core reports about the body.
  test::SurfaceCount surface_of(const std::string& body) {
    const json drawn = triangles_of(body);
    return test::count_surface(drawn["positions"].get<std::vector<double>>(),
                               drawn["indices"].get<std::vector<std::uint32_t>>());
  }
  // Uses ask because a refusal is an expected answer here. Whatever the reason for the refusal,
  // the body counts as absent.
  bool exists(const std::string& body) { return ask("query.measure", {{"entities", {body}}})["ok"] == true; }
};

TEST_F(MeshSolids, CombineJoinsCutsAndIntersectsMeshBodies) {
  const std::string bar = mesh_box(40, 10, 10, xyz(0, 0, 0));
  // The slab spans x 19 to 21 and overhangs the bar by 5 on each side in y and z, so cutting with
  // it severs the bar completely.
  const std::string slab = mesh_box(2, 20, 20, xyz(19, -5, -5));
  const std::string bar_name = name_of(bar);
  const json before = triangles_of(bar);

  const json reply = ok("feature.combine", {{"target", bar}, {"tools", {slab}}, {"operation", "cut"}});
  const json& cut = reply["result"];
  ASSERT_EQ(cut["bodyIds"].size(), 2u) << cut;
  const std::string piece = cut["bodyIds"][1];
  EXPECT_EQ(cut["bodyIds"][0], bar);
  // Mesh bodies answer with an empty face list under each body id. The extra parentheses keep the
  // commas inside the braces from being read as further macro arguments.
  EXPECT_EQ(cut["faceIds"], (json{{bar, json::array()}, {piece, json::array()}}));
  EXPECT_EQ(cut["removedBodyIds"], json::array({slab}));
  // The event names the consumed slab as well as the two pieces, in the order target, new piece,
  // removed tool.
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json::array({bar, piece, slab}));
  EXPECT_EQ(name_of(piece), bar_name + " (2)");
  // Removing x 19 to 21 from a length of 40 leaves 19 x 10 x 10 = 1900 on either side.
  EXPECT_NEAR(volume(bar), 1900, 1e-6);
  EXPECT_NEAR(volume(piece), 1900, 1e-6);
  EXPECT_FALSE(exists(slab));
  EXPECT_EQ(last_step_label(), "Cut " + bar_name);
  // One undo reverses the whole combine: it restores the bar, drops the second piece and brings
  // back the slab that the cases below use as a tool.
  ok("doc.undo");
  EXPECT_EQ(triangles_of(bar), before);
  EXPECT_FALSE(exists(piece));

  struct Case {
    const char* operation;
    json tools;
    double volume;
    // Vertices minus edges plus faces: 2 for one closed surface without a hole, 0 once a single
    // tunnel runs through it. It catches a wrong shape whose volume happens to agree.
    long euler;
  };
  // Runs from z -5 to 15, right through the bar's 0 to 10, so the cut makes a tunnel and not a
  // pocket.
  const std::string hole = mesh_box(2, 2, 20, xyz(19, 4, -5));
  // Join gives 4000 + 800 - 200 shared = 4600, intersect leaves the shared 2 x 10 x 10 = 200, and
  // the hole takes 2 x 2 x 10 = 40 from 4000.
  for (const Case& c : std::vector<Case>{{"join", {slab}, 4600, 2}, {"intersect", {slab}, 200, 2}, {"cut", {hole}, 3960, 0}}) {
    SCOPED_TRACE(c.operation);
    const json result =
        result_of("feature.combine", {{"target", bar}, {"tools", c.tools}, {"operation", c.operation}, {"keepTools", true}});
    EXPECT_EQ(result["bodyIds"], json::array({bar}));
    EXPECT_EQ(result["removedBodyIds"], json::array());
    EXPECT_NEAR(volume(bar), c.volume, 1e-6);
    const test::SurfaceCount surface = surface_of(bar);
    EXPECT_TRUE(surface.closed_oriented);
    EXPECT_EQ(surface.euler(), c.euler);
    // Each case expects the whole bar as its target, so the change must be undone before the next
    // one.
    ok("doc.undo");
  }
}

TEST_F(MeshSolids, ACavityStaysInsideItsShell) {
  const std::string hollow_exact = result_of("body.test_hollow", {{"size", 20}, {"wall", 2}})["bodyId"];
  const std::string hollow = result_of("body.to_mesh", {{"body", hollow_exact}})["bodyId"];
  // The outer cube less the cavity is 20³ - 16³ = 8000 - 4096 = 3904. A filled cavity would show
  // as 8000.
  EXPECT_NEAR(volume(hollow), 3904, 1e-6);
  // Overlaps the hollow cube's corner by 1 x 1 x 1, well inside the 2 mm wall, so the cavity is
  // never opened. The single body id below shows that the inner surface was not split off as a
  // body of its own.
  const std::string corner = mesh_box(2, 2, 2, xyz(-1, -1, -1));
  const json cut = result_of("feature.combine", {{"target", hollow}, {"tools", {corner}}, {"operation", "cut"}});
  EXPECT_EQ(cut["bodyIds"], json::array({hollow}));
  EXPECT_NEAR(volume(hollow), 3903, 1e-6);
  ok("doc.undo");

  // Through the cavity's middle: two cups, each keeping half the cavity.
  const std::string middle =
      result_of("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", 10}})["planeId"];
  const json cups = result_of("feature.split", {{"body", hollow}, {"constructionPlane", middle}});
  ASSERT_EQ(cups["bodyIds"].size(), 2u) << cups;
  // Each cup is 20 x 20 x 10 less 16 x 16 x 8, which is 4000 - 2048 = 1952.
  for (const json& cup : cups["bodyIds"]) EXPECT_NEAR(volume(cup), 1952, 1e-6);
}

TEST_F(MeshSolids, SplitDividesAMeshBodyByAPlane) {
  const std::string bar = mesh_box(40, 10, 10, xyz(-20, -5, -5));
  const std::string bar_name = name_of(bar);
  const json before = triangles_of(bar);
  const json reply = ok("feature.split", {{"body", bar}, {"plane", "YZ"}});
  const json& result = reply["result"];
  ASSERT_EQ(result["bodyIds"].size(), 2u) << result;
  const std::string piece = result["bodyIds"][1];
  EXPECT_EQ(result["bodyIds"][0], bar);
  EXPECT_EQ(result["faceIds"], (json{{bar, json::array()}, {piece, json::array()}}));
  // The box covers both pieces together; each piece alone would stop at x = 0.
  EXPECT_EQ(result["boundingBox"], (json{{"max", xyz(20, 5, 5)}, {"min", xyz(-20, -5, -5)}}));
  EXPECT_EQ(reply["events"][0]["type"], "geometry.changed");
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], result["bodyIds"]);
  EXPECT_EQ(name_of(piece), bar_name + " (2)");
  EXPECT_NEAR(volume(bar), 2000, 1e-6);
  EXPECT_NEAR(volume(piece), 2000, 1e-6);
  EXPECT_TRUE(surface_of(piece).closed_oriented);
  EXPECT_EQ(last_step_label(), "Split " + bar_name);
  ok("doc.undo");
  EXPECT_EQ(triangles_of(bar), before);
  EXPECT_FALSE(exists(piece));

  // A U cut across both arms: the base and the arms' feet stay the body, and the two tips follow
  // it named in order of size.
  const std::string u = mesh_box(14, 4, 4, xyz(0, 20, 0));
  const std::string u_name = name_of(u);
  // The arms stand on the base's top at z 4 and reach z 14 and z 12. The join has to fuse them
  // across those shared faces, or the cut below would not find one body.
  ok("feature.combine",
     {{"target", u}, {"tools", {mesh_box(4, 4, 10, xyz(0, 20, 4)), mesh_box(4, 4, 8, xyz(10, 20, 4))}}, {"operation", "join"}});
  const std::string across = result_of("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", 8}})["planeId"];
  const json tips = result_of("feature.split", {{"body", u}, {"constructionPlane", across}});
  ASSERT_EQ(tips["bodyIds"].size(), 3u) << tips;
  EXPECT_EQ(tips["bodyIds"][0], u);
  // The plane at z 8 leaves the 224 base with two feet of 64, 352 in all. The tips are 6 and 4
  // high, so 96 and 64, and the larger takes the suffix (2). Together they make the 512 of the
  // whole U.
  const struct {
    const char* suffix;
    double volume;
  } pieces[] = {{"", 14 * 4 * 4 + 2 * 16 * 4}, {" (2)", 16 * 6}, {" (3)", 16 * 4}};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string id = tips["bodyIds"][i];
    EXPECT_EQ(name_of(id), u_name + pieces[i].suffix);
    EXPECT_NEAR(volume(id), pieces[i].volume, 1e-6);
  }
}

TEST_F(MeshSolids, RefusalsChangeNothing) {
  const std::string bar = mesh_box(40, 10, 10, xyz(0, 0, 0));
  // Lies wholly inside the bar, so a cut with it can only be refused for mixing representations,
  // not for missing the target.
  const std::string exact = result_of("body.box", {{"width", 2}, {"depth", 2}, {"height", 2}, {"origin", xyz(5, 5, 5)}})["bodyId"];
  const std::string far = mesh_box(2, 2, 2, xyz(100, 0, 0));
  const std::string open = result_of("body.test_mesh", {{"open", true}})["bodyId"];
  const std::string crossing = result_of("body.test_mesh", crossing_blocks())["bodyId"];
  // The same distant tool is refused differently by operation: a cut that misses has nothing to
  // meet, while an intersection that misses would leave an empty result.
  expect_refusals(
      "feature.combine",
      {{"a tool through itself", {{"target", bar}, {"tools", {crossing}}, {"operation", "cut"}}, "INVALID_ARGUMENT",
        "feature.combine.mesh_unreadable", nullptr, json::array({crossing})},
       {"an exact tool", {{"target", bar}, {"tools", {exact}}, {"operation", "cut"}}, "INVALID_ARGUMENT",
        "combine_representation.mixed", {{"exact", exact}, {"representation", "brep"}, {"found", "yes"}, {"mesh", bar}},
        json::array({exact})},
       {"an open tool", {{"target", bar}, {"tools", {open}}, {"operation", "join"}}, "INVALID_ARGUMENT",
        "body_edit.triangles_close_up_into", {{"id", open}}, json::array({open})},
       {"a tool that misses", {{"target", bar}, {"tools", {far}}, {"operation", "cut"}}, "NOTHING_TO_MEET",
        "body_edit.tools_meet_cut_would", {{"name", name_of(bar)}, {"target", bar}}, json::array({bar})},
       {"nothing in common", {{"target", bar}, {"tools", {far}}, {"operation", "intersect"}}, "RESULT_INVALID",
        "body_edit.combine_leaves_nothing", {{"operation", "intersect"}, {"name", name_of(bar)}, {"id", bar}},
        json::array({bar})}});
  // The open mesh is given a plane that does not exist and still gets the mesh's own refusal,
  // which fixes the order of the checks. The closed bar with that same plane gets UNKNOWN_ENTITY.
  // The bar's bottom lies at z 0, so XY touches its face without dividing it.
  expect_refusals(
      "feature.split",
      {{"no tool", {{"body", bar}}, "INVALID_ARGUMENT", "mesh_split.split_needs_cutting_tool", json::object(),
        json::array()},
       {"a sheet tool with a plane", {{"body", bar}, {"plane", "XY"}, {"tool", exact}}, "INVALID_ARGUMENT",
        "mesh_cut_tool.exact_surface", {{"body", bar}, {"argument", "tool"}}, json::array({bar})},
       {"a profile with a plane", {{"body", bar}, {"plane", "XY"}, {"profile", "pr:1.0"}}, "INVALID_ARGUMENT",
        "mesh_cut_tool.exact_surface", {{"body", bar}, {"argument", "profile"}}, json::array({bar})},
       {"an open mesh, before its plane", {{"body", open}, {"constructionPlane", "pl:9"}}, "INVALID_ARGUMENT",
        "mesh_split.triangles_close_up_into", {{"body", open}}, json::array({open})},
       {"a plane that misses", {{"body", far}, {"plane", "XY"}}, "NOTHING_TO_MEET", "mesh_split.tool_divide_nothing_would",
        {{"name", name_of(far)}, {"body", far}}, json::array({far})},
       {"a plane in a face", {{"body", bar}, {"plane", "XY"}}, "NOTHING_TO_MEET", "mesh_split.tool_divide_nothing_would",
        {{"name", name_of(bar)}, {"body", bar}}, json::array({bar})},
       {"no such construction plane", {{"body", bar}, {"constructionPlane", "pl:9"}}, "UNKNOWN_ENTITY"}});
}

TEST_F(MeshSolids, AnImportThatPassesThroughItselfIsRefusedByEveryBooleanThatNamesIt) {
  // Two overlapping boxes written as one STL file: each closed, together passing through themselves.
  test::TempDir files;
  const std::string path = (files.path() / "crossing.stl").string();
  const auto box = [&](json origin) {
    return result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}, {"origin", std::move(origin)}})["bodyId"];
  };
  ok("export.stl", {{"path", path}, {"bodies", {box(xyz(0, 0, 0)), box(xyz(5, 5, 5))}}});
  // The import yields a reference mesh, which must become a body before a boolean can name it.
  const std::string reference = result_of("import.stl", {{"path", path}})["meshId"];
  const std::string scan = result_of("body.from_reference_mesh", {{"mesh", reference}})["bodyId"];
  // Spans z -5 to -1, clear of the scan's 0 to 15. The scan must therefore be refused for its own
  // surface even where the bodies do not meet.
  const std::string slab = mesh_box(30, 30, 4, xyz(-5, -5, -5));
  const std::string middle =
      result_of("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", 7}})["planeId"];
  // The scan is tried as tool, as target and as the body to split; each time the error must name
  // the scan and not its partner.
  for (const auto& [command, args] : std::vector<std::pair<const char*, json>>{
           {"feature.combine", {{"target", slab}, {"tools", {scan}}, {"operation", "cut"}}},
           {"feature.combine", {{"target", scan}, {"tools", {slab}}, {"operation", "join"}, {"keepTools", true}}},
           {"feature.split", {{"body", scan}, {"constructionPlane", middle}}}}) {
    SCOPED_TRACE(args.dump());
    const json error = refused_unchanged(command, args);
    EXPECT_EQ(error["code"], "INVALID_ARGUMENT");
    EXPECT_EQ(error["messageId"], std::string(command) + ".mesh_unreadable") << error;
    EXPECT_EQ(error["entities"], json::array({scan}));
    EXPECT_NE(error["message"].get<std::string>().find("passes through itself"), std::string::npos) << error;
  }
}

// The blocks share only the vertical edge at x 10, y 10. Joined there, four faces would meet on
// one edge, which an ordinary closed mesh cannot hold, so either outcome is accepted, but not an
// unclosed body reported as success.
TEST_F(MeshSolids, BlocksTouchingAlongAnEdgeGiveAClosedBodyOrARefusal) {
  const std::string a = mesh_box(10, 10, 10, xyz(0, 0, 0));
  const std::string b = mesh_box(10, 10, 10, xyz(10, 10, 0));
  const json reply = ask("feature.combine", {{"target", a}, {"tools", {b}}, {"operation", "join"}});
  if (reply["ok"] == true) {
    EXPECT_TRUE(surface_of(a).closed_oriented);
  } else {
    EXPECT_EQ(reply["error"]["messageId"], "feature.combine.mesh_failed") << reply;
  }
}

// Runs the same commands on two separate core processes and compares coordinates and indices
// exactly, so any difference in vertex order or rounding fails.
TEST_F(MeshSolids, TwoCoresCutToTheSameTriangles) {
  const auto cut_in = [](test::WsClient& client) {
    int n = 0;
    const auto send = [&](const std::string& command, json args) {
      json reply = call(client, "r" + std::to_string(++n), command, std::move(args));
      // A non-fatal check, since the fatal ASSERT macros cannot be used in a lambda that returns a
      // value.
      EXPECT_EQ(reply["ok"], true) << command << ": " << reply;
      return reply["result"];
    };
    // The fixture has already opened a document on its own core but not on the other one; opening
    // one here gives both the same starting point.
    send("doc.new", json::object());
    const std::string hollow = send("body.to_mesh", {{"body", send("body.test_hollow", {{"size", 20}, {"wall", 2}})["bodyId"]}})["bodyId"];
    // The slab spans x 9 to 11 and leaves two mirror halves of equal volume. Only the half that
    // keeps the target's id is compared, so both cores must also settle that tie alike.
    const std::string slab = send("body.to_mesh", {{"body", send("body.box", {{"width", 2}, {"depth", 30}, {"height", 30}, {"origin", xyz(9, -5, -5)}})["bodyId"]}})["bodyId"];
    send("feature.combine", {{"target", hollow}, {"tools", {slab}}, {"operation", "cut"}});
    const json drawn = send("query.tessellate", {{"bodyId", hollow}});
    return json{{"positions", drawn["positions"]}, {"indices", drawn["indices"]}};
  };
  Core other(std::map<std::string, std::string>{}, geometry_core_binary());
  other.start();
  ASSERT_NE(other.listening(), 0);
  std::unique_ptr<test::WsClient> other_client = other.connect();
  EXPECT_EQ(cut_in(*client), cut_in(*other_client));
  other_client->close();
  other.stop();
}

}  // namespace
}  // namespace kelvo
