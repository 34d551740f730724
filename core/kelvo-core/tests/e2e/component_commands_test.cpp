// Components on the real kelvo-core over its WebSocket: bodies made into a component where they
// lie, and other document files inserted as components built from their recipes, with the
// refusals that leave the document untouched, the events, undo, and the file that still opens
// once the inserted one is gone.
#include <gtest/gtest.h>

#include "base/base64.hpp"
#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// Gives the {command, args} shape that a document file stores in its operations list, so the same
// record can be sent live or written to disk. args is taken by value and moved in; left out, it is
// an empty object rather than null.
json op(const std::string& command, json args = json::object()) { return {{"command", command}, {"args", std::move(args)}}; }

// A cube whose edge is `size` and whose lowest corner sits at (x, 0, 0), so volumes are plain
// cubes: box(5) measures 125 and box(6) measures 216.
json box(double size, double x = 0) {
  return op("body.box", {{"width", size}, {"depth", size}, {"height", size}, {"origin", xyz(x, 0, 0)}});
}

// A document file put together by hand, so that it can hold whatever operations a test picks, such
// as an export or a link back to another file.
std::string document_text(const std::vector<json>& operations) {
  return json{{"kelvo", 1}, {"generator", ""}, {"savedAt", ""}, {"operations", json(operations)}}.dump(2);
}

// Every node of the tree of one kind, in tree order.
void collect(const json& node, const std::string& kind, std::vector<json>& found) {
  // The node goes in before its children, which gives the parent-first order that callers index
  // into, as with bodies[1].
  if (node.value("kind", "") == kind) found.push_back(node);
  // A leaf without children falls back to an empty array, and that ends the recursion.
  for (const json& child : node.value("children", json::array())) collect(child, kind, found);
}

// Each test gets its own fixture object, and with it a fresh document and directory, so ids such
// as bd:1, cp:1 and oc:1 can be written out in the tests as long as the order of the calls stays
// the same.
class ComponentCommands : public CoreSession {
protected:
  void SetUp() override {
    start();
    ok("doc.new");
  }

  // Gives a full path inside the test's directory; insertion refuses a relative one.
  std::string file(const std::string& name) { return (files.path() / name).string(); }
  // Writes the file without going through the core, replacing any earlier text under that name.
  // The linked-part test depends on that when it changes c.kelvo between insertion and reopening.
  std::string written(const std::string& name, const std::vector<json>& operations) {
    test::write_text(file(name), document_text(operations));
    return file(name);
  }
  std::string make_box(double size, double x = 0) { return result_of(box(size, x)["command"], box(size, x)["args"])["bodyId"]; }
  // Asks for the tree anew on each call, so the answer follows an undo, redo or reopening made
  // just before.
  std::vector<json> nodes(const std::string& kind) {
    std::vector<json> found;
    collect(result_of("query.tree")["tree"], kind, found);
    return found;
  }
  std::size_t body_count() { return result_of("query.tree")["bodyCount"]; }
  // Really saves the document and reads the file back, so the file stays in the directory for a
  // later doc.open to replay.
  json saved_operations(const std::string& name) {
    ok("doc.save", {{"path", file(name)}});
    return json::parse(test::read_text(file(name)))["operations"];
  }
  std::uint64_t undo_count() { return result_of("query.history")["undoCount"]; }

  TempDir files;
};

// Grouping leaves the bodies themselves alone: the count stays 2 and component.changed is the one
// event, with no geometry.changed. The placement becomes their owner, which shows when a second
// grouping of bd:2 is refused with oc:1 named.
TEST_F(ComponentCommands, BodiesBecomeAComponentWhereTheyLieAndUndoFreesThem) {
  make_box(10);
  make_box(5, 20);
  // Read after the boxes, so the later + 1 counts the grouping alone: two bodies, one undo step.
  const std::uint64_t steps = undo_count();
  const json reply = ok("assembly.create_component", {{"bodies", {"bd:1", "bd:2"}}, {"name", "Bracket"}});
  EXPECT_EQ(reply["result"]["componentId"], "cp:1");
  EXPECT_EQ(reply["result"]["occurrenceId"], "oc:1");
  EXPECT_TRUE(reply["result"]["featureId"].get<std::string>().starts_with("ft:")) << reply;
  EXPECT_EQ(event_types(reply), std::vector<std::string>{"component.changed"});
  EXPECT_EQ(reply["events"][0]["payload"]["componentId"], "cp:1");
  EXPECT_EQ(reply["events"][0]["payload"]["occurrenceId"], "oc:1");
  EXPECT_EQ(undo_count(), steps + 1);
  EXPECT_EQ(last_step_label(), "Create component Bracket");
  // The bodies keep their ids and now answer to the placement.
  EXPECT_EQ(body_count(), 2u);
  const json held = error_of("assembly.create_component", {{"bodies", {"bd:2"}}});
  EXPECT_EQ(held["messageId"], "assembly_edit.already_component_occurrence");
  EXPECT_EQ(held["messageArgs"], json({{"id", "bd:2"}, {"owner", "oc:1"}}));

  ok("doc.undo");
  EXPECT_EQ(undo_count(), steps);
  // Loose again; numbers are never handed out twice, so the new component is the second.
  const json again = result_of("assembly.create_component", {{"bodies", {"bd:2"}}});
  // No name was sent, so the default is formed from the component's number, which is 2 because
  // cp:1 was spent before the undo.
  EXPECT_EQ(last_step_label(), "Create component Component2");
  EXPECT_EQ(again["componentId"], "cp:2");
}

// Sets up one body for each situation the refusals need: bd:1 inside oc:1, itself nested in oc:2;
// bd:2 loose; and bd:4, the mesh made from bd:3.
TEST_F(ComponentCommands, CreationRefusesWhatItCannotTakeAndChangesNothing) {
  make_box(10);
  make_box(5, 20);
  make_box(5, 40);
  ok("assembly.create_component", {{"bodies", {"bd:1"}}, {"name", "Inner"}});     // cp:1, oc:1
  ok("assembly.create_component", {{"occurrences", {"oc:1"}}, {"name", "Outer"}});  // cp:2, oc:2
  result_of("body.to_mesh", {{"body", "bd:3"}});                                    // bd:4, a mesh
  // The repeated body is bd:2, which is loose, so the repeat is what gets refused and not
  // ownership. The list of 10,001 entries repeats bd:2 as well, yet the expected code is the
  // schema's: length is judged before repeats are looked for. A nested item is refused with its
  // direct owner, oc:2 for oc:1, and oc:1 for bd:1 although oc:2 lies further out.
  expect_refusals(
      "assembly.create_component",
      {
          {"neither list", json::object(), "INVALID_ARGUMENT", "assembly_edit.name_bodies_placements_put",
           json::object()},
          {"a body twice", {{"bodies", {"bd:2", "bd:2"}}}, "INVALID_ARGUMENT", "named_twice.bodies",
           {{"id", "bd:2"}}, {"bd:2"}},
          {"a body that is not there", {{"bodies", {"bd:2", "bd:9"}}}, "UNKNOWN_ENTITY", "entity.unknown_body",
           {{"id", "bd:9"}}, {"bd:9"}},
          {"a body in a component", {{"bodies", {"bd:1"}}}, "INVALID_ARGUMENT",
           "assembly_edit.already_component_occurrence", {{"id", "bd:1"}, {"owner", "oc:1"}}, {"bd:1"}},
          {"a placement that is not there", {{"occurrences", {"oc:9"}}}, "UNKNOWN_ENTITY",
           "assembly_edit.placement_document", {{"id", "oc:9"}}, {"oc:9"}},
          {"a placement twice", {{"occurrences", {"oc:2", "oc:2"}}}, "INVALID_ARGUMENT",
           "assembly_edit.named_twice_occurrences", {{"id", "oc:2"}}, {"oc:2"}},
          {"a nested placement", {{"occurrences", {"oc:1"}}}, "INVALID_ARGUMENT",
           "assembly_edit.already_inside_placement", {{"id", "oc:1"}, {"owner", "oc:2"}}, {"oc:1"}},
          {"an empty list", {{"bodies", json::array()}}, "SCHEMA_VALIDATION_FAILED"},
          {"an entry that is no text", {{"bodies", {7}}}, "SCHEMA_VALIDATION_FAILED"},
          {"more bodies than a component takes", {{"bodies", std::vector<std::string>(10'001, "bd:2")}},
           "SCHEMA_VALIDATION_FAILED"},
          {"a mesh body", {{"bodies", {"bd:4"}}}, "INVALID_ARGUMENT", "not_exact.untaught", nullptr, {"bd:4"},
           "not_exact_hint.other"},
      });
}

// Saves two boxes as a part, inserts the file into a new document, and shows that the insert
// carries what it needs: the saved operation holds the part's bytes, and the assembly opens after
// the part file is deleted.
TEST_F(ComponentCommands, AFileInsertedByPathIsEmbeddedAndStillOpensOnceTheFileIsGone) {
  make_box(10);
  make_box(5, 20);
  ok("doc.save", {{"path", file("bracket.kelvo")}});
  ok("doc.new");
  // Read in the new document, so the boxes made for the part file are not in the count.
  const std::uint64_t steps = undo_count();

  const json reply = ok("assembly.insert_component", {{"path", file("bracket.kelvo")}});
  const json& result = reply["result"];
  EXPECT_EQ(result["componentId"], "cp:1");
  EXPECT_EQ(result["occurrenceId"], "oc:1");
  ASSERT_EQ(result["bodyIds"].size(), 2u) << result;
  for (const json& id : result["bodyIds"]) {
    ASSERT_TRUE(result["faceIds"].contains(id.get<std::string>())) << result;
    // Two boxes with six faces each; the size check after the loop rules out an entry for any
    // other id.
    EXPECT_EQ(result["faceIds"][id.get<std::string>()].size(), 6u);
  }
  EXPECT_EQ(result["faceIds"].size(), 2u);
  // The small box starts at x = 20 and is 5 wide, so x ends at 25; y and z end at 10 with the
  // large box.
  EXPECT_EQ(result["boundingBox"], json({{"min", xyz(0, 0, 0)}, {"max", xyz(25, 10, 10)}}));
  // The order matters to the next check, which reads the body ids from the second event.
  EXPECT_EQ(event_types(reply), (std::vector<std::string>{"component.changed", "geometry.changed"}));
  EXPECT_EQ(reply["events"][1]["payload"]["bodyIds"], result["bodyIds"]);
  EXPECT_EQ(undo_count(), steps + 1);
  EXPECT_EQ(last_step_label(), "Insert bracket");
  ok("doc.undo");
  EXPECT_EQ(body_count(), 0u);
  EXPECT_TRUE(nodes("occurrence").empty());
  // Redone so that the insert is in the timeline again when the document is saved.
  ok("doc.redo");

  // The timeline keeps the bytes and the file's name, not the path.
  const json operations = saved_operations("assembly.kelvo");
  const json& inserted = operations.back();
  EXPECT_EQ(inserted["command"], "assembly.insert_component");
  EXPECT_FALSE(inserted["args"].contains("path")) << inserted;
  EXPECT_EQ(inserted["args"]["name"], "bracket");
  EXPECT_EQ(base64_decode(inserted["args"]["content"].get<std::string>()), test::read_text(file("bracket.kelvo")));

  // The part file has to go before the assembly is opened, or the replay could read it from disk
  // and the test would pass without the embedded bytes.
  std::filesystem::remove(file("bracket.kelvo"));
  ok("doc.open", {{"path", file("assembly.kelvo")}});
  EXPECT_EQ(body_count(), 2u);
  const std::vector<json> bodies = nodes("body");
  ASSERT_EQ(bodies.size(), 2u);
  // The second body in tree order is the box of edge 5, and 5 x 5 x 5 = 125.
  EXPECT_NEAR(result_of("query.measure", {{"entities", {bodies[1]["id"]}}})["entities"][0]["volume"].get<double>(), 125,
              1e-9);
}

TEST_F(ComponentCommands, InsertionRefusesFilesThatHoldNoPartAndRunsNothingButModelOperations) {
  // Where the export inside writes.kelvo would land if the replay ran it.
  const std::string stl = file("leak.stl");
  // A part that is sound in itself, so the rows using it are refused for their combination of
  // arguments.
  const std::string content = base64url_encode(document_text({box(4)}));
  written("empty.kelvo", {op("doc.new")});
  written("sketch.kelvo", {op("doc.new"), op("sketch.new", {{"plane", "XY"}})});
  // The box comes first and is an ordinary body, so the refusal is owed to the export after it.
  written("writes.kelvo", {box(4), op("export.stl", {{"path", stl}})});
  written("cage.kelvo", {op("body.subdiv_box", {{"width", 4}, {"depth", 4}, {"height", 4}})});
  test::write_text(file("junk.kelvo"), "this is no document");
  // Content with link but no path is refused for the link. The next row adds a path, which
  // satisfies link and brings out the rule that path and content exclude each other. empty.kelvo
  // and sketch.kelvo fail at different stages: the first holds nothing but doc.new and is refused
  // as an argument, while the second is refused for its result, which has no geometry.
  expect_refusals(
      "assembly.insert_component",
      {
          {"link without a path", {{"content", content}, {"link", true}}, "INVALID_ARGUMENT",
           "assembly_edit.link_true_but_call", json::object()},
          {"path and content", {{"content", content}, {"path", file("empty.kelvo")}, {"link", true}},
           "INVALID_ARGUMENT", "import_source.path_xor_content"},
          {"neither", json::object(), "INVALID_ARGUMENT", "import_source.path_xor_content"},
          {"a relative path", {{"path", "parts/a.kelvo"}}, "INVALID_ARGUMENT", "path_argument.relative"},
          {"no file", {{"path", file("absent.kelvo")}}, "INVALID_PATH", "diff.file", nullptr, nullptr,
           "import_source.no_file.hint"},
          {"content that is no base64", {{"content", "%%%"}}, "INVALID_ARGUMENT", "import_source.content_not_base64"},
          {"not a document", {{"path", file("junk.kelvo")}}, "DOCUMENT_UNREADABLE", "docfile.not_json", nullptr,
           nullptr, "component_file.unreadable.hint"},
          {"only its creation", {{"path", file("empty.kelvo")}}, "INVALID_ARGUMENT",
           "assembly_edit.document_nothing_part_use", json::object()},
          {"sketches only", {{"path", file("sketch.kelvo")}}, "RESULT_INVALID", "component_result.insert_no_geometry",
           json::object(), json::array()},
          {"a file writer", {{"path", file("writes.kelvo")}}, "RESULT_INVALID",
           "assembly.insert_component.replay_failed"},
          {"a subdivision body", {{"path", file("cage.kelvo")}}, "RESULT_INVALID",
           "assembly.insert_component.replay_failed"},
      });
  // The refusal alone would not show this: the export must not have run on the way to it.
  EXPECT_FALSE(std::filesystem::exists(stl));
  // The outer message id is the same for both replay failures, so the cause is read from the
  // failure nested in messageArgs.
  const json writer = error_of("assembly.insert_component", {{"path", file("writes.kelvo")}});
  EXPECT_EQ(writer["messageArgs"]["failure"]["messageId"], "journal.replay.not_replayable") << writer;
  const json cage = error_of("assembly.insert_component", {{"path", file("cage.kelvo")}});
  EXPECT_EQ(cage["messageArgs"]["failure"]["messageId"], "component_build.body_not_carried") << cage;
  EXPECT_NE(cage["message"].get<std::string>().find("subdiv body"), std::string::npos) << cage;
}

// With content there is no file name to borrow, so the component is named by its number. The part
// holds a box and the mesh made from it, and both arrive, in that order.
TEST_F(ComponentCommands, AnInsertByContentIsNumberedAndAMeshPartArrivesAsAMesh) {
  const std::string content = base64url_encode(document_text({box(10), op("body.to_mesh", {{"body", "bd:1"}})}));
  const json result = result_of("assembly.insert_component", {{"content", content}});
  EXPECT_EQ(last_step_label(), "Insert Component1");
  ASSERT_EQ(result["bodyIds"].size(), 2u);
  const std::string mesh_id = result["bodyIds"][1];
  // The mesh still has an entry, but an empty one, where a box lists six faces.
  EXPECT_EQ(result["faceIds"][mesh_id], json::array());
  const std::vector<json> bodies = nodes("body");
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[1]["representation"], "mesh") << bodies[1];
  // Six square sides of two triangles each.
  EXPECT_EQ(bodies[1]["triangles"], 12);
  // The timeline keeps the content as it was sent.
  const json operations = saved_operations("meshed.kelvo");
  EXPECT_EQ(operations.back()["args"]["content"], content);
  // No name was sent, and the default shown in the label is not written into the operation.
  EXPECT_FALSE(operations.back()["args"].contains("name"));
}

TEST_F(ComponentCommands, DocumentsThatLinkEachOtherAreRefusedAtTheFirstRepeat) {
  written("a.kelvo", {box(4), op("assembly.insert_component", {{"path", file("b.kelvo")}, {"link", true}})});
  written("b.kelvo", {box(2), op("assembly.insert_component", {{"path", file("a.kelvo")}, {"link", true}})});
  const json error = refused_unchanged("assembly.insert_component", {{"path", file("a.kelvo")}, {"link", true}});
  EXPECT_EQ(error["code"], "RESULT_INVALID") << error;
  EXPECT_EQ(error["messageId"], "assembly.insert_component.replay_failed");
  // Naming a.kelvo shows that the loop is caught when the first file comes round again, after
  // b.kelvo was entered.
  EXPECT_NE(error["message"].get<std::string>().find(file("a.kelvo") + " is a document this build is already reading"),
            std::string::npos)
      << error["message"];
  EXPECT_TRUE(core->still_running());

  // A linked part that builds is re-read from its path every time the document opens.
  written("c.kelvo", {box(3)});
  ok("assembly.insert_component", {{"path", file("c.kelvo")}, {"link", true}});
  const json operations = saved_operations("linked.kelvo");
  EXPECT_EQ(operations.back()["args"]["path"], file("c.kelvo"));
  EXPECT_FALSE(operations.back()["args"].contains("content"));
  // Same path, new size: 3 cubed is 27 and 6 cubed is 216, so the volume tells which version the
  // reopened document read.
  written("c.kelvo", {box(6)});
  ok("doc.open", {{"path", file("linked.kelvo")}});
  // at() throws when the tree holds no body, so an empty document fails here instead of reading
  // past the end.
  EXPECT_NEAR(result_of("query.measure", {{"entities", {nodes("body").at(0)["id"]}}})["entities"][0]["volume"].get<double>(),
              216, 1e-9);
}

}  // namespace
}  // namespace kelvo

namespace kelvo {
namespace {

// Sub-assemblies made of placements already here, the first child an assembly (Mid, holding
// Inner, and filed after it): placed again, the recipe must name each repeated part by the number
// it takes in the replaying document, where inserting Mid numbers Inner too and placing Mid again
// numbers a new Inner. A wrong number places Inner (volume 8) where a Leaf (volume 1) belongs.
TEST_F(ComponentCommands, ASubAssemblyOfPlacementsWhoseFirstChildIsAnAssemblyPlacesAgain) {
  ok("assembly.create_component", {{"bodies", {make_box(2)}}, {"name", "Inner"}});  // cp:1, oc:1
  const json mid = result_of("assembly.create_component", {{"occurrences", {"oc:1"}}, {"name", "Mid"}});
  // Three placements of Mid and, below, four of Leaf: a placement already inside another cannot be
  // grouped again, so the two cases must not share any.
  std::vector<std::string> mids{mid["occurrenceId"]};
  mids.push_back(result_of("assembly.place_component", {{"component", mid["componentId"]}})["occurrenceId"]);
  mids.push_back(result_of("assembly.place_component", {{"component", mid["componentId"]}})["occurrenceId"]);
  const json leaf = result_of("assembly.create_component", {{"bodies", {make_box(1, 5)}}, {"name", "Leaf"}});
  std::vector<std::string> leaves{leaf["occurrenceId"]};
  for (int i = 0; i < 3; ++i) {
    leaves.push_back(result_of("assembly.place_component", {{"component", leaf["componentId"]}})["occurrenceId"]);
  }

  // Placements in the first case: the new one, Mid with the Inner inside it, and two Leaves, 1 + 2
  // + 2 = 5. In the second: 1 + 2 x 2 + 2 = 7.
  const struct {
    const char* name;
    std::vector<std::string> occurrences;
    double volume;
    std::size_t placements;  // the new placement and all nested in it
  } cases[] = {
      {"a sub-assembly, then a part twice", {mids[0], leaves[0], leaves[1]}, 8 + 1 + 1, 5},
      {"a sub-assembly twice, then a part twice", {mids[1], mids[2], leaves[2], leaves[3]}, 8 + 8 + 1 + 1, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json made = result_of("assembly.create_component", {{"occurrences", c.occurrences}});
    // Counted after the grouping, which adds a placement of its own, so the difference is due to
    // placing again.
    const std::size_t before = nodes("occurrence").size();
    const json placed = result_of("assembly.place_component", {{"component", made["componentId"]}});
    // Mid and Leaf each come down to a single body, so there are as many bodies as children
    // grouped.
    ASSERT_EQ(placed["bodyIds"].size(), c.occurrences.size()) << placed;
    double volume = 0;
    for (const json& body : placed["bodyIds"]) {
      volume += result_of("query.measure", {{"entities", {body}}})["entities"][0]["volume"].get<double>();
    }
    // The first case must sum to 8 + 1 + 1 = 10; one Inner standing where a Leaf belongs would
    // make it 17.
    EXPECT_NEAR(volume, c.volume, 1e-9);
    EXPECT_EQ(nodes("occurrence").size(), before + c.placements);
  }
}

}  // namespace
}  // namespace kelvo
