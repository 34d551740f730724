// Thread callouts and fits end to end on the real kelvo-core: a cosmetic thread that leaves the body
// as it was, a modelled one cut into it, a fit recorded against an ISO 286 class, each undone, and
// the refusals of faces and bands with their exact codes and texts.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// Builds small solids on a running core, threads or fits their cylindrical faces, and checks the
// result by volume, face count, provenance, history, stored arguments and exported meshes. Most
// tests go the same way: make bodies, look a face up by its measured surface or radius, send the
// feature command, then compare. The lookup is needed because face ids are numbered per body and a
// cut or join can change them. Refusals are checked by code and arguments, and undo is used both
// as a check and to get back to an earlier body.
class ThreadsAndFits : public CoreSession {
 protected:
  // The tests add bodies from their first line, so a document has to be open before they run.
  void SetUp() override {
    start(geometry_core_binary());
    ok("doc.new");
  }

  TempDir files;

  // x moves the body along X, which keeps solids in one document apart: with radius 5, centres at
  // 0 and 30 leave 20 mm between them.
  std::string cylinder(double radius, double height, double x = 0) {
    return result_of("body.cylinder", {{"radius", radius}, {"height", height}, {"origin", xyz(x, 0, 0)}})["bodyId"];
  }
  std::string box(double size, double x = 0) {
    return result_of("body.box", {{"width", size}, {"depth", size}, {"height", size}, {"origin", xyz(x, 0, 0)}})["bodyId"];
  }
  // The first face of the body whose measured surface is `surface`.
  std::string face_of(const std::string& body, const std::string& surface) {
    // Face ids are the body's number plus a running index, so body bd:7 is tried as fc:7.0, fc:7.1
    // and so on. The limit of 32 only ends the search on a body with very many faces.
    for (int i = 0; i < 32; ++i) {
      const std::string id = "fc:" + body.substr(3) + "." + std::to_string(i);
      const json reply = ask("query.measure", {{"entities", {id}}});
      // The first refused id is past the last face, so the search ends there instead of running
      // through to 32.
      if (!reply["ok"].get<bool>()) break;
      if (reply["result"]["entities"][0].value("surface", "") == surface) return id;
    }
    // This marks the test as failed but lets it go on, so the caller gets an empty id and its next
    // command is likely to fail too.
    ADD_FAILURE() << "no " << surface << " face on " << body;
    return {};
  }
  // Returns a copy of the row, or null after recording a failure when the feature is not listed.
  json feature_row(const std::string& id) {
    const json listed = result_of("query.features");
    for (const json& row : listed["features"]) {
      if (row["featureId"] == id) return row;
    }
    ADD_FAILURE() << "no feature " << id;
    return nullptr;
  }
  // Looks at the first event only. The document id is dropped so that tests can compare the rest
  // exactly without having to know it.
  json payload(const json& reply) {
    json carried = reply["events"][0]["payload"];
    carried.erase("documentId");
    return carried;
  }
};

TEST_F(ThreadsAndFits, CosmeticThreadRecordsAFeatureAndLeavesTheBody) {
  const std::string boss = cylinder(5, 10);
  const std::string side = face_of(boss, "cylinder");
  // Taken before the thread and compared whole at the end, so any change to the body's mesh would
  // show.
  const json before = result_of("query.tessellate", {{"bodyId", boss}});
  const json reply = ok("feature.thread", {{"faces", {side}}, {"pitch", 1.25}});
  const std::string thread = reply["result"]["featureId"];
  EXPECT_EQ(reply["result"], (json{{"featureId", thread}, {"bodyId", boss}}));
  ASSERT_EQ(event_types(reply), std::vector<std::string>{"geometry.changed"});
  // The event is still geometry.changed, but its list of bodies is empty: a cosmetic thread gives
  // clients nothing to redraw.
  EXPECT_EQ(payload(reply), (json{{"bodyIds", json::array()}}));
  EXPECT_EQ(last_step_label(), "Thread " + name_of(boss));
  // The bus filled the defaults in before the record was made.
  const json row = feature_row(thread);
  EXPECT_EQ(row["command"], "feature.thread");
  EXPECT_EQ(row["arguments"]["handedness"], "right");
  EXPECT_EQ(row["arguments"]["clearance"], 0.0);
  EXPECT_EQ(row["arguments"]["modeled"], false);
  EXPECT_EQ(result_of("query.tessellate", {{"bodyId", boss}}), before);

  const json again = refused_unchanged("feature.thread", {{"faces", {side}}, {"pitch", 1.0}});
  EXPECT_EQ(again["messageId"], "thread_feature.face_already_threaded");
  // The pitch reported is 1.25, that of the thread already on the face, not the 1.0 being asked
  // for.
  EXPECT_EQ(again["messageArgs"], (json{{"face", side}, {"thread", thread}, {"pitch", "1.25"}}));
  EXPECT_EQ(again["entities"], (json{side, thread}));
  // A suppressed thread leaves its wall plain.
  ok("feature.suppress", {{"feature", thread}, {"suppressed", true}});
  ok("feature.thread", {{"faces", {side}}, {"pitch", 1.0}, {"handedness", "left"}, {"clearance", 0.2}});
  // Three undos for three steps, last one first: the second thread, the suppression, then the
  // first thread.
  ok("doc.undo");
  ok("doc.undo");
  ok("doc.undo");
  EXPECT_EQ(result_of("query.features")["features"].dump().find("feature.thread"), std::string::npos);
}

TEST_F(ThreadsAndFits, ThreadFaceRefusals) {
  const std::string boss = cylinder(5, 10);
  const std::string other = cylinder(5, 10, 30);
  const std::string side = face_of(boss, "cylinder"), flat = face_of(boss, "plane");
  const std::string other_side = face_of(other, "cylinder");
  const std::string body_number = boss.substr(3);
  // Each row gives a label, the arguments, the error code and then, as far as stated, message id,
  // message arguments, entities and hint id. The cylinder has 3 faces, indices 0 to 2, so index 99
  // is missing with count 3. With two faces the first one settles the body, and a second face is
  // reported as unknown before it is reported as belonging elsewhere.
  expect_refusals(
      "feature.thread",
      {
          {"a body", {{"faces", {boss}}, {"pitch", 1}}, "INVALID_ARGUMENT", "id_text.not_face", {{"text", boss}},
           json::array(), "id_text.not_face.hint_thread"},
          {"no such body", {{"faces", {"fc:99.1"}}, {"pitch", 1}}, "UNKNOWN_ENTITY", "entity.unknown_body",
           {{"id", "bd:99"}}, {"fc:99.1", "bd:99"}},
          {"a second body", {{"faces", {side, other_side}}, {"pitch", 1}}, "INVALID_ARGUMENT",
           "thread_feature.face_belongs_thread_already", {{"face", other_side}, {"owner", other}, {"body", boss}},
           {other_side, other, boss}},
          {"a second body that is not there", {{"faces", {side, "fc:99.0"}}, {"pitch", 1}}, "UNKNOWN_ENTITY",
           "entity.unknown_body", {{"id", "bd:99"}}, {"fc:99.0", "bd:99"}},
          {"past the faces", {{"faces", {"fc:" + body_number + ".99"}}, {"pitch", 1}}, "UNKNOWN_ENTITY",
           "body_face.missing", {{"body", boss}, {"face", "fc:" + body_number + ".99"}, {"count", 3}}, nullptr,
           "body_face.missing_counted.hint"},
          {"named twice", {{"faces", {side, side}}, {"pitch", 1}}, "INVALID_ARGUMENT", "thread_feature.face_named_twice",
           {{"same", "yes"}, {"face", side}, {"other", side}}, {side, side}},
          {"a flat face", {{"faces", {flat}}, {"pitch", 1}}, "INVALID_ARGUMENT", "thread_refusal.face_not_cylindrical",
           nullptr, {flat}},
          {"a negative clearance", {{"faces", {side}}, {"pitch", 1}, {"clearance", -0.1}}, "SCHEMA_VALIDATION_FAILED"},
      });
  // A mesh body has no exact faces to thread: it counts none.
  const std::string mesh = result_of("body.test_mesh")["bodyId"];
  // Index 0 would be the first face of an exact body, yet it is missing here because the count is
  // 0.
  const std::string mesh_face = "fc:" + mesh.substr(3) + ".0";
  const json untaught = refused_unchanged("feature.thread", {{"faces", {mesh_face}}, {"pitch", 1}});
  EXPECT_EQ(untaught["messageId"], "body_face.missing");
  EXPECT_EQ(untaught["messageArgs"], (json{{"body", mesh}, {"face", mesh_face}, {"count", 0}}));
  // The table row leaves the message arguments null for this case; the surface is a nested message
  // of its own, so its text is checked here.
  const json flat_refusal = error_of("feature.thread", {{"faces", {flat}}, {"pitch", 1}});
  EXPECT_EQ(flat_refusal["messageArgs"]["surface"]["message"], "a plane");
}

TEST_F(ThreadsAndFits, ModelledThreadCutsGroovesInOneStep) {
  // A boss of 10 mm standing on a plate.
  const std::string boss = result_of("body.box", {{"width", 20}, {"depth", 20}, {"height", 4}, {"origin", xyz(-10, -10, -4)}})["bodyId"];
  const std::string post = cylinder(5, 10);
  // The plate spans z -4 to 0 and the post 0 to 10. They meet in the plane z = 0, so the join
  // gives one body that keeps the plate's id.
  ok("feature.combine", {{"target", boss}, {"tools", {post}}, {"operation", "join"}});
  const std::string side = face_of(boss, "cylinder");
  const double full = volume(boss);
  const std::size_t steps = history_steps();
  const json reply = ok("feature.thread", {{"faces", {side}}, {"pitch", 1.5}, {"modeled", true}});
  const json& result = reply["result"];
  EXPECT_EQ(result["bodyId"], boss);
  // Before the thread the body has 8 faces: 6 of the plate, the wall of the post and its top. More
  // than 9 means the groove brought faces of its own.
  EXPECT_GT(result["faceIds"].size(), 9u);
  EXPECT_TRUE(result["boundingBox"].is_object());
  // A modelled thread does change the shape, so here the event names the body, unlike the cosmetic
  // one.
  EXPECT_EQ(payload(reply), (json{{"bodyIds", {boss}}}));
  // The queries after << run only when the check fails, so they cost nothing in a passing run and
  // show the body's state in a failing one.
  EXPECT_LT(volume(boss), full) << result_of("query.tessellate", {{"bodyId", boss}})["faceIds"] << result_of("query.tree", {{"depth", 3}});
  EXPECT_EQ(history_steps(), steps + 1);
  // The groove's faces are named by the part of the thread they are.
  std::set<std::string> roles;
  // Collects the roles found in the names of the faces. All three are looked for, but only the
  // flank is required afterwards.
  for (const json& face : result["faceIds"]) {
    const std::string name = result_of("query.provenance", {{"entity", face}})["name"];
    for (const char* role : {"thread:crest", "thread:flank", "thread:root"}) {
      if (name.find(role) != std::string::npos) roles.insert(role);
    }
  }
  EXPECT_TRUE(roles.contains("thread:flank")) << result["faceIds"] << result_of("query.provenance", {{"entity", result["faceIds"][5]}}) << result_of("query.measure", {{"entities", {boss}}});
  // A single undo has to bring the full volume back, which together with the step count shows that
  // the whole thread is one step.
  ok("doc.undo");
  EXPECT_DOUBLE_EQ(volume(boss), full);

  // A pitch whose groove would pass the axis of a 1 mm boss cuts nothing.
  const std::string pin = cylinder(0.5, 10, 30);
  // At pitch 5 a thread depth of 5H/8 is about 2.7 mm, far more than the 0.5 mm radius, so no core
  // would be left.
  const json uncut = refused_unchanged("feature.thread", {{"faces", {face_of(pin, "cylinder")}}, {"pitch", 5}, {"modeled", true}});
  EXPECT_EQ(uncut["messageId"], "thread.uncuttable");
  // Braces around one string make a JSON array of one element, not a plain string, which is the
  // form entities has.
  EXPECT_EQ(uncut["entities"], (json{pin}));
  EXPECT_TRUE(uncut["messageArgs"]["reason"].contains("message")) << uncut;

  // A tapped hole 0.4 mm from a block's side, whose groove would break out of it, cuts nothing and
  // names its wall.
  const std::string block = result_of("body.box", {{"width", 20}, {"depth", 20}, {"height", 10}, {"origin", xyz(60, 0, 0)}})["bodyId"];
  // The drill runs from z -1 to 11 through a block from 0 to 10, so it passes both faces cleanly.
  // Its wall comes to y = 2.9 - 2.5 = 0.4 from the side, while a groove of pitch 1 is about 0.54
  // deep.
  const std::string drill =
      result_of("body.cylinder", {{"radius", 2.5}, {"height", 12}, {"origin", xyz(70, 2.9, -1)}})["bodyId"];
  ok("feature.combine", {{"target", block}, {"tools", {drill}}, {"operation", "cut"}});
  const std::string bore = face_of(block, "cylinder");
  const json breaks_out = refused_unchanged("feature.thread", {{"faces", {bore}}, {"pitch", 1}, {"modeled", true}});
  EXPECT_EQ(breaks_out["messageId"], "thread_cut.groove_breaks_out_of_body");
  // "faces" is text holding the one id, whereas "entities" on the next line is an array.
  EXPECT_EQ(breaks_out["messageArgs"], (json{{"count", 1}, {"faces", bore}}));
  EXPECT_EQ(breaks_out["entities"], (json{bore}));
}

TEST_F(ThreadsAndFits, FurtherThreadsAndCutsBesideModelledThreadsAreCut) {
  // A 5 mm plate tapped as a shop would, its threads modelled: once a groove's tool left faces on
  // the plate's own, Open CASCADE rebuilt no face of a fourth thread or a further hole against the
  // helical faces. Now each is cut, and the body stays one valid solid.
  const std::string plate = result_of("body.box", {{"width", 108}, {"depth", 70}, {"height", 5}})["bodyId"];
  // The sketch plane lies on the plate's top face at z = 5, so negative hole depths go down into
  // the material.
  const std::string plane =
      result_of("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", 5}})["planeId"];
  const std::string sketch = result_of("sketch.new", {{"constructionPlane", plane}})["sketchId"];
  // The position in this list is also the curve's index in the sketch, so point 2 is
  // cu:<sketch>.2. Adding or moving an entry shifts the numbers used by hole, wall and tap below.
  const std::vector<std::pair<double, double>> at = {{18, 52}, {18, 18}, {54, 52}, {54, 18}, {90, 52}, {54, 35}};
  json points = json::array();
  for (const auto& [x, y] : at) points.push_back({{"type", "point"}, {"start", xy(x, y)}});
  ok("sketch.draw", {{"sketchId", sketch}, {"curves", points}});
  // With the plate 5 mm thick, a depth of -7 goes right through and -2.5 stops halfway as a blind
  // hole.
  const auto hole = [&](std::size_t point, double diameter, double depth) {
    return json{{"points", {"cu:" + sketch.substr(3) + "." + std::to_string(point)}},
                {"diameter", diameter},
                {"depth", depth}};
  };
  // The wall the hole at the point left, of the radius.
  const auto wall = [&](std::size_t point, double radius) {
    // The radius alone does not tell holes apart, since points 0 and 1 are both drilled to 0.8.
    // Each match is therefore measured too, and its centroid has to lie over the wanted point in x
    // and y.
    const json found = result_of("query.find_entities", {{"kind", "face"},
                                                          {"bodies", {plate}},
                                                          {"surface", "cylinder"},
                                                          {"radius", {{"value", radius}, {"tolerance", 1e-6}}}});
    for (const json& match : found["matches"]) {
      const json centroid = result_of("query.measure", {{"entities", {match["id"]}}})["entities"][0]["centroid"];
      if (std::abs(centroid["x"].get<double>() - at[point].first) < 1e-3 &&
          std::abs(centroid["y"].get<double>() - at[point].second) < 1e-3) {
        // Converted to std::string explicitly because all returns of a lambda without a stated
        // return type have to be of one type, and the last one returns a std::string.
        return match["id"].get<std::string>();
      }
    }
    ADD_FAILURE() << "no wall of radius " << radius << " at point " << point;
    return std::string();
  };
  // Looks the wall up at the moment of the call, so the hole has to be drilled already and the
  // radius is half the drill's diameter.
  const auto tap = [&](std::size_t point, double radius, double pitch) {
    return json{{"faces", {wall(point, radius)}}, {"pitch", pitch}, {"modeled", true}};
  };
  // A hole wider than the plate's diagonal takes all of it, and says so.
  const json swallowed = refused_unchanged("feature.hole", hole(5, 200, -7));
  EXPECT_EQ(swallowed["message"], "That cut would leave Box1 (" + plate + ") with no material at all.");

  ok("feature.hole", hole(0, 1.6, -7));
  ok("feature.hole", hole(1, 1.6, -2.5));
  ok("feature.thread", tap(0, 0.8, 0.4));
  ok("feature.thread", tap(1, 0.8, 0.4));
  // The order matters from here on: these holes are cut when two modelled threads are already in
  // the plate, and a third and fourth thread follow, so each cut has helical faces in the body.
  ok("feature.hole", hole(2, 2.05, -7));
  ok("feature.hole", hole(3, 2.05, -2.5));
  ok("feature.thread", tap(3, 1.025, 0.45));

  const std::size_t faces = ok("feature.thread", tap(2, 1.025, 0.45))["result"]["faceIds"].size();
  // One more hole and thread, now beside four modelled threads, whose face count was kept above
  // for comparison.
  ok("feature.hole", hole(4, 2.5, -7));
  EXPECT_GT(ok("feature.thread", tap(4, 1.25, 0.45))["result"]["faceIds"].size(), faces);
  // A slicer takes only a closed, consistently wound mesh.
  ok("export.3mf", {{"path", (files.path() / "plate.3mf").string()}});
}

TEST_F(ThreadsAndFits, AModelledTapLeavesNothingOfItsToolInTheBoreOfAnExport) {
  // An M10 tapped through a 16 mm plate, and through plates of 15 and 17: a groove's tool once left
  // its mouth standing in the empty bore of the 16 mm one, which an STL carried and a 3MF refused.
  for (const double thickness : {15.0, 16.0, 17.0}) {
    SCOPED_TRACE(thickness);
    // A fresh document for each thickness, so the search for the wall meets only this plate.
    ok("doc.new");
    const std::string plate =
        result_of("body.box", {{"width", 30}, {"depth", 30}, {"height", thickness}})["bodyId"];
    const std::string plane =
        result_of("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", thickness}})["planeId"];
    const std::string sketch = result_of("sketch.new", {{"constructionPlane", plane}})["sketchId"];
    ok("sketch.draw", {{"sketchId", sketch}, {"curves", {{{"type", "point"}, {"start", xy(15, 15)}}}}});
    // The depth goes 2 mm past the underside, for example -18 for the 16 mm plate, so the bore is
    // open at both ends.
    ok("feature.hole", {{"points", {"cu:" + sketch.substr(3) + ".0"}}, {"diameter", 8.5}, {"depth", -thickness - 2}});
    const json wall = result_of("query.find_entities", {{"kind", "face"},
                                                         {"bodies", {plate}},
                                                         {"surface", "cylinder"},
                                                         {"radius", {{"value", 4.25}, {"tolerance", 1e-6}}}});
    // Exactly one wall of radius 4.25, half of 8.5, has to be found, since the thread below takes
    // the first match.
    ASSERT_EQ(wall["matches"].size(), 1u) << wall;
    ok("feature.thread", {{"faces", {wall["matches"][0]["id"]}}, {"pitch", 1.5}, {"modeled", true}});

    const fs::path stl = files.path() / "plate.stl";
    // The ASCII form writes each corner as the word "vertex" and three numbers, so the loop below
    // can read it word by word.
    ok("export.stl", {{"path", stl.string()}, {"format", "ascii"}});
    std::istringstream text(test::read_text(stl));
    std::size_t corners = 0, in_bore = 0;
    for (std::string word; text >> word;) {
      if (word != "vertex") continue;
      double x = 0, y = 0, z = 0;
      text >> x >> y >> z;
      ++corners;
      // Counts corners strictly between the two faces and nearer the axis at (15, 15) than 4.24.
      // The groove is cut outwards from 4.25, so a proper thread has nothing there; 0.01 is slack
      // for rounding. Corners in the planes z = 0 and z = thickness are left out.
      if (z > 1e-6 && z < thickness - 1e-6 && std::hypot(x - 15, y - 15) < 4.25 - 0.01) ++in_bore;
    }
    // Guards the next check: a file in which no corner was read would also give zero corners in
    // the bore.
    EXPECT_GT(corners, 0u);
    EXPECT_EQ(in_bore, 0u) << "corners nearer the axis than the drill";
    ok("export.3mf", {{"path", (files.path() / "plate.3mf").string()}});
  }
}

// The block a shop taps through its chamfer: 80 x 50 x 30 with a 12 mm chamfer along its top edge at
// x = 80, drilled 6.8 down through the slope at x = 74, where each wall runs 24 mm on average, and
// threaded M8 x 1.25 in one call. Each groove is the ISO basic internal groove over its wall, as the
// volume the body loses says: once most of them came back a stub, and the part answered ok.
TEST_F(ThreadsAndFits, AModelledThreadThroughAChamferTakesItsWholeGroove) {
  const std::string block = result_of("body.box", {{"width", 80}, {"depth", 50}, {"height", 30}})["bodyId"];
  const json edges = result_of("query.edges", {{"bodyId", block}});
  std::string top;
  // The wanted edge is the one whose centre lies at x = 80 and z = 30. The upright edges at x = 80
  // have their centres at z = 15 and the bottom one at z = 0, so only one edge fits.
  for (const json& edge : edges["edges"]) {
    const json at = result_of("query.measure", {{"entities", {edge["id"]}}})["entities"][0]["centroid"];
    if (std::abs(at["x"].get<double>() - 80) < 1e-6 && std::abs(at["z"].get<double>() - 30) < 1e-6) top = edge["id"];
  }
  ASSERT_FALSE(top.empty()) << edges;
  ok("feature.chamfer", {{"edges", {{{"edge", top}, {"distance", 12}}}}});
  const std::string plane =
      result_of("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", 30}})["planeId"];
  const std::string sketch = result_of("sketch.new", {{"constructionPlane", plane}})["sketchId"];
  // The groove reaches 3.4 + 0.68 = 4.08 from the axis, so the hole at y = 5 keeps about 0.9 mm to
  // the side of the block and no groove breaks out.
  const std::vector<double> ys = {5, 19, 42};
  json points = json::array(), named = json::array();
  for (std::size_t k = 0; k < ys.size(); ++k) {
    points.push_back({{"type", "point"}, {"start", xy(74, ys[k])}});
    named.push_back("cu:" + sketch.substr(3) + "." + std::to_string(k));
  }
  ok("sketch.draw", {{"sketchId", sketch}, {"curves", points}});
  // The points lie at z = 30, above the slope, which runs from z = 30 at x = 68 to z = 18 at x =
  // 80 and so stands at 24 over x = 74. A depth of -40 from there leaves through the bottom.
  ok("feature.hole", {{"points", named}, {"diameter", 6.8}, {"depth", -40}});
  const json found = result_of("query.find_entities", {{"kind", "face"},
                                                        {"bodies", {block}},
                                                        {"surface", "cylinder"},
                                                        {"radius", {{"value", 3.4}, {"tolerance", 1e-6}}}});
  json walls = json::array();
  for (const json& match : found["matches"]) walls.push_back(match["id"]);
  // One wall for each hole, or the volume worked out below for three grooves would not apply.
  ASSERT_EQ(walls.size(), ys.size());
  // Measured after the chamfer and the holes, so the later difference is what the grooves alone
  // removed.
  const double drilled = volume(block);
  ok("feature.thread", {{"faces", walls}, {"pitch", 1.25}, {"modeled", true}});
  // 5H/8 deep, three quarters of a pitch wide at the wall and an eighth at the root, turned round.
  const double depth = 5.0 / 8.0 * std::sqrt(3.0) / 2.0 * 1.25;
  // The width shrinks from 3/4 to 1/8 of a pitch over the depth, 7/16 on average, which gives the
  // first term; the second adds the longer way round farther from the axis. With depth 0.677 that
  // is about 6.80 mm³ per mm of wall, or 163 mm³ over 24 mm.
  const double groove = 2 * M_PI * (7.0 / 16.0 * 3.4 * depth + depth * depth / 6.0) * 24;
  // The three grooves come to about 490 mm³ and the tolerance to about 15, so losing a small part
  // of a single groove already fails the check.
  EXPECT_NEAR(drilled - volume(block), 3 * groove, 0.03 * 3 * groove);
}

TEST_F(ThreadsAndFits, FitsRecordTheirBandAgainstRounds) {
  // The faces for the refusals: a bore of radius 2.5 with nominal 5, a separate pin of radius 3
  // with nominal 6, and a fillet of radius 2 with nominal 4, which is only part of a cylinder.
  const std::string block = box(20);
  const std::string drill = result_of("body.cylinder", {{"radius", 2.5}, {"height", 20}, {"origin", xyz(10, 10, 0)}})["bodyId"];
  ok("feature.combine", {{"target", block}, {"tools", {drill}}, {"operation", "cut"}});
  const std::string wall = face_of(block, "cylinder"), flat = face_of(block, "plane");
  const std::string boss = cylinder(3, 10, 40);
  const std::string pin = face_of(boss, "cylinder");
  const std::string rounded = result_of("body.test_rounded", {{"size", 10}, {"radius", 2}})["bodyId"];
  const std::string fillet = face_of(rounded, "cylinder");
  // Kept as one value because it is sent to the core and later compared with the arguments the
  // feature stored.
  const json hole_band = {{"faces", {wall}}, {"nominal", 5}, {"designation", "H7"}};
  // The rows also pin down the order of the checks: a missing band is reported even when the face
  // is the text "x". Capital classes such as H7 are for holes and small ones such as h7 for
  // shafts, so each is refused on the other kind of face. Equal limits are refused as well.
  expect_refusals(
      "feature.fit",
      {
          {"class and lower", {{"faces", {wall}}, {"nominal", 5}, {"designation", "H7"}, {"lower", -0.1}},
           "INVALID_ARGUMENT", "fit.fit_takes_band_from", {{"sent", "lower"}}, json::array()},
          {"a point", {{"faces", {wall}}, {"nominal", 5}, {"lower", -0.1}, {"upper", -0.1}}, "INVALID_ARGUMENT",
           "fit.lower_must_below_upper", {{"lower", "-0.1"}, {"upper", "-0.1"}}},
          // The band is settled before any face is looked at.
          {"no band and no face", {{"faces", {"x"}}, {"nominal", 5}}, "INVALID_ARGUMENT", "fit.fit_needs_band_how",
           {{"nominal", "5"}}},
          {"a class the tables do not state", {{"faces", {wall}}, {"nominal", 5}, {"designation", "Q7"}},
           "INVALID_ARGUMENT"},
          {"a shaft class on a hole", {{"faces", {wall}}, {"nominal", 5}, {"designation", "h7"}}, "INVALID_ARGUMENT",
           "fit.class_side_disagrees",
           {{"sent", "h7"}, {"classSide", "shaft"}, {"face", wall}, {"side", "hole"}, {"example", "H7"}}, {wall}},
          {"a hole class on a pin", {{"faces", {pin}}, {"nominal", 6}, {"designation", "H7"}}, "INVALID_ARGUMENT",
           "fit.class_side_disagrees",
           {{"sent", "H7"}, {"classSide", "hole"}, {"face", pin}, {"side", "pin"}, {"example", "h7"}}, {pin}},
          {"a fillet", {{"faces", {fillet}}, {"nominal", 4}, {"designation", "H7"}}, "INVALID_ARGUMENT",
           "fit.face_part_of_cylinder", {{"face", fillet}}, {fillet}, "fit.face_not_round.hint"},
          {"a flat face", {{"faces", {flat}}, {"nominal", 5}, {"designation", "H7"}}, "INVALID_ARGUMENT",
           "fit.face_not_round", nullptr, {flat}},
          {"not a face", {{"faces", {block}}, {"nominal", 5}, {"designation", "H7"}}, "INVALID_ARGUMENT",
           "id_text.not_face", {{"text", block}}, json::array(), "id_text.not_face.hint_fit"},
          {"named twice", {{"faces", {wall, wall}}, {"nominal", 5}, {"designation", "H7"}}, "INVALID_ARGUMENT",
           "fit.face_named_twice", {{"same", "yes"}, {"face", wall}, {"other", wall}}, {wall, wall}},
          {"a second body", {{"faces", {wall, pin}}, {"nominal", 5}, {"designation", "H7"}}, "INVALID_ARGUMENT",
           "fit.face_belongs_fit_already", {{"face", pin}, {"owner", boss}, {"body", block}}, {pin, boss, block}},
      });

  // A boss joined onto the drilled block: one body with a hole and a pin.
  const std::string post = result_of("body.cylinder", {{"radius", 2}, {"height", 5}, {"origin", xyz(4, 4, 20)}})["bodyId"];
  ok("feature.combine", {{"target", block}, {"tools", {post}}, {"operation", "join"}});
  std::string hole, peg;
  // The join may have renumbered the faces, so they are looked up again. A radius above 2.2 tells
  // the 2.5 bore from the 2.0 peg.
  for (int i = 0; i < 16; ++i) {
    const std::string id = "fc:" + block.substr(3) + "." + std::to_string(i);
    const json measured = ask("query.measure", {{"entities", {id}}});
    if (!measured["ok"].get<bool>()) break;
    const json& row = measured["result"]["entities"][0];
    if (row.value("surface", "") != "cylinder") continue;
    (row["radius"].get<double>() > 2.2 ? hole : peg) = id;
  }
  const json mixed = refused_unchanged("feature.fit", {{"faces", {hole, peg}}, {"nominal", 5}, {"designation", "H7"}});
  EXPECT_EQ(mixed["messageId"], "fit.holes_and_pins_mixed");
  // The first face sets the side, so the peg is the one reported as out of place and the hole is
  // given as the other.
  EXPECT_EQ(mixed["messageArgs"], (json{{"face", peg}, {"side", "pin"}, {"other", hole}, {"otherSide", "hole"}}));
  EXPECT_EQ(mixed["message"], "Face " + peg + " is a pin and " + hole + " is a hole, and one band cannot be a fit for both.");
  // Takes the join back, so that the wall id read before it can be used again below.
  ok("doc.undo");

  const json reply = ok("feature.fit", hole_band);
  const std::string fit = reply["result"]["featureId"];
  EXPECT_EQ(reply["result"]["kind"], "hole");
  EXPECT_EQ(reply["result"]["bodyId"], block);
  EXPECT_EQ(reply["result"]["lower"], 0.0);
  // H7 starts at zero, and for a nominal size over 3 and up to 6 mm ISO 286 gives grade 7 a width
  // of 12 µm, hence 0 to 0.012 mm.
  EXPECT_NEAR(reply["result"]["upper"].get<double>(), 0.012, 1e-12);
  EXPECT_EQ(payload(reply), (json{{"bodyIds", json::array()}}));
  const json row = feature_row(fit);
  EXPECT_EQ(row["label"], "Fit 5 mm H7");
  // The record keeps what was sent plus the group filled in by default. The limits worked out from
  // H7 appear in the reply but not among the stored arguments.
  json stored = hole_band;
  stored["group"] = "";
  EXPECT_EQ(row["arguments"], stored);

  // The face is already taken, whatever form the new band has: stating limits instead of a class
  // does not get past the first fit.
  const json again = refused_unchanged("feature.fit", {{"faces", {wall}}, {"nominal", 5}, {"lower", -0.15}, {"upper", 0.05}});
  EXPECT_EQ(again["messageId"], "fit.face_already_carries_fit");
  EXPECT_EQ(again["entities"], (json{wall, fit}));
  // A suppressed fit no longer occupies its face, so the same request that was just refused goes
  // through next.
  ok("feature.suppress", {{"feature", fit}, {"suppressed", true}});
  const json own = ok("feature.fit", {{"faces", {wall}}, {"nominal", 5}, {"lower", -0.15}, {"upper", 0.05}});
  EXPECT_EQ(own["result"]["lower"], -0.15);
  // Without a class the label spells out the two limits instead.
  EXPECT_EQ(feature_row(own["result"]["featureId"])["label"], "Fit 5 mm -0.15 to 0.05");
  ok("doc.undo");
  // The undo removed only the second fit; the suppression was a step of its own before it and
  // still stands.
  EXPECT_EQ(feature_row(fit)["suppressed"], true);
}

}  // namespace
}  // namespace kelvo
