// feature.dowel over the real kelvo-core: two stacked boxes get matching sockets across the face
// they share, exact and as meshes, as one undo step that gives both back; the sockets carry the
// feature's names; and every refusal, from the registry's guards to a socket that would run out or
// part a piece, leaves the document and its history as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <string>

#include "core_runner.hpp"
#include "kelvo/geometry.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// Each test starts from a new document holding two 20 x 40 x 10 mm boxes. bottom fills z 0 to 10
// and top z 10 to 20, so they meet over the whole 20 x 40 face at z = 10, whose centre is (10,
// 20). The sizes and positions expected below follow from that layout.
class FeatureDowel : public CoreSession {
 protected:
  void SetUp() override {
    start(geometry_core_binary());
    ok("doc.new");
    bottom = box(20, 40, 10, 0);
    top = box(20, 40, 10, 10);
  }

  // y is fixed at 0, so boxes differ in place by x and z alone. Passing x = 40, as the plate test
  // does, keeps a second stack clear of the fixture's pair.
  std::string box(double width, double depth, double height, double z, double x = 0) {
    return result_of("body.box", {{"width", width}, {"depth", depth}, {"height", height}, {"origin", xyz(x, 0, z)}})
        ["bodyId"];
  }
  // JSON arrays compare element by element, so a test that compares two of these lists holds the
  // ids to the same order as well as to the same set.
  json face_ids(const std::string& body) { return result_of("query.tessellate", {{"bodyId", body}})["faceIds"]; }
  // Positions come first and indices second, which is why the mesh test reads [1] to count
  // triangles. The pair is compared without a tolerance, so an undo has to bring back the very
  // same numbers.
  json triangles_of(const std::string& body) {
    const json drawn = result_of("query.tessellate", {{"bodyId", body}});
    return {drawn["positions"], drawn["indices"]};
  }

  std::string bottom;
  std::string top;
};

Vec3 point(const json& p) { return {p["x"], p["y"], p["z"]}; }

// 8000 less two sockets 5.4 wide and 8 deep.
const double kDrilled = 8000 - 2 * std::numbers::pi * 2.7 * 2.7 * 8;

TEST_F(FeatureDowel, TwoStackedBoxesGetFacingSocketsAsOneUndoStep) {
  // Read before the cut: these lists later tell old faces from new ones and show what the undo has
  // to restore.
  const json faces_before[] = {face_ids(bottom), face_ids(top)};
  // No sizes are sent, so the values checked below pin the defaults: two dowels of diameter 5,
  // sockets 8 deep and a clearance of 0.2.
  const json reply = ok("feature.dowel", {{"bodyIds", {bottom, top}}});
  const json& made = reply["result"];
  EXPECT_EQ(made["bodyIds"], json::array({bottom, top}));
  EXPECT_EQ(made["plane"]["normal"], xyz(0, 0, 1));
  ASSERT_EQ(made["sockets"].size(), 2u);
  const Vec3 a = point(made["sockets"][0]), b = point(made["sockets"][1]);
  EXPECT_NEAR(a.z, 10, 1e-9);
  EXPECT_NEAR(b.z, 10, 1e-9);
  // The two corners farthest apart that leave 5.2 mm of room, symmetric about the face's centre.
  EXPECT_NEAR(std::hypot(a.x - b.x, a.y - b.y), std::hypot(29.375, 9.375), 1e-6);
  // Both insets come to 5.3125 mm, (40 - 29.375) / 2 and (20 - 9.375) / 2, which is just over the
  // 5.2 mm of room needed.
  EXPECT_NEAR(std::hypot(a.x - b.x, a.y - b.y), 30.8347, 1e-4);
  EXPECT_NEAR((a.x + b.x) / 2, 10, 1e-6);
  EXPECT_NEAR((a.y + b.y) / 2, 20, 1e-6);
  // The clearance is added all round the dowel: 5 + 2 x 0.2 = 5.4.
  EXPECT_EQ(made["socketDiameter"], 5.4);
  EXPECT_EQ(made["depth"], 8);
  // The clearance also comes off both ends of the pin: 2 x (8 - 0.2) = 15.6. The parentheses round
  // the json value keep the commas inside its braces from splitting the macro's arguments.
  EXPECT_EQ(made["dowel"], (json{{"diameter", 5}, {"length", 15.6}}));
  EXPECT_FALSE(made.contains("representation"));
  // The two cylinders take 2 x pi x 2.7^2 x 8 = 366.44 out of 8000, leaving 7633.56 in either
  // piece.
  EXPECT_NEAR(volume(bottom), kDrilled, 1e-3);
  EXPECT_NEAR(volume(top), kDrilled, 1e-3);
  // One event names both bodies; a cut reported piece by piece would give two and fail here.
  ASSERT_EQ(reply["events"].size(), 1u);
  EXPECT_EQ(reply["events"][0]["type"], "geometry.changed");
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json::array({bottom, top}));
  EXPECT_EQ(last_step_label(), "Dowel " + name_of(bottom) + " to " + name_of(top));

  // Each piece keeps its six faces' ids and gains a wall and a floor per socket, named by the
  // feature with the socket's number.
  const std::string feature = made["featureId"];
  // These point into reply, which has to stay alive and unchanged for as long as the loop reads
  // them.
  const json* faces[] = {&made["faceIds"][bottom], &made["faceIds"][top]};
  for (int piece = 0; piece < 2; ++piece) {
    EXPECT_EQ(*faces[piece], face_ids(piece == 0 ? bottom : top));
    ASSERT_EQ(faces[piece]->size(), 10u);
    std::set<std::string> old(faces_before[piece].begin(), faces_before[piece].end());
    // A multiset, because the same seed is expected on more than one face and the counts below
    // would collapse to 1 in a set.
    std::multiset<std::string> seeds;
    for (const json& id : *faces[piece]) {
      // erase returns 1 for an id the piece had before the cut, so what passes this line is a new
      // face. It also empties old as it goes.
      if (old.erase(id)) continue;
      const json traced = result_of("query.provenance", {{"entity", id}});
      EXPECT_EQ(traced["madeBy"], feature) << id;
      for (const json& seed : traced["seeds"]) seeds.insert(seed);
    }
    // Nothing left over means that none of the six original faces lost its id.
    EXPECT_TRUE(old.empty());
    // A socket's wall and floor both carry its number, so either number turns up twice. The side
    // seed turns up once per socket, which also makes two.
    EXPECT_EQ(seeds.count("dowel-Side"), 2u);
    EXPECT_EQ(seeds.count("dowel:000000"), 2u);
    EXPECT_EQ(seeds.count("dowel:000001"), 2u);
  }

  // A single undo has to restore both pieces. Had the cut been stored as one step per piece, one
  // of the two volumes would still be short.
  ok("doc.undo");
  EXPECT_NEAR(volume(bottom), 8000, 1e-6);
  EXPECT_NEAR(volume(top), 8000, 1e-6);
  EXPECT_EQ(face_ids(bottom), faces_before[0]);
  EXPECT_EQ(face_ids(top), faces_before[1]);

  // One dowel without play: the socket is the dowel's width and the pin twice the depth.
  const json press = result_of("feature.dowel", {{"bodyIds", {top, bottom}}, {"count", 1}, {"clearance", 0},
                                                 {"diameter", 4}, {"depth", 5}});
  EXPECT_EQ(press["plane"]["normal"], xyz(0, 0, -1));  // out of the first piece named
  EXPECT_EQ(press["sockets"].size(), 1u);
  // With no clearance the sums reduce to 4 + 2 x 0 = 4 for the socket and 2 x (5 - 0) = 10 for the
  // pin.
  EXPECT_EQ(press["socketDiameter"], 4);
  EXPECT_EQ(press["dowel"], (json{{"diameter", 4}, {"length", 10}}));
  // The 4 here is the radius squared, not the diameter: pi x 2^2 x 5 = 62.83 mm3 for the one
  // socket.
  EXPECT_NEAR(volume(top), 8000 - std::numbers::pi * 4 * 5, 1e-3);
  EXPECT_NEAR(volume(bottom), 8000 - std::numbers::pi * 4 * 5, 1e-3);
}

TEST_F(FeatureDowel, MeshPiecesGetPrismSocketsAndOneUndoGivesTheTrianglesBack) {
  // The conversion adds new bodies and leaves the exact boxes in place, which the exact cut and
  // the mixed pairs further down rely on.
  const std::string a = result_of("body.to_mesh", {{"body", bottom}})["bodyId"];
  const std::string b = result_of("body.to_mesh", {{"body", top}})["bodyId"];
  const json before[] = {triangles_of(a), triangles_of(b)};
  const json reply = ok("feature.dowel", {{"bodyIds", {a, b}}});
  const json& made = reply["result"];
  EXPECT_EQ(made["representation"], "mesh");
  // Both ids are still present as keys, with empty lists, so a client can look up a mesh piece the
  // same way as an exact one.
  EXPECT_EQ(made["faceIds"], (json{{a, json::array()}, {b, json::array()}}));
  EXPECT_EQ(made["closed"], (json{{a, true}, {b, true}}));
  // The 48 flats touch the socket's circle: the prism is a little larger than the cylinder.
  const double drilled = 8000 - 2 * 48 * std::tan(std::numbers::pi / 48) * 2.7 * 2.7 * 8;
  // The tolerance is about 0.008 mm3, while prism and cylinder differ by about 0.52 (7633.04
  // against 7633.56), so a socket cut as a true cylinder would fail here.
  EXPECT_NEAR(made["volume"][a].get<double>(), drilled, 1e-6 * drilled);
  EXPECT_NEAR(made["volume"][b].get<double>(), drilled, 1e-6 * drilled);
  // This checks the test's own formula against a worked figure.
  EXPECT_NEAR(drilled, 7633.0405, 1e-4);
  EXPECT_EQ(made["plane"]["normal"], xyz(0, 0, 1));
  ASSERT_EQ(made["sockets"].size(), 2u);
  const Vec3 p = point(made["sockets"][0]), q = point(made["sockets"][1]);
  EXPECT_NEAR(std::hypot(p.x - q.x, p.y - q.y), std::hypot(29.375, 9.375), 1e-6);
  EXPECT_EQ(made["socketDiameter"], 5.4);
  EXPECT_EQ(made["dowel"], (json{{"diameter", 5}, {"length", 15.6}}));
  EXPECT_EQ(made["triangles"][a], triangles_of(a)[1].size() / 3);
  EXPECT_EQ(reply["events"].size(), 1u);
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json::array({a, b}));
  EXPECT_EQ(last_step_label(), "Dowel " + name_of(a) + " to " + name_of(b));
  ok("doc.undo");
  // The triangles must match exactly, in value and order; an equal shape with other triangles
  // would not pass.
  EXPECT_EQ(triangles_of(a), before[0]);
  EXPECT_EQ(triangles_of(b), before[1]);

  // Sockets as deep as the pieces are thick end on the far faces and go right through.
  const json through = result_of("feature.dowel", {{"bodyIds", {a, b}}, {"depth", 10}});
  // The prisms now take 458.70 instead of 366.96, leaving 7541.30. Depth 10 equals the thickness
  // and is accepted, while the refusal test shows 12 turned down.
  const double pierced = 8000 - 2 * 48 * std::tan(std::numbers::pi / 48) * 2.7 * 2.7 * 10;
  EXPECT_EQ(through["closed"], (json{{a, true}, {b, true}}));
  EXPECT_NEAR(through["volume"][a].get<double>(), pierced, 1e-6 * pierced);
  EXPECT_NEAR(through["volume"][b].get<double>(), pierced, 1e-6 * pierced);
  // The exact boxes are still whole at this point, because the cuts above went into their mesh
  // copies.
  const json exact = result_of("feature.dowel", {{"bodyIds", {bottom, top}}, {"depth", 10}});
  EXPECT_EQ(exact["sockets"].size(), 2u);
  EXPECT_NEAR(volume(bottom), 8000 - 2 * std::numbers::pi * 2.7 * 2.7 * 10, 1e-3);

  // A row gives its label, the arguments, the error code, the message id, the message arguments
  // and the entities, and in some tables a hint id last.
  expect_refusals("feature.dowel",
                  {{"a mesh and an exact piece", {{"bodyIds", {a, top}}}, "INVALID_ARGUMENT", "dowel_join.mixed_kinds",
                    {{"mesh", a}, {"exact", top}}, {a, top}},
                   {"an exact and a mesh piece: the mesh is named first", {{"bodyIds", {bottom, b}}}, "INVALID_ARGUMENT",
                    "dowel_join.mixed_kinds", {{"mesh", b}, {"exact", bottom}}, {b, bottom}}});
}

TEST_F(FeatureDowel, RefusalsLeaveTheDocumentAsItWas) {
  const std::string raised = box(20, 40, 10, 21);
  const std::string subdiv = result_of("body.subdiv_box", {{"width", 20}, {"depth", 40}, {"height", 10}})["bodyId"];
  const std::string helix = result_of("body.helix", {{"turns", 2}, {"pitch", 4}, {"radius", 10}})["bodyId"];
  const std::string sheet = result_of("body.test_sheet", {{"face", 5}})["bodyId"];
  // A 20 mm cube with a 16 mm void, under a box on top of it.
  const std::string hollow = result_of("body.test_hollow", {{"size", 20}, {"wall", 2}})["bodyId"];
  // The lid rests on the cube's top at z = 20. A socket of the default depth 8 would pass the 2 mm
  // wall and come out in the void.
  const std::string lid = box(20, 20, 10, 20);
  const json both = json::array({bottom, top});
  // Some figures are derived. For the 30 mm dowel, needs is the socket's radius plus the wall,
  // 15.2 + 15 = 30.2, against a room of 9.6875. For 16 dowels, spacing is the socket's width plus
  // half a dowel, 5.4 + 2.5 = 7.9, at which 8 fit.
  expect_refusals(
      "feature.dowel",
      {{"one piece named twice", {{"bodyIds", {bottom, bottom}}}, "INVALID_ARGUMENT", "dowel_join.body_named_twice",
        {{"id", bottom}}, {bottom}},
       {"no such piece", {{"bodyIds", {top, "bd:99"}}}, "UNKNOWN_ENTITY", "entity.unknown_body", {{"id", "bd:99"}},
        {"bd:99"}},
       {"a face id", {{"bodyIds", {"fc:1.2", top}}}, "INVALID_ARGUMENT", "wrong_kind.other_kind", nullptr, {"fc:1.2"}},
       {"a freeform piece", {{"bodyIds", {bottom, subdiv}}}, "INVALID_ARGUMENT", "not_exact.untaught", nullptr,
        {subdiv}, "not_exact_hint.subdiv"},
       {"a wire piece", {{"bodyIds", {helix, sheet}}}, "INVALID_ARGUMENT", "wire_body.dowel", {{"id", helix}}, {helix},
        "wire_body_hint.sweep"},
       {"a sheet piece", {{"bodyIds", {top, sheet}}}, "INVALID_ARGUMENT", "dowel_join.sheet_body", {{"id", sheet}},
        {sheet}, "dowel_join.sheet_body.hint"},
       {"sockets no deeper than the clearance", {{"bodyIds", both}, {"depth", 0.5}, {"clearance", 0.5}},
        "INVALID_ARGUMENT", "dowel_join.clearance_eats_dowel", {{"clearance", "0.5"}, {"depth", "0.5"}}, json::array()},
       {"the top raised 1 mm", {{"bodyIds", {bottom, raised}}}, "INVALID_ARGUMENT", "dowel_join.no_shared_face",
        {{"first", bottom}, {"second", raised}}, {bottom, raised}},
       {"a dowel too wide for the face", {{"bodyIds", both}, {"diameter", 30}}, "INVALID_ARGUMENT",
        "dowel_join.face_too_narrow",
        {{"first", bottom}, {"second", top}, {"room", "9.6875"}, {"diameter", "30"}, {"clearance", "0.2"},
         {"needs", "30.2"}, {"wall", "15"}},
        both},
       {"more dowels than fit", {{"bodyIds", both}, {"count", 16}}, "INVALID_ARGUMENT", "dowel_join.too_few_fit",
        {{"fit", 8}, {"first", bottom}, {"second", top}, {"diameter", "5"}, {"clearance", "0.2"}, {"spacing", "7.9"},
         {"count", 16}},
        both},
       {"a socket deeper than the first piece", {{"bodyIds", both}, {"depth", 12}}, "INVALID_ARGUMENT",
        "dowel_join.socket_runs_out", nullptr, {bottom}},
       {"a socket into a hidden void", {{"bodyIds", {hollow, lid}}}, "INVALID_ARGUMENT", "dowel_join.socket_runs_out",
        nullptr, {hollow}}});

  // The details clients read, beside the sentences.
  EXPECT_FALSE(error_of("feature.dowel", {{"bodyIds", {bottom, bottom}}}).contains("details"));
  EXPECT_EQ(error_of("feature.dowel", {{"bodyIds", {bottom, raised}}})["details"], (json{{"reason", "noSharedFace"}}));
  // The details carry numbers where the message arguments carry text: room is 9.6875 here and a
  // string in the table above.
  EXPECT_EQ(error_of("feature.dowel", {{"bodyIds", both}, {"diameter", 30}})["details"],
            (json{{"reason", "tooNarrow"}, {"room", 9.6875}, {"needed", 30.2}}));
  EXPECT_EQ(error_of("feature.dowel", {{"bodyIds", both}, {"count", 16}})["details"], (json{{"reason", "tooFew"}, {"fit", 8}}));
  // Text that is not shaped like an id is not listed as an entity, unlike bd:99 and fc:1.2 above.
  // The default lets an absent list and an empty one both pass.
  EXPECT_EQ(error_of("feature.dowel", {{"bodyIds", {top, "nonsense"}}}).value("entities", json::array()), json::array());
  EXPECT_EQ(error_of("feature.dowel", {{"bodyIds", {bottom, bottom}}})["message"], bottom + " is named twice in `bodyIds`.");
  // The socket that would run out is the first of those the reply would have listed.
  const json sockets = result_of("feature.dowel", {{"bodyIds", both}})["sockets"];
  // Without this undo the deeper call would meet boxes that already have sockets.
  ok("doc.undo");
  const json deep = error_of("feature.dowel", {{"bodyIds", both}, {"depth", 12}});
  EXPECT_EQ(deep["details"]["reason"], "runsOut");
  // The site found at depth 8 can be expected at depth 12, since depth does not move the sockets
  // here.
  EXPECT_EQ(deep["details"]["at"], sockets[0]);
  EXPECT_EQ(deep["message"], "The socket at (" + deep["messageArgs"]["x"].get<std::string>() + ", " +
                                 deep["messageArgs"]["y"].get<std::string>() + ", 10) would run out of " +
                                 name_of(bottom) + " (" + bottom + "): the piece is thinner than 12 mm there, or hollow.");
}

// A plate joined to the block above it only by a 2 mm post under the middle of its top face: each
// socket stays in material (the gap round the post is 0.02 mm high), and together they part it.
TEST_F(FeatureDowel, SocketsThatWouldPartAPieceAreRefusedOnBothRoads) {
  // The block fills z 1.02 to 10 and the plate z 0 to 1. The post, 2 mm square about (50, 10),
  // runs from z 0.5 to 1.5 and so overlaps both.
  const std::string block = box(20, 20, 8.98, 1.02, 40);
  const std::string post = result_of("body.box", {{"width", 2}, {"depth", 2}, {"height", 1}, {"origin", xyz(49, 9, 0.5)}})
      ["bodyId"];
  const std::string plate = box(20, 20, 1, 0, 40);
  // The post has to be joined first: the plate touches the block nowhere, and meets it through the
  // post alone.
  ok("feature.combine", {{"target", block}, {"tools", {post}}, {"operation", "join"}});
  ok("feature.combine", {{"target", block}, {"tools", {plate}}, {"operation", "join"}});
  const std::string lid = box(20, 20, 10, 10, 40);
  // The socket runs from z = 10 down to 0.5. Its radius of 2.7 covers the post, whose corners lie
  // 1.41 from the centre, so the cut takes the post away whole and leaves 0.5 mm of plate beneath.
  const json args = {{"bodyIds", {block, lid}}, {"count", 1}, {"depth", 9.5}};
  const json error = refused_unchanged("feature.dowel", args);
  EXPECT_EQ(error["messageId"], "dowel_join.sockets_part_piece");
  // The count is the number of parts the piece would fall into, block and plate, not the number of
  // sockets, which is 1.
  EXPECT_EQ(error["messageArgs"], (json{{"name", name_of(block)}, {"id", block}, {"count", 2}}));
  EXPECT_EQ(error["entities"], json::array({block}));
  EXPECT_FALSE(error.contains("details"));

  // The refused call left the joined block whole, so its mesh copy has the same post and gap to
  // fail on.
  const std::string mesh_block = result_of("body.to_mesh", {{"body", block}})["bodyId"];
  const std::string mesh_lid = result_of("body.to_mesh", {{"body", lid}})["bodyId"];
  const json meshes = {{"bodyIds", {mesh_block, mesh_lid}}, {"count", 1}, {"depth", 9.5}};
  const json mesh_error = refused_unchanged("feature.dowel", meshes);
  EXPECT_EQ(mesh_error["messageId"], "dowel_join.sockets_part_piece");
  EXPECT_EQ(mesh_error["messageArgs"]["count"], 2);
  EXPECT_EQ(mesh_error["entities"], json::array({mesh_block}));
}

TEST_F(FeatureDowel, MeshPiecesThatAreNoSolidAreRefusedFirstPieceFirst) {
  json cube = json::array();
  // The bits of i pick the corner: bit 0 is x, bit 1 is y and bit 2 is z, so corner 5 is (10, 0,
  // 10). The triangle list below relies on this numbering.
  for (int i = 0; i < 8; ++i) {
    for (int axis = 0; axis < 3; ++axis) cube.push_back((i >> axis & 1) ? 10 : 0);
  }
  // Each triangle wound clockwise seen from outside.
  const json inward = {0, 3, 2, 0, 1, 3, 4, 7, 5, 4, 6, 7, 0, 5, 1, 0, 4, 5,
                       2, 3, 7, 2, 7, 6, 0, 6, 4, 0, 2, 6, 1, 7, 3, 1, 5, 7};
  const std::string inside_out = result_of("body.test_mesh", {{"positions", cube}, {"triangles", inward}})["bodyId"];
  const std::string open = result_of("body.test_mesh", {{"open", true}})["bodyId"];
  // A sound mesh for the rows where the first piece must pass, so that the second one is what gets
  // refused. Being a mesh, it also keeps the mixed-kinds refusal out of the way.
  const std::string closed = result_of("body.to_mesh", {{"body", top}})["bodyId"];
  // In the first row both pieces are bad and the open one is named because it comes first. The
  // other rows put a good piece first to show that the second is checked as well.
  expect_refusals("feature.dowel",
                  {{"an open mesh", {{"bodyIds", {open, inside_out}}}, "INVALID_ARGUMENT",
                    "dowel_join.surface_not_closed", {{"name", name_of(open)}, {"id", open}}, {open}},
                   {"an inside-out mesh", {{"bodyIds", {closed, inside_out}}}, "INVALID_ARGUMENT",
                    "dowel_join.triangles_inward", {{"name", name_of(inside_out)}, {"id", inside_out}}, {inside_out}},
                   {"the second piece after the first", {{"bodyIds", {closed, open}}}, "INVALID_ARGUMENT",
                    "dowel_join.surface_not_closed", nullptr, {open}}});
  EXPECT_EQ(error_of("feature.dowel", {{"bodyIds", {open, closed}}})["details"], (json{{"reason", "notClosed"}}));
}

}  // namespace
}  // namespace kelvo
