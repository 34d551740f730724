/*
 * Checks the JSON tree made from a document, first as a whole and then cut into pages. The tests
 * fill a Document with records, ask document_tree or a single node builder for JSON at some depth,
 * and compare ids, keys and counts. A node's childCount stays true where depth or the nesting cap
 * leaves its children out, so the two are checked separately. The page tests take document_tree as
 * the truth: tree_page hands out the same nodes parent first, and merge joins the pages, taken in
 * order from 0, back into one tree.
 */
#include <gtest/gtest.h>

#include "../document/model_fixture.hpp"
#include "modelling/document_tree.hpp"

namespace kelvo::doc {
namespace {

using namespace kelvo::doc::testing;

// Returns a reference into the node passed in, so that node must outlive the result. A missing id
// is reported as a test failure, and the caller goes on with a null value.
const json& child_named(const json& node, const std::string& id) {
  for (const json& child : node.at("children")) {
    if (child.at("id") == id) return child;
  }
  // Static, so the reference returned for a missing child stays valid after the call.
  static const json none;
  ADD_FAILURE() << "no child " << id << " in " << node.at("id");
  return none;
}

// A node without a "children" key gives an empty list, so tests that care whether the key exists
// check contains("children") instead.
std::vector<std::string> child_ids(const json& node) {
  std::vector<std::string> ids;
  for (const json& child : node.value("children", json::array())) ids.push_back(child.at("id"));
  return ids;
}

// A parent of 0 puts the folder at the top level. The name is set after make_record because that
// helper adds the number to the text it is given: "Logo" and 1 become "Logo1" in the canvas test
// below.
Folder folder(std::uint64_t number, std::uint64_t parent, const std::string& name) {
  Folder f = make_record<Folder>(EntityKind::folder, number, "");
  f.name = name;
  f.parent = FolderNumber{parent};
  return f;
}

// A bit of everything: loose and filed bodies, a placement holding a body, a folder tree, sketches
// with curves, construction geometry and reference records.
Document mixed_model() {
  Document d("Mixed", "mm");
  replace_records(d.bodies(), {make_body(1, "Loose"), make_body(2, "Filed"), make_body(3, "Owned")});
  // Filed in folder 1, so it is expected under fd:1 and no longer under the fixed Bodies folder.
  d.bodies().edit(2, [](Body& filed) { filed.folder = 1; });
  d.bodies().edit(3, [](Body& owned) {
    owned.occurrence = 1;
    owned.folder = 1;  // owned by a placement: listed there only
  });
  replace_records(d.sketches(), {make_sketch(1), make_sketch(2)});
  d.sketches().edit(1, [](sketch::Sketch& sketch) {
    // Curve 2 differs from curve 1 in its construction flag and its source edge; the tree shows
    // that non-empty source as "projected": true.
    sketch.curves = {{1,
        sketch::CurveKind::line, false, false, ""}, {2, sketch::CurveKind::arc, true, false, "eg:1.3"}};
  });
  d.sketches().edit(2, [](sketch::Sketch& sketch) { sketch.folder = 2; });
  replace_records(d.folders(), {folder(1, 0, "Top"), folder(2, 1, "Inner")});
  replace_records(d.components(), {make_record<Component>(EntityKind::component, 1, "Wheel")});
  replace_records(d.occurrences(), {make_occurrence(1, 1), make_occurrence(2, 1)});
  // Both placements show component 1, but this one sits in the inner folder, which tests filing
  // two levels down.
  d.occurrences().edit(2, [](Occurrence& placement) { placement.folder = FolderNumber{2}; });
  replace_records(d.planes(), {make_record<ConstructionPlane>(EntityKind::construction_plane, 1, "Plane")});
  replace_records(d.axes(), {make_record<ConstructionAxis>(EntityKind::construction_axis, 1, "Axis")});
  replace_records(d.points(), {make_record<ConstructionPoint>(EntityKind::construction_point, 1, "Point")});
  replace_records(d.coordinate_systems(), {make_record<CoordinateSystem>(EntityKind::coordinate_system, 1, "CS")});
  replace_records(d.reference_meshes(), {make_record<ReferenceMesh>(EntityKind::reference_mesh, 1, "Scan")});
  replace_records(d.canvases(), {make_record<Canvas>(EntityKind::canvas, 1, "Canvas")});
  return d;
}

TEST(DocumentTree, DepthDecidesWhichNodesCarryChildren) {
  Document d = mixed_model();
  const std::string doc_id = d.id();
  // A negative depth acts like 0: the root alone, still with its count.
  for (std::int32_t depth : {-3, 0}) {
    json root = document_tree(d, depth);
    EXPECT_EQ(root["childCount"], 7) << depth;  // six fixed folders and one top-level folder
    EXPECT_FALSE(root.contains("children")) << depth;
  }
  json shallow = document_tree(d, 1);
  // The fixed folders come first in this order, empty or not, and the user's top-level folders
  // follow.
  EXPECT_EQ(child_ids(shallow),
            (std::vector<std::string>{doc_id + "/origin", doc_id + "/bodies", doc_id + "/sketches",
                                      doc_id + "/construction",
                                          doc_id + "/reference", doc_id + "/components", "fd:1"}));
  for (const json& folder : shallow["children"]) EXPECT_FALSE(folder.contains("children")) << folder["id"];
  // The two are folder 2 and body 2. Body 3 also names folder 1 but belongs to a placement, so it
  // is not counted here.
  EXPECT_EQ(child_named(shallow, "fd:1")["childCount"], 2);

  json summary = document_tree(d, 2);
  EXPECT_EQ(child_ids(child_named(summary, doc_id + "/bodies")), std::vector<std::string>{"bd:1"});
  EXPECT_EQ(child_ids(child_named(summary, doc_id + "/sketches")), std::vector<std::string>{"sk:1"});
  EXPECT_EQ(child_ids(child_named(summary, doc_id + "/components")), std::vector<std::string>{"oc:1"});
  // At depth 2 a placement still shows the body it holds, one level further down than a loose
  // body. Placements and folders open their contents without using up depth; the faces of a body
  // wait for depth 3.
  EXPECT_EQ(child_ids(child_named(child_named(summary, doc_id + "/components"), "oc:1")),
            std::vector<std::string>{"bd:3"});
  const json& top = child_named(summary, "fd:1");
  EXPECT_EQ(child_ids(top), (std::vector<std::string>{"fd:2", "bd:2"}));
  // Folder 2 lies inside folder 1 and is still opened at depth 2, with placements listed before
  // sketches.
  EXPECT_EQ(child_ids(child_named(top, "fd:2")), (std::vector<std::string>{"oc:2", "sk:2"}));
  EXPECT_FALSE(child_named(child_named(summary, doc_id + "/bodies"), "bd:1").contains("children"));
  EXPECT_EQ(child_ids(child_named(summary, doc_id + "/construction")),
            (std::vector<std::string>{"pl:1", "ax:1", "pt:1", "cs:1"}));
  EXPECT_EQ(child_ids(child_named(summary, doc_id + "/reference")), (std::vector<std::string>{"rm:1", "cv:1"}));

  json deep = document_tree(d, 3);
  const json& loose = child_named(child_named(deep, doc_id + "/bodies"), "bd:1");
  EXPECT_EQ(loose["children"], json::parse(R"([{"id":"fc:1.0","kind":"face","name":"top"},
      {"id":"fc:1.1","kind":"face","name":"bottom"},{"id":"fc:1.2","kind":"face","name":"side"}])"));
  // Curve names are made from kind and number, and the JSON comparison ignores the order of keys
  // within an object but not the order of the curves.
  EXPECT_EQ(child_named(child_named(deep, doc_id + "/sketches"), "sk:1")["children"], json::parse(R"([
      {"centerline":false,"construction":false,"id":"cu:1.1","kind":"sketch_curve","name":"Line1","projected":false},
      {"centerline":false,"construction":true,"id":"cu:1.2","kind":"sketch_curve","name":"Arc2","projected":true}])"));
}

TEST(DocumentTree, FolderListsSubfoldersPlacementsBodiesThenSketchesAtEveryDepth) {
  Document d("Doc", "mm");
  replace_records(d.folders(), {folder(1, 0, "F"), folder(2, 1, "Sub")});
  replace_records(d.occurrences(), {make_occurrence(1, 1)});
  d.occurrences().edit(1, [](Occurrence& placement) { placement.folder = FolderNumber{1}; });
  replace_records(d.bodies(), {make_body(1, "B")});
  d.bodies().edit(1, [](Body& body) { body.folder = 1; });
  replace_records(d.sketches(), {make_sketch(1)});
  d.sketches().edit(1, [](sketch::Sketch& sketch) { sketch.folder = 1; });
  for (std::int32_t depth : {1, 2, 3}) {
    // One subfolder, one placement, one body and one sketch make 4, whatever the depth asked for.
    EXPECT_EQ(folder_tree_node(d, depth, d.folders()[0])["childCount"], 4) << depth;
  }
  EXPECT_EQ(child_ids(
      folder_tree_node(d, 2, d.folders()[0])), (std::vector<std::string>{"fd:2", "oc:1", "bd:1", "sk:1"}));
}

TEST(DocumentTree, BodyNodeKeys) {
  Document d("Doc", "mm");
  Body plain = make_body(1, "Plain");
  // A body with nothing special set has just these six keys. childCount gives the three faces
  // although depth 2 does not list them.
  EXPECT_EQ(body_tree_node(d, 2, plain),
            json::parse(R"({"childCount":3,"id":"bd:1","kind":"body","name":"Plain","shape":"box","visible":true})"));

  Body dressed = make_body(2, "Dressed");
  dressed.opacity = 0.5;
  dressed.material = Material{"Steel", 7.85, Colour{0.5, 0.5, 0.5}};
  // The relief's second member is left unset and must be absent from the JSON, not written as
  // null.
  dressed.sheet_metal_rule = SheetMetalRule{2.0, 1.0, 0.44, BendRelief{"tear", std::nullopt, 1.5}};
  dressed.appearance = Colour{1.0, 0.0, 0.0};
  dressed.face_numbers = {3, 7, 9};
  // Face 8 has a colour but is not among the body's faces 3, 7 and 9, so only fc:2.7 may appear in
  // the node.
  dressed.face_appearances = {{7, Colour{0.0, 1.0, 0.0}}, {8, Colour{0.0, 0.0, 1.0}}};
  dressed.feature_number = 4;
  json node = body_tree_node(d, 3, dressed);
  EXPECT_EQ(node["opacity"], 0.5);
  EXPECT_EQ(node["material"], json::parse(R"({"name":"Steel","density":7.85,"appearance":{"r":0.5,"g":0.5,"b":0.5}})"));
  EXPECT_EQ(node["sheetMetalRule"],
            json::parse(R"({"thickness":2.0,"bendRadius":1.0,"kFactor":0.44,"relief":{"type":"tear","depth":1.5}})"));
  EXPECT_EQ(node["appearance"], json::parse(R"({"r":1.0,"g":0.0,"b":0.0})"));
  EXPECT_EQ(node["faceAppearances"], json::parse(R"({"fc:2.7":{"r":0.0,"g":1.0,"b":0.0}})"));
  EXPECT_EQ(node["featureId"], "ft:4");
  EXPECT_EQ(child_ids(node), (std::vector<std::string>{"fc:2.3", "fc:2.7", "fc:2.9"}));
  EXPECT_TRUE(node["opacity"].is_number_float());

  // When the only coloured face is gone from the body, the key is left out altogether instead of
  // holding an empty object.
  dressed.face_appearances = {{8, Colour{}}};
  EXPECT_FALSE(body_tree_node(d, 2, dressed).contains("faceAppearances"));
}

TEST(DocumentTree, NonExactBodiesReportTheirPayloadCounts) {
  Document d("Doc", "mm");
  Body mesh = make_body(1, "Scan");
  mesh.representation = "mesh";
  // Three indices make one triangle, so 3000 entries are reported as 1000.
  mesh.mesh.triangles.assign(3000, 0);
  Body quad = make_body(2, "Quad");
  quad.representation = "subdiv";
  quad.cage.points.assign(3 * 5, 0.0);  // a fifth point no face uses
  // Only points that a face uses are counted, which gives 4 of the 5, and the empty face is not
  // counted either. A single quad has open edges, so the body is a sheet.
  quad.cage.faces = {{0, 1, 2, 3}, {}};
  Body cube = make_body(3, "Cube");
  cube.representation = "subdiv";
  cube.cage.points.assign(3 * 8, 0.0);
  // Eight points are numbered 0 to 7, so the 9 in the last face points past the table. The face
  // still counts among the six, but its edges no longer close the cube, which makes it a sheet.
  cube.cage.faces = {{0, 1, 2, 3}, {4, 7, 6, 5}, {0, 4, 5, 1}, {1, 5, 6, 2}, {2, 6, 7, 3}, {3, 7, 4, 0, 9}};
  Body field = make_body(4, "Field");
  field.representation = "field";
  field.field = {{"sphere", {1.0}, {}}, {"box", {}, {}}};
  struct Case {
    // Held by reference, so the bodies must outlive the table, and a change to a body shows
    // through its case.
    const Body& body;
    json expected;  // the keys the representation adds
  } cases[] = {
      {mesh, {{"representation", "mesh"}, {"triangles", 1000}}},
      {quad, {{"representation", "subdiv"}, {"cagePoints", 4}, {"cageFaces", 1}, {"sheet", true}}},
      {cube, {{"representation", "subdiv"}, {"cagePoints", 8}, {"cageFaces", 6}, {"sheet", true}}},
      {field, {{"representation", "field"}, {"fieldNodes", 2}}},
  };
  for (const Case& c : cases) {
    json node = body_tree_node(d, 2, c.body);
    // Drops the keys that every body node has, so the comparison fails on an extra key as well as
    // on a missing one.
    for (const char* key : {"id", "name", "kind", "visible", "shape", "childCount"}) node.erase(key);
    EXPECT_EQ(node, c.expected) << c.body.name;
  }
  // The last face of the cube above used a point past the table and broke its ring; closed, it
  // is no sheet.
  cube.cage.faces.back() = {3, 7, 4, 0};
  EXPECT_FALSE(body_tree_node(d, 2, cube).contains("sheet"));
  EXPECT_FALSE(body_tree_node(d, 2, make_body(5, "Exact")).contains("representation"));
}

TEST(DocumentTree, PlacementsShowTheirComponentAndOrdinal) {
  Document d("Doc", "mm");
  replace_records(d.components(), {make_record<Component>(EntityKind::component, 1, "A"),
                  make_record<Component>(EntityKind::component, 2, "B")});
  // Placement 4 names component 9, which the document does not have; it must still be listed, with
  // an empty name.
  replace_records(
      d.occurrences(), {make_occurrence(1, 1), make_occurrence(2, 2), make_occurrence(3, 1), make_occurrence(4, 9)});
  d.occurrences().edit(1, [](Occurrence& placement) { placement.grounded = true; });
  d.occurrences().edit(3, [](Occurrence& placement) {
    placement.feature = FeatureNumber{6};
    placement.appearance = Colour{0.25, 0.5, 0.75};
  });
  // The result must be copied into a json value: child_named returns a reference into a temporary
  // tree that is gone once this statement ends.
  json placements = child_named(document_tree(d, 2), d.placements_folder_id());
  EXPECT_EQ(d.placements_folder_id(), d.id() + "/components");
  std::vector<std::pair<std::string, std::uint64_t>> names_and_ordinals;
  for (const json& node : placements["children"]) names_and_ordinals.emplace_back(node["name"], node["ordinal"]);
  // Ordinals count the placements of one component in document order. Placements 1 and 3 both show
  // component 1 and get 1 and 2, while placement 2 starts again at 1 for component 2.
  EXPECT_EQ(names_and_ordinals,
            (std::vector<std::pair<std::string, std::uint64_t>>{{"A1", 1}, {"B2", 1}, {"A1", 2}, {"", 1}}));
  EXPECT_EQ(placements["children"][2], json::parse(R"({"appearance":{"b":0.75,"g":0.5,"r":0.25},"childCount":0,
      "componentId":"cp:1","featureId":"ft:6","grounded":false,"id":"oc:3","kind":"occurrence","name":"A1",
      "ordinal":2})"));
  EXPECT_EQ(placements["children"][0]["grounded"], true);
}

TEST(DocumentTree, SketchAndConstructionNodesReportTheirReferences) {
  Document d("Doc", "mm");
  replace_records(d.bodies(), {make_body(1, "Box")});
  sketch::Sketch on_plane = make_sketch(1);
  on_plane.support.plane = sketch::Plane::xz;
  sketch::Sketch on_face = make_sketch(2);
  on_face.support.kind = 1;
  on_face.support.face = "fc:1.2";
  sketch::Sketch on_gone_face = make_sketch(3);
  on_gone_face.support.kind = 1;
  // The document holds only body 1, so a face of body 7 cannot be found.
  on_gone_face.support.face = "fc:7.0";
  sketch::Sketch on_construction = make_sketch(4);
  on_construction.support.kind = 2;
  on_construction.support.construction_plane = "pl:1";
  EXPECT_EQ(sketch_tree_node(d, 2, on_plane)["plane"], "XZ");
  EXPECT_FALSE(sketch_tree_node(d, 2, on_plane).contains("supportIssue"));
  json face = sketch_tree_node(d, 2, on_face);
  EXPECT_EQ(face["face"], "fc:1.2");
  // The key has three states: absent when the sketch lies on a base plane, null when its face is
  // found, and an object with a code when the face is gone.
  ASSERT_TRUE(face.contains("supportIssue"));
  EXPECT_TRUE(face["supportIssue"].is_null());
  EXPECT_EQ(sketch_tree_node(d, 2, on_gone_face)["supportIssue"], json({{"code", "TOPOLOGY_REFERENCE_GONE"}}));
  EXPECT_EQ(sketch_tree_node(d, 2, on_construction)["constructionPlane"], "pl:1");

  ConstructionPlane plane = make_record<ConstructionPlane>(EntityKind::construction_plane, 1, "Offset");
  plane.type = "offset";
  // Both bases can be resolved, a default support and a face of body 1, so baseIssue is null for
  // this plane.
  plane.bases = {sketch::Support{}, on_face.support};
  ConstructionPlane broken = plane;
  broken.number = 2;
  // The copy keeps the good bases and adds reference points. There is no body 9, and one lost
  // point is enough to raise baseIssue.
  broken.points = {"vx:1.0", "vx:9.0"};
  ConstructionAxis axis = make_record<ConstructionAxis>(EntityKind::construction_axis, 1, "Axis");
  axis.cylinder = "fc:9.1";
  ConstructionPoint point = make_record<ConstructionPoint>(EntityKind::construction_point, 1, "Point");
  ReferenceMesh mesh = make_record<ReferenceMesh>(EntityKind::reference_mesh, 1, "Scan");
  mesh.triangles.assign(36, 0);
  mesh.format = "stl";
  Canvas canvas = make_record<Canvas>(EntityKind::canvas, 1, "Logo");
  canvas.width_px = 640;
  canvas.height_px = 480;
  canvas.format = "png";
  replace_records(d.planes(), {plane, broken});
  replace_records(d.axes(), {axis});
  replace_records(d.points(), {point});
  replace_records(d.reference_meshes(), {mesh});
  replace_records(d.canvases(), {canvas});
  json tree = document_tree(d, 2);
  const json& construction = child_named(tree, d.construction_folder_id());
  EXPECT_EQ(construction["childCount"], 4);
  EXPECT_TRUE(child_named(construction, "pl:1").at("baseIssue").is_null());
  EXPECT_EQ(child_named(construction, "pl:1")["planeType"], "offset");
  EXPECT_EQ(child_named(construction, "pl:2")["baseIssue"], json({{"code", "TOPOLOGY_REFERENCE_GONE"}}));
  EXPECT_EQ(child_named(construction, "ax:1")["cylinderIssue"], json({{"code", "TOPOLOGY_REFERENCE_GONE"}}));
  // A point that refers to nothing still carries the key, with null for no issue.
  EXPECT_TRUE(child_named(construction, "pt:1").at("entityIssue").is_null());
  const json& reference = child_named(tree, d.reference_folder_id());
  // The 36 indices make 12 triangles, counted three by three as for mesh bodies.
  EXPECT_EQ(child_named(reference, "rm:1")["triangles"], 12);
  EXPECT_EQ(child_named(reference, "cv:1"), json::parse(R"({"childCount":0,"format":"png","heightPx":480,
      "id":"cv:1","kind":"canvas","name":"Logo1","visible":true,"widthPx":640})"));
}

TEST(DocumentTree, CurveNamesAreTheirKindAndNumber) {
  const std::pair<sketch::SketchCurve, const char*> cases[] = {
      {{3, sketch::CurveKind::line, false, false, ""}, "Line3"},
      {{12, sketch::CurveKind::arc, false, false, ""}, "Arc12"},
      {{5, sketch::CurveKind::spline, false, false, ""}, "Spline5"},
      {{1, static_cast<sketch::CurveKind>(9), false, false, ""}, "Point1"},
      {{2, sketch::CurveKind::point, false, false, ""}, "Point2"},
  };
  for (const auto& [curve, name] : cases) EXPECT_EQ(curve_display_name(curve), name);
}

// Folders nested far deeper than any JSON text may nest stop showing children at the cap, but
// still count them.
TEST(DocumentTree, DeepFolderChainsStayWithinTheJsonDepthCap) {
  Document d("Doc", "mm");
  // Each folder's parent is the one before it, and folder 1 has parent 0, so this is a single
  // chain 1000 folders deep.
  for (std::uint64_t n = 1; n <= 1000; ++n) d.folders().put(folder(n, n - 1, "F"));
  json tree = document_tree(d, 2);
  std::string text = dump_json(tree);
  // The written text has to pass the project's own capped parser; a tree nested too deep would be
  // refused there.
  EXPECT_TRUE(parse_json_capped(text).has_value());
  // Points into tree and moves down without copying, so tree must not change during the walk.
  const json* node = &child_named(tree, "fd:1");
  int levels = 1;
  while (node->contains("children")) {
    EXPECT_EQ((*node)["childCount"], 1);
    node = &(*node)["children"][0];
    ++levels;
  }
  // levels starts at 1 for fd:1 itself, so the cap counts the folders shown in the chain, the last
  // one without children included.
  EXPECT_EQ(levels, kMaxTreeNesting);
  EXPECT_EQ((*node)["childCount"], 1);
}

// --- Pages --------------------------------------------------------------------------------------

// Puts a page's nodes into the tree assembled so far, matching by id; stubs never overwrite.
void merge(json& into, const json& page) {
  // The first page is taken over whole. It starts at node 0, so the parents of its nodes are all
  // in it and no stub can hide further down.
  if (into.is_null()) {
    into = page;
    into.erase("partial");
    return;
  }
  if (!page.value("partial", false)) {
    for (const auto& [key, value] : page.items()) {
      // Children are left to the loop below; copying them here would throw away those gathered
      // from earlier pages.
      if (key != "children") into[key] = value;
    }
  }
  for (const json& child : page.value("children", json::array())) {
    // Reached only when the page has a child to add, so a leaf never gains an empty "children"
    // list that the full tree lacks. The new null value turns into an array at the first
    // push_back.
    json& children = into["children"];
    auto same = std::find_if(children.begin(), children.end(), [&](const json& c) { return c["id"] == child["id"]; });
    if (same == children.end()) {
      json copy = child;
      copy.erase("partial");
      // Appending keeps the tree's order only because pages are merged from the first to the last.
      children.push_back(std::move(copy));
    } else {
      merge(*same, child);
    }
  }
}

TEST(TreePages, FiveHundredNodesInPagesOfTwoHundred) {
  Document d("Doc", "mm");
  // The root, six fixed folders, three origin planes and 490 bodies make 500 nodes.
  for (std::uint64_t n = 1; n <= 490; ++n) d.bodies().put(make_body(n, "B"));
  struct Expected {
    std::uint64_t start;
    std::uint64_t returned;
    std::optional<std::uint64_t> next;
    bool root_is_stub;
  } pages[] = {{0, 200, 200, false}, {200, 200, 400, true}, {400, 100, std::nullopt, true}};
  for (const Expected& expected : pages) {
    TreePage page = tree_page(d, 2, 200, expected.start);
    EXPECT_EQ(page.total, 500u);
    // Stubs are not counted: the second page returns 200 new nodes and carries the root stub on
    // top of them.
    EXPECT_EQ(page.returned, expected.returned) << expected.start;
    EXPECT_EQ(page.next, expected.next) << expected.start;
    EXPECT_EQ(page.tree.value("partial", false), expected.root_is_stub) << expected.start;
  }
  // A page that begins inside the Bodies folder: the root and the folder are bare stubs.
  TreePage inside = tree_page(d, 2, 3, 300);
  // Origin was finished on an earlier page and is left out, so Bodies comes first here. The root
  // is node 0 and Bodies is node 5, which puts body n at 5 + n and makes node 300 bd:295.
  const json& bodies = inside.tree["children"][0];
  // The stub's childCount is the real 490, not the three bodies on this page.
  EXPECT_EQ(bodies, (json{{"id", d.bodies_folder_id()}, {"name", "Bodies"}, {"kind", "folder"}, {"partial", true},
                          {"childCount", 490}, {"children", bodies["children"]}}));
  // Before the bodies come the root, Origin with its three planes, and Bodies itself.
  EXPECT_EQ(child_ids(bodies), (std::vector<std::string>{"bd:295", "bd:296", "bd:297"}));
}

TEST(TreePages, EmptyPagesAndWholeTrees) {
  Document d = mixed_model();
  const std::uint64_t total = count_tree_nodes(document_tree(d, 3));
  // A limit equal to the total must give the very tree document_tree gives, with no "partial"
  // marks and no next page.
  TreePage whole = tree_page(d, 3, total, 0);
  EXPECT_EQ(whole.tree, document_tree(d, 3));
  EXPECT_EQ(whole.returned, total);
  EXPECT_FALSE(whole.next);
  // Starting at the end or beyond it is not an error: the tree is null, and the total is still
  // reported.
  for (std::uint64_t start : {total, total + 5}) {
    TreePage past = tree_page(d, 3, 10, start);
    EXPECT_TRUE(past.tree.is_null());
    EXPECT_EQ(past.returned, 0u);
    EXPECT_EQ(past.total, total);
    EXPECT_FALSE(past.next);
  }
  TreePage none = tree_page(d, 3, 0, 4);
  EXPECT_TRUE(none.tree.is_null());
  EXPECT_EQ(none.returned, 0u);
  // With a limit of 0, next stays at the start given, so a caller that follows next with this
  // limit would never move on.
  EXPECT_EQ(none.next, 4u);
}

TEST(TreePages, MergingEveryPageRebuildsTheTree) {
  Document d = mixed_model();
  for (std::int32_t depth : {1, 2, 3}) {
    const json full = document_tree(d, depth);
    for (std::uint64_t limit : {1, 2, 3, 7}) {
      json assembled;
      std::uint64_t start = 0;
      std::uint64_t carried = 0;
      // The bound ends the loop if next never runs out. A limit of 1 needs a page for each node,
      // so mixed_model has to stay within 100 nodes for this test to reach the end.
      for (int guard = 0; guard < 100; ++guard) {
        TreePage page = tree_page(d, depth, limit, start);
        EXPECT_LE(page.returned, limit);
        carried += page.returned;
        merge(assembled, page.tree);
        if (!page.next) break;
        // The next start moves by the limit alone; stubs repeated on a page do not shift it.
        EXPECT_EQ(*page.next, start + limit);
        start = *page.next;
      }
      // Together with the comparison below this shows that each node is handed out once: a
      // repeated node would merge unseen but raise this sum.
      EXPECT_EQ(carried, count_tree_nodes(full)) << depth << " " << limit;
      EXPECT_EQ(assembled, full) << depth << " " << limit;
    }
  }
}

}  // namespace
}  // namespace kelvo::doc
