// query.diff end to end: versions saved as files, kept as branches and the open document,
// compared on the real kelvo-core, and every refusal in the order the command meets them.
#include <gtest/gtest.h>

#include "core_runner.hpp"
#include "test_support.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// The fixture adds a temporary folder to the shared session. It does not start the core itself, so
// each test calls start() first and chooses when a document is opened, which the refusal test
// needs.
struct DiffCommand : CoreSession {
  test::TempDir files;

  // Hands back the same string it sent to doc.save, because the tests compare it with the path the
  // diff reports. Saving adds nothing to the operation count: new, parameter and box give the 3
  // expected of first.kelvo.
  std::string save_as(const std::string& name) {
    const std::string path = (files / name).string();
    result_of("doc.save", {{"path", path}});
    return path;
  }
};

TEST_F(DiffCommand, ComparesASavedFileWithTheOpenDocumentAndTwoFilesWithNoDocumentOpen) {
  start();
  const json made = result_of("doc.new");
  result_of("param.create", {{"name", "gap"}, {"expression", "2"}});
  result_of("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}});
  const std::string first = save_as("first.kelvo");

  result_of("body.box", {{"width", 5}, {"depth", 5}, {"height", 5}});
  result_of("param.set", {{"name", "gap"}, {"expression", "3"}});
  // With no after or afterBranch, the other side is the open document, which by now has one more
  // box and gap at 3.
  json since = result_of("query.diff", {{"before", first}});
  EXPECT_EQ(since["summary"],
            "1 feature added, 1 parameter changed; the geometry differs; the other recorded steps are the same.");
  // Stops the test on a wrong count, since the lines below index element 0.
  ASSERT_EQ(since["features"].size(), 1u) << since;
  EXPECT_EQ(since["features"][0]["status"], "added");
  EXPECT_EQ(since["features"][0]["command"], "body.box");
  EXPECT_EQ(since["features"][0]["arguments"]["width"], 5);
  EXPECT_EQ(since["parameters"], json::parse(R"([{"name":"gap","status":"changed",
      "before":{"expression":"2","kind":"length"},"after":{"expression":"3","kind":"length"}}])"));
  EXPECT_EQ(since["before"], json({{"operations", 3}, {"path", first}}));
  // Two steps on top of the file's 3 make 5. The path is null although the document was saved,
  // because this side is the live document and not a file.
  EXPECT_EQ(since["after"], json({{"operations", 5}, {"path", nullptr}}));
  EXPECT_EQ(since["geometry"]["same"], false);

  // An undone step is no change: the open document is compared as it stands.
  result_of("doc.undo");
  // Undo takes steps back from the latest: the first call returns gap to 2 and this one removes
  // the second box, so the model matches the file again.
  result_of("doc.undo");
  json undone = result_of("query.diff", {{"before", first}});
  EXPECT_EQ(undone["features"], json::array());
  EXPECT_EQ(undone["parameters"], json::array());
  EXPECT_EQ(undone["geometry"]["same"], true);
  EXPECT_EQ(undone["otherSteps"]["identical"], true) << undone;
  // Undo is itself recorded: 5 operations and 2 undos make 7, although the model is back where it
  // was after 3.
  EXPECT_EQ(undone["after"]["operations"], 7);

  // Brings back the second box but not gap at 3, since redo reverses the latest undo. The second
  // file therefore differs from the first by one feature and no parameter.
  result_of("doc.redo");
  const std::string second = save_as("second.kelvo");
  result_of("doc.close", {{"document", made["documentId"]}});
  // The file exists and can be read; what is lacking is the open document that a missing after
  // stands for.
  EXPECT_EQ(error_of("query.diff", {{"before", first}})["code"], "NO_DOCUMENT");
  json files_only = result_of("query.diff", {{"before", first}, {"after", second}});
  // The undone parameter change is no change; the undo and redo steps are counted, never compared.
  // The redo took back the second undo, so the recipe keeps neither: the parameter made and one undo.
  EXPECT_EQ(files_only["summary"], "1 feature added; the geometry differs; the other recorded steps are the same.")
      << files_only;
  // The operation count and the count of other steps are separate: parameter.create is the one
  // step counted before, and the surviving undo makes two after. The differing counts still give
  // identical true.
  EXPECT_EQ(files_only["otherSteps"], json({{"before", 1}, {"after", 2}, {"identical", true}}));
  EXPECT_EQ(files_only["after"]["path"], second);
}

TEST_F(DiffCommand, BranchesAreRebuiltAndTheOpenBranchIsTheDocumentAsItStands) {
  start();
  result_of("doc.new");
  result_of("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}});
  // Branching leaves main open, so the next box lands on main and plain keeps one box.
  result_of("doc.branch", {{"name", "plain"}});
  result_of("body.box", {{"width", 5}, {"depth", 5}, {"height", 5}});

  json from_branch = result_of("query.diff", {{"beforeBranch", "plain"}});
  // Making the branch is not counted: plain holds the new document and its first box.
  EXPECT_EQ(from_branch["before"], json({{"operations", 2}, {"path", nullptr}, {"branch", "plain"}}));
  ASSERT_EQ(from_branch["features"].size(), 1u) << from_branch;
  EXPECT_EQ(from_branch["features"][0]["status"], "added");

  json itself = result_of("query.diff", {{"beforeBranch", "main"}});
  EXPECT_EQ(itself["features"], json::array());
  EXPECT_EQ(itself["parameters"], json::array());
  EXPECT_EQ(itself["geometry"]["same"], true);
  EXPECT_EQ(itself["otherSteps"]["identical"], true);
  EXPECT_EQ(itself["before"]["branch"], "main");
  // Asked with contains, because [] on a mutable json would insert the missing key as null. A side
  // gets a branch key when the request named a branch for it.
  EXPECT_FALSE(itself["after"].contains("branch"));
  EXPECT_EQ(itself["before"]["path"], nullptr);
  EXPECT_EQ(itself["after"]["path"], nullptr);

  // Rolled back and saved, the document still matches its own file: held steps and all.
  result_of("feature.set_rollback", {{"to", "ft:1"}});
  // The file is saved while the second box is held back, so both sides have to agree on the
  // rollback position as well as on the steps.
  const std::string held = save_as("held.kelvo");
  json rolled_back = result_of("query.diff", {{"before", held}});
  EXPECT_EQ(rolled_back["summary"],
            "No feature or parameter differs; the geometry is the same; the other recorded steps are the same.")
      << rolled_back;
  EXPECT_EQ(rolled_back["before"]["operations"], rolled_back["after"]["operations"]);
  // Rolls forward again so that main has its second box for the comparison below.
  result_of("feature.set_rollback", {{"to", "end"}});

  // The mirror of the first comparison: main is now the starting side, so the box that plain lacks
  // counts as removed instead of added.
  json reversed = result_of("query.diff", {{"beforeBranch", "main"}, {"afterBranch", "plain"}});
  ASSERT_EQ(reversed["features"].size(), 1u);
  EXPECT_EQ(reversed["features"][0]["status"], "removed");
}

TEST_F(DiffCommand, ADocumentDrivenByAChangedParameterEqualsItsOwnSaveAndBranch) {
  start();
  result_of("doc.new");
  result_of("param.create", {{"name", "w"}, {"expression", "10"}});
  // The expression overrides the literal: width is sent as 1, but w makes it 10, and the diff
  // against kept further down reports 10 and not 1.
  result_of("body.box", {{"width", 1}, {"depth", 10}, {"height", 10}, {"expressions", {{"width", "w"}}}});
  result_of("doc.branch", {{"name", "kept"}});
  result_of("param.set", {{"name", "w"}, {"expression", "20"}});
  const std::string saved = save_as("driven.kelvo");
  // Both requests leave out the after side, so a file and then the open branch are compared with
  // the live document. Each has to carry w at 20 and the width it drives.
  for (const json& args : {json{{"before", saved}}, json{{"beforeBranch", "main"}}}) {
    SCOPED_TRACE(args.dump());
    const json same = result_of("query.diff", args);
    EXPECT_EQ(same["summary"],
              "No feature or parameter differs; the geometry is the same; the other recorded steps are the same.")
        << same;
  }
  // The branch made before the change is built as its own parameters leave it.
  const json against_kept = result_of("query.diff", {{"beforeBranch", "kept"}});
  ASSERT_EQ(against_kept["features"].size(), 1u) << against_kept;
  EXPECT_EQ(against_kept["features"][0]["changes"],
            json::parse(R"([{"name":"arguments.width","before":10.0,"after":20.0}])"));
  EXPECT_EQ(against_kept["geometry"]["same"], false);
}

TEST_F(DiffCommand, RefusesInTheOrderItMeetsEachProblem) {
  start();
  const std::string missing = (files / "missing.kelvo").string();
  const std::string folder = files.path().string();
  const std::string empty = (files / "empty.kelvo").string();
  const std::string garbled = (files / "garbled.kelvo").string();
  // This file is well formed but has an empty operation list, so it gets past reading and fails at
  // replay. The garbled one fails earlier, at parsing.
  test::write_text(files / "empty.kelvo", R"({"kelvo":1,"generator":"test","savedAt":"2026-01-01T00:00:00Z","operations":[]})");
  test::write_text(files / "garbled.kelvo", "not a document");

  // A null message_id or message means that part is not checked for the row; the code is checked
  // for all rows.
  struct Case {
    json args;
    const char* code;
    const char* message_id;
    const char* message;
  };
  // Most rows carry a second problem that must stay unreported. Conflicting keys come first,
  // before side then after side, then a missing before, then the need for an open document, and
  // files last. The before file is read and replayed ahead of the after file, so an empty before
  // wins over a missing after.
  const Case without_document[] = {
      {{{"before", missing}, {"beforeBranch", "a"}, {"after", missing}, {"afterBranch", "b"}},
       "INVALID_ARGUMENT", "branch.diff.both", "Send before or beforeBranch, not both."},
      {{{"before", missing}, {"after", missing}, {"afterBranch", "b"}}, "INVALID_ARGUMENT", "branch.diff.both",
       "Send after or afterBranch, not both."},
      {{{"after", missing}}, "INVALID_ARGUMENT", "branch.diff.no_before",
       "query.diff needs before or beforeBranch - the version to compare from."},
      {{{"before", missing}}, "NO_DOCUMENT", "doc.none_open", "There is no open document to act on."},
      {{{"beforeBranch", "main"}, {"after", missing}}, "NO_DOCUMENT", "doc.none_open",
       "There is no open document to act on."},
      {{{"before", missing}, {"after", garbled}}, "INVALID_PATH", "diff.file", nullptr},
      {{{"before", folder}, {"after", missing}}, "INVALID_PATH", "read_failure.not_a_file", nullptr},
      {{{"before", empty}, {"after", missing}}, "DOCUMENT_UNREADABLE", "query.diff.does_not_replay", nullptr},
      {{{"before", garbled}, {"after", empty}}, "DOCUMENT_UNREADABLE", nullptr, nullptr},
  };
  for (const Case& test : without_document) {
    json error = error_of("query.diff", test.args);
    EXPECT_EQ(error["code"], test.code) << test.args;
    if (test.message_id) {
      EXPECT_EQ(error["messageId"], test.message_id) << test.args;
    }
    if (test.message) {
      EXPECT_EQ(error["message"], test.message) << test.args;
    }
  }
  json both = error_of("query.diff", without_document[0].args);
  // Both sides of this request conflict, and the key names show that the before side is the one
  // reported.
  EXPECT_EQ(both["messageArgs"], json({{"pathKey", "before"}, {"branchKey", "beforeBranch"}}));
  EXPECT_EQ(both["hint"],
            "before names a .kelvo file and beforeBranch one of the open document's branches; each side of a "
            "comparison is one version.");
  json no_file = error_of("query.diff", {{"before", missing}, {"after", garbled}});
  EXPECT_EQ(no_file["message"], "There is no file at " + missing + ".");
  EXPECT_EQ(no_file["messageArgs"], json({{"path", missing}}));
  json nothing = error_of("query.diff", {{"before", empty}, {"after", empty}});
  EXPECT_EQ(nothing["message"],
            empty + " does not replay in this build (it records no operations), so it cannot be compared.");
  // The replay stopped for want of operations, not at a failing step.
  EXPECT_EQ(nothing["messageArgs"]["hasFailure"], "no");
  EXPECT_EQ(nothing["hintId"], "query.diff.does_not_replay.hint");
  EXPECT_EQ(error_of("query.diff", {{"before", garbled}, {"after", empty}})["hintId"], "doc.unreadable.hint");
  // A relative path is refused as an argument, where an absolute path with no file behind it is
  // INVALID_PATH.
  EXPECT_EQ(error_of("query.diff", {{"before", "relative.kelvo"}, {"after", missing}})["code"], "INVALID_ARGUMENT");

  // Branch names are looked up in the open document, so one is needed from here on. main exists,
  // which leaves other as the name to refuse.
  result_of("doc.new");
  json no_branch = error_of("query.diff", {{"beforeBranch", "main"}, {"afterBranch", "other"}});
  EXPECT_EQ(no_branch["code"], "INVALID_ARGUMENT");
  EXPECT_EQ(no_branch["message"], "There is no branch called 'other' in this document.");
  EXPECT_EQ(no_branch["hint"], "This document's branches are: main. Read them with query.branches.");
}

}  // namespace
}  // namespace kelvo
