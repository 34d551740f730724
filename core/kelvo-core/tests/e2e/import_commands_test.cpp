// Files made elsewhere coming in, against the real core: STEP and IGES files as exact bodies under
// one step, whose bytes the timeline keeps in place of the path; STL, OBJ and 3MF files as reference
// meshes, read, measured and copied into mesh bodies; and bodies copied out as text and pasted back.
#include <cstring>

#include "base/base64.hpp"
#include "core_runner.hpp"

namespace kelvo::e2e {
namespace {

// Every node of a query.tree answer by its id, at any depth.
void index_nodes(const json& node, std::map<std::string, json>& into) {
  // An object is stored under its id before its children are walked, and a repeated id keeps the
  // node met last. Iterating a JSON object yields its values, so children are found whatever key
  // they hang under.
  if (node.is_object() && node.contains("id") && node["id"].is_string()) into[node["id"]] = node;
  // Only objects and arrays have anything inside to walk, so strings, numbers and null end the
  // recursion here.
  if (node.is_structured()) {
    for (const json& inner : node) index_nodes(inner, into);
  }
}

// The events of a reply as the type and the bodies each names.
json events_of(const json& reply) {
  // A reply without events gives an empty array, and an event whose payload names no bodies gives
  // an empty list beside its type, so callers can compare the whole answer with one equality.
  json events = json::array();
  for (const json& event : reply.value("events", json::array())) {
    const json payload = event.value("payload", json::object());
    events.push_back({event["type"], payload.value("bodyIds", json::array())});
  }
  return events;
}

// A binary STL of the triangles given, nine coordinates each.
std::string binary_stl(const std::vector<std::array<float, 9>>& triangles) {
  // The layout is an 80-byte header, a 32-bit count, then 50 bytes a triangle: 12 for the normal,
  // 36 for the corners and 2 for the attribute. Two triangles make 80 + 4 + 100 = 184 bytes. The
  // header is spaces, so it cannot be taken for a text file's opening "solid".
  std::string bytes(80, ' ');
  const auto put32 = [&](std::uint32_t value) {
    // Lowest byte first, as binary STL requires; shifting the value keeps this right whatever the
    // byte order of the machine running the test.
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>((value >> (8 * k)) & 0xff));
  };
  put32(static_cast<std::uint32_t>(triangles.size()));
  for (const auto& triangle : triangles) {
    // The normal is left as zeros, so a direction found after import can come only from the order
    // of the corners.
    for (int k = 0; k < 3; ++k) put32(0);
    for (float coordinate : triangle) {
      std::uint32_t bits = 0;
      // Copying the bytes gets the float's bit pattern without reading it through a pointer of
      // another type, which would be undefined behaviour.
      std::memcpy(&bits, &coordinate, 4);
      put32(bits);
    }
    bytes.append(2, '\0');
  }
  return bytes;
}

// The tests share one pattern: make source files with the core's own exports, open a fresh
// document, import, then look at the result through queries. Ids such as bd:1 are written out
// literally, so the order in which a test makes its bodies is part of what it checks.
class ImportCommands : public CoreSession {
protected:
  void SetUp() override { start(geometry_core_binary(), {{"KELVO_OPEN_EXTERNAL", "off"}}); }
  std::string out(const std::string& name) { return (files.path() / name).string(); }
  std::map<std::string, json> tree() {
    std::map<std::string, json> nodes;
    // The tree is asked for again at every call, so the map shows the document as it stands then.
    // An absent id is checked with count(), within the three levels requested.
    index_nodes(result_of("query.tree", {{"depth", 3}}), nodes);
    return nodes;
  }
  std::string name_of(const std::string& id) {
    std::map<std::string, json> nodes = tree();
    // An id that is not in the tree gives an empty name, so a missing body shows up as a name that
    // does not match rather than as an exception.
    return nodes.count(id) ? nodes[id].value("name", "") : "";
  }
  // Closes the client's document, after which a command has none to act on.
  // Leaves no document open: one holding unsaved work stays open beside the next doc.new, so there
  // may be several.
  void close_documents() {
    const json open = result_of("query.documents");
    // The list is fetched once before the first close and each document is closed by its own id,
    // so the loop does not depend on which one is current.
    for (const json& tab : open["documents"]) ok("doc.close", {{"document", tab["documentId"]}});
  }
  // Where a body's material sits: its volume's centre.
  json centroid_of(const std::string& body) {
    return result_of("query.measure", {{"entities", {body}}})["entities"][0]["centroid"];
  }
  void expect_same_place(const json& a, const json& b) {
    // The tolerance allows for rounding in the volume's centre; the axes are compared one by one
    // so that a failure names the one that is off.
    for (const char* axis : {"x", "y", "z"}) EXPECT_NEAR(a[axis].get<double>(), b[axis].get<double>(), 1e-9) << axis;
  }
  // The STEP file of a 10 mm and a 5 mm cube, made by the core itself in a document of its own.
  std::string two_cubes_step() {
    // Leaves an empty new document open, so the bodies a caller then imports start at bd:1. The
    // second cube runs from x = 20 to 25, clear of the first, and cube.stl holds the first cube
    // alone for the mesh tests.
    ok("doc.new");
    ok("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
    ok("body.box", {{"width", 5}, {"depth", 5}, {"height", 5}, {"origin", xyz(20, 0, 0)}});
    ok("export.step", {{"path", out("cubes.step")}});
    ok("export.stl", {{"path", out("cube.stl")}, {"bodies", {"bd:1"}}});
    ok("doc.new");
    return out("cubes.step");
  }

  TempDir files;
};

// Follows one import through its whole life: the answer, the names, the single history step, undo
// and redo, the saved operation, and reopening once the source file is deleted.
TEST_F(ImportCommands, AStepFileBecomesBodiesInOneStepAndTheDocumentKeepsItsBytes) {
  const std::string step = two_cubes_step();
  const std::size_t steps = history_steps();
  const json reply = ok("import.step", {{"path", step}, {"name", "hub"}});
  const json& made = reply["result"];
  ASSERT_EQ(made["bodyIds"], json({"bd:1", "bd:2"})) << made;
  EXPECT_EQ(made["healed"], false);
  EXPECT_EQ(made["faceIds"]["bd:1"].size(), 6u);
  EXPECT_EQ(made["faceIds"]["bd:2"][0], "fc:2.0");
  // The far side of the second cube: its origin at x = 20 plus its width of 5.
  EXPECT_NEAR(made["boundingBox"]["max"]["x"].get<double>(), 25, 1e-6);
  // json::array() is needed on the expected side: a bare list holding one pair of a string and a
  // value would be built as an object with that string as its key.
  EXPECT_EQ(events_of(reply), json::array({{"geometry.changed", {"bd:1", "bd:2"}}}));
  EXPECT_EQ(name_of("bd:1"), "hub (1)");
  EXPECT_EQ(name_of("bd:2"), "hub (2)");
  EXPECT_NEAR(volume("bd:1"), 1000, 1e-6);
  EXPECT_NEAR(volume("bd:2"), 125, 1e-6);
  EXPECT_EQ(history_steps(), steps + 1);
  EXPECT_EQ(last_step_label(), "Import hub");

  // One feature for both bodies; it keeps the size and the path, never the bytes.
  const json features = result_of("query.features")["features"];
  ASSERT_EQ(features.size(), 1u);
  EXPECT_EQ(features[0]["featureId"], made["featureId"]);
  // The whole object is compared, so an extra key, such as the file's content, would fail here as
  // well as a wrong size.
  EXPECT_EQ(features[0]["arguments"], json({{"bytes", fs::file_size(step)}, {"name", "hub"}, {"path", step}}));

  // The redo that follows matters to the rest of the test, since the import must be in force again
  // when the document is saved.
  ok("doc.undo");
  EXPECT_EQ(tree().count("bd:1"), 0u);
  ok("doc.redo");

  // The saved document's operation carries the file's bytes instead of its path, so it opens after
  // the file is gone.
  ok("doc.save", {{"path", out("hub.kelvo")}});
  const json saved = json::parse(test::read_text(out("hub.kelvo")));
  // Stays null when no saved operation is an import.step, which the is_object() assertion catches
  // before its arguments are read.
  json operation;
  for (const json& one : saved["operations"]) {
    if (one["command"] == "import.step") operation = one;
  }
  ASSERT_TRUE(operation.is_object()) << saved["operations"];
  EXPECT_FALSE(operation["args"].contains("path")) << operation;
  EXPECT_EQ(operation["args"]["name"], "hub");
  const std::string content = operation["args"]["content"];
  // The stored text is base64 in the URL-safe alphabet without padding, so none of these three
  // characters may occur; decoding it must then give back the file byte for byte.
  EXPECT_EQ(content.find_first_of("=+/"), std::string::npos);
  EXPECT_EQ(base64_decode(content), test::read_text(step));
  // The file goes only after its bytes have been compared above. With it deleted, the volumes
  // below can come only from what the document carries.
  fs::remove(step);
  ok("doc.open", {{"path", out("hub.kelvo")}});
  EXPECT_NEAR(volume("bd:1"), 1000, 1e-6);
  EXPECT_NEAR(volume("bd:2"), 125, 1e-6);
  EXPECT_EQ(name_of("bd:2"), "hub (2)");
}

// Covers the ways a source can be wrong before any geometry is read (both or neither of path and
// content, a relative or missing path, text that is not base64) and files that hold no readable
// STEP, then the encodings that are accepted.
TEST_F(ImportCommands, ExactImportsRefuseBadSourcesAndUnreadableFilesWithoutATrace) {
  const std::string step = two_cubes_step();
  test::write_text(out("empty.step"), "");
  test::write_text(out("junk.step"), "this is not a STEP file at all\n");
  const std::string bytes = test::read_text(step);
  expect_refusals(
      "import.step",
      {
          {"both", {{"path", step}, {"content", base64url_encode(bytes)}}, "INVALID_ARGUMENT",
           "import_source.path_xor_content", {{"both", "yes"}, {"format", "STEP"}}},
          {"neither", json::object(), "INVALID_ARGUMENT", "import_source.path_xor_content",
           {{"both", "no"}, {"format", "STEP"}}},
          {"a tolerance without healing", {{"path", step}, {"healTolerance", 0.1}}, "INVALID_ARGUMENT",
           "import.healtolerance_means_something_heal"},
          {"a placement that is not one", {{"path", step}, {"occurrence", "bd:1"}}, "INVALID_ARGUMENT",
           "registry.component_placement_id"},
          {"a relative path", {{"path", "cubes.step"}}, "INVALID_ARGUMENT", "path_argument.relative"},
          {"no file", {{"path", out("none.step")}}, "INVALID_PATH", "diff.file", {{"path", out("none.step")}}, nullptr,
           "import_source.no_file.hint"},
          {"not base64", {{"content", "a b"}}, "INVALID_ARGUMENT", "import_source.content_not_base64",
           {{"format", "STEP"}}},
          {"an empty file", {{"path", out("empty.step")}}, "IMPORT_FAILED", nullptr},
          {"junk", {{"path", out("junk.step")}}, "IMPORT_FAILED", nullptr},
      });
  // Healing cannot help a file with nothing readable in it, so the error carries the hint for that
  // case and no healing state.
  for (const char* file : {"empty.step", "junk.step"}) {
    const json error = error_of("import.step", {{"path", out(file)}});
    EXPECT_EQ(error["hintId"], "import_file.irrelevant.hint") << error;
    // The contains() test has to come first: the error is const, and looking up a missing key in a
    // const JSON object is undefined.
    EXPECT_FALSE(error.contains("details") && error["details"].contains("healing")) << error;
  }
  EXPECT_EQ(error_of("import.step", {{"path", step}, {"group", "g"}, {"healTolerance", 0}})["code"],
            "SCHEMA_VALIDATION_FAILED");

  // Either alphabet, padded or not; without a name the body is numbered and the step says Import.
  EXPECT_EQ(result_of("import.step", {{"content", base64_encode(bytes) + "="}})["bodyIds"], json({"bd:1", "bd:2"}));
  // This import came as content without a name, so there is no file name to put in the label.
  EXPECT_EQ(last_step_label(), "Import");
  EXPECT_EQ(name_of("bd:1"), "Import1");
  // The same bytes in the URL-safe alphabet are accepted too, and add two more bodies to those
  // already in the document.
  EXPECT_EQ(result_of("import.step", {{"content", base64url_encode(bytes)}, {"name", "hub"}})["bodyIds"].size(), 2u);

  close_documents();
  // The path and the file are good ones, so the absence of an open document is the one thing left
  // to refuse.
  EXPECT_EQ(error_of("import.step", {{"path", step}})["messageId"], "doc.none_open.short");
}

// Three outcomes are told apart by the error's healing detail and hint: healing not asked for,
// healing that worked, and healing that was tried but did not give a solid.
TEST_F(ImportCommands, LooseSurfacesAreRefusedUntilHealedAndHealingSaysWhenItFailed) {
  ok("doc.new");
  // The order of these two fixes the ids the exports use: the loose sheets are bd:1 and the other
  // sheet is bd:2.
  ok("body.test_sheet", {{"loose", true}});
  ok("body.test_sheet");
  ok("export.step", {{"path", out("sheets.step")}, {"bodies", {"bd:1"}}});
  ok("export.step", {{"path", out("one.step")}, {"bodies", {"bd:2"}}});
  ok("doc.new");

  const json untried = refused_unchanged("import.step", {{"path", out("sheets.step")}});
  EXPECT_EQ(untried["code"], "IMPORT_FAILED");
  EXPECT_EQ(untried["hintId"], "import_file.untried.hint");
  EXPECT_EQ(untried["details"], json({{"healing", "untried"}}));

  // No tolerance is sent, so this also covers healing with the default one. The volume of 1000
  // shows that the sheets closed into a solid.
  const json healed = result_of("import.step", {{"path", out("sheets.step")}, {"heal", true}});
  EXPECT_EQ(healed["healed"], true);
  ASSERT_EQ(healed["bodyIds"], json({"bd:1"}));
  EXPECT_NEAR(volume("bd:1"), 1000, 1e-3);

  // The same switch with a sheet that cannot be closed: the state must now read insufficient, so a
  // user is not told to try the healing that has just been tried.
  const json insufficient =
      refused_unchanged("import.step", {{"path", out("one.step")}, {"heal", true}, {"healTolerance", 0.001}});
  EXPECT_EQ(insufficient["code"], "IMPORT_FAILED");
  EXPECT_EQ(insufficient["hintId"], "import_file.insufficient.hint");
  EXPECT_EQ(insufficient["details"]["healing"], "insufficient");

  // IGES by the same road.
  ok("export.iges", {{"path", out("cube.igs")}, {"bodies", {"bd:1"}}});
  const json iges = result_of("import.iges", {{"path", out("cube.igs")}});
  ASSERT_EQ(iges["bodyIds"].size(), 1u);
  // The body is taken by the id in the answer, because bd:1 is still the healed STEP body in this
  // document.
  EXPECT_NEAR(volume(iges["bodyIds"][0]), 1000, 1e-3);
  // The refusal comes from the path: a .step file handed to the IGES command is pointed to the
  // command that takes it.
  EXPECT_EQ(error_of("import.iges", {{"path", out("sheets.step")}})["messageId"], "path_argument.other_door");
}

// Surface files often carry every face as a root of its own: a box unstitched into six sheets.
TEST_F(ImportCommands, SurfacesThatArriveAsARootEachAreSewnTogetherWhenHealed) {
  ok("doc.new");
  ok("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  const json sheets = result_of("feature.unstitch", {{"body", "bd:1"}})["bodyIds"];
  ASSERT_EQ(sheets.size(), 6u);
  ok("export.step", {{"path", out("faces.step")}, {"bodies", sheets}});
  ok("export.iges", {{"path", out("faces.igs")}, {"bodies", sheets}});
  // Two formats at two tolerances make four runs, each in a new document. The larger tolerance,
  // 1.0, is a tenth of the box's edge and must still join the sheets without spoiling the shape.
  for (const auto& [command, file] : {std::pair{"import.step", "faces.step"}, std::pair{"import.iges", "faces.igs"}}) {
    for (const double tolerance : {0.01, 1.0}) {
      SCOPED_TRACE(std::string(command) + " at " + std::to_string(tolerance));
      ok("doc.new");
      EXPECT_EQ(refused_unchanged(command, {{"path", out(file)}})["details"], json({{"healing", "untried"}}));
      const json healed = result_of(command, {{"path", out(file)}, {"heal", true}, {"healTolerance", tolerance}});
      EXPECT_EQ(healed["healed"], true);
      // One body from six sheets shows they were joined, and the volume of 10 x 10 x 10 that they
      // close without a gap.
      ASSERT_EQ(healed["bodyIds"].size(), 1u) << healed;
      EXPECT_NEAR(volume(healed["bodyIds"][0]), 1000, 1e-3);
    }
  }
}

// Previews come first, while the document is still untouched, then real imports, whose ids and
// numbered names depend on how many meshes came before.
TEST_F(ImportCommands, MeshFilesBecomeReferenceMeshesMeasuredAtTheScaleSent) {
  // Called for the cube.stl it leaves behind; the STEP path it returns is not needed here.
  two_cubes_step();
  const std::string stl = test::read_text(out("cube.stl"));
  const std::size_t steps = history_steps();
  const std::uint64_t at = revision();

  const json preview = ok("import.stl", {{"path", out("cube.stl")}, {"preview", true}});
  // The whole answer is compared, so a preview must not carry a mesh id or a name. The 12
  // triangles are two for each of six faces, and their 36 stored corners are merged into the
  // cube's 8.
  EXPECT_EQ(preview["result"], json({{"preview", true},
                                     {"triangles", 12},
                                     {"vertices", 8},
                                     {"skippedFacets", 0},
                                     {"boundingBox", {{"min", xyz(0, 0, 0)}, {"max", xyz(10, 10, 10)}}}}));
  EXPECT_TRUE(event_types(preview).empty());
  const json inches = result_of("import.stl", {{"content", base64url_encode(stl)}, {"preview", true}, {"scale", 25.4}});
  // 10 units read as inches: 10 x 25.4 = 254 mm.
  EXPECT_EQ(inches["boundingBox"]["max"], xyz(254, 254, 254));
  // Neither preview may have changed anything: the revision, the history and the tree are as they
  // were before both.
  EXPECT_EQ(revision(), at);
  EXPECT_EQ(history_steps(), steps);
  EXPECT_EQ(tree().count("rm:1"), 0u);

  // How many facets the file says it holds, against those read.
  const std::array<float, 9> facet{0, 0, 0, 1, 0, 0, 0, 1, 0};
  // The first two corners coincide, so the triangle has no area and must be counted as skipped
  // instead of read.
  const std::array<float, 9> collapsed{0, 0, 0, 0, 0, 0, 0, 1, 0};
  const std::string text =
      "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nEndFacet\n"
      "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 0 0 0\nvertex 0 1 0\nendloop\nENDFACET\nendsolid s\n";
  struct Count {
    const char* what;
    std::string bytes;
    std::uint64_t triangles;
    std::uint64_t skipped;
  };
  for (const Count& c : {Count{"binary, one collapsed", binary_stl({facet, collapsed}), 1, 1},
                         Count{"text in mixed case, one collapsed", text, 1, 1}}) {
    SCOPED_TRACE(c.what);
    const json counted = result_of("import.stl", {{"content", base64url_encode(c.bytes)}, {"preview", true}});
    EXPECT_EQ(counted["triangles"], c.triangles);
    EXPECT_EQ(counted["skippedFacets"], c.skipped);
  }

  const json imported = ok("import.stl", {{"path", out("cube.stl")}});
  EXPECT_EQ(imported["result"]["meshId"], "rm:1");
  EXPECT_EQ(imported["result"]["name"], "cube");
  EXPECT_FALSE(imported["result"].contains("preview"));
  // The geometry did change, but a reference mesh is not a body, so the event names none.
  EXPECT_EQ(events_of(imported), json::array({{"geometry.changed", json::array()}}));
  EXPECT_EQ(last_step_label(), "Import cube");
  EXPECT_EQ(tree()["rm:1"]["triangles"], 12);
  // Content brings no file name to use, so the name is numbered: this is the second mesh in the
  // document after "cube", and the next is the third.
  EXPECT_EQ(result_of("import.stl", {{"content", base64url_encode(stl)}})["name"], "Reference2");
  EXPECT_EQ(result_of("import.stl", {{"content", base64url_encode(stl)}})["name"], "Reference3");

  // OBJ and 3MF come in by the same road, without a facet count.
  ok("doc.new");
  ok("body.box", {{"width", 2}, {"depth", 3}, {"height", 4}});
  ok("export.obj", {{"path", out("part.obj")}});
  ok("export.3mf", {{"path", out("part.3mf")}});
  const json obj = result_of("import.obj", {{"path", out("part.obj")}});
  EXPECT_EQ(obj["triangles"], 12);
  EXPECT_FALSE(obj.contains("skippedFacets"));
  // OBJ reports under a key of its own, skippedFaces, present even when nothing was skipped.
  EXPECT_EQ(obj["skippedFaces"], 0);
  const json three = result_of("import.3mf", {{"path", out("part.3mf")}, {"scale", 2}});
  // The 2 x 3 x 4 box at a scale of 2.
  EXPECT_EQ(three["boundingBox"]["max"], xyz(4, 6, 8));
  EXPECT_FALSE(three.contains("skippedFacets"));

  // Larger than a saved document could keep: a file of zeros, never parsed.
  test::write_text(out("huge.stl"), "");
  // One byte over the limit of 96 x 1,048,576 = 100,663,296. resize_file needs an existing file,
  // hence the empty one written first, and it fills the added length with zeros.
  fs::resize_file(out("huge.stl"), (std::uintmax_t{96} << 20) + 1);
  // The rows lean on files made above: cube.stl, part.obj and the oversized one. The content "AA"
  // is valid base64 for a single byte, so the rows that use it are refused for their other
  // argument.
  expect_refusals("import.stl",
                  {
                      {"too large to keep", {{"path", out("huge.stl")}}, "INVALID_ARGUMENT",
                       "import.file_too_large_to_keep", {{"size", (96 << 20) + 1}, {"limit", 96 << 20}}},
                      {"both", {{"path", out("cube.stl")}, {"content", "AA"}}, "INVALID_ARGUMENT",
                       "import_source.path_xor_content", {{"both", "yes"}, {"format", "STL"}}},
                      {"no scale", {{"content", "AA"}, {"scale", 0}}, "SCHEMA_VALIDATION_FAILED"},
                      {"another format's file", {{"path", out("part.obj")}}, "INVALID_ARGUMENT",
                       "path_argument.other_door"},
                      {"empty", {{"content", ""}}, "IMPORT_FAILED", "kernel.stl_file_empty", json::object(), nullptr,
                       "import_file.irrelevant.hint"},
                      {"not base64", {{"content", "A\nA"}}, "INVALID_ARGUMENT", "import_source.content_not_base64"},
                  });
}

// Checks the stored mesh number by number, then the mesh body copied from it, including that the
// copy can be undone without touching the mesh it came from.
TEST_F(ImportCommands, AReferenceMeshIsReadAsStoredAndCopiedIntoAMeshBody) {
  ok("doc.new");
  // A square of two triangles wound against each other, scaled on the way in.
  const std::array<float, 9> first{0, 0, 0, 1, 0, 0, 1, 1, 0};
  // Its corners run the other way round the square from the first triangle's, so by the right-hand
  // rule it faces down while the first faces up.
  const std::array<float, 9> second{0, 0, 0, 0, 1, 0, 1, 1, 0};
  ok("import.stl", {{"content", base64url_encode(binary_stl({first, second}))}, {"scale", 2}, {"name", "Scan"}});
  const json stored = result_of("query.reference_mesh", {{"meshId", "rm:1"}});
  // Six corners become four vertices, numbered as they are first met. The first triangle gives 0,
  // 1 and 2; the second starts at vertex 0, adds (0, 2, 0) as 3 and ends at vertex 2, hence 0, 3,
  // 2. The scale of 2 is already in the positions.
  EXPECT_EQ(stored, json({{"meshId", "rm:1"},
                          {"units", "mm"},
                          {"upAxis", "Z"},
                          {"triangleCount", 2},
                          {"positions", {0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0}},
                          {"indices", {0, 1, 2, 0, 3, 2}}}));
  // Asking twice must give the same answer, so the query leaves the stored mesh as it was.
  EXPECT_EQ(result_of("query.reference_mesh", {{"meshId", "rm:1"}}), stored);

  ok("body.box", {{"width", 1}, {"depth", 1}, {"height", 1}});  // bd:1
  const std::size_t steps = history_steps();
  const json named = ok("body.from_reference_mesh", {{"mesh", "rm:1"}});
  // The feature id is copied from the answer itself because its value is not fixed here; the
  // comparison still demands that the key is there and that no others are.
  EXPECT_EQ(named["result"], json({{"bodyId", "bd:2"},
                                   {"name", "Scan"},
                                   {"featureId", named["result"]["featureId"]},
                                   {"representation", "mesh"},
                                   {"triangles", 2},
                                   {"boundingBox", {{"min", xyz(0, 0, 0)}, {"max", xyz(2, 2, 0)}}}}));
  EXPECT_EQ(events_of(named), json::array({{"geometry.changed", {"bd:2"}}}));
  EXPECT_EQ(last_step_label(), "Create Scan");
  const json drawn = result_of("query.tessellate", {{"bodyId", "bd:2"}});
  // The file's winding is kept: the second triangle faces down.
  EXPECT_EQ(drawn["normals"][2], 1.0) << drawn;
  // Normals are a flat list of x, y, z, so entry 11 is the z of the fourth normal (3 x 3 + 2),
  // which belongs to the second triangle.
  EXPECT_EQ(drawn["normals"][11], -1.0) << drawn;
  // An empty name counts as no name, so the body is numbered, as bd:3.
  EXPECT_EQ(result_of("body.from_reference_mesh", {{"mesh", "rm:1"}, {"name", ""}})["name"], "Mesh3");
  ok("doc.undo");
  ok("doc.undo");
  // Undone steps stay in the history so that they can be redone, so the count still includes both
  // copies.
  EXPECT_EQ(history_steps(), steps + 2);
  const std::map<std::string, json> nodes = tree();
  EXPECT_EQ(nodes.count("bd:2"), 0u);
  EXPECT_EQ(nodes.count("bd:1"), 1u);
  EXPECT_EQ(nodes.count("rm:1"), 1u);
  ok("doc.redo");

  // Ids are matched exactly: a trailing space is not trimmed away, and the message repeats the id
  // as it was sent.
  expect_refusals("query.reference_mesh",
                  {{"a space after it", {{"meshId", "rm:1 "}}, "UNKNOWN_ENTITY", "entity.unknown_reference_mesh",
                    {{"id", "rm:1 "}}, {"rm:1 "}}});
  // A body's id is told apart as the wrong kind of id, the query's own hint inside.
  const json body = refused_unchanged("query.reference_mesh", {{"meshId", "bd:1"}});
  EXPECT_EQ(body["messageId"], "wrong_kind.other_kind") << body;
  EXPECT_EQ(body["messageArgs"]["hint"]["messageId"], "entity.unknown_reference_mesh.hint") << body;
  expect_refusals("body.from_reference_mesh", {{"none such", {{"mesh", "rm:9"}}, "UNKNOWN_ENTITY",
                                                "entity.unknown_reference_mesh", {{"id", "rm:9"}}, {"rm:9"},
                                                "entity.unknown_reference_mesh.hint_2"}});
  close_documents();
  for (const char* command : {"query.reference_mesh", "body.from_reference_mesh"}) {
    // The two commands name the mesh under different keys. The std::string makes this a comparison
    // of text; two char pointers would be compared by address.
    const json args = command == std::string("query.reference_mesh") ? json{{"meshId", "rm:1"}} : json{{"mesh", "rm:1"}};
    EXPECT_EQ(error_of(command, args)["messageId"], "doc.none_open.short");
  }
}

// Goes from copying to pasting into another document, into the same one again and through a saved
// file, then feeds the paste altered bytes.
TEST_F(ImportCommands, CopiedBodiesPasteAsNewBodiesAndForeignBytesAreRefused) {
  ok("doc.new");
  ok("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  ok("body.box", {{"width", 5}, {"depth", 5}, {"height", 5}, {"origin", xyz(20, 0, 0)}});
  // The bodies are asked for in reverse on purpose: the order must survive the copy and decide the
  // ids at the paste, so the 5 mm cube becomes bd:1.
  const json copied = result_of("query.copy", {{"bodies", {"bd:2", "bd:1"}}});
  EXPECT_EQ(copied["bodies"], json({"bd:2", "bd:1"}));
  EXPECT_EQ(copied["names"], json({"Box2", "Box1"}));
  const std::string content = copied["content"];
  EXPECT_EQ(content.find_first_of("=+/"), std::string::npos);

  ok("doc.new");
  const json pasted = ok("feature.paste", {{"content", content}, {"names", {"Box2", "Box1"}}});
  const json& made = pasted["result"];
  ASSERT_EQ(made["bodyIds"], json({"bd:1", "bd:2"}));
  EXPECT_EQ(made["faceIds"]["bd:2"].size(), 6u);
  EXPECT_EQ(made["boundingBox"], json({{"min", xyz(0, 0, 0)}, {"max", xyz(25, 10, 10)}}));
  EXPECT_EQ(events_of(pasted), json::array({{"geometry.changed", {"bd:1", "bd:2"}}}));
  EXPECT_EQ(last_step_label(), "Paste Box2 and Box1");
  EXPECT_EQ(name_of("bd:1"), "Box2");
  // The small cube keeps its place: 20 + 5 / 2 = 22.5 along x.
  expect_same_place(centroid_of("bd:1"), xyz(22.5, 2.5, 2.5));
  EXPECT_EQ(result_of("query.features")["features"][0]["arguments"], json({{"bodies", 2}, {"bytes", base64_decode(content)->size()}}));

  // Into the same document again, standard alphabet and padding, without names: numbered anew.
  const json again = result_of("feature.paste", {{"content", base64_encode(*base64_decode(content))}, {"names", json::array()}});
  EXPECT_EQ(again["bodyIds"], json({"bd:3", "bd:4"}));
  EXPECT_EQ(name_of("bd:3"), "Paste3");
  EXPECT_EQ(last_step_label(), "Paste 2 bodies");
  // A second paste lands exactly on the first, with no offset to tell them apart.
  expect_same_place(centroid_of("bd:3"), centroid_of("bd:1"));
  ok("doc.undo");
  EXPECT_EQ(tree().count("bd:3"), 0u);
  EXPECT_EQ(tree().count("bd:1"), 1u);

  // Saved and opened, the pasted bodies come back from the bytes the document kept.
  ok("doc.save", {{"path", out("pasted.kelvo")}});
  ok("doc.open", {{"path", out("pasted.kelvo")}});
  // bd:2 is the 10 mm cube here, because the copy listed it second.
  EXPECT_NEAR(volume("bd:2"), 1000, 1e-6);

  std::string bytes = *base64_decode(content);
  const std::size_t count = bytes.find("Triangulations 0");
  // The forgery below depends on this header being present: replacing at npos would throw, so the
  // test stops here with a clear message instead.
  ASSERT_NE(count, std::string::npos) << "the copy's sections are written as text headers";
  std::string forged = bytes;
  forged.replace(count, std::strlen("Triangulations 0"), "Triangulations 2000000000");
  // A well-formed STEP file with no entities, to show that text from another format is refused as
  // not being a copy.
  const std::string step_text = "ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\nENDSEC;\nEND-ISO-10303-21;\n";
  // The line break goes in after eight characters, between whole groups of four, so the content is
  // otherwise intact. Several rows end in the same outer message; the checks after the table look
  // at the reason inside it.
  expect_refusals(
      "feature.paste",
      {
          {"a line break", {{"content", content.substr(0, 8) + "\n" + content.substr(8)}}, "INVALID_ARGUMENT",
           "paste.content_valid_base64"},
          {"nothing", {{"content", ""}}, "INVALID_ARGUMENT", "clipboard.not_a_copy"},
          {"a STEP file", {{"content", base64url_encode(step_text)}}, "INVALID_ARGUMENT", "clipboard.not_a_copy"},
          {"truncated", {{"content", base64url_encode(bytes.substr(0, bytes.size() / 2))}}, "INVALID_ARGUMENT",
           "clipboard.not_a_copy"},
          {"a forged count", {{"content", base64url_encode(forged)}}, "INVALID_ARGUMENT", "clipboard.not_a_copy"},
          {"too few names", {{"content", content}, {"names", {"a"}}}, "INVALID_ARGUMENT",
           "paste.names_entries_these_bytes", {{"count", 1}, {"count2", 2}}},
          {"a group", {{"content", content}, {"group", "g"}}, "SCHEMA_VALIDATION_FAILED"},
          {"a placement that is none", {{"content", content}, {"occurrence", "oc:9"}}, "UNKNOWN_ENTITY",
           "placement.not_found"},
      });
  // The forged count reaches the shape reader, which runs out of memory inside the kernel's guard.
  const json forged_error = error_of("feature.paste", {{"content", base64url_encode(forged)}});
  EXPECT_EQ(forged_error["messageArgs"]["reason"]["messageId"], "kernel.refused_paste") << forged_error;
  // Empty content shares the outer message with the forged bytes, but its inner reason must say
  // that there is nothing to paste.
  const json empty = error_of("feature.paste", {{"content", ""}});
  EXPECT_EQ(empty["messageArgs"]["reason"]["messageId"], "kernel.nothing_paste_clipboard_holds_no") << empty;

  // Copy refusals: a mesh body when every body is copied, and an empty document.
  ok("body.test_mesh");
  // No body list means every body, and the mesh body among them cannot be copied exactly, so the
  // whole copy is refused. Naming bd:1 alone still works.
  const json mesh = error_of("query.copy", json::object());
  EXPECT_EQ(mesh["messageId"], "not_exact.all_bodies") << mesh;
  EXPECT_EQ(mesh["messageArgs"]["verb"], "copy");
  EXPECT_EQ(result_of("query.copy", {{"bodies", {"bd:1"}}})["bodies"], json({"bd:1"}));
  ok("doc.new");
  const json none = error_of("query.copy", json::object());
  EXPECT_EQ(none["messageId"], "body_list.none");
  EXPECT_NE(none["hint"].get<std::string>().find("pastes nothing"), std::string::npos) << none;
  close_documents();
  EXPECT_EQ(error_of("query.copy", json::object())["messageId"], "doc.none_open.short");
  // The content pasted without trouble earlier, so what is refused here is the lack of a document.
  EXPECT_EQ(error_of("feature.paste", {{"content", content}})["messageId"], "doc.none_open.short");
}

}  // namespace
}  // namespace kelvo::e2e
