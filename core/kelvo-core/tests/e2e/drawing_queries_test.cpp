// The drawing queries on the real kelvo-core over its WebSocket: a body's triangles whole or by
// reference to a rigid copy's shared mesh, as JSON or as binary frames that precede their replies,
// its edges, its corners and its smooth edge chains, and the refusals of each; and the digest of a
// model's exact geometry from two runs of the core.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

using DrawingQueries = CoreSession;

std::uint32_t read_u32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

// The next frame that is no event: a binary frame's bytes or a reply's text.
std::optional<std::string> next_non_event(test::WsClient& client) {
  while (std::optional<std::string> frame = client.next_text()) {
    const json parsed = json::parse(*frame, nullptr, false);
    if (!parsed.is_object() || parsed.contains("ok")) return frame;
  }
  return std::nullopt;
}

// The frame's JSON descriptor, after checking its header against the frame's own size.
json frame_descriptor(const std::string& frame) {
  EXPECT_GE(frame.size(), 16u);
  if (frame.size() < 16) return nullptr;
  EXPECT_EQ(frame.substr(0, 4), "KMSH");
  EXPECT_EQ(read_u32(frame, 8), frame.size());
  return json::parse(frame.substr(16, read_u32(frame, 12)));
}

TEST_F(DrawingQueries, ABodyIsTessellatedWholeAndTheSameEachTime) {
  start();
  for (const auto& [command, args] : std::vector<std::pair<std::string, json>>{
           {"query.tessellate", {{"bodyId", "bd:1"}}},
           {"query.edges", {{"bodyId", "bd:1"}}},
           {"query.vertices", {{"bodyId", "bd:1"}}},
           {"query.tangent_chain", {{"edge", "eg:1.0"}}}}) {
    EXPECT_EQ(error_of(command, args)["code"], "NO_DOCUMENT") << command;
  }
  result_of("doc.new");
  const json box = result_of("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}});

  const json mesh = result_of("query.tessellate", {{"bodyId", "bd:1"}});
  EXPECT_EQ(mesh["bodyId"], "bd:1");
  EXPECT_EQ(mesh["units"], "mm");
  EXPECT_EQ(mesh["upAxis"], "Z");
  EXPECT_EQ(mesh["segments"], 64);
  EXPECT_EQ(mesh["triangleCount"], 12);
  EXPECT_EQ(mesh["faceTriangleCounts"], json({2, 2, 2, 2, 2, 2}));
  EXPECT_EQ(mesh["faceIds"], box["faceIds"]);
  EXPECT_EQ(mesh["faceEnclosed"], json({false, false, false, false, false, false}));
  EXPECT_FALSE(mesh.contains("representation"));
  EXPECT_FALSE(mesh.contains("instance"));
  EXPECT_EQ(mesh["indices"].size(), 36u);
  EXPECT_EQ(mesh["normals"].size(), mesh["positions"].size());
  for (const json& value : mesh["positions"]) EXPECT_TRUE(value >= 0.0 && value <= 30.0) << value;

  EXPECT_EQ(result_of("query.tessellate", {{"bodyId", "bd:1"}}), mesh);
  json with_instance = mesh;
  with_instance["instance"] = nullptr;
  EXPECT_EQ(result_of("query.tessellate", {{"bodyId", "bd:1"}, {"knownMeshes", json::array()}}), with_instance);
  EXPECT_EQ(result_of("query.tessellate", {{"bodyId", "bd:1"}, {"segments", 8}})["segments"], 8);

  const json unknown = error_of("query.tessellate", {{"bodyId", "bd:9"}});
  EXPECT_EQ(unknown["code"], "UNKNOWN_ENTITY");
  EXPECT_EQ(unknown["messageId"], "entity.unknown_body");
  EXPECT_EQ(unknown["message"], "No body bd:9 exists in this document.");
  EXPECT_EQ(unknown["hintId"], "entity.unknown_body.hint_requery");
  EXPECT_EQ(unknown["hint"], "Re-query the tree (query.tree) - IDs change when a feature is deleted.");
  EXPECT_EQ(unknown["entities"], json({"bd:9"}));
  for (const char* command : {"query.edges", "query.vertices"}) {
    EXPECT_EQ(error_of(command, {{"bodyId", "bd:9"}})["hintId"], "entity.unknown_body.hint_requery") << command;
  }

  // The schema keeps out what the handlers never see.
  const json too_many = json::array_t(10001, json("k"));
  for (const json& args : {json{{"bodyId", "bd:1"}, {"segments", 2}}, json{{"bodyId", "bd:1"}, {"segments", 513}},
                           json{{"bodyId", "bd:1"}, {"encoding", "Binary"}}, json{{"bodyId", "bd:1"}, {"lod", 1}},
                           json{{"bodyId", "bd:1"}, {"knownMeshes", too_many}}, json{{"segments", 8}}}) {
    EXPECT_EQ(error_of("query.tessellate", args)["code"], "SCHEMA_VALIDATION_FAILED") << args.dump().substr(0, 80);
  }
  EXPECT_EQ(error_of("query.vertices", {{"bodyId", "bd:1"}, {"segments", 8}})["code"], "SCHEMA_VALIDATION_FAILED");
}

// A 140 mm plate 10 thick drilled through with 7 x 7 holes of 6 mm: its first drawing meshes for
// about a second, hundreds of times a round trip.
class ManyFacedDrawings : public CoreSession {
protected:
  std::string drilled_plate() {
    const std::string plate = result_of("body.box", {{"width", 140}, {"depth", 140}, {"height", 10}})["bodyId"];
    const std::string plane =
        result_of("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", 10}})["planeId"];
    const std::string sketch = result_of("sketch.new", {{"constructionPlane", plane}})["sketchId"];
    json curves = json::array();
    json points = json::array();
    for (int k = 0; k < 49; ++k) {
      points.push_back("cu:" + sketch.substr(3) + "." + std::to_string(k));
      curves.push_back({{"type", "point"}, {"start", {{"x", 10 + 20 * (k % 7)}, {"y", 10 + 20 * (k / 7)}}}});
    }
    ok("sketch.draw", {{"sketchId", sketch}, {"curves", curves}});
    ok("feature.hole", {{"points", points}, {"diameter", 6}, {"depth", -10}});
    return plate;
  }
};

// The first drawing of a many-faced part is meshed beside the command thread: another client is
// answered meanwhile, the mesh frame still precedes its reply, and the body's edges and later
// drawings read the mesh it made. Its edges, asked first, are traced beside it too.
TEST_F(ManyFacedDrawings, AFirstDrawingLetsOtherClientsBeAnswered) {
  start();
  result_of("doc.new");
  const std::string plate = drilled_plate();
  client->send(
      json{{"id", "first"}, {"cmd", "query.tessellate"}, {"args", {{"bodyId", plate}, {"encoding", "binary"}}}});
  const std::unique_ptr<test::WsClient> other = core->connect();
  EXPECT_EQ(ok(*other, "query.documents")["result"]["documents"].size(), 1u);
  EXPECT_FALSE(client->reply_to("first", 0ms).has_value())
      << "the drawing ended before the other client was answered";

  const std::optional<std::string> frame = next_non_event(*client);
  ASSERT_TRUE(frame.has_value());
  const json descriptor = frame_descriptor(*frame);
  EXPECT_EQ(descriptor["commandId"], "first");
  EXPECT_EQ(descriptor["bodyId"], plate);
  const std::optional<std::string> reply_text = next_non_event(*client);
  ASSERT_TRUE(reply_text.has_value());
  const json reply = json::parse(*reply_text);
  ASSERT_EQ(reply["ok"], true) << reply;
  EXPECT_EQ(reply["result"]["binary"]["byteLength"], frame->size());
  EXPECT_EQ(reply["result"]["faceIds"].size(), 55u);

  const json again = result_of("query.tessellate", {{"bodyId", plate}});
  EXPECT_EQ(again["triangleCount"], reply["result"]["triangleCount"]);
  EXPECT_EQ(again["faceTriangleCounts"], reply["result"]["faceTriangleCounts"]);
  EXPECT_EQ(again["positions"].size(), 3 * reply["result"]["vertexCount"].get<std::size_t>());
  const json edges = result_of("query.edges", {{"bodyId", plate}});
  EXPECT_EQ(edges["edges"].size(), 12u + 3u * 49u);

  const std::string second = drilled_plate();
  client->send(json{{"id", "edges"}, {"cmd", "query.edges"}, {"args", {{"bodyId", second}}}});
  EXPECT_EQ(ok(*other, "query.documents")["result"]["documents"].size(), 1u);
  EXPECT_FALSE(client->reply_to("edges", 0ms).has_value())
      << "the edges were traced before the other client was answered";
  const std::optional<json> traced = client->reply_to("edges");
  ASSERT_TRUE(traced.has_value());
  ASSERT_EQ((*traced)["ok"], true) << *traced;
  EXPECT_EQ((*traced)["result"]["edges"].size(), edges["edges"].size());
}

// A drawing or an edge list meshed beside the command thread is of the body as it stood when
// asked: changed, deleted or closed meanwhile, it is refused, naming what happened.
// The commands a drawing's client sends after its first drawing of a many-faced body wait for it:
// an edit of the body, its deletion and the close of its document each come after the drawing,
// which is of the body as it stood when asked.
TEST_F(ManyFacedDrawings, TheChangesItsClientSendsAfterAFirstDrawingFollowIt) {
  start();
  const struct {
    const char* what;
    const char* command;
    std::function<json(const std::string& body)> change;
  } cases[] = {
      {"edited", "query.tessellate", [](const std::string& body) {
         return json{{"cmd", "feature.move"},
                     {"args", {{"bodies", {body}}, {"type", "translate"}, {"delta", {{"x", 0}, {"y", 0}, {"z", 5}}}}}};
       }},
      {"deleted", "query.edges", [](const std::string& body) {
         return json{{"cmd", "doc.delete"}, {"args", {{"entities", {body}}}}};
       }},
      {"closed", "query.tessellate", [this](const std::string&) {
         return json{{"cmd", "doc.close"}, {"args", {{"document", result_of("query.documents")["current"]}}}};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    result_of("doc.new");
    const std::string plate = drilled_plate();
    json change = c.change(plate);
    change["id"] = "change";
    client->send(json{{"id", "first"}, {"cmd", c.command}, {"args", {{"bodyId", plate}}}});
    client->send(change);
    const std::vector<json> replies = next_replies(*client, 2);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0]["id"], "first");
    EXPECT_EQ(replies[0]["ok"], true) << replies[0];
    EXPECT_EQ(replies[0]["result"]["bodyId"], plate);
    EXPECT_EQ(replies[1]["id"], "change");
    EXPECT_EQ(replies[1]["ok"], true) << replies[1];
  }
}

// Every client pipelines its requests; each reads, on its own connection, every frame just before
// the reply that describes it, numbered from 1.
TEST_F(DrawingQueries, BinaryFramesPrecedeTheirRepliesInOrderOnEveryConnection) {
  start();
  result_of("doc.new");
  result_of("body.sphere", {{"radius", 5}});
  constexpr int kClients = 8;
  constexpr int kRequests = 6;
  std::vector<std::unique_ptr<test::WsClient>> clients;
  for (int c = 0; c < kClients; ++c) clients.push_back(core->connect());
  std::vector<std::thread> senders;
  for (int c = 0; c < kClients; ++c) {
    senders.emplace_back([&, c] {
      for (int r = 1; r <= kRequests; ++r) {
        clients[c]->send({{"id", "c" + std::to_string(c) + "r" + std::to_string(r)},
                          {"cmd", "query.tessellate"},
                          {"args", {{"bodyId", "bd:1"}, {"encoding", "binary"}, {"segments", 8 * r}}}});
      }
    });
  }
  for (std::thread& sender : senders) sender.join();

  for (int c = 0; c < kClients; ++c) {
    SCOPED_TRACE("client " + std::to_string(c));
    for (int r = 1; r <= kRequests; ++r) {
      const std::optional<std::string> frame = next_non_event(*clients[c]);
      const std::optional<std::string> reply_text = next_non_event(*clients[c]);
      ASSERT_TRUE(frame && reply_text);
      const std::optional<json> reply = json::parse(*reply_text);
      const std::string id = "c" + std::to_string(c) + "r" + std::to_string(r);
      const json descriptor = frame_descriptor(*frame);
      EXPECT_EQ(descriptor["commandId"], id);
      EXPECT_EQ(descriptor["bodyId"], "bd:1");
      EXPECT_EQ(descriptor["segments"], 8 * r);
      ASSERT_EQ((*reply)["id"], id) << *reply;
      const json& result = (*reply)["result"];
      EXPECT_EQ(result["binary"]["sequence"], r);
      EXPECT_EQ(result["binary"]["byteLength"], frame->size());
      EXPECT_EQ(result["vertexCount"], descriptor["chunks"][0]["vertexCount"]);
      EXPECT_FALSE(result.contains("positions"));
    }
    EXPECT_EQ(clients[c]->binary_frames_received(), static_cast<std::size_t>(kRequests));
  }
}

TEST_F(DrawingQueries, EdgesAndCornersOfExactBodies) {
  start();
  result_of("doc.new");
  result_of("body.cylinder", {{"radius", 5}, {"height", 10}});
  result_of("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}});

  const json cylinder = result_of("query.edges", {{"bodyId", "bd:1"}, {"segments", 8}});
  EXPECT_EQ(cylinder["segments"], 8);
  ASSERT_EQ(cylinder["edges"].size(), 3u);
  int rims = 0;
  int seams = 0;
  for (const json& edge : cylinder["edges"]) {
    if (edge["curve"] == "circle") {
      ++rims;
      EXPECT_EQ(edge["closed"], true);
      EXPECT_EQ(edge["points"].size(), 48u) << "16 points, the first not repeated";
      EXPECT_NEAR(edge["length"].get<double>(), 10 * M_PI, 1e-9);
      EXPECT_TRUE(edge["bisector"].is_object());
    } else {
      ++seams;
      EXPECT_EQ(edge["curve"], "line");
      EXPECT_TRUE(edge["bisector"].is_null()) << "a seam has one face on both sides";
    }
  }
  EXPECT_EQ(rims, 2);
  EXPECT_EQ(seams, 1);

  const json box = result_of("query.edges", {{"bodyId", "bd:2"}});
  ASSERT_EQ(box["edges"].size(), 12u);
  for (std::size_t i = 0; i < 12; ++i) {
    const json& edge = box["edges"][i];
    EXPECT_EQ(edge["id"], "eg:2." + std::to_string(i));
    const json& direction = edge["bisector"]["direction"];
    // Out of the material, between two faces at right angles: two components of 1/sqrt(2).
    EXPECT_NEAR(std::hypot(direction["x"].get<double>(), direction["y"].get<double>(), direction["z"].get<double>()),
                1.0, 1e-9);
  }

  const json corners = result_of("query.vertices", {{"bodyId", "bd:2"}});
  EXPECT_EQ(corners["units"], "mm");
  ASSERT_EQ(corners["vertices"].size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    const json& corner = corners["vertices"][i];
    EXPECT_EQ(corner["id"], "vx:2." + std::to_string(i));
    EXPECT_EQ(corner["valence"], 3);
    for (const char* axis : {"x", "y", "z"}) {
      const double at = corner["position"][axis];
      EXPECT_TRUE(at == 0.0 || at == 10.0 || at == 20.0 || at == 30.0) << corner;
    }
  }
  const json ends = result_of("query.vertices", {{"bodyId", "bd:1"}});
  ASSERT_EQ(ends["vertices"].size(), 2u);
  for (const json& corner : ends["vertices"]) EXPECT_EQ(corner["valence"], 2);
}

// A cavity's walls are enclosed; a triangle mesh is drawn from its triangles and has no exact
// edges or corners to list.
TEST_F(DrawingQueries, CavitiesAndTriangleMeshes) {
  start(geometry_core_binary());
  result_of("doc.new");
  result_of("body.test_hollow", {{"size", 10}, {"wall", 2}});
  result_of("body.test_mesh");

  const json hollow = result_of("query.tessellate", {{"bodyId", "bd:1"}});
  ASSERT_EQ(hollow["faceEnclosed"].size(), 12u);
  EXPECT_EQ(std::count(hollow["faceEnclosed"].begin(), hollow["faceEnclosed"].end(), json(true)), 6);

  const json mesh = result_of("query.tessellate", {{"bodyId", "bd:2"}, {"knownMeshes", json::array()}});
  EXPECT_EQ(mesh["representation"], "mesh");
  EXPECT_EQ(mesh["triangleCount"], 4);
  // Its triangles are drawn flat, in no faces: no face runs, nothing enclosed.
  EXPECT_EQ(mesh["faceTriangleCounts"], json::array());
  EXPECT_EQ(mesh["faceEnclosed"], json::array());
  EXPECT_TRUE(mesh["instance"].is_null());
  for (const char* command : {"query.edges", "query.vertices"}) {
    const json refused = error_of(command, {{"bodyId", "bd:2"}});
    EXPECT_EQ(refused["messageId"], "not_exact.untaught") << command;
  }
  const json chain = error_of("query.tangent_chain", {{"edge", "eg:2.0"}});
  EXPECT_EQ(chain["code"], "UNKNOWN_ENTITY");
  EXPECT_EQ(chain["messageId"], "body_edge.missing");
  EXPECT_EQ(chain["message"], "Body bd:2 has no edge eg:2.0.");
  EXPECT_EQ(chain["entities"], json({"eg:2.0", "bd:2"}));
}

TEST_F(DrawingQueries, ATangentChainRunsRoundARoundedRim) {
  start(geometry_core_binary());
  result_of("doc.new");
  result_of("body.test_rounded", {{"size", 10}, {"radius", 2}});
  result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});

  // The rim at the top: every edge whose points all lie at the top.
  std::vector<std::string> rim;
  std::string top_line;
  const json edges = result_of("query.edges", {{"bodyId", "bd:1"}});
  for (const json& edge : edges["edges"]) {
    bool on_top = true;
    for (std::size_t i = 2; i < edge["points"].size(); i += 3) {
      on_top = on_top && std::abs(edge["points"][i].get<double>() - 10.0) < 1e-9;
    }
    if (!on_top) continue;
    rim.push_back(edge["id"]);
    if (edge["curve"] == "line") top_line = edge["id"];
  }
  ASSERT_EQ(rim.size(), 8u);
  const json chain = result_of("query.tangent_chain", {{"edge", top_line}});
  EXPECT_EQ(chain["bodyId"], "bd:1");
  EXPECT_EQ(chain["edges"], json(rim));
  EXPECT_EQ(result_of("query.tangent_chain", {{"edge", "eg:2.3"}})["edges"], json({"eg:2.3"}));

  const json not_edge = error_of("query.tangent_chain", {{"edge", "bd:1"}});
  EXPECT_EQ(not_edge["code"], "INVALID_ARGUMENT");
  EXPECT_EQ(not_edge["messageId"], "id_text.not_edge");
  EXPECT_EQ(not_edge["message"], "\"bd:1\" is not an edge ID.");
  EXPECT_EQ(not_edge["hint"],
            "An edge is \"eg:<body>.<edge>\", e.g. \"eg:1.3\". query.edges lists the edges of one body.");
  const json no_body = error_of("query.tangent_chain", {{"edge", "eg:9.0"}});
  EXPECT_EQ(no_body["code"], "UNKNOWN_ENTITY");
  EXPECT_EQ(no_body["messageId"], "entity.unknown_body");
  EXPECT_EQ(no_body["hint"], "Call query.tree for the bodies that do.");
  EXPECT_EQ(no_body["entities"], json({"eg:9.0", "bd:9"}));
  EXPECT_EQ(error_of("query.tangent_chain", {{"edge", "eg:2.99"}})["messageId"], "body_edge.missing");
}

// The "<token>-<donor>-<generation>-<level>" key's generation.
std::uint64_t key_generation(const std::string& key) {
  const std::size_t last = key.rfind('-');
  const std::size_t before = key.rfind('-', last - 1);
  return std::stoull(key.substr(before + 1, last - before - 1));
}

TEST_F(DrawingQueries, RigidCopiesAreAnsweredByReferenceToOneSharedMesh) {
  start(geometry_core_binary());
  result_of("doc.new");
  result_of("body.cylinder", {{"radius", 5}, {"height", 10}});
  result_of("body.test_copy", {{"body", "bd:1"}, {"dx", 20}});
  result_of("body.test_copy", {{"body", "bd:1"}, {"dx", 40}, {"turn", 90}});

  // The source is meshed itself: it is answered whole.
  const json source = result_of("query.tessellate", {{"bodyId", "bd:1"}, {"knownMeshes", json::array()}});
  EXPECT_TRUE(source["instance"].is_null());

  const json first = result_of("query.tessellate", {{"bodyId", "bd:2"}, {"knownMeshes", json::array()}});
  ASSERT_TRUE(first["instance"].is_object()) << first;
  const std::string key = first["instance"]["meshKey"];
  EXPECT_EQ(first["instance"]["included"], true);
  const json& matrix = first["instance"]["matrix"];
  ASSERT_EQ(matrix.size(), 16u);
  EXPECT_EQ(json({matrix[12], matrix[13], matrix[14], matrix[15]}), json({20.0, 0.0, 0.0, 1.0}));
  EXPECT_EQ(first["positions"].size(), first["normals"].size());
  EXPECT_EQ(first["indices"].size(), 3 * first["triangleCount"].get<std::size_t>());
  EXPECT_EQ(first["faceIds"].size(), 3u);
  const json whole = result_of("query.tessellate", {{"bodyId", "bd:2"}});
  EXPECT_EQ(whole["triangleCount"], first["triangleCount"]);

  const json held = result_of("query.tessellate", {{"bodyId", "bd:2"}, {"knownMeshes", {"other", key}}});
  EXPECT_EQ(held["instance"]["included"], false);
  for (const char* buffer : {"positions", "normals", "indices"}) EXPECT_FALSE(held.contains(buffer)) << buffer;
  EXPECT_EQ(held["faceTriangleCounts"], first["faceTriangleCounts"]);
  EXPECT_EQ(held["faceIds"], first["faceIds"]);
  EXPECT_EQ(held["instance"]["matrix"], matrix);

  const json turned = result_of("query.tessellate", {{"bodyId", "bd:3"}, {"knownMeshes", {key}}});
  EXPECT_EQ(turned["instance"]["meshKey"], key);
  EXPECT_EQ(turned["instance"]["included"], false);
  EXPECT_NE(turned["instance"]["matrix"], matrix);
  EXPECT_NEAR(turned["instance"]["matrix"][1].get<double>(), 1.0, 1e-12) << "x turned onto y";

  // Sent as a frame, the shared mesh goes just before its reply.
  const json framed = result_of("query.tessellate",
                                {{"bodyId", "bd:3"}, {"knownMeshes", json::array()}, {"encoding", "binary"}});
  EXPECT_EQ(framed["instance"]["included"], true);
  EXPECT_EQ(framed["binary"]["sequence"], 1);
  EXPECT_EQ(client->binary_frames_received(), 1u);

  // Edges come under the same key, the shared ones named with the copy's ids.
  const json edges = result_of("query.edges", {{"bodyId", "bd:3"}, {"knownMeshes", json::array()}});
  EXPECT_EQ(edges["instance"]["meshKey"], key);
  EXPECT_EQ(edges["edgeIds"], json({"eg:3.0", "eg:3.1", "eg:3.2"}));
  ASSERT_EQ(edges["edgeSources"].size(), 3u);
  ASSERT_EQ(edges["edges"].size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(edges["edges"][edges["edgeSources"][i].get<std::size_t>()]["id"], edges["edgeIds"][i]);
  }
  const json known_edges = result_of("query.edges", {{"bodyId", "bd:3"}, {"knownMeshes", {key}}});
  EXPECT_EQ(known_edges["instance"]["included"], false);
  EXPECT_FALSE(known_edges.contains("edges"));

  // Drawn at another density and back, the shared mesh is a new drawing under a new key.
  const json coarse = result_of("query.tessellate", {{"bodyId", "bd:2"}, {"segments", 16}, {"knownMeshes", {key}}});
  EXPECT_EQ(coarse["instance"]["included"], true);
  const json again = result_of("query.tessellate", {{"bodyId", "bd:2"}, {"knownMeshes", {key}}});
  EXPECT_EQ(again["instance"]["included"], true);
  EXPECT_GT(key_generation(again["instance"]["meshKey"]), key_generation(key));
}

// A point where a surface closes on itself (a sphere's poles, a cone's apex) bounds nothing: the
// edge list leaves it out as the edge search does, whole and by reference, and every other edge
// keeps the id it has by its place in the body.
TEST_F(DrawingQueries, PointEdgesAreLeftOutOfEveryEdgeList) {
  start(geometry_core_binary());
  result_of("doc.new");
  struct Case {
    const char* what;
    std::function<std::string()> make;
    std::size_t points;  // edges of no length the body holds
  };
  const std::vector<Case> cases = {
      {"a sphere", [this] { return result_of("body.sphere", {{"radius", 5}})["bodyId"].get<std::string>(); }, 2},
      {"a torus",
       [this] { return result_of("body.torus", {{"majorRadius", 6}, {"minorRadius", 2}})["bodyId"].get<std::string>(); },
       0},
      {"a revolved cone",
       [this] {
         const std::string sketch = result_of("sketch.new", {{"plane", "XZ"}})["sketchId"];
         ok("sketch.draw", {{"sketchId", sketch},
                            {"curves",
                             {{{"type", "line"}, {"start", xy(0, 0)}, {"end", xy(5, 0)}},
                              {{"type", "line"}, {"start", xy(5, 0)}, {"end", xy(0, 10)}},
                              {{"type", "line"}, {"start", xy(0, 10)}, {"end", xy(0, 0)}}}}});
         const std::string profile = result_of("query.profiles", {{"sketchId", sketch}})["profiles"][0]["id"];
         return result_of("feature.revolve", {{"profiles", {profile}},
                                              {"axis", "cu:" + sketch.substr(3) + ".2"},
                                              {"extent", {{"end", {{"angle", 360}}}}}})["bodyId"]
             .get<std::string>();
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string body = c.make();
    const std::string prefix = "eg:" + body.substr(3) + ".";
    // What each edge measures, read by its id until the body has no more.
    std::vector<std::string> kept;
    std::size_t points = 0;
    for (int k = 0; k < 64; ++k) {
      const json measured = ask("query.measure", {{"entities", {prefix + std::to_string(k)}}});
      if (!measured["ok"].get<bool>()) break;
      if (measured["result"]["entities"][0]["length"].get<double>() < 1e-7) ++points;
      else kept.push_back(prefix + std::to_string(k));
    }
    EXPECT_EQ(points, c.points);

    const json whole = result_of("query.edges", {{"bodyId", body}});
    std::vector<std::string> listed;
    for (const json& edge : whole["edges"]) listed.push_back(edge["id"]);
    EXPECT_EQ(listed, kept);
    const json found = result_of("query.find_entities", {{"kind", "edge"}, {"bodies", {body}}});
    for (const json& match : found["matches"]) {
      EXPECT_NE(std::find(kept.begin(), kept.end(), match["id"]), kept.end()) << match;
    }

    // A rigid copy asked by reference: the same edges, the shared list naming each by its place.
    const std::string copy = result_of("body.test_copy", {{"body", body}, {"dx", 40}})["bodyId"];
    const json shared = result_of("query.edges", {{"bodyId", copy}, {"knownMeshes", json::array()}});
    ASSERT_TRUE(shared["instance"].is_object()) << shared;
    std::vector<std::string> copied;
    const json copy_whole = result_of("query.edges", {{"bodyId", copy}});
    for (const json& edge : copy_whole["edges"]) copied.push_back(edge["id"]);
    EXPECT_EQ(shared["edgeIds"], json(copied));
    ASSERT_EQ(shared["edges"].size(), copied.size());
    ASSERT_EQ(shared["edgeSources"].size(), copied.size());
    for (std::size_t i = 0; i < copied.size(); ++i) {
      EXPECT_EQ(shared["edges"][shared["edgeSources"][i].get<std::size_t>()]["id"], shared["edgeIds"][i]);
    }
  }
}

// The same model built in two runs of the core, or rebuilt from its recipe by edits that come back
// to where they started, has the same geometry digest, to the byte; a different one does not. (A
// run recovered from its journal is compared the same way by the timeline's tests.)
TEST(GeometryDigest, TwoRunsOfTheCoreAndARebuildDigestOneModelAlike) {
  const auto digest_of_run = [](double grow_by, bool rebuild) {
    Core core({}, timeline_core_binary());
    core.start();
    EXPECT_NE(core.listening(), 0) << core.err();
    const std::unique_ptr<test::WsClient> client = core.connect();
    int requests = 0;
    const auto result_of = [&](const std::string& command, json args) {
      json reply = call(*client, "r" + std::to_string(++requests), command, std::move(args));
      EXPECT_EQ(reply["ok"], true) << command << ": " << reply;
      return reply["result"];
    };
    result_of("doc.new", json::object());
    result_of("body.test_box", {{"size", 20}});
    result_of("feature.test_grow", {{"body", "bd:1"}, {"by", grow_by}});
    result_of("body.test_box", {{"size", 3}, {"height", 4}});
    const auto digest = [&] {
      return result_of("query.test_model", json::object())["geometryDigest"].get<std::string>();
    };
    const std::string built = digest();
    if (rebuild) {
      result_of("feature.edit", {{"feature", "ft:2"}, {"arguments", {{"body", "bd:1"}, {"by", grow_by + 1}}}});
      EXPECT_NE(digest(), built);
      result_of("feature.edit", {{"feature", "ft:2"}, {"arguments", {{"body", "bd:1"}, {"by", grow_by}}}});
      EXPECT_EQ(digest(), built) << "rebuilt as it was";
    }
    return built;
  };
  const std::string first = digest_of_run(-8, true);
  EXPECT_TRUE(first.starts_with("brep5-fnv1a64-")) << first;
  EXPECT_NE(first, "brep5-fnv1a64-cbf29ce484222325") << "the model has bodies";
  EXPECT_EQ(digest_of_run(-8, false), first);
  EXPECT_NE(digest_of_run(-7, false), first);
}

}  // namespace
}  // namespace kelvo
