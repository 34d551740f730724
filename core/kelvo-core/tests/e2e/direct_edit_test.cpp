// The direct edits end to end on the real kelvo-core: fillet, chamfer, press-pull and delete face
// on boxes whose volumes are known, undone, previewed and refused with their exact codes and texts.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

constexpr double kPi = 3.14159265358979323846;

class DirectEdit : public CoreSession {
 protected:
  void SetUp() override {
    start();
    result_of("doc.new");
  }

  std::string box(double width, double depth, double height) {
    return result_of("body.box", {{"width", width}, {"depth", depth}, {"height", height}})["bodyId"];
  }
  // The body's edges whose every point lies at height z, from query.edges.
  std::vector<std::string> edges_at_height(const std::string& body, double z, const char* curve = nullptr) {
    std::vector<std::string> found;
    const json listed = result_of("query.edges", {{"bodyId", body}});
    for (const json& edge : listed["edges"]) {
      bool level = true;
      for (std::size_t i = 2; i < edge["points"].size(); i += 3) {
        level = level && std::abs(edge["points"][i].get<double>() - z) < 1e-9;
      }
      if (level && (!curve || edge["curve"] == curve)) found.push_back(edge["id"]);
    }
    if (found.empty()) ADD_FAILURE() << "no edge of " << body << " at " << z << ": " << listed;
    return found;
  }
  // The body's face whose measured normal is (0, 0, nz).
  std::string face_facing(const std::string& body, double nz) {
    for (int i = 0; i < 64; ++i) {
      const std::string id = "fc:" + body.substr(3) + "." + std::to_string(i);
      const json reply = ask("query.measure", {{"entities", {id}}});
      if (!reply["ok"].get<bool>()) break;
      const json& row = reply["result"]["entities"][0];
      if (row.contains("normal") && row["normal"].is_object() && std::abs(row["normal"]["z"].get<double>() - nz) < 1e-9) {
        return id;
      }
    }
    ADD_FAILURE() << "no face of " << body << " faces " << nz;
    return {};
  }
  std::set<std::string> face_set(const json& ids) { return {ids.begin(), ids.end()}; }
};

TEST_F(DirectEdit, FilletAndChamferACubeEdgeUndoAndRefuse) {
  box(10, 10, 10);
  const std::string top = edges_at_height("bd:1", 10)[0];
  const json rounded = ok("feature.fillet", {{"edges", {{{"edge", top}, {"radius", 2}}}}});
  EXPECT_EQ(rounded["result"]["bodyId"], "bd:1");
  EXPECT_EQ(rounded["result"]["featureId"], "ft:2");
  EXPECT_EQ(rounded["result"]["faceIds"].size(), 7u);
  EXPECT_EQ(event_types(rounded), std::vector<std::string>{"geometry.changed"});
  EXPECT_EQ(rounded["events"][0]["payload"]["bodyIds"], json::array({"bd:1"}));
  EXPECT_NEAR(volume("bd:1"), 1000 - 40 + 10 * kPi, 1e-3);
  EXPECT_EQ(last_step_label(), "Fillet Box1");
  ok("doc.undo");
  EXPECT_NEAR(volume("bd:1"), 1000, 1e-6);

  // A size the geometry cannot take: one edge is blamed at once, and of two the one that fails alone.
  const std::vector<std::string> others = edges_at_height("bd:1", 0);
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
  std::string seam;
  const json cylinder_edges = result_of("query.edges", {{"bodyId", cylinder}});
  for (const json& edge : cylinder_edges["edges"]) {
    if (!edge["closed"].get<bool>()) seam = edge["id"];
  }
  ASSERT_FALSE(seam.empty()) << cylinder_edges;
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
  EXPECT_EQ(preview["result"]["preview"], true);
  EXPECT_EQ(preview["result"]["bodyId"], "bd:1");
  EXPECT_EQ(preview["result"]["boundingBox"]["max"], xyz(10, 10, 10));
  EXPECT_FALSE(preview["result"].contains("featureId"));
  EXPECT_TRUE(preview.value("events", json::array()).empty());
  const json cut = ok("feature.chamfer", {{"edges", {{{"edge", top}, {"distance", 2}}}}});
  EXPECT_EQ(cut["result"]["featureId"], "ft:4");
  EXPECT_NEAR(volume("bd:1"), 980, 1e-6);
  const json recorded = result_of("query.features")["features"].back()["arguments"];
  EXPECT_FALSE(recorded["edges"][0].contains("otherDistance")) << recorded;
  ok("doc.undo");
  ok("feature.chamfer", {{"edges", {{{"edge", top}, {"distance", 2}, {"otherDistance", 3}}}}});
  EXPECT_NEAR(volume("bd:1"), 970, 1e-6);
  EXPECT_EQ(last_step_label(), "Chamfer Box1");
}

TEST_F(DirectEdit, PressPullMovesTheTopAndKeepsTheFaceIds) {
  box(10, 20, 5);
  const std::string top = face_facing("bd:1", 1);
  const json preview = ok("feature.press_pull", {{"faces", {top}}, {"distance", 2}, {"preview", true}});
  EXPECT_EQ(preview["result"]["preview"], true);
  EXPECT_EQ(preview["result"]["boundingBox"]["max"], xyz(10, 20, 7));
  EXPECT_TRUE(preview.value("events", json::array()).empty());
  EXPECT_EQ(history_steps(), 1u);

  const json pulled = ok("feature.press_pull", {{"faces", {top}}, {"distance", 2}});
  const json& made = pulled["result"];
  EXPECT_EQ(made["featureId"], "ft:2");  // the preview drew no number
  EXPECT_EQ(made["bodyIds"], json::array({"bd:1"}));
  EXPECT_EQ(made["boundingBox"]["max"], xyz(10, 20, 7));
  EXPECT_EQ(face_set(made["faceIds"]["bd:1"]),
            std::set<std::string>({"fc:1.0", "fc:1.1", "fc:1.2", "fc:1.3", "fc:1.4", "fc:1.5"}));
  EXPECT_EQ(pulled["events"][0]["payload"]["bodyIds"], json::array({"bd:1"}));
  EXPECT_NEAR(volume("bd:1"), 1400, 1e-6);
  EXPECT_EQ(last_step_label(), "Press Pull Box1");
  // The pulled face answers for the edit that moved it.
  const json dependents = result_of("query.provenance", {{"entity", top}})["dependents"];
  ASSERT_EQ(dependents.size(), 1u) << dependents;
  EXPECT_EQ(dependents[0]["command"], "feature.press_pull");
  EXPECT_EQ(dependents[0]["featureId"], "ft:2");
  EXPECT_EQ(dependents[0]["label"], "Press Pull Box1");

  ok("doc.undo");
  const json pressed = result_of("feature.press_pull", {{"faces", {top}}, {"distance", 2}, {"side", "back"}});
  EXPECT_EQ(pressed["boundingBox"]["max"], xyz(10, 20, 3));
  EXPECT_NEAR(volume("bd:1"), 600, 1e-6);

  box(4, 4, 4);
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

TEST_F(DirectEdit, DeleteFaceHealsAFilletAndRefusesWhatCannotClose) {
  box(10, 10, 10);
  json all = json::array();
  for (int i = 0; i < 6; ++i) all.push_back("fc:1." + std::to_string(i));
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
  EXPECT_EQ(face_set(healed["result"]["faceIds"]["bd:1"]), face_set(all));
  EXPECT_NEAR(volume("bd:1"), 1000, 1e-6);
  EXPECT_EQ(last_step_label(), "Delete Face Box1");
  ok("doc.undo");
  EXPECT_NEAR(volume("bd:1"), 1000 - 40 + 10 * kPi, 1e-3);
}

// A box whose four vertical edges are rounded: its top rim is one chain of eight tangent edges.
TEST_F(DirectEdit, FilletedVerticalsMakeOneTangentRim) {
  box(10, 10, 10);
  std::vector<std::string> top = edges_at_height("bd:1", 10);
  std::vector<std::string> bottom = edges_at_height("bd:1", 0);
  std::set<std::string> level(top.begin(), top.end());
  level.insert(bottom.begin(), bottom.end());
  json verticals = json::array();
  for (int i = 0; i < 12; ++i) {
    const std::string id = "eg:1." + std::to_string(i);
    if (!level.contains(id)) verticals.push_back({{"edge", id}, {"radius", 2}});
  }
  ASSERT_EQ(verticals.size(), 4u);
  ok("feature.fillet", {{"edges", verticals}});
  const std::vector<std::string> rim = edges_at_height("bd:1", 10);
  const std::vector<std::string> lines = edges_at_height("bd:1", 10, "line");
  ASSERT_EQ(rim.size(), 8u);
  ASSERT_FALSE(lines.empty());
  const json chain = result_of("query.tangent_chain", {{"edge", lines[0]}})["edges"];
  EXPECT_EQ(face_set(chain), std::set<std::string>(rim.begin(), rim.end()));
}

TEST_F(DirectEdit, SchemasListEachCommandOnce) {
  const json listed = result_of("query.commands", {{"filter", "feature."}});
  ASSERT_TRUE(listed.contains("commands")) << listed;
  std::map<std::string, std::set<std::string>> properties;
  for (const json& command : listed["commands"]) {
    std::set<std::string> names;
    for (const auto& [name, value] : command["schema"]["properties"].items()) names.insert(name);
    properties[command["name"]] = names;
    if (command["name"] == "feature.fillet") EXPECT_EQ(command["readOnly"], false);
  }
  EXPECT_EQ(properties["feature.delete_face"], std::set<std::string>({"faces", "group", "expressions"}));
  EXPECT_EQ(properties["feature.press_pull"],
            std::set<std::string>({"faces", "side", "distance", "group", "preview", "expressions"}));
  EXPECT_EQ(properties["feature.fillet"], std::set<std::string>({"edges", "group", "preview", "expressions"}));
  EXPECT_EQ(properties["feature.chamfer"], std::set<std::string>({"edges", "group", "preview", "expressions"}));
}

}  // namespace
}  // namespace kelvo
