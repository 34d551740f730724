// Saving and opening documents on the real kelvo-core: the file written and read back, backups,
// the recent list, path refusals, links, damaged and hostile files, locks of another running core,
// and a core killed in the middle of a save and what it left behind.
#include <signal.h>

#include <gtest/gtest.h>

#include "base/document_lock.hpp"
#include "base/platform.hpp"
#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// Names come back in the iteration order of the object, so a comparison with a fixed list checks
// the exact set of members: one too many fails as surely as one missing.
std::vector<std::string> member_names(const json& object) {
  std::vector<std::string> names;
  for (const auto& [name, value] : object.items()) names.push_back(name);
  return names;
}

// GoogleTest builds a new fixture for each TEST_F, so each test gets a core started in SetUp and
// an empty folder of its own. Preferences set or locks taken in one test therefore have to be set
// up again in the next.
class DocumentFiles : public CoreSession {
protected:
  void SetUp() override { start(); }

  // A document with one box, named "Untitled".
  void make_part() {
    result_of("doc.new");
    // Together with doc.new this makes two recorded operations. Tests that expect 2 operations, or
    // 3 after one more box, count from here.
    result_of("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}});
  }
  // The id serves as an identity check: reading it before and after a refused command shows that
  // the open document was not replaced.
  std::string open_document_id() { return result_of("query.tree", {{"depth", 1}})["tree"]["id"]; }
  // The recent list lives in the data folder of the core, not among the documents, so the checks
  // on the contents of the files folder never meet it.
  fs::path recent_file() const { return core->data_folder() / "recent.json"; }

  TempDir files;
};

TEST_F(DocumentFiles, ASavedDocumentReopensAsTheSameModel) {
  make_part();
  const fs::path path = files / "bracket.kelvo";
  json saved = ask("doc.save", {{"path", path.string()}});
  ASSERT_EQ(saved["ok"], true) << saved;
  const json& result = saved["result"];
  EXPECT_EQ(result["path"], path.string());
  EXPECT_EQ(result["name"], "bracket");
  EXPECT_EQ(result["operations"], 2);
  // Nothing existed at this path before, so there was no earlier file to keep as a backup.
  EXPECT_EQ(result["backup"], nullptr);
  EXPECT_EQ(result["backupsKept"], 0);
  EXPECT_FALSE(result.contains("message"));
  // The first save also changes the name from "Untitled" to "bracket", which the list of documents
  // shows. The repeated save and the keepName copy further down leave the name alone and send
  // document.saved only.
  EXPECT_EQ(event_types(saved), (std::vector<std::string>{"document.saved", "document.list_changed"}));
  EXPECT_EQ(saved["events"][0]["payload"], json({{"documentId", "doc:1"}, {"path", path.string()}}));

  const std::string text = test::read_text(path);
  // The reported size has to be the size of the finished file on disk, including the newline that
  // ends it.
  EXPECT_EQ(result["bytes"], text.size());
  EXPECT_TRUE(text.ends_with("}\n"));
  const json file = json::parse(text);
  // No "parameters" member is expected because this document has none; the parameter test below
  // sees it written once a parameter exists.
  EXPECT_EQ(member_names(file),
            (std::vector<std::string>{"generator", "geometryDigest", "kelvo", "operations", "savedAt"}));
  EXPECT_EQ(file["kelvo"], 1);
  EXPECT_TRUE(file["generator"].get<std::string>().starts_with("kelvo-core "));
  // Kept to the end of the test, where a copy saved after open, undo and redo must carry the same
  // digest, which shows that the replay rebuilt the same geometry.
  const std::string digest = file["geometryDigest"];
  EXPECT_TRUE(digest.starts_with("brep5-fnv1a64-")) << digest;
  EXPECT_EQ(file["operations"][1]["command"], "body.box");
  // A save takes the lock on the file it writes; the document does not have to be opened from that
  // file first.
  EXPECT_TRUE(fs::exists(files / "bracket.kelvo.lock"));

  // The second save finds the file of the first one and keeps it as a backup before replacing it.
  json again = ask("doc.save", {{"path", path.string()}});
  EXPECT_TRUE(again["result"]["backup"].get<std::string>().ends_with(".bak")) << again;
  EXPECT_EQ(again["result"]["backupsKept"], 1);
  EXPECT_EQ(event_types(again), std::vector<std::string>{"document.saved"});
  json backups = result_of("query.backups", {{"path", path.string()}})["backups"];
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(backups[0]["path"], again["result"]["backup"]);
  // The backup is the first save, byte for byte in length: text was read before the second save
  // took place.
  EXPECT_EQ(backups[0]["bytes"], text.size());

  // Replaced by another document, then opened again from the file.
  result_of("doc.new", {{"name", "Other"}});
  // Replacing the document lets go of its lock. With keepCurrent the old document stays open and
  // so does its lock, as TheTabThatHoldsAFileKeepsItsLock shows.
  EXPECT_FALSE(fs::exists(files / "bracket.kelvo.lock"));
  json opened = ask("doc.open", {{"path", path.string()}});
  ASSERT_EQ(opened["ok"], true) << opened;
  const json& open = opened["result"];
  EXPECT_EQ(open["name"], "bracket");
  EXPECT_EQ(open["operations"], 2);
  EXPECT_EQ(open["replayed"], 2);
  EXPECT_EQ(open["formatVersion"], 1);
  EXPECT_EQ(open["olderFormat"], false);
  EXPECT_EQ(open["readOnly"], false);
  EXPECT_EQ(open["lockedBy"], nullptr);
  EXPECT_EQ(open["units"], "mm");
  // The open reports a digest only when the saved one could not be matched by the replay, so its
  // absence here means that the model came back as it was saved.
  EXPECT_FALSE(open.contains("geometryDigest")) << open;
  EXPECT_FALSE(open.contains("firstFailure")) << open;
  EXPECT_EQ(event_types(opened), (std::vector<std::string>{"document.changed", "document.list_changed"}));
  EXPECT_EQ(opened["events"][0]["payload"]["documentId"], open["documentId"]);
  EXPECT_EQ(open_document_id(), open["documentId"]);

  // The reopened undo history is the saved one, each step the file's: undone or jumped back over
  // only when confirmed, and the refusal says where the step came from and how to go on.
  const json not_yours = error_of("doc.undo", json::object());
  EXPECT_EQ(not_yours["code"], "UNDO_NOT_YOURS");
  EXPECT_EQ(not_yours["messageId"], "history_edit.undo_step_from_file") << not_yours;
  const json& step = not_yours["details"];
  // The expected message is put together from the step number and label in the details, so the
  // sentence and the structured fields must agree without the test fixing either value.
  EXPECT_EQ(not_yours["message"], "Step " + std::to_string(step["step"].get<std::uint64_t>()) + " (" +
                                      step["label"].get<std::string>() +
                                      ") came from the file this document was opened from, or from the journal "
                                      "it was recovered from, not from a client of this session.");
  EXPECT_NE(not_yours["hint"].get<std::string>().find("confirm: true"), std::string::npos) << not_yours;
  EXPECT_EQ(not_yours["details"]["command"], "body.box");
  const json jump = error_of("doc.set_step", {{"step", 0}});
  EXPECT_EQ(jump["code"], "UNDO_NOT_YOURS");
  EXPECT_EQ(jump["messageId"], "history_edit.jump_reverses_file_steps") << jump;
  EXPECT_TRUE(jump["message"].get<std::string>().starts_with("Moving to step 0 would reverse ")) << jump;
  // Confirming lets the same undo through. It takes back the box, leaving no bodies, and the redo
  // restores it so that the copy saved next holds the whole model.
  EXPECT_EQ(ask("doc.undo", {{"confirm", true}})["ok"], true);
  EXPECT_EQ(result_of("query.tree")["bodyCount"], 0);
  EXPECT_EQ(ask("doc.redo")["ok"], true);
  const fs::path copy = files / "copy.kelvo";
  // A save normally names the document after the file it writes. keepName holds on to "bracket"
  // although the file is copy.kelvo.
  json resaved = ask("doc.save", {{"path", copy.string()}, {"keepName", true}});
  EXPECT_EQ(resaved["result"]["name"], "bracket");
  EXPECT_EQ(event_types(resaved), std::vector<std::string>{"document.saved"});
  EXPECT_EQ(json::parse(test::read_text(copy))["geometryDigest"], digest);

  // Saved and opened files join the recent list, newest first, once each.
  const json recent = json::parse(test::read_text(recent_file()))["recent"];
  // bracket.kelvo was saved twice and opened once, yet takes a single place; the copy was written
  // last and so comes first.
  ASSERT_EQ(recent.size(), 2u) << recent;
  EXPECT_EQ(recent[0]["path"], copy.string());
  EXPECT_EQ(recent[1]["path"], path.string());
}

TEST_F(DocumentFiles, BackupsFollowTheKeptCount) {
  make_part();
  const fs::path path = files / "bracket.kelvo";
  // With a limit of two, four saves are enough to see the count grow, reach the limit and push out
  // the oldest backup.
  result_of("core.set_preferences", {{"preferences", {{"files.backupCount", 2}}}});
  std::vector<std::string> made;
  for (int save = 0; save < 4; ++save) {
    json result = result_of("doc.save", {{"path", path.string()}});
    if (result["backup"].is_string()) made.push_back(result["backup"]);
    // The first save has nothing to back up, so the counts over the four saves are 0, 1, 2, 2. The
    // last save makes a third backup and removes the first one, which leaves made with three paths
    // of which two still exist.
    EXPECT_EQ(result["backupsKept"], std::min(save, 2));
  }
  json backups = result_of("query.backups", {{"path", path.string()}})["backups"];
  ASSERT_EQ(backups.size(), 2u);
  // Newest first, however many saves fell into one second.
  EXPECT_EQ(backups[0]["path"], made[2]);
  // made is in order of creation while the query lists newest first, so index 1 here is the second
  // of the three backups and made[0] is the one that was dropped.
  EXPECT_EQ(backups[1]["path"], made[1]);
  EXPECT_FALSE(fs::exists(made[0]));

  // A count of zero does more than stop new backups: the next save also clears away the two kept
  // so far, as the empty query shows.
  result_of("core.set_preferences", {{"preferences", {{"files.backupCount", 0}}}});
  json none = result_of("doc.save", {{"path", path.string()}});
  EXPECT_EQ(none["backup"], nullptr);
  EXPECT_EQ(none["backupsKept"], 0);
  EXPECT_EQ(result_of("query.backups", {{"path", path.string()}})["backups"], json::array());
  // A path in a folder that does not exist has no backups, which is an empty list and not an
  // error.
  EXPECT_EQ(result_of("query.backups", {{"path", (files / "gone" / "x.kelvo").string()}})["backups"], json::array());

  // With room for no entries the save still writes the recent file, with an empty array in it.
  result_of("core.set_preferences", {{"preferences", {{"files.recentCount", 0}}}});
  result_of("doc.save", {{"path", path.string()}});
  EXPECT_EQ(json::parse(test::read_text(recent_file()))["recent"], json::array());
}

// A path the user names follows its links: the file the link names is read, locked, backed up and
// written in place, beside itself, and the link stays a link.
TEST_F(DocumentFiles, ADocumentReachedThroughALinkIsTheFileTheLinkNames) {
  make_part();
  fs::create_directories(files / "real");
  const fs::path real = files / "real" / "good.kelvo";
  result_of("doc.save", {{"path", real.string()}});
  const fs::path link = files / "link.kelvo";
  // The target is relative and so is resolved from the folder of the link. The read_symlink check
  // below compares this exact text, which would catch a save that replaced the link by a file or
  // rewrote its target.
  fs::create_symlink(fs::path("real") / "good.kelvo", link);
  // This adds a second way in, where the link is a folder in the middle of the path and not the
  // last part of it.
  fs::create_directory_symlink(files / "real", files / "shelf");
  // The temporary folder may itself be reached through links, so the expected path is the fully
  // resolved one and not simply the path that was saved to.
  const std::string target = fs::canonical(real).string();

  // The extra box makes the next save differ from the first: three operations in the real file
  // prove that the write through the link arrived there.
  result_of("body.box", {{"width", 1}, {"depth", 2}, {"height", 3}});
  const json saved = result_of("doc.save", {{"path", link.string()}});
  EXPECT_EQ(saved["path"], target);
  EXPECT_EQ(saved["name"], "good");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), fs::path("real") / "good.kelvo");
  EXPECT_EQ(json::parse(test::read_text(real))["operations"].size(), 3u);
  ASSERT_TRUE(saved["backup"].is_string()) << saved;
  EXPECT_EQ(fs::path(saved["backup"].get<std::string>()).parent_path(), fs::path(target).parent_path());
  EXPECT_EQ(result_of("query.backups", {{"path", link.string()}})["backups"][0]["path"], saved["backup"]);
  // A lock, backup or temporary file made next to the link instead of next to its target would
  // turn up as a fourth name in this folder.
  for (const auto& entry : fs::directory_iterator(files.path())) {
    EXPECT_TRUE(entry.path() == link || entry.path().filename() == "real" || entry.path().filename() == "shelf")
        << "written beside the link: " << entry.path();
  }

  for (const fs::path& named : {link, files / "shelf" / "good.kelvo"}) {
    SCOPED_TRACE(named.string());
    // A new document releases the file first, so each open has to find and take the lock for
    // itself, through the file link and then through the folder link.
    result_of("doc.new");
    const json opened = result_of("doc.open", {{"path", named.string()}});
    EXPECT_EQ(opened["name"], "good");
    EXPECT_EQ(opened["operations"], 3);
    EXPECT_EQ(opened["readOnly"], false);
    EXPECT_TRUE(fs::exists(files / "real" / "good.kelvo.lock"));
    EXPECT_FALSE(fs::exists(files / "link.kelvo.lock"));
  }
}

TEST_F(DocumentFiles, BadPathsAreRefusedBeforeAnyFileIsTouched) {
  struct Case {
    std::string command;
    std::string path;
    std::string code;
    std::string message_id;
    // The hint has a column of its own because it does not always follow from the message: the
    // .dwg case shares its message with .sldprt but has another remedy.
    std::string hint_id;
  };
  // The table holds only path strings, so it can name links that are created further down, just
  // before the loop. What matters is the state of the folder when each command runs.
  const std::vector<Case> cases = {
      {"doc.save", "", "INVALID_ARGUMENT", "path_argument.empty", "path_argument.empty.hint"},
      {"doc.save", "part.kelvo", "INVALID_ARGUMENT", "path_argument.relative", "path_argument.relative.hint"},
      {"doc.save", "C:\\x.kelvo", "INVALID_ARGUMENT", "path_argument.relative", "path_argument.relative.hint"},
      {"doc.save", (files / "missing" / "a.kelvo").string(), "INVALID_ARGUMENT", "path_argument.no_folder",
       "path_argument.no_folder.hint"},
      {"doc.save", files.path().string() + "/", "INVALID_PATH", "path_argument.names_folder",
       "path_argument.names_folder.hint"},
      {"doc.save", files.path().string(), "INVALID_PATH", "path_argument.names_folder", "path_argument.names_folder.hint"},
      {"doc.save", (files / "nothing-yet").string() + "/", "INVALID_PATH", "path_argument.names_folder",
       "path_argument.names_folder.hint"},
      {"doc.open", "", "INVALID_ARGUMENT", "path_argument.empty", "path_argument.empty.hint"},
      {"doc.open", (files / "a.step").string(), "INVALID_ARGUMENT", "path_argument.other_door",
       "path_argument.other_door.hint"},
      {"doc.open", (files / "a.sldprt").string(), "INVALID_ARGUMENT", "path_argument.unread_format",
       "path_argument.unread_format.hint"},
      {"doc.open", (files / "a.dwg").string(), "INVALID_ARGUMENT", "path_argument.unread_format",
       "file_format.dwg.remedy"},
      {"doc.open", (files / "missing.kelvo").string(), "INVALID_PATH", "diff.file", "doc_open.no_file.hint"},
      {"doc.open", files.path().string(), "INVALID_PATH", "read_failure.not_a_file", "read_failure.not_a_file.hint"},
      {"doc.open", (files / "dangling.kelvo").string(), "INVALID_PATH", "diff.file", "doc_open.no_file.hint"},
      {"doc.open", (files / "loop.kelvo").string(), "INVALID_ARGUMENT", "path_argument.link_loop",
       "path_argument.link_loop.hint"},
      {"query.backups", "x.kelvo", "INVALID_ARGUMENT", "path_argument.relative", "path_argument.relative.hint"},
  };
  // This has to come before make_part: the path is a good one, and the missing document is the
  // only reason to refuse.
  EXPECT_EQ(error_of("doc.save", {{"path", (files / "a.kelvo").string()}})["code"], "NO_DOCUMENT");
  make_part();
  const std::string document = open_document_id();
  // A link whose target is gone must read like a file that is not there, while a link to itself
  // gets an error of its own because following it would never end.
  fs::create_symlink(files / "gone.kelvo", files / "dangling.kelvo");
  fs::create_symlink(files / "loop.kelvo", files / "loop.kelvo");
  for (const Case& one : cases) {
    SCOPED_TRACE(one.command + " " + one.path);
    const json error = error_of(one.command, {{"path", one.path}});
    EXPECT_EQ(error["code"], one.code);
    EXPECT_EQ(error["messageId"], one.message_id);
    EXPECT_EQ(error["hintId"], one.hint_id);
  }
  EXPECT_EQ(open_document_id(), document);
  // A save into a folder that does not exist is refused and must not create the folder on the way.
  EXPECT_FALSE(fs::exists(files / "missing"));
  const json folder = error_of("doc.save", {{"path", (files / "missing" / "a.kelvo").string()}});
  EXPECT_EQ(folder["messageArgs"], json({{"folder", (files / "missing").string()}, {"verb", "save"}}));
  const json step = error_of("doc.open", {{"path", (files / "a.step").string()}});
  EXPECT_EQ(step["message"], "a.step is a STEP file, and this command reads Kelvo documents.");
  EXPECT_EQ(step["hint"], "Import it with import.step instead.");
  EXPECT_NE(error_of("doc.open", {{"path", (files / "a.sldprt").string()}})["hint"].get<std::string>().find(
                "SolidWorks"),
            std::string::npos);
  // The path has the right form here; the extra argument "other", which the command does not know,
  // is what gets the request refused.
  EXPECT_EQ(error_of("doc.save", {{"path", "/tmp/a.kelvo"}, {"other", 1}})["code"], "SCHEMA_VALIDATION_FAILED");

  // A file where the folder should be is named as what it is, not as a file some program holds.
  test::write_text(files / "plain", "x");
  const json unwritten = error_of("doc.save", {{"path", (files / "plain" / "a.kelvo").string()}});
  EXPECT_EQ(unwritten["code"], "INVALID_ARGUMENT");
  EXPECT_EQ(unwritten["message"],
            (files / "plain" / "a.kelvo").string() + " goes through " + (files / "plain").string() +
                ", which is a file, not a folder.");
}

TEST_F(DocumentFiles, DamagedAndHostileFilesLeaveTheOpenDocumentAlone) {
  make_part();
  const fs::path saved = files / "good.kelvo";
  result_of("doc.save", {{"path", saved.string()}});
  const std::string good = test::read_text(saved);
  // Remembered so that the end of the test can show the same document still open, with its one
  // body, after all the failed opens.
  const std::string document = open_document_id();

  // The brackets balance, so this is well-formed JSON and only its nesting, 100,000 levels deep,
  // can get it refused. It is answered like text that is not JSON at all.
  std::string deep = "{\"kelvo\": 1, \"operations\": [" + std::string(100'000, '[') + std::string(100'000, ']') + "]}";
  std::string huge = "{\"kelvo\": 1, \"operations\": [";
  // The loop includes its upper bound and so writes 100,001 operations. The first one goes without
  // a leading comma to keep the array valid, so that the refusal comes from the count and not from
  // the syntax.
  for (int i = 0; i <= 100'000; ++i) huge += i == 0 ? "{\"command\":\"doc.new\"}" : ",{\"command\":\"doc.new\"}";
  huge += "]}";
  std::string noise;
  // The bytes look random but are the same on every run, so a failure can be repeated. The
  // multiplier is odd, so every 256 steps go through all byte values once, many of which are not
  // valid text.
  for (int i = 0; i < 4096; ++i) noise.push_back(static_cast<char>((i * 7919 + 13) & 0xff));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {good.substr(0, good.size() / 2), "docfile.not_json"},
      {noise, "docfile.not_json"},
      {deep, "docfile.not_json"},
      {"{\"kelvo\": 2, \"operations\": []}", "docfile.version_unread"},
      {"{\"kelvo\": \"1\", \"operations\": []}", "docfile.no_version"},
      {"{\"kelvo\": 1, \"operations\": [{\"command\": \"doc.new\"}, 3]}", "docfile.operation_not_object"},
      {huge, "docfile.too_many_operations"},
      {"{\"kelvo\": 1, \"operations\": []}", "doc.open.produced_nothing"},
  };
  int index = 0;
  for (const auto& [text, message_id] : cases) {
    SCOPED_TRACE(message_id);
    // The index is raised before use, so the eight cases become bad1 to bad8. The last one, with
    // no operations, is opened again below under the name bad8.kelvo.
    const fs::path path = files / ("bad" + std::to_string(++index) + ".kelvo");
    test::write_text(path, text);
    const json error = error_of("doc.open", {{"path", path.string()}});
    EXPECT_EQ(error["code"], "DOCUMENT_UNREADABLE");
    EXPECT_EQ(error["messageId"], message_id);
    EXPECT_EQ(error["hintId"], "doc.unreadable.hint");
    // A file that could not be opened must not stay locked, or a failed attempt would leave a lock
    // behind beside a file nobody holds.
    EXPECT_FALSE(fs::exists(path.string() + ".lock"));
  }
  const json empty = error_of("doc.open", {{"path", (files / "bad8.kelvo").string()}});
  EXPECT_EQ(empty["message"], "That document produced nothing this core could open - it records no operations.");
  EXPECT_EQ(empty["messageArgs"]["hasFailure"], "no");
  test::write_text(files / "unknown.kelvo", R"({"kelvo": 1, "operations": [{"command": "body.nope"}]})");
  // The single operation fails, so nothing at all is replayed and the open is refused. When some
  // operations do replay, the document opens and reports firstFailure in its result, as the next
  // test shows.
  const json unknown = error_of("doc.open", {{"path", (files / "unknown.kelvo").string()}});
  EXPECT_EQ(unknown["message"],
            "That document produced nothing this core could open: UNKNOWN_COMMAND - body.nope is not registered in "
            "this core.");
  // The index of the failure counts from 1: the first and only operation is number 1, while
  // replayed stays at 0.
  EXPECT_EQ(unknown["details"], json({{"operations", 1},
                                      {"replayed", 0},
                                      {"firstFailure", "UNKNOWN_COMMAND - body.nope is not registered in this core"},
                                      {"firstFailureIndex", 1}}));
  EXPECT_EQ(open_document_id(), document);
  EXPECT_EQ(result_of("query.tree")["bodyCount"], 1);
}

TEST_F(DocumentFiles, OnlyTheDocumentsOwnOperationsReplay) {
  make_part();
  result_of("doc.save", {{"path", (files / "good.kelvo").string()}});
  json file = json::parse(test::read_text(files / "good.kelvo"));
  const fs::path path = files / "hostile.kelvo";
  // A file that opens itself and changes settings runs neither: no recursion and no side effect.
  file["operations"].push_back({{"command", "doc.open"}, {"args", {{"path", path.string()}}}});
  file["operations"].push_back(
      {{"command", "core.set_preferences"}, {"args", {{"preferences", {{"files.backupCount", 7}}}}}});
  // This operation fails too, but comes after doc.open, so firstFailure must still name doc.open.
  file["operations"].push_back({{"command", "body.no_such_thing"}, {"args", json::object()}});
  test::write_text(path, dump_json(file, 2));
  json opened = result_of("doc.open", {{"path", path.string()}});
  EXPECT_EQ(opened["operations"], 5);
  // Of the five operations only the two from make_part run. The other three are passed over
  // without stopping the open.
  EXPECT_EQ(opened["replayed"], 2);
  EXPECT_TRUE(opened["firstFailure"].get<std::string>().starts_with("NOT_REPLAYABLE - doc.open")) << opened;
  // With steps left out there is no computed digest to set against the saved one, so it is
  // reported as null beside the digest from the file.
  EXPECT_EQ(opened["geometryDigest"], json({{"saved", file["geometryDigest"]}, {"computed", nullptr}}));
  // The file asked for 7; the setting still has the value it had before, since nothing else in
  // this test changes it.
  EXPECT_EQ(result_of("query.preferences")["preferences"]["files.backupCount"], 5);
  EXPECT_EQ(result_of("query.tree")["bodyCount"], 1);

  // The mismatch is reported once more, by the next save, which writes the model as it is now.
  const fs::path next = files / "next.kelvo";
  json first = result_of("doc.save", {{"path", next.string()}});
  EXPECT_EQ(first["geometryDigest"], opened["geometryDigest"]);
  // The first save wrote a file that matches the model, so a second one has no mismatch left to
  // report.
  EXPECT_FALSE(result_of("doc.save", {{"path", next.string()}}).contains("geometryDigest"));

  // A file of the older format opens unchanged and is written in the current one.
  json older = json::parse(test::read_text(files / "good.kelvo"));
  // Only the version number is changed, so the operations are the same and the open differs just
  // in what it says about the format.
  older["kelvo"] = 0;
  test::write_text(files / "older.kelvo", dump_json(older));
  json old_open = result_of("doc.open", {{"path", (files / "older.kelvo").string()}});
  EXPECT_EQ(old_open["formatVersion"], 0);
  EXPECT_EQ(old_open["olderFormat"], true);
  EXPECT_EQ(old_open["generator"], older["generator"]);
  result_of("doc.save", {{"path", (files / "older.kelvo").string()}});
  EXPECT_EQ(json::parse(test::read_text(files / "older.kelvo"))["kelvo"], 1);
}

// A parameter changed after the features that read it stays a step of the file, and the file keeps
// the parameters its recipe leaves beside the recipe, which an open replays it against: the model
// reopens as it was saved, a file without them (from an older build) opens to the same, and the
// change is still undone.
TEST_F(DocumentFiles, AParameterChangeAfterTheFeaturesReopensAsSavedAndIsStillUndone) {
  result_of("doc.new");
  result_of("param.create", {{"name", "w"}, {"expression", "10"}});
  // The expression takes the place of the literal width of 1: with w at 10 the box is 10 by 20 by
  // 30, a volume of 6000.
  result_of("body.box", {{"width", 1}, {"depth", 20}, {"height", 30}, {"expressions", {{"width", "w"}}}});
  // Setting w to 20 rebuilds the box made before it, giving 20 by 20 by 30 or 12000, the volume
  // checked next.
  result_of("param.set", {{"name", "w"}, {"expression", "20"}});
  const auto volume = [this] {
    return result_of("query.mass_properties", {{"entities", {"bd:1"}}})["bodies"][0]["volume"].get<double>();
  };
  ASSERT_NEAR(volume(), 12000, 1e-6);
  const fs::path path = files / "plate.kelvo";
  result_of("doc.save", {{"path", path.string()}});
  const json file = json::parse(test::read_text(path));
  // The file holds the final value of w in "parameters" and, as its last operation, the step that
  // set it. The first gives the saved model, the second keeps the change undoable.
  EXPECT_EQ(file["parameters"], json::parse(R"([{"expression": "20", "kind": "length", "name": "w"}])"));
  EXPECT_EQ(file["operations"].back()["command"], "param.set");
  json older = file;
  older.erase("parameters");
  test::write_text(files / "older.kelvo", dump_json(older, 2));

  for (const fs::path& opened_file : {path, files / "older.kelvo"}) {
    SCOPED_TRACE(opened_file.filename().string());
    result_of("doc.new", {{"name", "Other"}});
    const json opened = result_of("doc.open", {{"path", opened_file.string()}});
    EXPECT_FALSE(opened.contains("geometryDigest")) << opened;
    EXPECT_FALSE(opened.contains("firstFailure")) << opened;
    EXPECT_NEAR(volume(), 12000, 1e-6);
    // The step came from the file and so needs confirming. Undoing it must bring back both the
    // expression "10" and the geometry that follows from it, 6000 again, with or without the
    // stored parameters.
    result_of("doc.undo", {{"confirm", true}});
    EXPECT_EQ(result_of("query.parameters")["parameters"][0]["expression"], "10");
    EXPECT_NEAR(volume(), 6000, 1e-6);
  }
}

// Numbers a file reserves past what an id can carry are not handed out: the numbering after them
// never wraps round to a number already used or to none at all.
TEST_F(DocumentFiles, NumbersPastTheRangeOfAnIdAreNotReserved) {
  // This is the largest unsigned 64-bit number. Counting one past it wraps to 0, which is why a
  // reservation this high cannot simply be taken as the last number used.
  const std::string top = "18446744073709551615";
  const std::string text = R"({"kelvo": 1, "operations": [{"command": "doc.new"},
      {"command": "body.box", "args": {"width": 1, "depth": 1, "height": 1}, "feature": )" + top +
                           R"(, "bodies": [)" + top + R"(]}]})";
  test::write_text(files / "numbers.kelvo", text);
  json opened = result_of("doc.open", {{"path", (files / "numbers.kelvo").string()}});
  EXPECT_EQ(opened["replayed"], 2) << opened;
  EXPECT_FALSE(opened.contains("firstFailure")) << opened;
  // Numbering goes on after the one box in the file as if it had reserved nothing, so the next
  // body is the second.
  EXPECT_EQ(result_of("body.box", {{"width", 2}, {"depth", 2}, {"height", 2}})["bodyId"], "bd:2");
}

TEST_F(DocumentFiles, AFileAnotherRunningCoreHoldsIsOpenedReadOnlyAndSavedBeside) {
  make_part();
  const fs::path path = files / "bracket.kelvo";
  result_of("doc.save", {{"path", path.string()}});
  // This releases the lock of the session's own core, so that the lock written by hand below is
  // the only claim on the file.
  result_of("doc.new");
  const std::string original = test::read_text(path);

  // The lock must name a process that is really running, and this second core supplies the pid. It
  // never opens the document itself; the lock file is written in its name.
  Core other;
  other.start();
  ASSERT_NE(other.listening(), 0);
  const LockOwner holder{platform::host_name(), "someone", other.pid(), "2026-05-03T09:30:05.000Z"};
  test::write_text(files / "bracket.kelvo.lock", lock_file_text(holder));

  json opened = result_of("doc.open", {{"path", path.string()}});
  EXPECT_EQ(opened["readOnly"], true);
  EXPECT_EQ(opened["lockedBy"],
            json({{"host", holder.host}, {"user", "someone"}, {"openedAt", "2026-05-03T09:30:05.000Z"}}));

  // The holder's file must not be overwritten, so the save goes to a new file in the same folder,
  // takes its lock there and renames the document after it. The original is compared with its
  // earlier text below.
  json saved = result_of("doc.save", {{"path", path.string()}});
  const fs::path beside = saved["path"].get<std::string>();
  EXPECT_EQ(beside.parent_path(), files.path());
  EXPECT_TRUE(beside.filename().string().starts_with("bracket (saved ")) << beside;
  EXPECT_EQ(beside.extension(), ".kelvo");
  EXPECT_TRUE(saved["message"].get<std::string>().starts_with("That document is open in Kelvo by someone on " +
                                                              holder.host + ", so your work was saved as "))
      << saved;
  EXPECT_EQ(saved["name"], beside.stem().string());
  EXPECT_EQ(test::read_text(path), original);
  EXPECT_TRUE(fs::exists(beside.string() + ".lock"));

  // A lock left by a process that has ended is taken without a word.
  other.stop();
  json taken = result_of("doc.open", {{"path", path.string()}});
  EXPECT_EQ(taken["readOnly"], false);
  EXPECT_EQ(taken["lockedBy"], nullptr);
  EXPECT_EQ(json::parse(test::read_text(files / "bracket.kelvo.lock"))["pid"], core->pid());
}

// Two tabs of one core on one file: the second reads it, the first keeps the lock; reopening a
// file in the tab that holds it keeps holding it.
TEST_F(DocumentFiles, TheTabThatHoldsAFileKeepsItsLock) {
  make_part();
  const fs::path path = files / "bracket.kelvo";
  result_of("doc.save", {{"path", path.string()}});
  // The lock already carries the pid of this core, and the document being replaced is the one that
  // holds it, so reopening does not turn read-only.
  EXPECT_EQ(result_of("doc.open", {{"path", path.string()}})["readOnly"], false);

  // keepCurrent leaves the first document open in its own tab, still holding the file, so the open
  // that follows meets a lock held within the same process.
  result_of("doc.new", {{"keepCurrent", true}});
  json second = result_of("doc.open", {{"path", path.string()}});
  EXPECT_EQ(second["readOnly"], true);
  // The holder is this very core, so the refused tab is told the host and user it runs under
  // itself.
  EXPECT_EQ(second["lockedBy"]["host"], platform::host_name());
  EXPECT_EQ(second["lockedBy"]["user"], platform::user_name());
  EXPECT_EQ(json::parse(test::read_text(files / "bracket.kelvo.lock"))["pid"], core->pid());
}

// A rolled-back document with branches comes back from its file rolled back at the same place,
// with the same held steps and the same branches.
TEST_F(DocumentFiles, RollbackAndBranchesSurviveASaveAndAnOpen) {
  // SetUp has already started a core; this start switches to another binary before any command is
  // sent, as this test works with body.test_box and feature.test_grow.
  start(timeline_core_binary());
  result_of("doc.new", {{"name", "Lid"}});
  result_of("body.test_box", {{"size", 20}});                     // ft:1
  // The branch is made while the document holds doc.new and one box, which is why "thinner" is
  // saved with two operations. Work goes on in main, so the steps below do not reach it.
  result_of("doc.branch", {{"name", "thinner"}});
  result_of("feature.test_grow", {{"body", "bd:1"}, {"by", -8}});  // ft:2
  result_of("body.test_box", {{"size", 3}});                      // ft:3
  // Rolling back to ft:2 keeps the grow step active and holds back ft:3, the small box.
  result_of("feature.set_rollback", {{"to", "ft:2"}});
  const json features = result_of("query.features");
  const json branches = result_of("query.branches");

  const fs::path path = files / "lid.kelvo";
  json saved = result_of("doc.save", {{"path", path.string()}});
  // The save counts the three active steps: doc.new, the box and the grow. The file has five
  // entries, because the rollback marker and the held box after it are stored as well, and the
  // open counts those five.
  EXPECT_EQ(saved["operations"], 3);
  const json file = json::parse(test::read_text(path));
  const json& operations = file["operations"];
  ASSERT_EQ(operations.size(), 5u);
  EXPECT_EQ(operations[3]["command"], "feature.rollback_marker");
  EXPECT_EQ(operations[4]["command"], "body.test_box");
  EXPECT_EQ(file["currentBranch"], json({{"name", "main"}}));
  ASSERT_EQ(file["otherBranches"].size(), 1u);
  EXPECT_EQ(file["otherBranches"][0]["name"], "thinner");
  EXPECT_EQ(file["otherBranches"][0]["forkedFrom"], "main");
  EXPECT_EQ(file["otherBranches"][0]["operations"].size(), 2u);

  result_of("doc.new");
  json opened = result_of("doc.open", {{"path", path.string()}});
  EXPECT_EQ(opened["operations"], 5);
  EXPECT_FALSE(opened.contains("firstFailure")) << opened;
  EXPECT_FALSE(opened.contains("geometryDigest")) << opened;
  EXPECT_EQ(result_of("query.features")["rollback"], features["rollback"]);
  EXPECT_EQ(result_of("query.features")["features"].size(), features["features"].size());
  EXPECT_EQ(result_of("query.branches"), branches);
  // Numbers made after the open never repeat one the file used, on any branch.
  EXPECT_EQ(result_of("body.test_box", {{"size", 6}})["featureId"], "ft:4");

  // A hand-edited file naming a branch twice, or naming the open branch among the others, keeps
  // the first of each name.
  json edited = file;
  // The twin has the name of an existing branch but no operations, so if the later entry won, the
  // branch list would no longer equal the one recorded before the save.
  json twin = edited["otherBranches"][0];
  twin["operations"] = json::array();
  edited["otherBranches"].push_back(twin);
  edited["otherBranches"].push_back({{"name", "main"}, {"operations", json::array()}});
  test::write_text(files / "edited.kelvo", dump_json(edited, 2));
  result_of("doc.open", {{"path", (files / "edited.kelvo").string()}});
  EXPECT_EQ(result_of("query.branches"), branches);
}

// A core killed at any moment of a save leaves the old file or the new one, never a torn one, and
// every backup beside it is a whole document.
TEST(DocumentSaveCrash, AKilledSaveNeverTearsTheFile) {
  // The folder outlives each core in this test, so every new core meets the document, locks and
  // temporaries that the one before it left.
  TempDir files;
  const fs::path path = files / "part.kelvo";
  {
    Core core;
    core.start();
    ASSERT_NE(core.listening(), 0);
    auto client = core.connect();
    call(*client, "a", "doc.new");
    call(*client, "b", "body.box", {{"width", 1}, {"depth", 2}, {"height", 3}});
    ASSERT_EQ(call(*client, "c", "doc.save", {{"path", path.string()}})["ok"], true);
  }
  // Tracks how many operations the file on disk holds. It starts at two, doc.new and the box from
  // the first core.
  std::size_t operations = 2;
  for (int run = 0; run < 6; ++run) {
    SCOPED_TRACE(run);
    Core core;
    core.start();
    ASSERT_NE(core.listening(), 0);
    auto client = core.connect();
    // The lock of the core killed before is stale: it is taken without a word.
    ASSERT_EQ(call(*client, "a", "doc.open", {{"path", path.string()}})["result"]["readOnly"], false);
    // Each run adds exactly one operation to what it opened, so afterwards the file can hold only
    // the old count or one more; anything else is not one of the two whole versions.
    call(*client, "b", "body.box", {{"width", 2 + run}, {"depth", 2}, {"height", 3}});
    // The save is sent and the core killed after a varying number of further requests, so the kill
    // falls at a different moment of the save each run.
    client->send(json{{"id", "save"}, {"cmd", "doc.save"}, {"args", {{"path", path.string()}}}});
    // The runs send 0, 3, 6, 9, 12 and 15 extra requests. No answer is awaited, not even that of
    // the save, since waiting would let the save finish before the kill.
    for (int i = 0; i < run * 3; ++i) client->send(json{{"id", "q" + std::to_string(i)}, {"cmd", "query.version"}});
    // SIGKILL cannot be caught, so the core has no chance to finish the write, remove temporaries
    // or release its lock.
    ASSERT_EQ(::kill(core.pid(), SIGKILL), 0);
    core.finish();
    const json file = json::parse(test::read_text(path));
    const std::size_t now = file["operations"].size();
    EXPECT_TRUE(now == operations || now == operations + 1) << now;
    // A save cut short leaves the count as it was, so the next run has to start from what was
    // found and not from the number of runs.
    operations = now;
    for (const auto& entry : fs::directory_iterator(files.path())) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with(".bak")) {
        // The parser throws on a document that breaks off, so parsing is enough to tell a torn
        // backup from a whole one.
        EXPECT_NO_THROW(json::parse(test::read_text(entry.path()))) << name;
      }
    }
  }

  // Whatever temporaries the kills left (and one such a kill can leave), once nothing has written
  // them for an hour, go with the next save of the document.
  test::write_text(files / "part.kelvo.20260101-000000.bak.kelvo-tmp-2147483646", "half a copy");
  // The folder is read anew on each call, so the same check finds the leftovers to age before the
  // save and shows that none remain after it.
  const auto temporaries = [&files] {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(files.path())) {
      if (entry.path().filename().string().find(".kelvo-tmp-") != std::string::npos) found.push_back(entry.path());
    }
    return found;
  };
  for (const fs::path& left : temporaries()) {
    // Two hours is past the one-hour limit, so the test need not wait. Without the older time the
    // files would look like those of a save still under way and be left alone.
    fs::last_write_time(left, fs::file_time_type::clock::now() - std::chrono::hours(2));
  }
  Core core;
  core.start();
  ASSERT_NE(core.listening(), 0);
  auto client = core.connect();
  ASSERT_EQ(call(*client, "a", "doc.open", {{"path", path.string()}})["ok"], true);
  ASSERT_EQ(call(*client, "b", "doc.save", {{"path", path.string()}})["ok"], true);
  // This also covers the save just made: its own temporary must be gone by the time it has
  // answered.
  EXPECT_EQ(temporaries(), std::vector<fs::path>{});
}

}  // namespace
}  // namespace kelvo
