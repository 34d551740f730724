// Tabs on the real kelvo-core: each connection has its own current document, switching moves only
// the caller, and closing lands a connection on the neighbouring tab or empties the last one.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "base/document_lock.hpp"
#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// Drives a running core through client connections and checks replies, events and the document
// list after tabs are opened, switched, closed, saved, duplicated or locked. The fixture's own
// connection is the caller in each test; further ones from core->connect() stand for other clients
// and send request ids of their own. Tabs come from doc.new and doc.open, and later steps act on
// whichever document the earlier ones left current, so the order of calls within a test matters.
// State is read back mostly with query.documents, and for locks also from the lock file on disk.
class TabCommands : public CoreSession {
protected:
  void SetUp() override { start(); }

  // keepCurrent leaves the document the caller was on open, so the list grows by one row and the
  // caller ends up on the new tab, whose id is returned.
  std::string new_tab(const std::string& name) {
    return result_of("doc.new", {{"name", name}, {"keepCurrent", true}})["documentId"];
  }
  // Ids come back in the order the core lists them, so a comparison with a vector checks the tab
  // order as well as the set.
  std::vector<std::string> open_ids() {
    std::vector<std::string> ids;
    // The reply gets a name so that it outlives the loop: indexing yields a reference into it, and
    // a range-for does not keep a temporary alive behind such a reference.
    const json listed = result_of("query.documents");
    for (const json& row : listed["documents"]) ids.push_back(row["documentId"]);
    return ids;
  }

  TempDir files;
};

TEST_F(TabCommands, EachConnectionHasItsOwnCurrentDocument) {
  // With no tab open, current is present as null and documents is an empty array; comparing the
  // whole object also catches a stray extra field.
  EXPECT_EQ(result_of("query.documents"), json({{"current", nullptr}, {"documents", json::array()}}));
  const std::string a = result_of("doc.new", {{"name", "A"}})["documentId"];
  // This one step is why A's row shows revision 1 below, while C, which gets no step, stays at 0.
  // Making a document does not count as a revision.
  result_of("body.box", {{"width", 1}, {"depth", 1}, {"height", 1}});
  const std::string b = new_tab("B");
  const std::string c = new_tab("C");

  const json listed = result_of("query.documents");
  EXPECT_EQ(listed["current"], c);
  ASSERT_EQ(listed["documents"].size(), 3u);
  // Rows follow the order the tabs were opened in: A at 0, B at 1, C at 2. The whole row is
  // compared, so an added field has to be added here too.
  EXPECT_EQ(listed["documents"][0],
            json({{"documentId", a}, {"name", "A"}, {"units", "mm"}, {"readOnly", false}, {"revision", 1}}));
  EXPECT_EQ(listed["documents"][2]["revision"], 0);

  // Another connection that never switched follows the first tab, and stays there.
  auto other = core->connect();
  // This connection was made when the caller was already on C, so getting A shows that a newcomer
  // starts on the first tab, neither the newest one nor the caller's.
  EXPECT_EQ(call(*other, "o1", "query.documents")["result"]["current"], a);
  const json switched = ask("core.switch_document", {{"document", b}});
  EXPECT_EQ(switched["result"], json({{"documentId", b}, {"name", "B"}, {"units", "mm"}}));
  // One event only: a switch leaves the set of open tabs as it was, so no document.list_changed
  // goes with it.
  EXPECT_EQ(event_types(switched), std::vector<std::string>{"document.changed"});
  EXPECT_EQ(switched["events"][0]["payload"], json({{"documentId", b}}));
  // Switching to the tab the caller is already on succeeds without an event, so clients are not
  // told to redraw for nothing.
  EXPECT_TRUE(event_types(ask("core.switch_document", {{"document", b}})).empty());
  EXPECT_EQ(call(*other, "o2", "query.documents")["result"]["current"], a);
  // query.tree names no document, so it reads the caller's current one; the root of the tree
  // carries the document's id.
  EXPECT_EQ(result_of("query.tree", {{"depth", 1}})["tree"]["id"], b);

  // Both commands refuse an unknown tab with the same code, message and arguments. Only the hint
  // differs, which the checks after the loop cover.
  for (const char* command : {"core.switch_document", "doc.close"}) {
    const json refused = error_of(command, {{"document", "doc:99"}});
    EXPECT_EQ(refused["code"], "INVALID_ARGUMENT");
    EXPECT_EQ(refused["messageId"], "tab.not_open_document");
    EXPECT_EQ(refused["message"], "doc:99 is not an open document.");
    EXPECT_EQ(refused["messageArgs"], json({{"id", "doc:99"}}));
  }
  EXPECT_EQ(error_of("core.switch_document", {{"document", "doc:99"}})["hint"],
            "Call query.documents for the doc: IDs that are open, or doc.open to open a file.");
  // A close has a hint id of its own because doc.open, offered by the switch's hint, is no way out
  // when the aim is to close a tab.
  EXPECT_EQ(error_of("doc.close", {{"document", "doc:99"}})["hintId"], "tab.not_open_document.hint_tab");
  EXPECT_EQ(error_of("doc.close", {{"document", "doc:99"}})["hint"], "Call query.documents for the doc: IDs that are open.");
}

// A cursor is bound to the document it was issued for. The refusal on B does not use it up: the
// same cursor continues the listing once the caller is back on A.
TEST_F(TabCommands, ATreeCursorIsRefusedOnAnotherDocument) {
  const std::string a = result_of("doc.new", {{"name", "A"}})["documentId"];
  result_of("body.box", {{"width", 1}, {"depth", 1}, {"height", 1}});
  // A limit of 1 on a tree with more rows than that forces a second page, and so a cursor to carry
  // over to the other tab.
  const json page = result_of("query.tree", {{"depth", 2}, {"limit", 1}});
  ASSERT_TRUE(page["nextCursor"].is_string()) << page;
  const std::string b = new_tab("B");
  const json refused = error_of("query.tree", {{"cursor", page["nextCursor"]}});
  EXPECT_EQ(refused["code"], "INVALID_CURSOR");
  EXPECT_EQ(refused["messageId"], "page_cursor.other_document");
  EXPECT_EQ(refused["message"], "That cursor was issued for document " + a + ", but " + b + " is open now.");
  result_of("core.switch_document", {{"document", a}});
  EXPECT_EQ(ask("query.tree", {{"cursor", page["nextCursor"]}})["ok"], true);
}

// Walks the three landing cases in turn: from A, B, C closing B lands on C to its right, closing C
// at the end lands on A to its left, and closing A leaves no current document.
TEST_F(TabCommands, ClosingLandsOnTheNeighbourAndEmptiesTheLastTab) {
  const std::string a = result_of("doc.new", {{"name", "A"}})["documentId"];
  const std::string b = new_tab("B");
  const std::string c = new_tab("C");
  auto other = core->connect();  // on A throughout

  result_of("core.switch_document", {{"document", b}});
  const json closed_b = ask("doc.close", {{"document", b}});
  // "open" counts the tabs left after the close: three less B is 2.
  EXPECT_EQ(closed_b["result"], json({{"closedDocumentId", b}, {"open", 2}, {"current", c}}));
  // The order is part of the check: document.changed comes first and carries the new current tab,
  // then document.list_changed.
  EXPECT_EQ(event_types(closed_b), (std::vector<std::string>{"document.changed", "document.list_changed"}));
  EXPECT_EQ(closed_b["events"][0]["payload"], json({{"documentId", c}}));
  // A closed id is treated like one that was not open at all, so a repeated close is refused and
  // takes no other tab with it.
  EXPECT_EQ(error_of("doc.close", {{"document", b}})["messageId"], "tab.not_open_document");

  // The last tab closed: the caller lands on the one before it.
  EXPECT_EQ(result_of("doc.close", {{"document", c}})["current"], a);
  EXPECT_EQ(open_ids(), std::vector<std::string>{a});
  EXPECT_EQ(call(*other, "o1", "query.documents")["result"]["current"], a);

  // The other connection is on A as well, which does not hold this close back: A has no unsaved
  // steps of anybody's.
  const json last = ask("doc.close", {{"document", a}});
  EXPECT_EQ(last["result"], json({{"closedDocumentId", a}, {"open", 0}, {"current", nullptr}}));
  // Emptying the core still raises document.changed, with a null id, so a client has to accept
  // null there.
  EXPECT_EQ(last["events"][0]["payload"], json({{"documentId", nullptr}}));
  EXPECT_EQ(result_of("query.documents"), json({{"current", nullptr}, {"documents", json::array()}}));
  // A new document after that gets a new id: ids are never reused.
  EXPECT_NE(result_of("doc.new")["documentId"], a);
}

// A person's unsaved model is never thrown away by another client: a doc.new, doc.open or
// doc.recover from another connection keeps it open beside, and a doc.close of it is refused.
TEST_F(TabCommands, AnotherConnectionNeverDiscardsUnsavedWork) {
  // The fixture's connection is the maker of this work, and the box is what makes the document
  // unsaved. The connection opened below plays the other client.
  const std::string mine = result_of("doc.new", {{"name", "Mine"}})["documentId"];
  result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  // A file the other client opens later.
  const std::string file = (files / "other.kelvo").string();
  auto other = core->connect();
  ASSERT_EQ(call(*other, "o0", "doc.new", {{"keepCurrent", true}})["ok"], true);
  // doc.save acts on the sender's current document, here the new one just made by the other
  // client, so the file exists for the doc.open case.
  ASSERT_EQ(call(*other, "o1", "doc.save", {{"path", file}})["ok"], true);
  // The other client has to stand on the maker's document, or its next doc.new or doc.open would
  // have nothing of the maker's to replace.
  ASSERT_EQ(call(*other, "o2", "core.switch_document", {{"document", mine}})["ok"], true);

  // One box gives 2 operations here although query.history lists 1 step: this count runs one
  // higher, as it does in the duplicate test, where two boxes give 3.
  const json kept_reply = {{"documentId", mine},
                           {"name", "Mine"},
                           {"operations", 2},
                           {"message", mine + " (Mine) holds unsaved work another connection made, so it stays open "
                                              "beside this one: core.switch_document goes back to it, and doc.save "
                                              "keeps that work."}};
  const struct {
    const char* command;
    json args;
  } replacing[] = {{"doc.new", json::object()}, {"doc.open", {{"path", file}}}};
  // o0 to o2 are spent, and each pass uses two more ids: o3 and o4, then o5 and o6. The fixed o9
  // and o10 further down therefore stay unique.
  int n = 2;
  for (const auto& c : replacing) {
    SCOPED_TRACE(c.command);
    const json made = call(*other, "o" + std::to_string(++n), c.command, c.args);
    ASSERT_EQ(made["ok"], true) << made;
    EXPECT_EQ(made["result"]["kept"], kept_reply);
    // value() accepts a missing "replaced" as well as a null one; either way nothing was replaced.
    EXPECT_EQ(made["result"].value("replaced", json()), json()) << made;
    EXPECT_NE(made["result"]["documentId"], mine);
    // Still where it was for its maker, its history whole.
    EXPECT_EQ(result_of("query.documents")["current"], mine);
    EXPECT_EQ(result_of("query.history")["steps"].size(), 1u);
    // The command moved the other client to its new tab, so it goes back to the maker's document
    // to give the next row the same start.
    ASSERT_EQ(call(*other, "o" + std::to_string(++n), "core.switch_document", {{"document", mine}})["ok"], true);
  }
  const json refused = call(*other, "o9", "doc.close", {{"document", mine}});
  EXPECT_EQ(refused["error"]["code"], "INVALID_ARGUMENT") << refused;
  EXPECT_EQ(refused["error"]["messageId"], "tab.close_others_unsaved_work");
  EXPECT_EQ(refused["error"]["message"], mine + " holds unsaved work another connection made, so it stays open.");
  EXPECT_EQ(refused["error"]["entities"], json::array({mine}));

  // Saved, the work is safe, yet the other client's doc.new leaves it open beside: its maker is on
  // it, and stays where it is. The maker's own unsaved work is no less lost when replaced: its own
  // doc.new keeps it open beside as well.
  result_of("doc.save", {{"path", (files / "mine.kelvo").string()}});
  const json replaced = call(*other, "o10", "doc.new");
  EXPECT_TRUE(replaced["result"]["replaced"].is_null()) << replaced;
  EXPECT_EQ(replaced["result"]["kept"]["documentId"], mine) << replaced;
  EXPECT_EQ(result_of("query.documents")["current"], mine);
  const std::string theirs = replaced["result"]["documentId"];
  result_of("core.switch_document", {{"document", theirs}});
  // The caller now adds a step of its own to a document the other client opened. The message goes
  // by who made the work, which is why the text below leaves out "another connection made".
  result_of("body.box", {{"width", 1}, {"depth", 1}, {"height", 1}});
  const json own = result_of("doc.new");
  EXPECT_TRUE(own["replaced"].is_null()) << own;
  EXPECT_EQ(own["kept"]["documentId"], theirs) << own;
  EXPECT_EQ(own["kept"]["message"], theirs + " (Untitled) holds unsaved work, so it stays open beside this one: "
                                             "core.switch_document goes back to it, and doc.save keeps that work.");
}

// Saving makes the first tab the holder of the file's lock, so a later tab on the same path in the
// same core opens read-only.
TEST_F(TabCommands, ATabOnALockedFileIsReadOnlyAndClosingTheHolderFreesTheLock) {
  const std::string holder = result_of("doc.new", {{"name", "A"}})["documentId"];
  const fs::path path = files / "part.kelvo";
  result_of("doc.save", {{"path", path.string()}});
  // Takes the caller off the holder first. The doc.open that follows then replaces the empty B,
  // which leaves two rows, holder and reader.
  new_tab("B");
  const std::string reader = result_of("doc.open", {{"path", path.string()}})["documentId"];
  const json rows = result_of("query.documents")["documents"];
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["readOnly"], false);
  EXPECT_EQ(rows[1]["documentId"], reader);
  EXPECT_EQ(rows[1]["readOnly"], true);

  ASSERT_TRUE(fs::exists(files / "part.kelvo.lock"));
  // The lock goes with the tab that held it. The reader stays open but does not take the lock
  // over.
  result_of("doc.close", {{"document", holder}});
  EXPECT_FALSE(fs::exists(files / "part.kelvo.lock"));
  EXPECT_EQ(open_ids(), std::vector<std::string>{reader});
}

// One file, one writer: with a file open in two tabs of one core, the first holding it, a save from
// the read-only one lands beside the file as another core's would, and the lock file stands exactly
// while a tab here holds the file, which an open from another core then shows.
TEST_F(TabCommands, TwoTabsOfOneFileHaveOneWriterAndTheLockStandsWhileOneHoldsIt) {
  const fs::path path = files / "part.kelvo";
  result_of("doc.new", {{"name", "part"}});
  result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  result_of("doc.save", {{"path", path.string()}});
  // The bytes on disk are the reference for each case: they tell whether a save touched the file,
  // and they restore it afterwards.
  const std::string saved = test::read_text(path);
  // No tab may hold the file when the first case starts, or its first doc.open would come up
  // read-only.
  result_of("doc.close", {{"document", result_of("query.documents")["current"]}});
  // A second process shares no memory with the first, so what it says about the file comes from
  // the file and its lock on disk.
  Core other_core;
  other_core.start();
  ASSERT_NE(other_core.listening(), 0) << other_core.err();
  auto other = other_core.connect();

  // The one action taken after both tabs are open; a is the holder and b the read-only tab.
  enum class Then { nothing, a_saves, b_saves, a_closes, b_closes };
  struct Case {
    const char* what;
    Then then;
    bool lock_file;  // beside the file afterwards
    std::optional<bool> a_read_only, b_read_only;  // none for a tab closed
    bool other_read_only;
    bool lands_beside = false;  // for a save: its bytes went beside the file
  };
  // Two rows show the rule. When b saves, its bytes go beside the file, so b becomes writable on
  // its own file while a still holds the first and the lock stands. When a closes, the lock goes
  // but b stays read-only, and the other core can open the file for writing.
  const Case cases[] = {
      {"both open", Then::nothing, true, false, true, true},
      {"the holder saves over its file", Then::a_saves, true, false, true, true},
      {"the read-only tab saves to the same path", Then::b_saves, true, false, false, true, true},
      {"the holder closes", Then::a_closes, false, std::nullopt, true, false},
      {"the read-only tab closes", Then::b_closes, true, false, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string a = result_of("doc.open", {{"path", path.string()}})["documentId"];
    // An empty tab takes the caller off a, so that the second doc.open replaces this one and a
    // stays open as the holder.
    new_tab("empty");
    const json opened_again = result_of("doc.open", {{"path", path.string()}});
    const std::string b = opened_again["documentId"];
    EXPECT_EQ(opened_again["readOnly"], true);
    const auto save_from = [&](const std::string& tab) {
      result_of("core.switch_document", {{"document", tab}});
      // The extra box makes the saved bytes differ from the reference; without it a save over the
      // file could not be told from one that went elsewhere.
      result_of("body.box", {{"width", 1}, {"depth", 1}, {"height", 1}});
      return result_of("doc.save", {{"path", path.string()}});
    };
    json save;
    switch (c.then) {
      case Then::nothing: break;
      case Then::a_saves: save = save_from(a); break;
      case Then::b_saves: save = save_from(b); break;
      case Then::a_closes: result_of("doc.close", {{"document", a}}); break;
      case Then::b_closes: result_of("doc.close", {{"document", b}}); break;
    }
    if (!save.is_null()) {
      EXPECT_EQ(save["path"] != path.string(), c.lands_beside) << save;
      // The two checks go together: a save beside the file reports another path and leaves the
      // bytes alone, while the holder's save reports the same path and changes them.
      EXPECT_EQ(test::read_text(path) == saved, c.lands_beside);
      if (c.lands_beside) {
        // rfind with position 0 tests for a prefix, so the new file has to sit in the same folder
        // with a name that starts with "part".
        EXPECT_EQ(save["path"].get<std::string>().rfind((files / "part").string(), 0), 0u) << save;
        EXPECT_NE(save["message"].get<std::string>().find("open in another tab here (" + a), std::string::npos) << save;
      }
    }
    std::map<std::string, bool> read_only;
    const json listed = result_of("query.documents");
    for (const json& row : listed["documents"]) read_only[row["documentId"]] = row["readOnly"];
    const auto mark = [&](const std::string& tab) {
      // contains comes first because operator[] would insert a closed tab into the map, and the
      // clean-up loop below would then try to close it again.
      return read_only.contains(tab) ? std::optional<bool>(read_only[tab]) : std::nullopt;
    };
    EXPECT_EQ(mark(a), c.a_read_only);
    EXPECT_EQ(mark(b), c.b_read_only);
    // Looked at before the other core opens the file, since a successful open there sets a lock of
    // its own and would hide the answer.
    EXPECT_EQ(fs::exists(lock_path_for(path)), c.lock_file);
    const json there = ok(*other, "doc.open", {{"path", path.string()}})["result"];
    EXPECT_EQ(there["readOnly"], c.other_read_only) << there;
    // Gives back any lock the other core took, so that the check after the next line speaks for
    // this core's tabs alone.
    ok(*other, "doc.close", {{"document", there["documentId"]}});
    for (const auto& [tab, ignored] : read_only) result_of("doc.close", {{"document", tab}});
    EXPECT_FALSE(fs::exists(lock_path_for(path)));
    // The holder's save wrote another box into the file, so the original bytes go back before the
    // next case compares with them.
    test::write_text(path, saved);
  }
}

TEST_F(TabCommands, ADuplicateIsTheSavedAndReopenedModelInANewTab) {
  EXPECT_EQ(error_of("core.duplicate_document", json::object())["code"], "NO_DOCUMENT");
  const std::string source = result_of("doc.new", {{"name", "Bracket"}})["documentId"];
  result_of("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}});
  result_of("body.box", {{"width", 5}, {"depth", 5}, {"height", 5}});
  const fs::path path = files / "bracket.kelvo";
  result_of("doc.save", {{"path", path.string()}});
  const json source_tree = result_of("query.tree");
  auto other = core->connect();

  const json copied = ask("core.duplicate_document");
  ASSERT_EQ(copied["ok"], true) << copied;
  const json& copy = copied["result"];
  // The name follows the file, not the name given at doc.new: "Bracket" saved as bracket.kelvo
  // yields "bracket (copy)".
  EXPECT_EQ(copy["name"], "bracket (copy)");
  EXPECT_EQ(copy["sourceDocumentId"], source);
  EXPECT_NE(copy["documentId"], source);
  // Two boxes count as 3 operations, and all 3 were replayed, which fits the missing firstFailure.
  EXPECT_EQ(copy["operations"], 3);
  EXPECT_EQ(copy["replayed"], 3);
  EXPECT_FALSE(copy.contains("firstFailure"));
  EXPECT_EQ(event_types(copied), (std::vector<std::string>{"document.changed", "document.list_changed"}));
  EXPECT_EQ(copied["events"][0]["payload"], json({{"documentId", copy["documentId"]}}));

  // Same bodies under the same ids; a copy has no file, so it is not read-only and has nothing to lock.
  json copy_tree = result_of("query.tree");
  EXPECT_EQ(copy_tree["tree"]["id"], copy["documentId"]);
  EXPECT_EQ(copy_tree["bodyCount"], source_tree["bodyCount"]);
  // The roots differ by document id, so the comparison takes only the children under the second
  // branch, ids included.
  EXPECT_EQ(copy_tree["tree"]["children"][1]["children"], source_tree["tree"]["children"][1]["children"]);
  EXPECT_EQ(result_of("query.documents")["documents"][1]["readOnly"], false);
  EXPECT_EQ(error_of("core.take_lock", json::object())["messageId"], "tab.lock_unsaved");
  EXPECT_EQ(call(*other, "o1", "query.documents")["result"]["current"], source);
  // Its steps belong to nobody in this launch, as in a reopened file.
  EXPECT_EQ(error_of("doc.undo", json::object())["code"], "UNDO_NOT_YOURS");

  // The caller is on the first copy by now, so this copies the copy; a name that is sent is used
  // as it stands.
  EXPECT_EQ(result_of("core.duplicate_document", {{"name", "Spare"}})["name"], "Spare");
  EXPECT_EQ(result_of("query.documents")["documents"].size(), 3u);
}

TEST_F(TabCommands, TakingTheLockBackNeedsForceAgainstAnotherHolder) {
  EXPECT_EQ(error_of("core.take_lock", json::object())["code"], "NO_DOCUMENT");
  result_of("doc.new", {{"name", "A"}});
  const json unsaved = error_of("core.take_lock", json::object());
  EXPECT_EQ(unsaved["code"], "INVALID_ARGUMENT");
  EXPECT_EQ(unsaved["message"], "This document has never been saved, so there is no file to lock.");
  EXPECT_EQ(unsaved["hintId"], "tab.lock_unsaved.hint");

  const fs::path path = files / "part.kelvo";
  result_of("doc.save", {{"path", path.string()}});
  const json own = ask("core.take_lock");
  // Asking for a lock already held succeeds but changes nothing: taken is false, nobody is
  // displaced and no event is raised.
  EXPECT_EQ(own["result"], json({{"taken", false}, {"readOnly", false}, {"lockedBy", nullptr}, {"displaced", nullptr}}));
  EXPECT_TRUE(event_types(own).empty());

  // Another tab of this core on the same file is refused, force or not.
  new_tab("B");
  EXPECT_EQ(result_of("doc.open", {{"path", path.string()}})["readOnly"], true);
  // force overrides only a holder outside this core. Two tabs here are still one process, and the
  // file keeps its one writer among them.
  const json twice = error_of("core.take_lock", {{"force", true}});
  EXPECT_EQ(twice["messageId"], "tab_open.already_open");
  EXPECT_EQ(twice["message"], path.string() + " is already open in another tab of this Kelvo.");

  // A lock another machine holds: reported without force, taken with it.
  result_of("doc.close", {{"document", result_of("query.documents")["documents"][0]["documentId"]}});
  result_of("doc.new");
  test::write_text(lock_path_for(path), lock_file_text({"workshop-pc", "ann", 4242, "2026-01-01T08:00:00Z"}));
  EXPECT_EQ(result_of("doc.open", {{"path", path.string()}})["readOnly"], true);
  const json ann = json{{"host", "workshop-pc"}, {"user", "ann"}, {"openedAt", "2026-01-01T08:00:00Z"}};
  // A foreign holder is reported in a normal result, with a message, unlike the error for a tab of
  // this core.
  const json kept = ask("core.take_lock");
  EXPECT_EQ(kept["result"]["taken"], false);
  EXPECT_EQ(kept["result"]["readOnly"], true);
  EXPECT_EQ(kept["result"]["lockedBy"], ann);
  EXPECT_EQ(kept["result"]["displaced"], nullptr);
  EXPECT_TRUE(kept["result"]["message"].is_string()) << kept;
  EXPECT_TRUE(event_types(kept).empty());

  const json forced = ask("core.take_lock", {{"force", true}});
  EXPECT_EQ(forced["result"], json({{"taken", true}, {"readOnly", false}, {"lockedBy", nullptr}, {"displaced", ann}}));
  // Only the row's readOnly flag changed and the caller stays on the same document, so
  // document.list_changed comes alone.
  EXPECT_EQ(event_types(forced), std::vector<std::string>{"document.list_changed"});
  // Taking the lock rewrites the file on disk with this core's process id, so other cores now see
  // the new holder.
  EXPECT_EQ(json::parse(test::read_text(lock_path_for(path)))["pid"], core->pid());
  EXPECT_EQ(result_of("query.documents")["documents"].back()["readOnly"], false);
}

}  // namespace
}  // namespace kelvo
