// The mesh-body commands on the real kelvo-core over its WebSocket: an exact body turned into a new
// mesh body beside it, a scanned mesh repaired where it stands as one undo step (or nothing recorded
// when nothing needed mending), and their refusals with nothing changed.
#include <gtest/gtest.h>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// A 10 mm cube as raw triangles, corner i at 10 * (bit 0, bit 1, bit 2 of i), wound outward.
const json cube_positions = [] {
  json positions = json::array();
  // Appends three numbers per corner to one flat list, 24 in all. Corner 5 is binary 101, so it
  // becomes 10, 0, 10; corner 3 is 011 and becomes 10, 10, 0.
  for (int i = 0; i < 8; ++i) positions.insert(positions.end(), {10 * (i & 1), 10 * ((i >> 1) & 1), 10 * ((i >> 2) & 1)});
  return positions;
}();
// Three corner numbers per triangle and two triangles per face, in the order z = 0, z = 10, y = 0,
// y = 10, x = 0, x = 10. open_box cuts by position, so reordering the faces would remove a
// different one.
const std::vector<int> cube_triangles = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                                         2, 7, 3, 2, 6, 7, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};

// The cube without its top (triangles 2 and 3).
json open_box() {
  // Keeps entries 0 to 5, skips 6 to 11 and takes the rest: 30 numbers, ten triangles. All eight
  // corners stay in the list, since the sides still use the upper four.
  std::vector<int> triangles(cube_triangles.begin(), cube_triangles.begin() + 6);
  triangles.insert(triangles.end(), cube_triangles.begin() + 12, cube_triangles.end());
  return {{"positions", cube_positions}, {"triangles", triangles}};
}

class MeshCommands : public CoreSession {
protected:
  void SetUp() override { start(geometry_core_binary()); }

  json features() { return result_of("query.features")["features"]; }
  // A body's drawn triangles in a form that can be compared with ==, used to show that an undo
  // brings back the same mesh.
  json mesh_of(const std::string& body) {
    json drawn = result_of("query.tessellate", {{"bodyId", body}});
    drop_volatile(drawn);
    return drawn;
  }
  // Removes the revision at every depth, so that two readings of the same shape compare equal even
  // when their revisions differ. Arrays have no keys to erase but are still walked, as objects
  // inside them may carry one.
  static void drop_volatile(json& value) {
    if (value.is_object()) value.erase("revision");
    if (value.is_structured()) {
      for (json& item : value) drop_volatile(item);
    }
  }
};

// Uses one low and one high for all three axes, so it fits only boxes that span the same range on
// each.
void expect_box(const json& box, double low, double high) {
  for (const char* axis : {"x", "y", "z"}) {
    EXPECT_NEAR(box["min"][axis].get<double>(), low, 1e-9) << box;
    EXPECT_NEAR(box["max"][axis].get<double>(), high, 1e-9) << box;
  }
}

TEST_F(MeshCommands, AnExactBoxBecomesAClosedMeshBodyBesideIt) {
  ok("doc.new");
  // Taken from the reply and not assumed, because the mesh body's name and the step label below
  // are built from it.
  const std::string box_name = result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}})["name"];
  // Both are read after the box is made, so any difference after the preview comes from the
  // preview.
  const std::size_t steps = history_steps();
  const json tree = result_of("query.tree");

  const json preview = ok("body.to_mesh", {{"body", "bd:1"}, {"preview", true}});
  // A reply without events and one with an empty list are both accepted.
  EXPECT_FALSE(preview.contains("events") && !preview["events"].empty()) << preview;
  EXPECT_EQ(result_of("query.tree"), tree);
  EXPECT_EQ(history_steps(), steps);

  const json reply = ok("body.to_mesh", {{"body", "bd:1"}});
  const json& made = reply["result"];
  EXPECT_EQ(made["fromBody"], "bd:1");
  EXPECT_EQ(made["representation"], "mesh");
  // Two triangles for each of the six flat faces, and eight vertices because neighbouring faces
  // share their corners.
  EXPECT_EQ(made["triangles"], 12);
  EXPECT_EQ(made["vertices"], 8);
  EXPECT_EQ(made["closed"], true);
  // The call passed neither tolerance, so these are the defaults, reported back to the caller.
  EXPECT_EQ(made["tolerance"], 0.05);
  EXPECT_EQ(made["angularTolerance"], 15);
  // Six faces of 10 by 10 give 600, and 10 cubed gives 1000. A box has no curves, so its mesh
  // loses nothing and agrees with the exact figures, which are allowed a wider margin.
  EXPECT_NEAR(made["area"].get<double>(), 600, 1e-9);
  EXPECT_NEAR(made["volume"].get<double>(), 1000, 1e-9);
  EXPECT_NEAR(made["exactArea"].get<double>(), 600, 1e-6);
  EXPECT_NEAR(made["exactVolume"].get<double>(), 1000, 1e-6);
  expect_box(made["boundingBox"], 0, 10);
  // The first real conversion gets the next free number, so the preview before it used none up.
  EXPECT_EQ(made["bodyId"], "bd:2");
  EXPECT_EQ(made["name"], box_name + " (mesh)");
  EXPECT_EQ(made["featureId"], "ft:2");
  ASSERT_EQ(reply["events"].size(), 1u);
  EXPECT_EQ(reply["events"][0]["type"], "geometry.changed");
  // Only the new body is named; the box it came from did not change.
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json({"bd:2"}));
  EXPECT_EQ(last_step_label(), "Create " + box_name + " (mesh)");
  EXPECT_NEAR(volume("bd:2"), 1000, 1e-9);

  // The preview is the same conversion without the new body.
  json same = preview["result"];
  EXPECT_EQ(same["preview"], true);
  same.erase("preview");
  json real = made;
  // A preview makes no body, so it has no id, name or feature to report. Apart from these and its
  // own marker the two results must match.
  for (const char* key : {"bodyId", "name", "featureId"}) real.erase(key);
  EXPECT_EQ(same, real);

  // Named as asked; an empty name leaves the naming to the document.
  EXPECT_EQ(result_of("body.to_mesh", {{"body", "bd:1"}, {"name", "Shell"}})["name"], "Shell");
  EXPECT_EQ(result_of("body.to_mesh", {{"body", "bd:1"}, {"name", ""}})["name"], "To_mesh4");

  // One undo takes each mesh body away; the exact box stays.
  for (int i = 0; i < 3; ++i) result_of("doc.undo");
  EXPECT_EQ(result_of("query.tree")["bodyCount"], 1);
}

TEST_F(MeshCommands, ConversionRefusalsChangeNothing) {
  ok("doc.new");
  // The rows below rely on this order: the box is bd:1, the helix bd:2 and the test mesh bd:3.
  result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  result_of("body.helix", {{"turns", 2}, {"pitch", 4}, {"radius", 10}});
  result_of("body.test_mesh");
  // The last four rows lie just outside the accepted range, below and above it for each tolerance,
  // and are stopped by the schema. The rows before them have well-formed arguments and fail on the
  // body they name.
  expect_refusals("body.to_mesh",
                  {
                      {"a mesh body", {{"body", "bd:3"}}, "INVALID_ARGUMENT", nullptr},
                      {"a helix", {{"body", "bd:2"}}, "INVALID_ARGUMENT", "wire_body.to_mesh", {{"id", "bd:2"}},
                       {"bd:2"}, "wire_body_hint.sweep"},
                      {"no such body", {{"body", "bd:99"}}, "UNKNOWN_ENTITY", "entity.unknown_body", {{"id", "bd:99"}},
                       {"bd:99"}, "entity.unknown_body.hint_holds"},
                      {"a sketch id", {{"body", "sk:3"}}, "INVALID_ARGUMENT", "id_text.not_body", {{"text", "sk:3"}},
                       {"sk:3"}},
                      {"too fine", {{"body", "bd:1"}, {"tolerance", 0.0005}}, "SCHEMA_VALIDATION_FAILED"},
                      {"too coarse", {{"body", "bd:1"}, {"tolerance", 11}}, "SCHEMA_VALIDATION_FAILED"},
                      {"too sharp", {{"body", "bd:1"}, {"angularTolerance", 0.5}}, "SCHEMA_VALIDATION_FAILED"},
                      {"too blunt", {{"body", "bd:1"}, {"angularTolerance", 91}}, "SCHEMA_VALIDATION_FAILED"},
                  });
  // This refusal carries no messageId, so its text is checked here in full.
  const json already = error_of("body.to_mesh", {{"body", "bd:3"}});
  EXPECT_EQ(already["message"],
            "Body bd:3 is already a mesh (representation \"mesh\"); body.to_mesh converts an exact body.");
  EXPECT_EQ(already["entities"], json({"bd:3"}));
  EXPECT_FALSE(already.contains("messageId"));
  // The same three bodies as before the refusals.
  EXPECT_EQ(result_of("query.tree")["bodyCount"], 3);
}

TEST_F(MeshCommands, ARepairMendsAScanWhereItStandsAsOneStep) {
  ok("doc.new");
  const json scan = result_of("body.test_mesh", open_box());
  const std::string id = scan["bodyId"];
  // The label of the repair step is built from the body's name, which is read here from the tree.
  const std::string name = result_of("query.tree", {{"depth", 3}})["tree"]["children"][1]["children"][0]["name"];
  // The mesh with its hole, kept to be compared after each of the two undos further down.
  const json before = mesh_of(id);
  const std::size_t steps = history_steps();

  const json reply = ok("feature.repair_mesh", {{"body", id}});
  const json& repaired = reply["result"];
  EXPECT_EQ(repaired["bodyId"], id);
  EXPECT_EQ(repaired["changed"], true);
  // The missing top is one opening with four edges.
  EXPECT_EQ(repaired["holesFilled"], 1);
  EXPECT_EQ(repaired["holesLeft"], 0);
  EXPECT_EQ(repaired["flipped"], 0);
  EXPECT_EQ(repaired["removedDegenerate"], 0);
  EXPECT_EQ(repaired["removedDuplicates"], 0);
  EXPECT_EQ(repaired["nonManifoldEdges"], 0);
  // The scan has ten triangles, so the opening was filled with four, not with the two that the
  // full cube has there. The fill is flat, which is why the volume still comes to 1000.
  EXPECT_EQ(repaired["triangles"], 14);
  EXPECT_EQ(repaired["closed"], true);
  expect_box(repaired["boundingBox"], 0, 10);
  EXPECT_EQ(repaired["featureId"], "ft:2");
  ASSERT_EQ(reply["events"].size(), 1u);
  EXPECT_EQ(reply["events"][0]["type"], "geometry.changed");
  // The body keeps its id, so the event names the scan itself and no new body.
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json({id}));
  EXPECT_NEAR(volume(id), 1000, 1e-9);
  EXPECT_EQ(history_steps(), steps + 1);
  EXPECT_EQ(last_step_label(), "Repair " + name);
  EXPECT_EQ(features().back()["command"], "feature.repair_mesh");

  // Nothing left to mend: nothing recorded, no event, and the same answer twice.
  for (int twice = 0; twice < 2; ++twice) {
    const json clean = ok("feature.repair_mesh", {{"body", id}});
    EXPECT_EQ(clean["result"]["changed"], false);
    EXPECT_FALSE(clean["result"].contains("featureId"));
    EXPECT_EQ(clean["result"]["triangles"], 14);
    EXPECT_EQ(clean["result"]["closed"], true);
    EXPECT_EQ(clean.value("events", json::array()), json::array());
  }
  EXPECT_EQ(history_steps(), steps + 1);
  // The scan and the one repair; the two calls that changed nothing added no feature.
  EXPECT_EQ(features().size(), 2u);

  // One undo takes the repair back, triangles and all.
  result_of("doc.undo");
  EXPECT_EQ(mesh_of(id), before);
  EXPECT_EQ(features().size(), 1u);

  // Limited to holes of three edges the square opening stays, and so nothing changes.
  const json limited = result_of("feature.repair_mesh", {{"body", id}, {"maxHoleEdges", 3}});
  EXPECT_EQ(limited["changed"], false);
  EXPECT_EQ(limited["holesLeft"], 1);
  EXPECT_EQ(limited["closed"], false);

  // Two repairs under one group from one client are one step.
  const std::string other = result_of("body.test_mesh", open_box())["bodyId"];
  // Read after the second scan is made, so that only the repairs count towards the difference.
  const std::size_t grouped_from = history_steps();
  result_of("feature.repair_mesh", {{"body", id}, {"group", "mend"}});
  result_of("feature.repair_mesh", {{"body", other}, {"group", "mend"}});
  EXPECT_EQ(history_steps(), grouped_from + 1);
  // A single undo has to take back both repairs. The first body is compared with its earlier mesh;
  // the second is asked with filling switched off, which reports the hole without closing it.
  result_of("doc.undo");
  EXPECT_EQ(mesh_of(id), before);
  EXPECT_EQ(result_of("feature.repair_mesh", {{"body", other}, {"fillHoles", false}})["holesLeft"], 1);
}

TEST_F(MeshCommands, RepairRefusalsNameWhatIsWrongAndChangeNothing) {
  // Sent before there is a document. The same id is refused further down as id_text.not_body, so
  // the missing document is noticed before the id is read.
  EXPECT_EQ(error_of("feature.repair_mesh", {{"body", "bd:x"}})["code"], "NO_DOCUMENT");
  ok("doc.new");
  // The bodies are numbered in the order they are made here: bd:1 is the exact box, bd:2 a usable
  // mesh, bd:3 the one with the bad corner and bd:4 the slivers.
  result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  result_of("body.test_mesh");
  json broken = open_box();
  // Three numbers are added to make one whole triangle, 33 in all, so that the list still divides
  // by three and only the corner number is wrong.
  broken["triangles"].push_back(0);
  broken["triangles"].push_back(1);
  broken["triangles"].push_back(8);  // one past the last corner
  result_of("body.test_mesh", broken);
  // Two corners and the triangles 0, 1, 1 and 0, 0, 0. Both repeat a corner and have no area, so
  // nothing would be left once they were removed.
  result_of("body.test_mesh", {{"positions", {0, 0, 0, 1, 0, 0}}, {"triangles", {0, 1, 1, 0, 0, 0}}});
  // An id that cannot be read at all lists no entities, while sk:3 is well formed and is listed
  // although it is no body. A hole limit of 3 passes the schema and is refused only because
  // filling is off; a limit of 2 does not get past the schema.
  expect_refusals(
      "feature.repair_mesh",
      {
          {"not an id", {{"body", "bd:x"}}, "INVALID_ARGUMENT", "id_text.not_body", {{"text", "bd:x"}}, json::array()},
          {"an empty id", {{"body", ""}}, "INVALID_ARGUMENT", "id_text.not_body", {{"text", ""}}, json::array()},
          {"a sketch id", {{"body", "sk:3"}}, "INVALID_ARGUMENT", "id_text.not_body", {{"text", "sk:3"}}, {"sk:3"}},
          {"no such body", {{"body", "bd:99"}}, "UNKNOWN_ENTITY", "entity.unknown_body", {{"id", "bd:99"}}, {"bd:99"},
           "entity.unknown_body.hint_holds"},
          {"an exact box", {{"body", "bd:1"}}, "INVALID_ARGUMENT", "mesh_repair.body_exact_geometry_representation",
           {{"text", "bd:1"}, {"representation", "brep"}}, {"bd:1"}},
          {"a limit on holes not filled", {{"body", "bd:2"}, {"fillHoles", false}, {"maxHoleEdges", 3}},
           "INVALID_ARGUMENT", "mesh_repair.maxholeedges_limits_holes_filled", json::object(), json::array()},
          {"a corner past the end", {{"body", "bd:3"}}, "KERNEL_OP_FAILED", "mesh_repair.body_triangles_name_corner",
           {{"text", "bd:3"}}, {"bd:3"}},
          {"only slivers", {{"body", "bd:4"}}, "INVALID_ARGUMENT", "mesh_repair.every_triangle_sliver_repeat",
           {{"text", "bd:4"}}, {"bd:4"}},
          {"a preview", {{"body", "bd:2"}, {"preview", true}}, "SCHEMA_VALIDATION_FAILED"},
          {"a hole limit of two", {{"body", "bd:2"}, {"maxHoleEdges", 2}}, "SCHEMA_VALIDATION_FAILED"},
      });
  // The table checks codes and ids, so the full wording of two of the refusals is checked here.
  EXPECT_EQ(error_of("feature.repair_mesh", {{"body", "bd:1"}})["message"],
            "Body bd:1 is exact geometry (representation \"brep\"), and feature.repair_mesh mends a mesh body's "
            "triangles.");
  EXPECT_EQ(error_of("feature.repair_mesh", {{"body", "bd:3"}})["message"],
            "Body bd:3's triangles name a corner its own corner list does not have, so there is no surface to "
            "repair.");
}

}  // namespace
}  // namespace kelvo
