// Documents drawing on other document files, end to end on the real kelvo-core: bodies derived from
// a file, embedded or linked; the links listed, repointed and undone; and a document packed with
// everything it links into one folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "core_runner.hpp"
#include "test_support.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// Runs a real core for each test, writes small document files into a scratch folder, and checks
// what commands that read other documents answer, record and leave on disk. Source files come from
// two places: the core itself, which saves and closes a document of boxes, or hand-written JSON
// holding operations in whatever form a test needs. A test then makes or opens the document it
// works on, derives, inserts, relinks or packs, and compares replies, history and file contents.
// Box widths differ between sources, so a body's volume tells which file it was read from.
struct LinkCommands : CoreSession {
  test::TempDir files;

  void SetUp() override { start(); }

  // A saved document of named boxes of the given widths, closed again; its path.
  std::string make_source(const std::string& relative, const std::vector<std::pair<std::string, double>>& boxes) {
    // The relative name may hold folders, such as "a/plate.kelvo", which are made first. The
    // document is closed by the id doc.new gave, so a caller starts from its own doc.new or
    // doc.open and reaches the source through its file.
    const fs::path path = files / relative;
    fs::create_directories(path.parent_path());
    const json made = result_of("doc.new");
    for (const auto& [name, width] : boxes) {
      result_of("body.box", {{"width", width}, {"depth", 10}, {"height", 10}, {"name", name}});
    }
    result_of("doc.save", {{"path", path.string()}});
    result_of("doc.close", {{"document", made["documentId"]}});
    return path.string();
  }

  // A document file written by hand, recording these operations after the doc.new every file starts with.
  std::string write_document(const std::string& relative, const json& operations) {
    // The file is written without going through the core, so it can record what no session would
    // produce in order: a link to the file itself, to a missing file, or to a path holding a NUL.
    // Nothing is checked until a command reads it.
    json recorded = json::array({{{"command", "doc.new"}, {"args", json::object()}}});
    for (const json& operation : operations) recorded.push_back(operation);
    const fs::path path = files / relative;
    fs::create_directories(path.parent_path());
    test::write_text(path, json{{"kelvo", 1}, {"generator", "hand"}, {"savedAt", ""}, {"operations", recorded}}.dump());
    return path.string();
  }
  // The path goes into the operation exactly as given and need not exist yet, which lets a file's
  // own path be put among the operations it is about to hold.
  static json linked(const std::string& command, const std::string& path) {
    return {{"command", command}, {"args", {{"path", path}, {"link", true}}}};
  }
  static json small_box() { return {{"command", "body.box"}, {"args", {{"width", 2}, {"depth", 2}, {"height", 2}}}}; }

  std::size_t body_count() { return result_of("query.tree")["bodyCount"]; }
  json links() { return result_of("query.links")["links"]; }
  // The recorded operations of a saved document file.
  json operations_of(const std::string& path) { return json::parse(test::read_text(path))["operations"]; }
};

TEST_F(LinkCommands, DeriveEmbedsTheSourceSoTheDocumentReopensWithoutIt) {
  const std::string source = make_source("parts/plate.kelvo", {{"Base", 20}, {"Web", 5}});
  result_of("doc.new");
  // The preview reports the source's body names and count. It runs before the real derive, whose
  // two bodies are then counted from the derive's own reply.
  const json preview = unchanged_result("body.derive", {{"path", source}, {"preview", true}});
  EXPECT_EQ(preview, json({{"preview", true}, {"sourceBodies", {"Base", "Web"}}, {"flattened", 0}, {"bodyCount", 2}}));

  const json reply = ok("body.derive", {{"path", source}});
  EXPECT_EQ(event_types(reply), std::vector<std::string>{"geometry.changed"});
  const json& made = reply["result"];
  ASSERT_EQ(made["bodyIds"].size(), 2u) << made;
  EXPECT_EQ(made["sourceBodies"], json({"Base", "Web"}));
  EXPECT_EQ(made["flattened"], 0);
  // faceIds is keyed by body id; a box has six faces. The volume below is width 20 by 10 by 10, so
  // 2000, which shows that bodyIds follow the order of the source's bodies: Base first, Web
  // second.
  EXPECT_EQ(made["faceIds"][made["bodyIds"][0].get<std::string>()].size(), 6u);
  EXPECT_EQ(last_step_label(), "Derive plate");
  EXPECT_EQ(name_of(made["bodyIds"][1]), "Web");
  EXPECT_NEAR(volume(made["bodyIds"][0]), 2000.0, 1e-6);
  EXPECT_EQ(links(), json::array());  // embedded: nothing outside this document to lose

  const std::string saved = (files / "holder.kelvo").string();
  result_of("doc.save", {{"path", saved}});
  // The derive is the document's latest operation, so it is the last one recorded. Its path has
  // been replaced by the source's content, and the name taken from the file, "plate", is recorded
  // beside it.
  const json record = operations_of(saved).back();
  EXPECT_EQ(record["command"], "body.derive");
  EXPECT_FALSE(record["args"].contains("path")) << record;
  EXPECT_EQ(record["args"]["name"], "plate");
  const std::string content = record["args"]["content"];
  EXPECT_EQ(content.find_first_of("+/="), std::string::npos);  // base64url without padding

  // Both derived bodies belong to one step, so a single undo takes the count from 2 to 0.
  ok("doc.undo");
  EXPECT_EQ(body_count(), 0u);
  ok("doc.redo");

  // The source has to go before the saved document is opened: with the file still there, the
  // reopening would pass even if the record leaned on it.
  fs::remove(source);
  const json opened = result_of("doc.open", {{"path", saved}});
  EXPECT_FALSE(opened.contains("firstFailure")) << opened;
  EXPECT_EQ(body_count(), 2u);
}

TEST_F(LinkCommands, DeriveTakesNamedBodiesOrTheSourceUpToOneOfItsFeatures) {
  const std::string source = make_source("plate.kelvo", {{"Base", 20}, {"Web", 5}, {"Web", 6}});
  result_of("doc.open", {{"path", source}});
  // Feature ids belong to the source document, so it is opened to read the id of its first box.
  // That id is then handed to the derive as the point to stop at.
  const std::string base = result_of("query.features")["features"][0]["featureId"];
  result_of("doc.new");
  const json webs = result_of("body.derive", {{"path", source}, {"bodies", {"Web"}}});
  EXPECT_EQ(webs["bodyIds"].size(), 2u);  // a name two bodies share takes both
  // sourceBodies lists the names the source holds, not the ones asked for: Base is there although
  // Web was requested, and the two bodies named Web appear as one name.
  EXPECT_EQ(webs["sourceBodies"], json({"Base", "Web"}));

  // Stopping at the first box leaves one body of the three, and sourceBodies shrinks with it to
  // Base alone. The name given replaces the file's own in the step's label, which also states the
  // feature.
  const json first = result_of("body.derive", {{"path", source}, {"at", base}, {"name", "Early"}});
  EXPECT_EQ(first["bodyIds"].size(), 1u);
  EXPECT_EQ(first["sourceBodies"], json({"Base"}));
  EXPECT_EQ(last_step_label(), "Derive Early at " + base);

  // A step the source took back is not live: there is no point in it to derive from.
  const std::string undone = (files / "undone.kelvo").string();
  const json made = result_of("doc.new");
  result_of("body.box", {{"width", 20}, {"depth", 10}, {"height", 10}, {"name", "Base"}});
  result_of("body.box", {{"width", 5}, {"depth", 10}, {"height", 10}, {"name", "Web"}});
  // The id is read while the second box is still live. The undo then comes before the save, so the
  // file's state at its end lacks that box, and the id gets the same refusal as one the source
  // never had.
  const std::string web = result_of("query.features")["features"][1]["featureId"];
  ok("doc.undo");
  result_of("doc.save", {{"path", undone}});
  result_of("doc.close", {{"document", made["documentId"]}});
  result_of("doc.new");
  const json refused = error_of("body.derive", {{"path", undone}, {"at", web}});
  EXPECT_EQ(refused["messageId"], "derive.no_such_feature") << refused;
}

TEST_F(LinkCommands, DeriveRefusesBadArgumentsAndSourcesWithoutATrace) {
  const std::string source = make_source("plate.kelvo", {{"Base", 20}, {"Web", 5}});
  const std::string empty = (files / "empty.kelvo").string();
  result_of("doc.new");
  // The file is saved before the box below is added, because the "nothing recorded" row needs a
  // source without any part. Adding the box first would put it in the file.
  result_of("doc.save", {{"path", empty}});
  const std::string junk = (files / "junk.kelvo").string();
  test::write_text(junk, "not a document");
  ok("body.box", {{"width", 1}, {"depth", 1}, {"height", 1}});
  // After its arguments a row gives the expected code, then the message id and message arguments
  // where it states them. "ft:0" and the twenty digits fail on form in the schema, while "ft:40"
  // is well formed and is refused after the source is looked into. X is asked for twice and
  // reported once. The preview row shows that a preview judges names as the real derive does.
  expect_refusals(
      "body.derive",
      {{"a link needs a path", {{"content", "e30"}, {"link", true}}, "INVALID_ARGUMENT", "derive.link_needs_path", json::object()},
       {"link with path and content", {{"path", source}, {"content", "e30"}, {"link", true}}, "INVALID_ARGUMENT",
        "import_source.path_xor_content"},
       {"neither", json::object(), "INVALID_ARGUMENT", "import_source.path_xor_content"},
       {"a blank name", {{"path", source}, {"bodies", {"Base", ""}}}, "INVALID_ARGUMENT", "derive.bodies_shape"},
       {"no names", {{"path", source}, {"bodies", json::array()}}, "SCHEMA_VALIDATION_FAILED"},
       // The schema states the whole form of a feature id: no leading zero, no more digits than a number holds.
       {"ft:0", {{"path", source}, {"at", "ft:0"}}, "SCHEMA_VALIDATION_FAILED"},
       {"twenty digits", {{"path", source}, {"at", "ft:12345678901234567890"}}, "SCHEMA_VALIDATION_FAILED"},
       {"no such feature", {{"path", source}, {"at", "ft:40"}}, "INVALID_ARGUMENT", "derive.no_such_feature",
        {{"at", "ft:40"}}},
       {"unknown names once each", {{"path", source}, {"bodies", {"Base", "X", "X"}}}, "INVALID_ARGUMENT",
        "derive.unknown_body", {{"missing", "X"}, {"held", "Base, Web"}}},
       {"a preview refuses alike", {{"path", source}, {"bodies", {"Y"}}, {"preview", true}}, "INVALID_ARGUMENT",
        "derive.unknown_body"},
       {"no file", {{"path", (files / "gone.kelvo").string()}}, "INVALID_PATH", "diff.file", nullptr, nullptr,
        "import_source.no_file.hint"},
       {"relative", {{"path", "plate.kelvo"}}, "INVALID_ARGUMENT", "path_argument.relative"},
       {"no document", {{"path", junk}}, "DOCUMENT_UNREADABLE", nullptr},
       {"nothing recorded", {{"path", empty}}, "INVALID_ARGUMENT", "assembly_edit.document_nothing_part_use"},
       {"not a placement", {{"path", source}, {"occurrence", "oc:9"}}, "UNKNOWN_ENTITY", "placement.not_found"}});
  const json unreadable = error_of("body.derive", {{"path", junk}});
  EXPECT_EQ(unreadable["hintId"], "component_file.unreadable.hint") << unreadable;
}

TEST_F(LinkCommands, LinkedDeriveIsListedRepointedAndPutBackByUndo) {
  // The two files share the name plate.kelvo and differ in folder and width: 20 gives a volume of
  // 2000, 30 gives 3000. The step's label is the same for either, so the path and the volume are
  // what tell them apart.
  const std::string first = make_source("a/plate.kelvo", {{"Base", 20}});
  const std::string second = make_source("b/plate.kelvo", {{"Base", 30}});
  result_of("doc.new");
  const json made = result_of("body.derive", {{"path", first}, {"link", true}});
  json listed = links();
  ASSERT_EQ(listed.size(), 1u);
  // The row is compared whole, so a field added to or dropped from query.links shows here. For an
  // absolute link, path and resolvedPath are equal, and issue is null while the file can be found.
  EXPECT_EQ(listed[0], json({{"path", first},
                             {"resolvedPath", first},
                             {"name", "plate"},
                             {"command", "body.derive"},
                             {"featureId", made["featureId"]},
                             {"issue", nullptr}}));
  EXPECT_EQ(ask("query.links", {{"any", 1}})["error"]["code"], "SCHEMA_VALIDATION_FAILED");
  // A linked derive keeps the path and the source's size in bytes, with no content among its
  // arguments, unlike an embedded one.
  const json arguments = result_of("query.features")["features"][0]["arguments"];
  EXPECT_EQ(arguments, json({{"path", first}, {"link", true}, {"name", "plate"},
                             {"bytes", fs::file_size(first)}}));

  // Counted before the relink, so that the check below proves it adds exactly one step however
  // many the document already had.
  const std::size_t steps = history_steps();
  const json relinked = ok("assembly.relink", {{"from", first}, {"to", second}});
  EXPECT_EQ(relinked["result"], json({{"relinked", 1}, {"from", first}, {"to", second}, {"undoable", true}}));
  EXPECT_EQ(event_types(relinked), std::vector<std::string>{"document.changed"});
  EXPECT_EQ(links()[0]["path"], second);
  EXPECT_EQ(history_steps(), steps + 1);
  EXPECT_EQ(last_step_label(), "Relink plate.kelvo");
  // The body id handed out by the derive still names the body after the rebuild, now 30 by 10 by
  // 10. References to a derived body therefore survive a relink.
  EXPECT_NEAR(volume(made["bodyIds"][0]), 3000.0, 1e-6);
  ok("doc.undo");
  EXPECT_EQ(links()[0]["path"], first);

  const std::string junk = (files / "junk.kelvo").string();
  test::write_text(junk, "{}");
  // The link is back at the first file here, which these rows rely on. A link is matched by its
  // text as recorded: "a/./plate.kelvo" leads to the same file and is still unknown. In the
  // relative row "x" matches no link either, yet the answer is about the target, so the target is
  // judged first. "{}" exists as a file and is refused when the rebuild reads it.
  expect_refusals("assembly.relink",
                  {{"no file", {{"from", first}, {"to", (files / "none.kelvo").string()}}, "INVALID_PATH",
                    "relink.no_file",
                    {{"resolved", "same"}, {"to", (files / "none.kelvo").string()}, {"where", (files / "none.kelvo").string()}}},
                   {"another spelling", {{"from", files.path().string() + "/a/./plate.kelvo"}, {"to", second}}, "UNKNOWN_ENTITY",
                    "relink.no_such_link", {{"from", files.path().string() + "/a/./plate.kelvo"}}},
                   {"relative in an unsaved document", {{"from", "x"}, {"to", "b/plate.kelvo"}}, "INVALID_PATH",
                    "relink.relative_unsaved", {{"to", "b/plate.kelvo"}}},
                   {"no document there", {{"from", first}, {"to", junk}}, "RESULT_INVALID",
                    "assembly.relink.rebuild_failed"},
                   {"empty", {{"from", ""}, {"to", second}}, "SCHEMA_VALIDATION_FAILED"}});
  EXPECT_EQ(links()[0]["path"], first);

  // A broken link repaired cannot be undone: the state it came from has a part missing.
  fs::remove(first);
  EXPECT_EQ(links()[0]["issue"], json({{"code", "INVALID_PATH"}}));
  EXPECT_EQ(result_of("assembly.relink", {{"from", first}, {"to", second}})["undoable"], false);
  // It records no step, so the relink undone above stays to be redone.
  EXPECT_EQ(result_of("query.history")["redoCount"], 1);
  // The label is that of the relink undone earlier, which still ends the list of steps. The repair
  // changed where the derive reads from without adding a label of its own.
  EXPECT_EQ(last_step_label(), "Relink plate.kelvo");
  EXPECT_EQ(links()[0]["issue"], nullptr);
  // The same path sent twice reads the file again; it worked, so the step can be undone.
  EXPECT_EQ(result_of("assembly.relink", {{"from", second}, {"to", second}}),
            json({{"relinked", 1}, {"from", second}, {"to", second}, {"undoable", true}}));
}

TEST_F(LinkCommands, RepairingABrokenLinkKeepsTheRedoTail) {
  const std::string first = make_source("a/plate.kelvo", {{"Base", 20}});
  const std::string second = make_source("b/plate.kelvo", {{"Base", 30}});
  result_of("doc.new");
  const json made = result_of("body.derive", {{"path", first}, {"link", true}});
  result_of("body.box", {{"width", 1}, {"depth", 2}, {"height", 3}});
  result_of("body.cylinder", {{"radius", 1}, {"height", 2}});
  // The step numbers are compared, not how many there are: a tail dropped and recorded anew would
  // have the same length but could carry other numbers.
  const auto numbers = [this] {
    const json listed = result_of("query.history");
    std::vector<std::uint64_t> steps;
    for (const json& step : listed["steps"]) steps.push_back(step["step"]);
    return steps;
  };
  const std::vector<std::uint64_t> made_steps = numbers();
  ok("doc.undo");
  ok("doc.undo");
  // The file is removed after the two undos, so the link breaks while the box and the cylinder
  // wait to be redone. The repair has to rebuild the derive and leave that tail in place: of three
  // steps, one stays undoable and two redoable.
  fs::remove(first);

  EXPECT_EQ(result_of("assembly.relink", {{"from", first}, {"to", second}})["undoable"], false);
  EXPECT_NEAR(volume(made["bodyIds"][0]), 3000.0, 1e-6);
  const json history = result_of("query.history");
  EXPECT_EQ(numbers(), made_steps);
  EXPECT_EQ(history["redoCount"], 2);
  EXPECT_EQ(history["undoCount"], 1);
  // Redo brings both back, the part read from where the link now points.
  EXPECT_EQ(ok("doc.redo")["result"]["command"], "body.box");
  EXPECT_EQ(ok("doc.redo")["result"]["command"], "body.cylinder");
  EXPECT_EQ(body_count(), 3u);
  EXPECT_NEAR(volume(made["bodyIds"][0]), 3000.0, 1e-6);
  EXPECT_EQ(links()[0]["path"], second);
}

// A relink undone, then its link broken and repaired elsewhere: redoing the relink still points the
// link where the relink sent it, and undoing that goes back to the repair.
TEST_F(LinkCommands, ARelinkRedoneAfterItsLinkWasRepairedStillRelinks) {
  // Widths 20, 30 and 40 give volumes of 2000, 3000 and 4000, so each check below tells by volume
  // which of the three files the body was rebuilt from.
  const std::string first = make_source("a/plate.kelvo", {{"Base", 20}});
  const std::string second = make_source("b/plate.kelvo", {{"Base", 30}});
  const std::string third = make_source("c/plate.kelvo", {{"Base", 40}});
  result_of("doc.new");
  const json made = result_of("body.derive", {{"path", first}, {"link", true}});
  EXPECT_EQ(result_of("assembly.relink", {{"from", first}, {"to", second}})["undoable"], true);
  ok("doc.undo");
  fs::remove(first);
  // This repair is not a step of its own, so the undone relink remains redoable. That relink was
  // recorded as going from the first file, while the link now points at the third.
  EXPECT_EQ(result_of("assembly.relink", {{"from", first}, {"to", third}})["undoable"], false);
  EXPECT_NEAR(volume(made["bodyIds"][0]), 4000.0, 1e-6);

  ok("doc.redo");
  EXPECT_EQ(links()[0]["path"], second);
  EXPECT_NEAR(volume(made["bodyIds"][0]), 3000.0, 1e-6);
  // The undo must return to the third file and not to the first, which the relink named as its
  // origin: that file is gone, and going back to it would break the link again.
  ok("doc.undo");
  EXPECT_EQ(links()[0]["path"], third);
  EXPECT_NEAR(volume(made["bodyIds"][0]), 4000.0, 1e-6);
}

TEST_F(LinkCommands, LinkedInsertsAreListedRepointedAndPackedLikeDerives) {
  const std::string first = make_source("a/bolt.kelvo", {{"Bolt", 4}});
  const std::string second = make_source("b/bolt.kelvo", {{"Bolt", 6}});
  result_of("doc.new");
  result_of("assembly.insert_component", {{"path", first}, {"link", true}});
  const json row = links()[0];
  EXPECT_EQ(row["command"], "assembly.insert_component");
  EXPECT_EQ(row["name"], "bolt");
  EXPECT_EQ(row["issue"], nullptr);
  EXPECT_EQ(result_of("assembly.relink", {{"from", first}, {"to", second}})["relinked"], 1);
  EXPECT_EQ(links()[0]["path"], second);
  // The folder is made beforehand because a pack refuses a target whose folder does not exist. The
  // part listed is the relinked one, so the pack follows where the link points now.
  fs::create_directories(files / "pack");
  const json packed = result_of("doc.pack", {{"path", (files / "pack" / "asm.kelvo").string()}});
  EXPECT_EQ(packed["parts"], json::parse(R"([{"from":")" + second + R"(","copiedAs":"bolt.kelvo"}])"));
}

TEST_F(LinkCommands, RelativeLinksResolveBesideTheSavedDocument) {
  const std::string part = make_source("proj/parts/a.kelvo", {{"Base", 20}});
  result_of("doc.new");
  result_of("body.derive", {{"path", part}, {"link", true}});
  result_of("body.derive", {{"path", part}, {"link", true}});
  // The save comes before the relink because a relative target is refused in an unsaved document.
  // With the document in proj, "parts/a.kelvo" means proj/parts/a.kelvo.
  result_of("doc.save", {{"path", (files / "proj" / "asm.kelvo").string()}});
  const json relinked = result_of("assembly.relink", {{"from", part}, {"to", "parts/../parts/./a.kelvo"}});
  EXPECT_EQ(relinked["relinked"], 2);  // a part placed twice is repaired once
  EXPECT_EQ(last_step_label(), "Relink a.kelvo");
  const json row = links()[0];
  // The link keeps the spelling it was given, dots included, while resolvedPath is the cleaned
  // absolute path. A later relink has to name the link by that kept spelling, as the next one
  // does.
  EXPECT_EQ(row["path"], "parts/../parts/./a.kelvo");
  EXPECT_EQ(row["resolvedPath"], part);
  EXPECT_EQ(row["issue"], nullptr);
  const json missing = error_of("assembly.relink", {{"from", row["path"]}, {"to", "parts/b.kelvo"}});
  // "elsewhere" marks a target whose resolved place differs from the text given, and where then
  // states that place. An absolute target gets "same" instead.
  EXPECT_EQ(missing["messageArgs"]["resolved"], "elsewhere");
  EXPECT_EQ(missing["messageArgs"]["where"], (files / "proj" / "parts" / "b.kelvo").string());
}

TEST_F(LinkCommands, PackCopiesEveryLinkedFileOnceAndNeverWritesOverWhatItReads) {
  // Two different sources with one file name: packed into one folder their copies would collide,
  // so the second one met is renamed to bracket-2.kelvo.
  const std::string left = make_source("a/bracket.kelvo", {{"Left", 20}});
  const std::string right = make_source("b/bracket.kelvo", {{"Right", 30}});
  const json made = result_of("doc.new");
  result_of("body.derive", {{"path", left}, {"link", true}});
  result_of("body.derive", {{"path", right}, {"link", true}});
  result_of("body.derive", {{"path", left}, {"link", true}});
  const std::string own = (files / "asm.kelvo").string();
  result_of("doc.save", {{"path", own}});
  ok("body.box", {{"width", 1}, {"depth", 1}, {"height", 1}});  // unsaved work the pack leaves alone

  fs::create_directories(files / "pack");
  const std::string target = (files / "pack" / "out.kelvo").string();
  const json packed = unchanged_result("doc.pack", {{"path", target}});
  // Three links lead to two sources, since the left one is linked twice. With the document itself
  // that makes three files.
  EXPECT_EQ(packed["files"], 3);
  EXPECT_EQ(packed["folder"], (files / "pack").string());
  EXPECT_EQ(packed["parts"], json::parse(R"([{"from":")" + left + R"(","copiedAs":"bracket.kelvo"},{"from":")" +
                                         right + R"(","copiedAs":"bracket-2.kelvo"}])"));
  // The reported bytes cover the packed document and both copies, so they are summed from the
  // files on disk.
  std::uint64_t bytes = 0;
  for (const char* name : {"out.kelvo", "bracket.kelvo", "bracket-2.kelvo"}) bytes += fs::file_size(files / "pack" / name);
  EXPECT_EQ(packed["bytes"], bytes);
  EXPECT_EQ(test::read_text(files / "pack" / "bracket.kelvo"), test::read_text(left));  // links nothing: as read

  const json again = error_of("doc.pack", {{"path", target}});
  EXPECT_EQ(again["code"], "CONFIRMATION_REQUIRED");
  EXPECT_EQ(again["messageId"], "link_pack.would_overwrite");
  EXPECT_EQ(again["messageArgs"], json({{"count", 3}}));
  EXPECT_EQ(again["details"]["wouldOverwrite"].size(), 3u);
  // What a pack killed while it wrote leaves beside the files goes with the next pack, refused or not.
  const auto temporaries = [&] {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(files / "pack")) {
      if (entry.path().filename().string().find(".kelvo-tmp-") != std::string::npos) left.push_back(entry.path());
    }
    return left;
  };
  // One leftover is placed beside each file the pack would write, and dated two hours back so that
  // it is an old one when the pack meets it.
  for (const char* name : {"out.kelvo", "bracket.kelvo", "bracket-2.kelvo"}) {
    const fs::path left = files / "pack" / (std::string(name) + ".kelvo-tmp-2147483646-0");
    test::write_text(left, "half a part");
    fs::last_write_time(left, fs::file_time_type::clock::now() - std::chrono::hours(2));
  }
  // This pack is refused for lack of overwrite, and the leftovers are still cleared. The one after
  // it carries overwrite and replaces all three files.
  EXPECT_EQ(error_of("doc.pack", {{"path", target}})["messageId"], "link_pack.would_overwrite");
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
  EXPECT_EQ(result_of("doc.pack", {{"path", target}, {"overwrite", true}})["files"], 3);

  // Over a linked source, or over the document's own file: never, even with overwrite.
  const std::string left_before = test::read_text(left);
  const std::string own_before = test::read_text(own);
  // The first target is a new name, but its folder is where the left source lives: the copy
  // bracket.kelvo would land on a/bracket.kelvo itself. The second target is the document's own
  // file. The contents read just above are compared afterwards to show neither file changed.
  for (const std::string& over : {(files / "a" / "out.kelvo").string(), own}) {
    SCOPED_TRACE(over);
    const json refused = error_of("doc.pack", {{"path", over}, {"overwrite", true}});
    EXPECT_EQ(refused["messageId"], "link_pack.would_overwrite_source") << refused;
  }
  EXPECT_EQ(test::read_text(left), left_before);
  EXPECT_EQ(test::read_text(own), own_before);
  EXPECT_FALSE(fs::exists(files / "a" / "out.kelvo"));

  ok("doc.close", {{"document", made["documentId"]}});
  result_of("doc.open", {{"path", target}});
  const json copied = links();
  ASSERT_EQ(copied.size(), 3u);
  for (const json& row : copied) EXPECT_EQ(row["issue"], nullptr) << row;
  // The packed document's links are bare file names that resolve beside it, so the folder can be
  // moved as a whole. The second link is the right bracket, hence the renamed copy.
  EXPECT_EQ(copied[1]["path"], "bracket-2.kelvo");
  EXPECT_EQ(copied[1]["resolvedPath"], (files / "pack" / "bracket-2.kelvo").string());
  // Three derived bodies and the box make four.
  EXPECT_EQ(body_count(), 4u);  // the unsaved box travels too: a pack copies the document as it stands
}

TEST_F(LinkCommands, PackRefusesBeforeWritingAnything) {
  const std::string part = make_source("a/part.kelvo", {{"Base", 20}});
  const std::string junk = (files / "junk.kelvo").string();
  test::write_text(junk, "[]");
  // Hand-written: links to a missing file and to one that is no document, in a document never saved.
  const std::string holder = (files / "holder.kelvo").string();
  const auto document_linking = [](const std::vector<std::string>& paths) {
    json operations = json::array({{{"command", "doc.new"}, {"args", json::object()}}});
    for (const std::string& path : paths) {
      operations.push_back({{"command", "body.derive"}, {"args", {{"path", path}, {"link", true}}}});
    }
    return json{{"kelvo", 1}, {"generator", "hand"}, {"savedAt", ""}, {"operations", operations}}.dump();
  };
  // A document with broken links still opens; it is the pack that refuses. Of the three links the
  // first is good and two are missing, one absolute and one relative to the holder's folder.
  test::write_text(holder, document_linking({part, (files / "gone.kelvo").string(), "rel/x.kelvo"}));
  result_of("doc.open", {{"path", holder}});
  fs::create_directories(files / "out");
  const std::string target = (files / "out" / "p.kelvo").string();
  expect_refusals("doc.pack",
                  {{"relative", {{"path", "out/p.kelvo"}}, "INVALID_ARGUMENT", "path_argument.relative"},
                   {"no folder", {{"path", (files / "nowhere" / "p.kelvo").string()}}, "INVALID_ARGUMENT",
                    "path_argument.no_folder", {{"folder", (files / "nowhere").string()}, {"verb", "save"}}},
                   {"two missing", {{"path", target}}, "INVALID_PATH", "link_pack.link_missing",
                    {{"path", (files / "gone.kelvo").string()},
                     {"resolved", (files / "gone.kelvo").string()},
                     {"more", "some"},
                     {"others", 1}},
                    nullptr, "link_pack.link_unavailable.hint"}});
  // The message names the first missing file and counts the rest as 1 other. The details list
  // both, so index 1 is the relative link, resolved beside holder.kelvo.
  const json missing = error_of("doc.pack", {{"path", target}});
  EXPECT_EQ(missing["details"]["unavailable"][1],
            json({{"path", "rel/x.kelvo"}, {"resolvedPath", (files / "rel" / "x.kelvo").string()}, {"code", "INVALID_PATH"}}));
  EXPECT_EQ(missing["message"], "There is no file at " + (files / "gone.kelvo").string() +
                                    ", which is where this document's link \"" + (files / "gone.kelvo").string() +
                                    "\" points, and 1 other link is in the same state.");

  // The holder is rewritten in place and opened again for each case. This time no link is missing,
  // so the pack gets as far as reading the parts, and the junk file, valid JSON but no document,
  // is what stops it.
  test::write_text(holder, document_linking({part, junk}));
  result_of("doc.open", {{"path", holder}});
  const json unreadable = error_of("doc.pack", {{"path", target}});
  EXPECT_EQ(unreadable["code"], "DOCUMENT_UNREADABLE");
  EXPECT_EQ(unreadable["messageId"], "pack.linked_part_unreadable");
  EXPECT_EQ(unreadable["details"], json({{"path", junk}}));
  EXPECT_TRUE(unreadable["messageArgs"]["reason"].contains("messageId")) << unreadable;
  // Looked at after the missing and unreadable refusals alike: the good part comes first among the
  // links, and even its copy has not been written.
  EXPECT_TRUE(fs::is_empty(files / "out"));

  // A part larger than any document file is refused on its size, without being read.
  const std::string huge = (files / "huge.kelvo").string();
  test::write_text(huge, "x");
  // One byte past the cap: 256 << 20 is 268,435,456 bytes. The outer message says that a linked
  // part cannot be read, and its reason carries a whole message of its own with the limit.
  fs::resize_file(huge, (std::uintmax_t(256) << 20) + 1);
  test::write_text(holder, document_linking({part, huge}));
  result_of("doc.open", {{"path", holder}});
  const json large = error_of("doc.pack", {{"path", target}});
  EXPECT_EQ(large["messageId"], "pack.linked_part_unreadable");
  EXPECT_EQ(large["messageArgs"]["reason"],
            json({{"message", "The file is larger than 256 MiB, which no document file is."},
                  {"messageId", "pack.part_too_large"},
                  {"messageArgs", {{"path", huge}, {"limit", std::uint64_t(256) << 20}}}}));
  fs::remove(huge);

  // A folder where a part's copy goes is no file to write over, overwrite or not: refused before
  // anything is written.
  test::write_text(holder, document_linking({part}));
  result_of("doc.open", {{"path", holder}});
  // The folder takes the very name the part's copy would have, and it has something inside. Since
  // overwrite speaks for files, the pack is refused before the target exists.
  fs::create_directories(files / "out" / "part.kelvo" / "in the way");
  const json folder = error_of("doc.pack", {{"path", target}, {"overwrite", true}});
  EXPECT_EQ(folder["code"], "INVALID_PATH") << folder;
  EXPECT_EQ(folder["messageId"], "atomic_write.not_a_file");
  EXPECT_EQ(folder["messageArgs"]["kind"], "folder");
  EXPECT_FALSE(fs::exists(target));
  fs::remove_all(files / "out" / "part.kelvo");

  // A write that fails stops the pack; the parts go first, so no packed document points at a
  // copy that is not there.
  if (const test::HeldFile held(files / "out" / "part.kelvo", "held"); held.held()) {
    const json blocked = error_of("doc.pack", {{"path", target}, {"overwrite", true}});
    EXPECT_EQ(blocked["code"], "FILE_LOCKED") << blocked;
    EXPECT_EQ(blocked["messageId"], "pack.file_locked");
    EXPECT_EQ(blocked["details"], json({{"path", (files / "out" / "part.kelvo").string()}}));
    EXPECT_FALSE(fs::exists(target));
  }
  // Outside the block, so the file is let go before it is removed, and it is removed whether or
  // not it could be held.
  fs::remove_all(files / "out" / "part.kelvo");

  result_of("doc.new");
  const json alone = result_of("doc.pack", {{"path", target}});
  EXPECT_EQ(alone["files"], 1);
  EXPECT_EQ(alone["parts"], json::array());
}

TEST_F(LinkCommands, ASourceThatWritesFilesIsRefusedAndWritesNothing) {
  const std::string written = (files / "written.stl").string();
  // Both writing commands carry absolute paths, so replaying either one would leave a file at a
  // known place. The checks at the end look at exactly those two places.
  const json operations = json::parse(R"([{"command":"doc.new","args":{}},
      {"command":"body.box","args":{"width":2,"depth":2,"height":2}},
      {"command":"export.stl","args":{"path":")" + written + R"("}},
      {"command":"doc.save","args":{"path":")" + (files / "saved.kelvo").string() + R"("}}])");
  const std::string source = (files / "hostile.kelvo").string();
  test::write_text(source, json{{"kelvo", 1}, {"generator", "hand"}, {"savedAt", ""}, {"operations", operations}}.dump());
  result_of("doc.new");
  const json refused = refused_unchanged("body.derive", {{"path", source}});
  EXPECT_EQ(refused["messageId"], "derive.replay_failed") << refused;
  EXPECT_FALSE(fs::exists(written));
  EXPECT_FALSE(fs::exists(files / "saved.kelvo"));
}

TEST_F(LinkCommands, ADocumentThatReachesItselfIsRefusedAtTheFirstRepeat) {
  const std::string plain = make_source("plain.kelvo", {{"Base", 20}});
  // The path is worked out before the file is written, because the file has to contain it. The box
  // ahead of the link gives the document a part of its own, so it is not refused as holding
  // nothing.
  const std::string looped = (files / "loop.kelvo").string();
  write_document("loop.kelvo", json::array({small_box(), linked("body.derive", looped)}));
  result_of("doc.new");
  const json refused = refused_unchanged("body.derive", {{"path", looped}});
  EXPECT_EQ(refused["messageId"], "derive.replay_failed") << refused;
  const std::string message = refused["message"];
  EXPECT_NE(message.find(looped + " is a document this build is already reading"), std::string::npos) << message;
  // A loop would also run into the depth limit if followed far enough. The absence of "deep" shows
  // that the repeated path was caught first.
  EXPECT_EQ(message.find("deep"), std::string::npos) << message;
  // The chain is empty again: a plain source derives.
  EXPECT_EQ(result_of("body.derive", {{"path", plain}})["bodyIds"].size(), 1u);

  // A saved document linking its own file is refused at once.
  const std::string own = (files / "own.kelvo").string();
  result_of("doc.save", {{"path", own}});
  // Here the open document is the file being linked, so the refusal comes as link.cycle and not as
  // a failed replay of the source.
  const json own_link = refused_unchanged("assembly.insert_component", {{"path", own}, {"link", true}});
  EXPECT_EQ(own_link["messageId"], "link.cycle") << own_link;
  EXPECT_EQ(own_link["messageArgs"], json({{"path", own}}));
}

TEST_F(LinkCommands, AChainOfDistinctDerivesStopsAtTheDepthLimit) {
  // Ten files, chain0 to chain9, where each one above the first derives from the one below. No
  // path repeats, so the check for a document already being read cannot stop this chain, and the
  // depth limit has to.
  std::string below = write_document("chain0.kelvo", json::array({small_box()}));
  for (int level = 1; level <= 9; ++level) {
    below = write_document("chain" + std::to_string(level) + ".kelvo", json::array({linked("body.derive", below)}));
  }
  result_of("doc.new");
  const json refused = refused_unchanged("body.derive", {{"path", below}});
  EXPECT_EQ(refused["messageId"], "derive.replay_failed");
  EXPECT_NE(refused["message"].get<std::string>().find("more than 8 deep"), std::string::npos) << refused;
}

TEST_F(LinkCommands, LinkedDocumentsThatMultiplyAreRefusedAtTheInstanceCap) {
  // Nine small files, each linking the one below four times: 4^8 instances of the bottom one.
  std::string below = write_document("level0.kelvo", json::array({small_box()}));
  std::string three;
  for (int level = 1; level <= 8; ++level) {
    const json link = linked("assembly.insert_component", below);
    below = write_document("level" + std::to_string(level) + ".kelvo", json::array({link, link, link, link}));
    // Level 3 stands for 1 + 4 + 16 + 64 = 85 documents, well under the limit of 1000, and its 64
    // bottom files hold one box each.
    if (level == 3) three = below;
  }
  result_of("doc.new");
  // Refused for the file asked for, in the limit's own words, whichever level met the limit.
  const std::string words = "Reading " + below +
                            " would expand to more than 1000 linked documents, counting the documents its parts "
                            "link, so it was not read.";
  for (const char* command : {"assembly.insert_component", "body.derive"}) {
    SCOPED_TRACE(command);
    json args = {{"path", below}};
    // The insert is linked and the derive is embedded. Both are held to the same limit, since the
    // documents below are read either way.
    if (std::string(command) == "assembly.insert_component") args["link"] = true;
    const json refused = refused_unchanged(command, args);
    EXPECT_EQ(refused["code"], "INVALID_ARGUMENT") << refused;
    EXPECT_EQ(refused["messageId"], "link.too_many_documents") << refused;
    // The path is the file the caller named, level 8, and not the deeper one at which the count
    // passed 1000.
    EXPECT_EQ(refused["messageArgs"], json({{"path", below}, {"limit", 1000}})) << refused;
    EXPECT_EQ(refused["message"], words);
  }

  // The count is the outermost read's: 85 documents after that refusal insert whole.
  result_of("assembly.insert_component", {{"path", three}, {"link", true}});
  EXPECT_EQ(body_count(), 64u);

  // A document that links the top file is past the limit as a whole: it does not open, and the
  // document open before stays as it was.
  const std::string top = write_document("top.kelvo", json::array({linked("assembly.insert_component", below),
                                                                    linked("assembly.insert_component", three)}));
  // A missing link lets a document open with an issue listed, but passing the instance limit
  // refuses the open itself. The error then names top.kelvo, and the 64 bodies still counted
  // belong to the document that was open before.
  const json opened = ask("doc.open", {{"path", top}});
  EXPECT_EQ(opened["error"]["messageId"], "link.too_many_documents") << opened;
  EXPECT_EQ(opened["error"]["messageArgs"], json({{"path", top}, {"limit", 1000}})) << opened;
  EXPECT_EQ(body_count(), 64u);
}

TEST_F(LinkCommands, ALinkPathHoldingANulNamesNoFile) {
  const std::string part = make_source("part.kelvo", {{"Base", 20}});
  // The text before the NUL is the path of a file that exists. A file call that stopped at the NUL
  // would find it and list the link as sound, so the issue below shows the whole text is judged.
  const std::string cut = part + std::string(1, '\0') + "x";
  const std::string document = write_document("nul.kelvo", json::array({linked("assembly.insert_component", cut)}));
  result_of("doc.open", {{"path", document}});
  EXPECT_EQ(links()[0]["issue"], json({{"code", "INVALID_PATH"}}));
  fs::create_directories(files / "pack");
  const json refused = error_of("doc.pack", {{"path", (files / "pack" / "out.kelvo").string()}});
  EXPECT_EQ(refused["messageId"], "link_pack.link_missing") << refused;
  EXPECT_TRUE(fs::is_empty(files / "pack"));
  // Nor can a relink write one into the timeline.
  EXPECT_EQ(error_of("assembly.relink", {{"from", cut}, {"to", cut}})["messageId"], "relink.no_file");
}

TEST_F(LinkCommands, EveryDocumentReadByPathHasTheDocumentFileCap) {
  const fs::path huge = files / "huge.kelvo";
  test::write_text(huge, "{}");
  // The file starts as "{}" and is stretched to one byte past 256 MiB, so its size is the first
  // thing wrong with it and the answer must be about that.
  fs::resize_file(huge, (std::size_t{256} << 20) + 1);
  result_of("doc.new");
  result_of("body.box", {{"width", 2}, {"depth", 2}, {"height", 2}});
  // A replacement needs something already placed, so the box, the new document's first body, is
  // made into a component. Its occurrence id is passed to that one command, and the other two take
  // the path alone.
  const json placed = result_of("assembly.create_component", {{"bodies", json::array({"bd:1"})}});
  for (const std::string command : {"body.derive", "assembly.insert_component", "assembly.replace_component"}) {
    SCOPED_TRACE(command);
    json args = {{"path", huge.string()}};
    if (command == "assembly.replace_component") args["occurrence"] = placed["occurrenceId"];
    const json refused = refused_unchanged(command, args);
    EXPECT_EQ(refused["messageId"], "import_source.file_too_large") << refused;
    EXPECT_EQ(refused["messageArgs"]["limit"], std::size_t{256} << 20);
  }
}

}  // namespace
}  // namespace kelvo
