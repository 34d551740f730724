// The direct edits end to end on the real kelvo-core: fillet, chamfer, press-pull, delete face,
// combine, hollow and shell on boxes whose volumes are known, undone, previewed and refused with
// their exact codes and texts.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <tuple>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// The shared ground for the edit tests. GoogleTest builds a new fixture for each test and SetUp
// opens an empty document, so numbering starts again: the first box is bd:1, made by ft:1, with
// faces fc:1.0 to fc:1.5 and edges eg:1.0 to eg:1.11. Many tests write these ids out, so making
// anything in SetUp would shift them.
class DirectEdit : public CoreSession {
 protected:
  void SetUp() override {
    start();
    result_of("doc.new");
  }

  // The box has one corner at the origin and extends along the positive axes, so box(10, 20, 5)
  // reaches from 0, 0, 0 to 10, 20, 5. Callers that drop the returned id rely on the numbering
  // instead.
  std::string box(double width, double depth, double height) {
    return result_of("body.box", {{"width", width}, {"depth", depth}, {"height", height}})["bodyId"];
  }
  // The body's edges whose every point lies at height z, from query.edges.
  std::vector<std::string> edges_at_height(const std::string& body, double z, const char* curve = nullptr) {
    std::vector<std::string> found;
    const json listed = result_of("query.edges", {{"bodyId", body}});
    for (const json& edge : listed["edges"]) {
      bool level = true;
      // Points come as one flat list x, y, z, x, y, z, so starting at 2 and stepping by 3 visits
      // the heights alone.
      for (std::size_t i = 2; i < edge["points"].size(); i += 3) {
        level = level && std::abs(edge["points"][i].get<double>() - z) < 1e-9;
      }
      // A null curve accepts any kind of edge; "line" or "circle" narrows the result, which
      // separates the straight parts of a rounded rim from its arcs.
      if (level && (!curve || edge["curve"] == curve)) found.push_back(edge["id"]);
    }
    // Records a failure with the whole listing, so a wrong height shows up here. ADD_FAILURE does
    // not end the test, and the empty list still goes back to the caller.
    if (found.empty()) ADD_FAILURE() << "no edge of " << body << " at " << z << ": " << listed;
    return found;
  }
  // Makes id lists comparable whatever their order. Duplicates collapse too, so a test that cares
  // about the number of ids checks the size as well.
  std::set<std::string> face_set(const json& ids) { return {ids.begin(), ids.end()}; }
};

TEST_F(DirectEdit, FilletAndChamferACubeEdgeUndoAndRefuse) {
  box(10, 10, 10);
  // Any of the four top edges will do, since on a cube they are alike in length and in the faces
  // beside them.
  const std::string top = edges_at_height("bd:1", 10)[0];
  const json rounded = ok("feature.fillet", {{"edges", {{{"edge", top}, {"radius", 2}}}}});
  EXPECT_EQ(rounded["result"]["bodyId"], "bd:1");
  EXPECT_EQ(rounded["result"]["featureId"], "ft:2");
  // The cube's six faces and the new round one.
  EXPECT_EQ(rounded["result"]["faceIds"].size(), 7u);
  EXPECT_EQ(event_types(rounded), std::vector<std::string>{"geometry.changed"});
  EXPECT_EQ(rounded["events"][0]["payload"]["bodyIds"], json::array({"bd:1"}));
  // Rounding a square corner at radius 2 removes 2 x 2 less a quarter circle of area pi, along 10
  // mm: 40 - 10 pi, about 8.58, which leaves about 991.42. The tolerance is wider than for the
  // flat-sided volumes.
  EXPECT_NEAR(volume("bd:1"), 1000 - 40 + 10 * std::numbers::pi, 1e-3);
  EXPECT_EQ(last_step_label(), "Fillet Box1");
  ok("doc.undo");
  // The undo also brings back the edge that the fillet consumed under its old id, which is why top
  // can be used again below.
  EXPECT_NEAR(volume("bd:1"), 1000, 1e-6);

  // A size the geometry cannot take: one edge is blamed at once, and of two the one that fails alone.
  const std::vector<std::string> others = edges_at_height("bd:1", 0);
  // Each row gives a name, the arguments, the error code and the message id, then, where stated,
  // the message arguments, the ids concerned and a hint id. Radius 11 cannot fit beside faces 10
  // wide, while 1 on a bottom edge can, so top is blamed even when named second. Stops must
  // advance, so two at 0.5 are refused. An edge id carries its body's number: eg:9.0 fails on
  // bd:9, and eg:1.99 fails on the edge because bd:1 exists.
  expect_refusals("feature.fillet",
                  {{"too large", {{"edges", {{{"edge", top}, {"radius", 11}}}}}, "RESULT_INVALID",
                    "body_edit.fillet_radius_too_large", {{"blamed", "yes"}, {"edge", top}, {"count", 1}},
                    {top, "bd:1"}},
                   {"the second of two", {{"edges", {{{"edge", others[0]}, {"radius", 1}}, {{"edge", top}, {"radius", 11}}}}},
                    "RESULT_INVALID", "body_edit.fillet_radius_too_large", {{"blamed", "yes"}, {"edge", top}, {"count", 2}},
                    {top, "bd:1"}},
                   {"previewed, the same", {{"edges", {{{"edge", top}, {"radius", 11}}}}, {"preview", true}},
                    "RESULT_INVALID", "body_edit.fillet_radius_too_large", nullptr, {top, "bd:1"}},
                   {"stops in one place", {{"edges", {{{"edge", top}, {"stops", {{{"position", 0.5}, {"radius", 1}}, {{"position", 0.5}, {"radius", 2}}}}}}}},
                    "INVALID_ARGUMENT", "body_edit.law_stops_out_of_order", {{"edge", top}, {"ordinal", "2"}, {"previous", "1"}},
                    {top}},
                   {"radius and stops", {{"edges", {{{"edge", top}, {"radius", 1}, {"stops", {{{"position", 0}, {"radius", 1}}, {{"position", 1}, {"radius", 2}}}}}}}},
                    "INVALID_ARGUMENT", "body_edit.states_both_radius_radius", {{"edge", top}}, {top}},
                   {"no size", {{"edges", {{{"edge", top}}}}}, "INVALID_ARGUMENT", "body_edit.states_size_round"},
                   {"not an edge", {{"edges", {{{"edge", "bd:1"}, {"radius", 1}}}}}, "INVALID_ARGUMENT", "id_text.not_edge",
                    {{"text", "bd:1"}}, json::array()},
                   {"no such body", {{"edges", {{{"edge", "eg:9.0"}, {"radius", 1}}}}}, "UNKNOWN_ENTITY",
                    "entity.unknown_body", {{"id", "bd:9"}}, {"eg:9.0", "bd:9"}},
                   {"no such edge", {{"edges", {{{"edge", "eg:1.99"}, {"radius", 1}}}}}, "UNKNOWN_ENTITY",
                    "body_edge.missing", {{"body", "bd:1"}, {"edge", "eg:1.99"}}, {"eg:1.99", "bd:1"}},
                   {"named twice", {{"edges", {{{"edge", top}, {"radius", 1}}, {{"edge", top}, {"radius", 2}}}}},
                    "INVALID_ARGUMENT", "body_edit.fillet_edge_named_twice",
                    {{"same", "yes"}, {"edge", top}, {"other", top}}, {top, top}},
                   {"zero radius", {{"edges", {{{"edge", top}, {"radius", 0}}}}}, "SCHEMA_VALIDATION_FAILED"}});

  // A cylinder's seam has one face on both sides: no round or chamfer rests on it, and no search runs.
  const std::string cylinder = result_of("body.cylinder", {{"radius", 3}, {"height", 5}, {"origin", xyz(30, 0, 0)}})["bodyId"];
  // The cylinder's two rims are closed circles, so the edge that is not closed is the seam running
  // up its side.
  std::string seam;
  const json cylinder_edges = result_of("query.edges", {{"bodyId", cylinder}});
  for (const json& edge : cylinder_edges["edges"]) {
    if (!edge["closed"].get<bool>()) seam = edge["id"];
  }
  ASSERT_FALSE(seam.empty()) << cylinder_edges;
  // The first row has two problems, an edge of another body and a seam that cannot be rounded.
  // Ownership is what gets reported, so it is settled before the geometry is considered.
  expect_refusals("feature.fillet",
                  {{"edges of two bodies", {{"edges", {{{"edge", top}, {"radius", 1}}, {{"edge", seam}, {"radius", 1}}}}},
                    "INVALID_ARGUMENT", "body_edit.edge_belongs_fillet_already",
                    {{"edge", seam}, {"owner", cylinder}, {"body", "bd:1"}}, {seam, cylinder, "bd:1"}},
                   {"a seam", {{"edges", {{{"edge", seam}, {"radius", 1}}}}}, "INVALID_ARGUMENT",
                    "body_edit.fillet_edge_cannot_rest", {{"blamed", "yes"}, {"edge", seam}, {"count", 1}},
                    {seam, cylinder}, "body_edit.blend_edge_cannot_rest.hint"}});
  expect_refusals("feature.chamfer",
                  {{"a seam", {{"edges", {{{"edge", seam}, {"distance", 1}}}}}, "INVALID_ARGUMENT",
                    "body_edit.chamfer_edge_one_side", {{"known", "yes"}, {"edge", seam}}, {seam, cylinder}},
                   {"too large, previewed", {{"edges", {{{"edge", top}, {"distance", 11}}}}, {"preview", true}},
                    "RESULT_INVALID", "body_edit.chamfer_setback_too_large",
                    {{"blamed", "yes"}, {"edge", top}, {"count", 1}}, {top, "bd:1"}}});

  // Chamfers: symmetric (recorded without otherDistance) and with two setbacks.
  const json preview = ok("feature.chamfer", {{"edges", {{{"edge", top}, {"distance", 2}}}}, {"preview", true}});
  // A preview answers with the body and its bounds but has no feature id and no events, because
  // nothing is recorded.
  EXPECT_EQ(preview["result"]["preview"], true);
  EXPECT_EQ(preview["result"]["bodyId"], "bd:1");
  // Cutting one edge leaves the bounds alone, since the rest of the top and side faces still reach
  // 10.
  EXPECT_EQ(preview["result"]["boundingBox"]["max"], xyz(10, 10, 10));
  EXPECT_FALSE(preview["result"].contains("featureId"));
  // The events key may be absent or an empty list; value() with a default accepts both.
  EXPECT_TRUE(preview.value("events", json::array()).empty());
  const json cut = ok("feature.chamfer", {{"edges", {{{"edge", top}, {"distance", 2}}}}});
  // The box took 1, the undone fillet 2 and the cylinder 3. An undone step's number is not handed
  // out again, and the refusals and the preview in between took none.
  EXPECT_EQ(cut["result"]["featureId"], "ft:4");
  // A symmetric setback of 2 removes a triangular prism, 2 x 2 / 2 x 10 = 20, from 1000.
  EXPECT_NEAR(volume("bd:1"), 980, 1e-6);
  // The last listed feature is the chamfer just made, so this reads the arguments as recorded and
  // not as sent.
  const json recorded = result_of("query.features")["features"].back()["arguments"];
  EXPECT_FALSE(recorded["edges"][0].contains("otherDistance")) << recorded;
  ok("doc.undo");
  ok("feature.chamfer", {{"edges", {{{"edge", top}, {"distance", 2}, {"otherDistance", 3}}}}});
  // Setbacks of 2 and 3 remove 2 x 3 / 2 x 10 = 30. The cut is the same size whichever face takes
  // the larger setback, so the volume does not tell which one did.
  EXPECT_NEAR(volume("bd:1"), 970, 1e-6);
  EXPECT_EQ(last_step_label(), "Chamfer Box1");
}

TEST_F(DirectEdit, PressPullMovesTheTopAndKeepsTheFaceIds) {
  box(10, 20, 5);
  // The second argument is the direction along z: 1 finds the top face and -1, used in later
  // tests, the bottom.
  const std::string top = face_facing("bd:1", 1);
  const json preview = ok("feature.press_pull", {{"faces", {top}}, {"distance", 2}, {"preview", true}});
  EXPECT_EQ(preview["result"]["preview"], true);
  EXPECT_EQ(preview["result"]["boundingBox"]["max"], xyz(10, 20, 7));
  EXPECT_TRUE(preview.value("events", json::array()).empty());
  // Only the box counts as a history step. Opening the document adds none, and neither does the
  // preview.
  EXPECT_EQ(history_steps(), 1u);

  const json pulled = ok("feature.press_pull", {{"faces", {top}}, {"distance", 2}});
  const json& made = pulled["result"];
  EXPECT_EQ(made["featureId"], "ft:2");  // the preview drew no number
  EXPECT_EQ(made["bodyIds"], json::array({"bd:1"}));
  EXPECT_EQ(made["boundingBox"]["max"], xyz(10, 20, 7));
  // Moving a face renumbers nothing: the same six ids come back, so top stays usable in the
  // queries and edits that follow.
  EXPECT_EQ(face_set(made["faceIds"]["bd:1"]),
            std::set<std::string>({"fc:1.0", "fc:1.1", "fc:1.2", "fc:1.3", "fc:1.4", "fc:1.5"}));
  EXPECT_EQ(pulled["events"][0]["payload"]["bodyIds"], json::array({"bd:1"}));
  // The height goes from 5 to 7: 10 x 20 x 7 = 1400.
  EXPECT_NEAR(volume("bd:1"), 1400, 1e-6);
  EXPECT_EQ(last_step_label(), "Press Pull Box1");
  // The pulled face answers for the edit that moved it.
  const json dependents = result_of("query.provenance", {{"entity", top}})["dependents"];
  ASSERT_EQ(dependents.size(), 1u) << dependents;
  EXPECT_EQ(dependents[0]["command"], "feature.press_pull");
  EXPECT_EQ(dependents[0]["featureId"], "ft:2");
  EXPECT_EQ(dependents[0]["label"], "Press Pull Box1");

  ok("doc.undo");
  // The distance stays positive and side says which way to go: back moves the top from 5 down to
  // 3, leaving 10 x 20 x 3 = 600. The body stays like this for the refusals below.
  const json pressed = result_of("feature.press_pull", {{"faces", {top}}, {"distance", 2}, {"side", "back"}});
  EXPECT_EQ(pressed["boundingBox"]["max"], xyz(10, 20, 3));
  EXPECT_NEAR(volume("bd:1"), 600, 1e-6);

  // Becomes bd:2, which gives the refusals a real face, fc:2.0, that belongs to another body.
  box(4, 4, 4);
  // A face id needs both numbers, so fc:7 is rejected as text before any lookup. With two bodies
  // named, an absent owner is reported as unknown and an existing one as the wrong body. The press
  // of 3 equals the height left by the edit above, so it would consume everything. A distance of 0
  // is stopped by the schema.
  expect_refusals("feature.press_pull",
                  {{"not a face", {{"faces", {"fc:7"}}, {"distance", 1}}, "INVALID_ARGUMENT", "id_text.not_face",
                    {{"text", "fc:7"}}, json::array()},
                   {"a body", {{"faces", {"bd:1"}}, {"distance", 1}}, "INVALID_ARGUMENT", "id_text.not_face"},
                   {"faces of two bodies", {{"faces", {top, "fc:2.0"}}, {"distance", 1}}, "INVALID_ARGUMENT",
                    "body_edit.face_belongs_other_body",
                    {{"face", "fc:2.0"}, {"owner", "bd:2"}, {"body", "bd:1"}, {"command", "feature.press_pull"}},
                    {"fc:2.0", "bd:2", "bd:1"}},
                   {"the other body absent", {{"faces", {top, "fc:9.0"}}, {"distance", 1}}, "UNKNOWN_ENTITY",
                    "entity.unknown_body", {{"id", "bd:9"}}, {"fc:9.0", "bd:9"}},
                   {"no such face", {{"faces", {"fc:1.40"}}, {"distance", 1}}, "UNKNOWN_ENTITY", "body_face.missing",
                    {{"body", "bd:1"}, {"face", "fc:1.40"}}, {"fc:1.40", "bd:1"}},
                   {"one face twice", {{"faces", {top, top}}, {"distance", 1}}, "INVALID_ARGUMENT",
                    "named_twice.face_resolved", {{"id", top}}, {top}},
                   {"pressed through", {{"faces", {top}}, {"distance", 3}, {"side", "back"}}, "RESULT_INVALID"},
                   {"no distance", {{"faces", {top}}, {"distance", 0}}, "SCHEMA_VALIDATION_FAILED"}});
}

// Pressed as deep as the body or past it, a face leaves nothing: that is what the refusal says,
// however far past, and not that the neighbouring faces fail to stretch.
TEST_F(DirectEdit, APressThroughTheWholeBodySaysItConsumesTheBody) {
  box(10, 10, 10);
  const std::string top = face_facing("bd:1", 1);
  std::vector<RefusalCase> cases;
  // Exactly the full depth, a hair past it, clearly past it and far past it, all of which must
  // give the same reason.
  for (const double depth : {10.0, 10.0001, 10.5, 100.0}) {
    cases.push_back({"pressed through", {{"faces", {top}}, {"distance", depth}, {"side", "back"}}, "RESULT_INVALID",
                     "kernel.press_consumes_whole_body_nothing_left", nullptr, {"bd:1"}, "modify.reduced_to_nothing.hint"});
  }
  expect_refusals("feature.press_pull", cases);
  // Half a millimetre short of the full depth still builds, and it starts from a top at 10, so the
  // four refusals left the cube in place.
  const json pressed = result_of("feature.press_pull", {{"faces", {top}}, {"distance", 9.5}, {"side", "back"}});
  EXPECT_EQ(pressed["boundingBox"]["max"], xyz(10, 10, 0.5));
}

// A refused press leaves the part as it was to the last curve of its edges, which only its
// geometry's fingerprint shows: the document's, as query.diff reads it from the live document.
TEST_F(DirectEdit, ARefusedPressLeavesThePartAsItWas) {
  result_of("assembly.insert_standard_part", {{"part", "washer"}, {"size", "M3"}, {"standard", "iso_metric"}});
  // The saved copy is the fixed reference: each later diff compares the live part with this file.
  const std::string saved = (core->dir / "washer.kelvo").string();
  ok("doc.save", {{"path", saved}});
  // Takes a snapshot from two sources, the geometry part of the diff against the saved file and
  // the measurements of the body and of the face about to be pressed. Calling it before and after
  // the refusal gives two values to compare whole.
  const auto part = [&] {
    return json{result_of("query.diff", {{"before", saved}})["geometry"],
                result_of("query.measure", {{"entities", {"bd:1", "fc:1.1"}}})["entities"]};
  };
  const json before = part();
  // The part must match its own file to begin with. If it did not, an equal snapshot afterwards
  // would prove nothing about the press.
  ASSERT_EQ(before[0]["same"], true) << before;
  const json error = refused_unchanged("feature.press_pull", {{"faces", {"fc:1.1"}}, {"distance", 2}, {"side", "back"}});
  EXPECT_EQ(error["messageId"], "kernel.press_consumes_whole_body_nothing_left") << error;
  EXPECT_EQ(part(), before);
}

TEST_F(DirectEdit, APressThatPartsTheBodyKeepsTheLargerPieceAndAddsTheSmaller) {
  // A U: a 30 x 10 x 10 block with a 12 mm slot down to a 2 mm bridge, legs 10 and 8 mm wide.
  box(30, 10, 10);
  // The tool covers x from 10 to 22 and z from 2 to 10, over the full depth. That leaves one leg
  // from 0 to 10, one from 22 to 30 and the bridge under the slot.
  const std::string slot =
      result_of("body.box", {{"width", 12}, {"depth", 10}, {"height", 8}, {"origin", xyz(10, 0, 2)}})["bodyId"];
  ok("feature.combine", {{"target", "bd:1"}, {"tools", {slot}}, {"operation", "cut"}});
  const std::string bottom = face_facing("bd:1", -1);
  const json preview =
      result_of("feature.press_pull", {{"faces", {bottom}}, {"distance", 3}, {"side", "back"}, {"preview", true}});
  // Raising the bottom by 3 passes the top of the 2 mm bridge, so the bridge vanishes and the legs
  // come apart. The preview gives one box around both pieces, starting at z = 3.
  EXPECT_EQ(preview["boundingBox"]["min"], xyz(0, 0, 3));
  const std::size_t steps = history_steps();
  const json parted = ok("feature.press_pull", {{"faces", {bottom}}, {"distance", 3}, {"side", "back"}});
  const json& made = parted["result"];
  ASSERT_EQ(made["bodyIds"].size(), 2u) << made;
  // The target's id comes first and stays with the larger piece; the new id follows.
  EXPECT_EQ(made["bodyIds"][0], "bd:1");
  const std::string smaller = made["bodyIds"][1];
  EXPECT_EQ(parted["events"][0]["payload"]["bodyIds"], made["bodyIds"]);
  EXPECT_TRUE(made["faceIds"].contains(smaller)) << made;
  // Both legs are 7 high after the press: 10 x 10 x 7 = 700 for the wide one and 8 x 10 x 7 = 560
  // for the other.
  EXPECT_NEAR(volume("bd:1"), 700, 1e-6);
  EXPECT_NEAR(volume(smaller), 560, 1e-6);
  const std::string tree = result_of("query.tree").dump();
  EXPECT_NE(tree.find("\"Box1 (2)\""), std::string::npos) << tree;
  EXPECT_EQ(last_step_label(), "Press Pull Box1");
  // Splitting the body is still one step, so the single undo below has to rejoin the legs and take
  // the added body away.
  EXPECT_EQ(history_steps(), steps + 1);
  ok("doc.undo");
  EXPECT_NEAR(volume("bd:1"), 3000 - 960, 1e-6);
  // Uses ask, which returns the reply whether or not it succeeded, because a failed lookup of the
  // vanished body is the expected answer.
  EXPECT_FALSE(ask("query.measure", {{"entities", {smaller}}})["ok"].get<bool>());
}

TEST_F(DirectEdit, DeleteFaceHealsAFilletAndRefusesWhatCannotClose) {
  box(10, 10, 10);
  json all = json::array();
  for (int i = 0; i < 6; ++i) all.push_back("fc:1." + std::to_string(i));
  // With its top gone, a plain box has four upright sides that stay parallel in pairs however far
  // they are extended, so they cannot close the gap. Preview is turned down by the schema, since
  // this command has no such property.
  expect_refusals("feature.delete_face",
                  {{"every face", {{"faces", all}}, "RESULT_INVALID", "body_edit.removal_names_every_face",
                    {{"name", "Box1"}, {"body", "bd:1"}}, {"bd:1"}},
                   {"a plain box's top", {{"faces", {face_facing("bd:1", 1)}}}, "RESULT_INVALID",
                    "body_edit.neighbouring_faces_stretch_far_2", {{"name", "Box1"}, {"body", "bd:1"}}, {"bd:1"}},
                   {"no preview", {{"faces", {"fc:1.0"}}, {"preview", true}}, "SCHEMA_VALIDATION_FAILED"}});

  const std::string top = edges_at_height("bd:1", 10)[0];
  const json rounded = result_of("feature.fillet", {{"edges", {{{"edge", top}, {"radius", 2}}}}});
  std::string round_face;
  for (const json& id : rounded["faceIds"]) {
    if (!all.contains(id)) round_face = id;
  }
  ASSERT_FALSE(round_face.empty()) << rounded;
  const json healed = ok("feature.delete_face", {{"faces", {round_face}}});
  EXPECT_EQ(healed["result"]["bodyIds"], json::array({"bd:1"}));
  // The result has the six original face ids again: the neighbours of the round have grown back to
  // a sharp edge, and the volume returns to 1000.
  EXPECT_EQ(face_set(healed["result"]["faceIds"]["bd:1"]), face_set(all));
  EXPECT_NEAR(volume("bd:1"), 1000, 1e-6);
  EXPECT_EQ(last_step_label(), "Delete Face Box1");
  ok("doc.undo");
  // Undoing the deletion returns the filleted body and not the plain cube, since the fillet is an
  // earlier step of its own.
  EXPECT_NEAR(volume("bd:1"), 1000 - 40 + 10 * std::numbers::pi, 1e-3);
}

// A box whose four vertical edges are rounded: its top rim is one chain of eight tangent edges.
TEST_F(DirectEdit, FilletedVerticalsMakeOneTangentRim) {
  box(10, 10, 10);
  std::vector<std::string> top = edges_at_height("bd:1", 10);
  std::vector<std::string> bottom = edges_at_height("bd:1", 0);
  std::set<std::string> level(top.begin(), top.end());
  level.insert(bottom.begin(), bottom.end());
  json verticals = json::array();
  // A box has twelve edges, four at the top and four at the bottom; those in neither list are the
  // four uprights.
  for (int i = 0; i < 12; ++i) {
    const std::string id = "eg:1." + std::to_string(i);
    if (!level.contains(id)) verticals.push_back({{"edge", id}, {"radius", 2}});
  }
  ASSERT_EQ(verticals.size(), 4u);
  ok("feature.fillet", {{"edges", verticals}});
  const std::vector<std::string> rim = edges_at_height("bd:1", 10);
  const std::vector<std::string> lines = edges_at_height("bd:1", 10, "line");
  // Rounding the uprights turns each top corner into an arc, so four lines and four arcs form the
  // rim.
  ASSERT_EQ(rim.size(), 8u);
  ASSERT_FALSE(lines.empty());
  const json chain = result_of("query.tangent_chain", {{"edge", lines[0]}})["edges"];
  // Starting from a single line, the chain must go all the way round, because each arc meets its
  // neighbours without a corner.
  EXPECT_EQ(face_set(chain), std::set<std::string>(rim.begin(), rim.end()));
}

// Two sizes on one smooth rim: the kernel blends a tangent chain whole at the size its first edge
// brought, so a second edge of it at another size is refused naming both, in either order, and at
// the same size it changes nothing.
TEST_F(DirectEdit, SizesThatDisagreeAlongOneSmoothRimAreRefusedNamingBothEdges) {
  box(10, 10, 10);
  json verticals = json::array();
  for (const char* id : {"eg:1.4", "eg:1.5", "eg:1.6", "eg:1.7"}) verticals.push_back({{"edge", id}, {"radius", 2}});
  ok("feature.fillet", {{"edges", verticals}});
  // Any line and any arc of the rim will do: all eight edges belong to one chain, so the two need
  // not touch for their sizes to conflict.
  const std::string line = edges_at_height("bd:1", 10, "line")[0];
  const std::string arc = edges_at_height("bd:1", 10, "circle")[0];
  const auto cut = [](const std::string& edge, double distance) { return json{{"edge", edge}, {"distance", distance}}; };
  const auto round = [](const std::string& edge, double radius) { return json{{"edge", edge}, {"radius", radius}}; };
  // A radius that grows from 0.5 to 1 along the arc. Its first value equals the line's constant
  // 0.5 in the last case below, which is still refused: a law and a single radius count as
  // different sizes.
  const json law = {{"edge", arc}, {"stops", {{{"position", 0}, {"radius", 0.5}}, {{"position", 1}, {"radius", 1}}}}};
  // Expects one refusal whose edge is the one named first in the request and whose other is the
  // one that disagrees. The message id follows from the command, and the string stays alive as a
  // local while the row points into it.
  const auto differ = [&](const char* name, const char* command, json edges, const std::string& edge,
                          const std::string& other) {
    const std::string id = std::string("body_edit.") + (std::string(command) == "feature.chamfer" ? "chamfer" : "fillet") +
                           "_sizes_differ_on_chain";
    expect_refusals(command, {{name, {{"edges", std::move(edges)}}, "INVALID_ARGUMENT", id.c_str(),
                               {{"edge", edge}, {"other", other}}, {edge, other, "bd:1"}}});
  };
  differ("a line at 1 and an arc at 2", "feature.chamfer", {cut(line, 1), cut(arc, 2)}, line, arc);
  differ("the arc named first", "feature.chamfer", {cut(arc, 2), cut(line, 1)}, arc, line);
  // The arc's first setback equals the line's 1, so the difference lies in otherDistance alone:
  // both setbacks take part in the comparison.
  differ("an asymmetric setback beside a symmetric one", "feature.chamfer",
         {cut(line, 1), {{"edge", arc}, {"distance", 1}, {"otherDistance", 0.5}}}, line, arc);
  differ("rounds of 0.5 and 1", "feature.fillet", {round(line, 0.5), round(arc, 1)}, line, arc);
  differ("a radius beside a law", "feature.fillet", {round(line, 0.5), law}, line, arc);

  // The same size twice is the one blend the first edge makes alone.
  for (const auto& [command, alone, both] :
       {std::tuple{"feature.chamfer", json{cut(line, 1)}, json{cut(line, 1), cut(arc, 1)}},
        std::tuple{"feature.fillet", json{round(line, 1)}, json{round(line, 1), round(arc, 1)}}}) {
    // Builds the blend from one edge, measures it and undoes it, then builds it from both. Without
    // the undo the second blend would be cut into an already blended body.
    ok(command, {{"edges", alone}});
    const double once = volume("bd:1");
    ok("doc.undo");
    ok(command, {{"edges", both}});
    EXPECT_NEAR(volume("bd:1"), once, 1e-6) << command;
    ok("doc.undo");
  }
}

// A slot's outline (a line, a half circle running on from it, two lines) extruded: the sides run
// smoothly into the round end, so the edge between them is no corner for a round or a chamfer.
// Named among other edges it is refused by name, as alone, rather than passed over.
TEST_F(DirectEdit, AnEdgeNoBlendRestsOnIsRefusedByNameAmongOthers) {
  const std::string sketch = result_of("sketch.new", {{"plane", "XY"}})["sketchId"];
  // Builds one straight curve for the sketch from its two end points.
  const auto line = [](double x1, double y1, double x2, double y2) {
    return json{{"type", "line"}, {"start", xy(x1, y1)}, {"end", xy(x2, y2)}};
  };
  // The arc about 20, 5 runs from 20, 0 through 25, 5 to 20, 10. At both ends it heads the same
  // way as the line it meets, which makes those joins smooth; the two corners at x = 0 are sharp.
  ok("sketch.draw", {{"sketchId", sketch},
                     {"curves", {line(0, 0, 20, 0),
                                 {{"type", "arc"}, {"center", xy(20, 5)}, {"radius", 5}, {"startAngle", -90}, {"endAngle", 90}},
                                 line(20, 10, 0, 10), line(0, 10, 0, 0)}}});
  const json profiles = result_of("query.profiles", {{"sketchId", sketch}})["profiles"];
  const std::string slot = result_of("feature.extrude", {{"profiles", {profiles[0]["id"]}},
                                                         {"extent", {{"end", {{"type", "distance"}, {"distance", 5}}}}}})
                               ["bodyId"];
  std::string seam;
  const json listed = result_of("query.edges", {{"bodyId", slot}});
  for (const json& edge : listed["edges"]) {
    const json& p = edge["points"];
    // An upright edge needs at least two points, six numbers, and its first and last heights must
    // differ by more than 1. The size test comes first so that the indexing after it stays in
    // range.
    bool upright = p.size() >= 6 && std::abs(p[2].get<double>() - p[p.size() - 1].get<double>()) > 1;
    // All points must lie at x = 20, y = 0, where the lower line runs into the arc. The matching
    // smooth edge at y = 10 is passed over.
    for (std::size_t i = 0; i + 2 < p.size(); i += 3) {
      upright = upright && std::abs(p[i].get<double>() - 20) < 1e-9 && std::abs(p[i + 1].get<double>()) < 1e-9;
    }
    if (upright) seam = edge["id"];
  }
  ASSERT_FALSE(seam.empty());
  // The "line" filter leaves out the arc, so three straight top edges remain.
  const std::vector<std::string> rims = edges_at_height(slot, 5, "line");
  ASSERT_EQ(rims.size(), 3u);
  // Builds the edge list for the fillets. The seam goes in at second place, between edges that can
  // be rounded, so the refusal has to pick it out of the middle.
  const auto rounds = [&](bool with_seam) {
    json edges = json::array();
    for (const std::string& rim : rims) edges.push_back(json{{"edge", rim}, {"radius", 1}});
    if (with_seam) edges.insert(edges.begin() + 1, json{{"edge", seam}, {"radius", 1}});
    return edges;
  };
  json chamfers = json::array({{{"edge", rims[0]}, {"distance", 1}}, {{"edge", seam}, {"distance", 1}}});
  expect_refusals("feature.fillet",
                  {{"alone", {{"edges", {{{"edge", seam}, {"radius", 1}}}}}, "INVALID_ARGUMENT",
                    "body_edit.fillet_edge_smooth", {{"edge", seam}}, {seam, slot}, "body_edit.fillet_edge_smooth.hint"},
                   {"among three others", {{"edges", rounds(true)}}, "INVALID_ARGUMENT", "body_edit.fillet_edge_smooth",
                    {{"edge", seam}}, {seam, slot}, "body_edit.fillet_edge_smooth.hint"},
                   {"among others, previewed", {{"edges", rounds(true)}, {"preview", true}}, "INVALID_ARGUMENT",
                    "body_edit.fillet_edge_smooth", {{"edge", seam}}, {seam, slot}, "body_edit.fillet_edge_smooth.hint"}});
  expect_refusals("feature.chamfer",
                  {{"beside another", {{"edges", chamfers}}, "INVALID_ARGUMENT", "body_edit.chamfer_edge_smooth",
                    {{"edge", seam}}, {seam, slot}, "body_edit.chamfer_edge_smooth.hint"}});
  // The refusal is checked down to its wording here, through ask, since the rows above compare
  // message ids and not the text.
  EXPECT_EQ(ask("feature.chamfer", {{"edges", chamfers}})["error"]["message"],
            "Edge " + seam + " is where two faces meet smoothly, tangent to each other, so there is no corner there "
            "for a chamfer to cut.");
  // The other three build, and what is recorded is what was rounded.
  ok("feature.fillet", {{"edges", rounds(false)}});
  // The stored edges must equal the request in content and order: the fillet may run on along
  // tangent edges, but that does not add them to the recorded arguments.
  EXPECT_EQ(result_of("query.features")["features"].back()["arguments"]["edges"], rounds(false));
}

TEST_F(DirectEdit, CombineSplitsACutAndJoinsDisjointBodies) {
  // A bar 62 long with a section of 1 x 1. The two slabs are 3 x 3 across and start at -1, so they
  // overhang it on all sides and cut right through at x = 10 to 11 and 41 to 42.
  box(62, 1, 1);
  const std::string slab_a = result_of("body.box", {{"width", 1}, {"depth", 3}, {"height", 3}, {"origin", xyz(10, -1, -1)}})["bodyId"];
  const std::string slab_b = result_of("body.box", {{"width", 1}, {"depth", 3}, {"height", 3}, {"origin", xyz(41, -1, -1)}})["bodyId"];
  const std::size_t steps = history_steps();
  const json cut = ok("feature.combine", {{"target", "bd:1"}, {"tools", {slab_a, slab_b}}, {"operation", "cut"}});
  const json& made = cut["result"];
  ASSERT_EQ(made["bodyIds"].size(), 3u) << made;
  // The target keeps its id, and the tools are used up because keepTools was not given.
  EXPECT_EQ(made["bodyIds"][0], "bd:1");
  EXPECT_EQ(made["removedBodyIds"], json::array({slab_a, slab_b}));
  // The event has to name all bodies that changed: the pieces first, then the two tools that are
  // gone.
  json changed = made["bodyIds"];
  changed.push_back(slab_a);
  changed.push_back(slab_b);
  EXPECT_EQ(cut["events"][0]["payload"]["bodyIds"], changed);
  EXPECT_EQ(made["boundingBox"]["min"], xyz(0, 0, 0));
  EXPECT_EQ(made["boundingBox"]["max"], xyz(62, 1, 1));
  // The pieces run from 0 to 10, 11 to 41 and 42 to 62. The longest, 30, keeps bd:1, and the new
  // bodies follow by size, 20 and then 10, not by position.
  EXPECT_NEAR(volume("bd:1"), 30, 1e-6);
  EXPECT_NEAR(volume(made["bodyIds"][1]), 20, 1e-6);
  EXPECT_NEAR(volume(made["bodyIds"][2]), 10, 1e-6);
  const std::string tree = result_of("query.tree").dump();
  EXPECT_NE(tree.find("\"Box1 (2)\""), std::string::npos) << tree;
  EXPECT_NE(tree.find("\"Box1 (3)\""), std::string::npos) << tree;
  EXPECT_EQ(last_step_label(), "Cut Box1");
  EXPECT_EQ(history_steps(), steps + 1);
  ok("doc.undo");
  EXPECT_NEAR(volume("bd:1"), 62, 1e-6);
  // The undo gives back the consumed tool at its full 1 x 3 x 3 = 9, and the two extra pieces go.
  EXPECT_NEAR(volume(slab_a), 9, 1e-6);
  EXPECT_FALSE(ask("query.measure", {{"entities", {made["bodyIds"][1]}}})["ok"].get<bool>());

  // Disjoint cubes: a join makes one body of both, an intersect leaves nothing, a cut meets nothing.
  const std::string small = result_of("body.box", {{"width", 5}, {"depth", 5}, {"height", 5}, {"origin", xyz(100, 0, 0)}})["bodyId"];
  const std::string big = result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}, {"origin", xyz(200, 0, 0)}})["bodyId"];
  // substr(3) drops "bd:" and leaves the number, which also ends the box's name, so no number has
  // to be written out here. Apart from the two empty results, the rows are requests refused for
  // what they name or leave out.
  expect_refusals(
      "feature.combine",
      {{"a cut that meets nothing", {{"target", big}, {"tools", {small}}, {"operation", "cut"}}, "NOTHING_TO_MEET",
        "body_edit.tools_meet_cut_would", {{"name", "Box" + big.substr(3)}, {"target", big}}, {big}},
       {"an intersect of disjoint bodies", {{"target", big}, {"tools", {small}}, {"operation", "intersect"}},
        "RESULT_INVALID", "body_edit.combine_leaves_nothing",
        {{"operation", "intersect"}, {"name", "Box" + big.substr(3)}, {"id", big}}, {big}},
       {"the target as a tool", {{"target", big}, {"tools", {small, big}}, {"operation", "join"}}, "INVALID_ARGUMENT",
        "body_edit.target_also_named_tool", {{"target", big}}, {big}},
       {"a tool twice", {{"target", big}, {"tools", {small, small}}, {"operation", "join"}}, "INVALID_ARGUMENT",
        "named_twice.tools", {{"id", small}}, {small}},
       {"no such tool", {{"target", big}, {"tools", {"bd:99"}}, {"operation", "join"}}, "UNKNOWN_ENTITY",
        "entity.unknown_body", {{"id", "bd:99"}}, {"bd:99"}},
       {"a target that is no id", {{"target", "box"}, {"tools", {small}}, {"operation", "join"}}, "UNKNOWN_ENTITY",
        "entity.unknown_body", {{"id", "box"}}, json::array()},
       {"no operation", {{"target", big}, {"tools", {small}}}, "SCHEMA_VALIDATION_FAILED"}});
  // With keepTools the small cube stays a body of its own next to the join, so nothing is listed
  // as removed.
  const json kept = result_of("feature.combine", {{"target", big}, {"tools", {small}}, {"operation", "join"}, {"keepTools", true}});
  EXPECT_EQ(kept["removedBodyIds"], json::array());
  EXPECT_NEAR(volume(small), 125, 1e-6);
  // Goes back to two plain cubes, so that the same join can be repeated with its tool consumed.
  ok("doc.undo");
  const json joined = result_of("feature.combine", {{"target", big}, {"tools", {small}}, {"operation", "join"}});
  EXPECT_EQ(joined["bodyIds"], json::array({big}));
  EXPECT_EQ(joined["removedBodyIds"], json::array({small}));
  // 1000 + 125: the cubes do not touch, yet they now count as one body with two pieces.
  EXPECT_NEAR(volume(big), 1125, 1e-6);
  EXPECT_EQ(last_step_label(), "Join Box" + big.substr(3));
  // Inside the joined body's bounds, between its two cubes: the cut is made and removes nothing.
  const std::string between = result_of("body.box", {{"width", 2}, {"depth", 2}, {"height", 2}, {"origin", xyz(150, 0, 0)}})["bodyId"];
  expect_refusals("feature.combine", {{"a cut between the pieces", {{"target", big}, {"tools", {between}}, {"operation", "cut"}},
                                       "NOTHING_TO_MEET", "body_edit.tools_meet_cut_would",
                                       {{"name", "Box" + big.substr(3)}, {"target", big}}, {big}}});
  // The refused cut leaves its tool in place: 2 x 2 x 2 = 8.
  EXPECT_NEAR(volume(between), 8, 1e-6);
}

TEST_F(DirectEdit, HollowACubeOnEachSide) {
  box(20, 20, 20);
  const std::set<std::string> skin = {"fc:1.0", "fc:1.1", "fc:1.2", "fc:1.3", "fc:1.4", "fc:1.5"};
  const json preview = ok("feature.hollow", {{"body", "bd:1"}, {"thickness", 2}, {"side", "outward"}, {"preview", true}});
  // The whole result is compared, so an extra key such as a feature id would fail here as well.
  EXPECT_EQ(preview["result"], json({{"preview", true}, {"bodyId", "bd:1"},
                                     {"boundingBox", {{"min", xyz(-2, -2, -2)}, {"max", xyz(22, 22, 22)}}}}));
  EXPECT_TRUE(preview.value("events", json::array()).empty());

  // One row per side: the expected volume, how far the outside moves on each face, and whether the
  // six original face ids survive.
  struct Case {
    const char* side;
    double volume;
    double grows;
    bool keeps_skin;
  };
  // A middle wall of 2 puts 1 on each side: 22^3 - 18^3.
  for (const Case& c : {Case{"inward", 3904, 0, true}, Case{"outward", 5824, 2, true}, Case{"middle", 4816, 1, false}}) {
    SCOPED_TRACE(c.side);
    const json hollowed = ok("feature.hollow", {{"body", "bd:1"}, {"thickness", 2}, {"side", c.side}});
    const json& made = hollowed["result"];
    // The number is checked on the first round alone, because undone steps keep theirs and the
    // later rounds get higher ones.
    if (std::string(c.side) == "inward") EXPECT_EQ(made["featureId"], "ft:2");  // the preview drew no number
    EXPECT_EQ(made["boundingBox"]["min"], xyz(-c.grows, -c.grows, -c.grows));
    EXPECT_EQ(made["boundingBox"]["max"], xyz(20 + c.grows, 20 + c.grows, 20 + c.grows));
    const std::set<std::string> faces = face_set(made["faceIds"]);
    // Six faces outside and six around the void.
    EXPECT_EQ(faces.size(), 12u);
    std::size_t kept = 0;
    for (const std::string& id : skin) kept += faces.count(id);
    // Inward, the old skin stays as the outside; outward, it becomes the wall of the void. A
    // middle wall moves away from it both ways, so none of its ids remain.
    EXPECT_EQ(kept, c.keeps_skin ? 6u : 0u) << made["faceIds"];
    EXPECT_EQ(hollowed["events"][0]["payload"]["bodyIds"], json::array({"bd:1"}));
    EXPECT_NEAR(volume("bd:1"), c.volume, 1e-6);
    EXPECT_EQ(last_step_label(), "Hollow Box1");
    if (std::string(c.side) == "inward") {
      // The void's faces look inward, into material that hides them.
      const json mesh = result_of("query.tessellate", {{"bodyId", "bd:1"}});
      std::size_t enclosed = 0;
      for (const json& flag : mesh["faceEnclosed"]) enclosed += flag.get<bool>() ? 1 : 0;
      EXPECT_EQ(enclosed, 6u) << mesh["faceEnclosed"];
    }
    // Returns to the solid cube; otherwise the next side would hollow an already hollow body.
    ok("doc.undo");
  }
  // A middle wall is split in two, so 0.0000015 would put 0.00000075 on each side, under the
  // stated minimum of 0.000002 for the whole. A wall of 12 from two opposite sides needs 24 of the
  // 20 there are. The spacing option edgeLength is refused on this exact body. An id of the wrong
  // kind and plain text both fail as not a body.
  expect_refusals(
      "feature.hollow",
      {{"a middle wall too thin", {{"body", "bd:1"}, {"thickness", 0.0000015}, {"side", "middle"}}, "INVALID_ARGUMENT",
        "body_edit.hollow_middle_wall_too_thin", {{"minimum", "0.000002"}}, {"bd:1"}},
       {"edgeLength on exact geometry", {{"body", "bd:1"}, {"thickness", 1}, {"edgeLength", 1}}, "INVALID_ARGUMENT",
        "body_edit.edgelength_spaces_new_surface", {{"body", "bd:1"}}, {"bd:1"}},
       {"too thick", {{"body", "bd:1"}, {"thickness", 12}}, "RESULT_INVALID", "body_edit.wall_too_thick_body",
        json::object(), {"bd:1"}},
       // Walls too thin fail in the builders as walls too thick do; a thicker one that builds tells them apart.
       {"too thin inward", {{"body", "bd:1"}, {"thickness", 0.001}}, "RESULT_INVALID",
        "kernel.wall_too_thin_skins_apart", {{"thickness", "0.001"}, {"probe", "0.05"}}, {"bd:1"},
        "body_edit.wall_too_thin.hint"},
       {"too thin outward", {{"body", "bd:1"}, {"thickness", 0.000001}, {"side", "outward"}}, "RESULT_INVALID",
        "kernel.wall_too_thin_skins_apart", {{"thickness", "1e-06"}, {"probe", "0.05"}}, {"bd:1"},
        "body_edit.wall_too_thin.hint"},
       {"a face", {{"body", "fc:1.0"}, {"thickness", 1}}, "INVALID_ARGUMENT", "id_text.not_body",
        {{"text", "fc:1.0"}}, {"fc:1.0"}},
       {"no id", {{"body", "one"}, {"thickness", 1}}, "INVALID_ARGUMENT", "id_text.not_body", {{"text", "one"}},
        json::array()},
       {"no such body", {{"body", "bd:9"}, {"thickness", 1}}, "UNKNOWN_ENTITY", "entity.unknown_body", {{"id", "bd:9"}},
        {"bd:9"}}});
  // The same wall a thin thing cannot take, on a body of two pieces: the kernel's reason and remedy.
  result_of("body.box", {{"width", 2}, {"depth", 2}, {"height", 2}, {"origin", xyz(40, 0, 0)}});
  // The joined body has two pieces of very different size. A wall of 2 leaves a 16 mm void in the
  // large cube but needs 4 mm in the 2 mm one.
  result_of("feature.combine", {{"target", "bd:1"}, {"tools", {"bd:2"}}, {"operation", "join"}});
  const json error = refused_unchanged("feature.hollow", {{"body", "bd:1"}, {"thickness", 2}});
  EXPECT_EQ(error["messageId"], "body_edit.hollow_kernel_refused") << error;
  EXPECT_EQ(error["messageArgs"]["remedy"], "given") << error;
  // The remedy is a message nested inside the arguments. The next lines check that it gives an
  // instruction and that the hint shown to the user ends with the same words.
  const std::string remedy = error["messageArgs"]["remedyText"]["message"];
  EXPECT_TRUE(remedy.starts_with("Use ")) << error;
  EXPECT_TRUE(error["hint"].get<std::string>().ends_with(remedy)) << error;
}

TEST_F(DirectEdit, ShellOpensATopAndLeavesOtherPiecesSolid) {
  box(20, 20, 20);
  const std::string top = face_facing("bd:1", 1);
  const std::string bottom = face_facing("bd:1", -1);
  const json preview = ok("feature.shell", {{"faces", {top}}, {"thickness", 1}, {"preview", true}});
  EXPECT_EQ(preview["result"]["boundingBox"]["max"], xyz(20, 20, 20));
  EXPECT_TRUE(preview.value("events", json::array()).empty());
  // The general wall is 1 and the bottom gets 3 of its own. With the top open the void is 18 x 18
  // x 17, since 20 - 3 = 17.
  const json shelled = ok("feature.shell", {{"faces", {top}}, {"thickness", 1},
                                            {"wallThicknesses", {{{"face", bottom}, {"thickness", 3}}}}});
  const json& made = shelled["result"];
  EXPECT_EQ(made["featureId"], "ft:2");
  EXPECT_EQ(made["piecesLeftSolid"], 0);
  // The opened face keeps its id in the result, so top can still be named afterwards.
  EXPECT_TRUE(face_set(made["faceIds"]).contains(top)) << made;
  EXPECT_NEAR(volume("bd:1"), 8000 - 18 * 18 * 17, 1e-6);
  EXPECT_EQ(last_step_label(), "Shell Box1");
  ok("doc.undo");

  json all = json::array();
  for (int i = 0; i < 6; ++i) all.push_back("fc:1." + std::to_string(i));
  // Becomes bd:2, so fc:2.0 exists and the rows about another body fail on ownership and not on a
  // missing face.
  box(4, 4, 4);
  // Opening all six faces would leave no wall, so that is refused as an argument before any
  // geometry is tried. A separate thickness makes sense only for a face that stays, so top cannot
  // be both opened and given a wall, and a face can be given a wall once. Near the limits,
  // 0.0000015 is refused as a middle wall by its stated minimum, while 0.000001 on the default
  // side gets as far as the kernel.
  expect_refusals(
      "feature.shell",
      {{"every face", {{"faces", all}, {"thickness", 1}}, "INVALID_ARGUMENT", "body_edit.shell_opens_every_face",
        {{"body", "bd:1"}, {"count", 6}}, {"bd:1"}},
       {"a face twice", {{"faces", {top, top}}, {"thickness", 1}}, "INVALID_ARGUMENT", "body_edit.shell_face_named_twice",
        {{"same", "yes"}, {"face", top}, {"other", top}}, {top, top}},
       {"a wall on an opened face", {{"faces", {top}}, {"thickness", 1}, {"wallThicknesses", {{{"face", top}, {"thickness", 2}}}}},
        "INVALID_ARGUMENT", "body_edit.being_opened_shell_wall", {{"face", top}}, {top, top, "bd:1"}},
       {"a wall twice", {{"faces", {top}}, {"thickness", 1},
                         {"wallThicknesses", {{{"face", bottom}, {"thickness", 2}}, {{"face", bottom}, {"thickness", 3}}}}},
        "INVALID_ARGUMENT", "body_edit.shell_wall_named_twice", {{"same", "yes"}, {"face", bottom}, {"other", bottom}},
        {bottom, bottom}},
       {"a wall on another body", {{"faces", {top}}, {"thickness", 1}, {"wallThicknesses", {{{"face", "fc:2.0"}, {"thickness", 2}}}}},
        "INVALID_ARGUMENT", "body_edit.face_belongs_shell_hollowing", {{"face", "fc:2.0"}, {"owner", "bd:2"}, {"body", "bd:1"}},
        {"fc:2.0", "bd:2", "bd:1"}},
       {"a wall that is no face", {{"faces", {top}}, {"thickness", 1}, {"wallThicknesses", {{{"face", "bd:1"}, {"thickness", 2}}}}},
        "INVALID_ARGUMENT", "id_text.not_face", {{"text", "bd:1"}}, json::array(), "id_text.not_face.hint_modify"},
       {"faces of two bodies", {{"faces", {top, "fc:2.0"}}, {"thickness", 1}}, "INVALID_ARGUMENT",
        "body_edit.face_belongs_shell_already", {{"face", "fc:2.0"}, {"owner", "bd:2"}, {"body", "bd:1"}},
        {"fc:2.0", "bd:2", "bd:1"}},
       {"no such face", {{"faces", {"fc:1.40"}}, {"thickness", 1}}, "UNKNOWN_ENTITY", "body_face.missing",
        {{"body", "bd:1"}, {"face", "fc:1.40"}, {"count", 6}}, {"fc:1.40", "bd:1"}, "body_face.missing_counted.hint"},
       {"no such body", {{"faces", {"fc:9.0"}}, {"thickness", 1}}, "UNKNOWN_ENTITY", "entity.unknown_body",
        {{"id", "bd:9"}}, {"fc:9.0", "bd:9"}},
       {"a middle wall too thin", {{"faces", {top}}, {"thickness", 0.0000015}, {"side", "middle"}}, "INVALID_ARGUMENT",
        "body_edit.shell_middle_wall_too_thin", {{"minimum", "0.000002"}}, {"bd:1"}},
       {"too thin for the kernel", {{"faces", {top}}, {"thickness", 0.000001}}, "RESULT_INVALID",
        "kernel.wall_too_thin_skins_apart", {{"thickness", "1e-06"}, {"probe", "0.05"}}, {"bd:1"},
        "body_edit.wall_too_thin.hint"}});

  // Two separate boxes as one body: a shell opened on one box leaves the other solid.
  const std::string far_box = result_of("body.box", {{"width", 4}, {"depth", 4}, {"height", 4}, {"origin", xyz(50, 0, 0)}})["bodyId"];
  // The plain cube and a 4 mm cube at x = 50 become one body, and top still names the large cube's
  // face.
  result_of("feature.combine", {{"target", "bd:1"}, {"tools", {far_box}}, {"operation", "join"}});
  const json pieces = result_of("feature.shell", {{"faces", {top}}, {"thickness", 1}});
  EXPECT_EQ(pieces["piecesLeftSolid"], 1);
  // No face has its own thickness this time, so the void is 18 x 18 x 19 = 6156, and the untouched
  // cube adds 4^3 = 64: 8000 - 6156 + 64 = 1908.
  EXPECT_NEAR(volume("bd:1"), 8000 - 18 * 18 * 19 + 64, 1e-6);
}

// A wall opened in a body that is already a thin shell, past half that shell's thickness, is one the
// library's offset builder faults on: the core refuses it as too thick, keeps the body as it was and
// goes on answering; a thinner wall on the same body is built.
TEST_F(DirectEdit, AShellTooThickForAThinWalledBodyIsRefusedAndAThinnerOneBuilt) {
  result_of("body.box", {{"width", 1}, {"depth", 2}, {"height", 4}, {"origin", xyz(6, 0, 0)}});
  // Grows a wall of 0.5 around the box, so the box's own 1 x 2 x 4 becomes the void. Half of that
  // wall, 0.25, is the limit the inward cases below exceed.
  result_of("feature.shell", {{"faces", {"fc:1.2"}}, {"side", "outward"}, {"thickness", 0.5}});
  const double shelled = volume("bd:1");
  // The four refusals share these arguments, a reason and a remedy, so one value serves all the
  // rows.
  const json too_thick = {
      {"reason", {{"message", "that thickness is too large for the geometry \u2014 the wall would eat through the far "
                              "side of the body."}}},
      {"remedy", "given"},
      {"remedyText", {{"message", "Use a thinner wall, or open a different face."}}}};
  std::vector<RefusalCase> refusals;
  // 0.26 lies just past the 0.25 limit, and the others go further towards the full 0.5.
  for (const double thickness : {0.26, 0.375, 0.45}) {
    refusals.push_back({"inward past half the wall", {{"faces", {"fc:1.7"}}, {"side", "inward"}, {"thickness", thickness}},
                        "RESULT_INVALID", "body_edit.shell_kernel_refused", too_thick, {"bd:1"}});
  }
  refusals.push_back({"a middle wall past the whole of it", {{"faces", {"fc:1.7"}}, {"side", "middle"}, {"thickness", 0.75}},
                      "RESULT_INVALID", "body_edit.shell_kernel_refused", too_thick, {"bd:1"}});
  expect_refusals("feature.shell", refusals);
  // Compared exactly, without a tolerance: a body that was not touched must measure the same to
  // the last bit.
  EXPECT_EQ(volume("bd:1"), shelled);
  EXPECT_EQ(last_step_label(), "Shell Box1");

  // 0.2 is under half the wall, so this one builds and hollows the wall itself, which lowers the
  // volume.
  ok("feature.shell", {{"faces", {"fc:1.7"}}, {"side", "inward"}, {"thickness", 0.2}});
  EXPECT_LT(volume("bd:1"), shelled);
  ok("doc.undo");
  EXPECT_EQ(volume("bd:1"), shelled);
  ok("doc.undo");
  // The second undo removes the outward shell as well, back to the solid 1 x 2 x 4 = 8.
  EXPECT_NEAR(volume("bd:1"), 8, 1e-9);
}

// Walls that meet across a thin bridge, where the library builds them: the wall comes back from the
// copy of the core it is first built in, and is then built in the core.
TEST_F(DirectEdit, AShellWhoseWallsMeetAcrossAThinBridgeIsBuilt) {
  box(10, 10, 10);
  // The tool overhangs the cube in y and at the top, and covers x from 4 to 6 from z = 0.5 upward.
  // That leaves two legs 4 wide, joined by a bridge 0.5 thick.
  result_of("body.box", {{"width", 2}, {"depth", 12}, {"height", 11}, {"origin", xyz(4, -1, 0.5)}});
  result_of("feature.combine", {{"target", "bd:1"}, {"tools", {"bd:2"}}, {"operation", "cut"}});
  // The cut gives the faces it splits new numbers, so the top is looked for past gaps.
  std::string top;
  // Uses ask because a number with no face is expected here and must not fail the test. The search
  // ends at the first face found or after 40 numbers.
  for (int i = 0; i < 40 && top.empty(); ++i) {
    const std::string id = "fc:1." + std::to_string(i);
    const json reply = ask("query.measure", {{"entities", {id}}});
    const json row = reply["ok"].get<bool>() ? reply["result"]["entities"][0] : json::object();
    // The type is checked before z is read, since a row may have no normal or one that is not an
    // object. The empty object made for a failed reply drops out at contains.
    if (row.contains("normal") && row["normal"].is_object() && row["normal"]["z"] == 1) top = id;
  }
  ok("feature.shell", {{"faces", {top}}, {"thickness", 0.4}});
  // The cube less the slot is 1000 - 190 = 810. The opened leg is emptied by 3.2 x 9.2 x 9.6 =
  // 282.624 and the closed one by 3.2 x 9.2 x 9.2 = 270.848, which leaves 256.528. Two walls of
  // 0.4 do not fit in the 0.5 bridge, so it stays solid.
  EXPECT_NEAR(volume("bd:1"), 256.528, 1e-3);
  EXPECT_EQ(last_step_label(), "Shell Box1");
}

TEST_F(DirectEdit, SchemasListEachCommandOnce) {
  const json listed = result_of("query.commands", {{"filter", "feature."}, {"limit", 200}});
  // The lookups below need the whole family on one page; a cut-off list could lack a command and
  // fail with a misleading empty set.
  ASSERT_EQ(listed["truncated"], false) << "the family outgrew one page";
  ASSERT_TRUE(listed.contains("commands")) << listed;
  std::map<std::string, std::set<std::string>> properties;
  for (const json& command : listed["commands"]) {
    std::set<std::string> names;
    for (const auto& [name, value] : command["schema"]["properties"].items()) names.insert(name);
    properties[command["name"]] = names;
    // Fillet counts as a changing command even though it accepts preview.
    if (command["name"] == "feature.fillet") EXPECT_EQ(command["readOnly"], false);
  }
  // The sets are compared whole, so adding or removing a property in a schema fails here until the
  // list is updated. This command has no preview, which agrees with the refusal in the delete face
  // test.
  EXPECT_EQ(properties["feature.delete_face"], std::set<std::string>({"faces", "group", "expressions"}));
  EXPECT_EQ(properties["feature.press_pull"],
            std::set<std::string>({"faces", "side", "distance", "group", "preview", "expressions"}));
  EXPECT_EQ(properties["feature.fillet"], std::set<std::string>({"edges", "group", "preview", "expressions"}));
  EXPECT_EQ(properties["feature.chamfer"], std::set<std::string>({"edges", "group", "preview", "expressions"}));
  EXPECT_EQ(properties["feature.combine"],
            std::set<std::string>({"target", "tools", "operation", "keepTools", "group", "expressions"}));
  EXPECT_EQ(properties["feature.hollow"],
            std::set<std::string>({"body", "side", "thickness", "edgeLength", "group", "preview", "expressions"}));
  EXPECT_EQ(properties["feature.shell"],
            std::set<std::string>({"faces", "side", "thickness", "wallThicknesses", "group", "preview", "expressions"}));
}

}  // namespace
}  // namespace kelvo
