// A document made by an open, a recovery, a copy or a new document is built on a road of its own:
// whichever document its caller stands on (none, its own, another connection's), that document's
// connection is answered while the work is held by the test-only release file, stays where it was,
// and the states the work kept serve the next open of the same file and the made document's first
// change. Read from the replies' counts, never from time.
#include <fstream>
#include <set>

#include "core_runner.hpp"

namespace kelvo::e2e {
namespace {

// Where the caller stands when it sends the command: a newcomer that chose no document, and so
// stands on the first one open (another connection's); on a document of its own; moved onto
// another connection's.
enum class Standing { nowhere, own_document, others_document };

struct Made {
  std::string command;
  Standing standing;
};

std::string standing_name(Standing standing) {
  switch (standing) {
    case Standing::nowhere: return "on no document of its own";
    case Standing::own_document: return "on its own document";
    case Standing::others_document: return "on another connection's document";
  }
  return "";
}

constexpr int boxes = 10;

class MadeDocuments : public CoreSession {
protected:
  void SetUp() override {
    std::ofstream(release) << "";
    core = std::make_unique<Core>(std::map<std::string, std::string>{{"KELVO_TEST_BESIDE_RELEASE", release.string()}},
                                  geometry_core_binary());
    launch();
  }

  // The other connection's document: boxes, each a feature, saved; a recording of the session so
  // far lies beside it for a recovery.
  std::string build_others_document(test::WsClient& other) {
    const std::string id = ok(other, "doc.new", {{"name", "Other"}})["result"]["documentId"];
    for (int i = 0; i < boxes; ++i) {
      ok(other, "body.box", {{"width", 5 + i}, {"depth", 4}, {"height", 3}, {"origin", xyz(20.0 * i, 0, 0)}});
    }
    ok(other, "doc.save", {{"path", saved.string()}});
    EXPECT_EQ(core->journals().size(), 1u);
    recording = core->journal / "crashed.jsonl";
    fs::copy_file(core->journals().front(), recording);
    return id;
  }

  json arguments_of(const std::string& command) const {
    if (command == "doc.open") return {{"path", saved.string()}};
    if (command == "doc.recover") return {{"path", recording.string()}};
    if (command == "doc.new") return {{"name", "Made"}};
    return json::object();
  }

  // The last box's suppression on the document `made` makes, sent with it: a rebuild of its whole
  // recipe, run as soon as the document is made, before the core can stand idle and keep states.
  json suppress_last(const Made& made) {
    // A copy is of the document as it stands once made: the other connection's holds the box it
    // added meanwhile.
    const bool copy = made.command == "core.duplicate_document";
    const int last = !copy ? boxes : made.standing == Standing::own_document ? 1 : boxes + 1;
    return json{{"id", "first change"}, {"cmd", "feature.suppress"}, {"args", {{"feature", "ft:" + std::to_string(last)}, {"suppressed", true}}}};
  }

  void try_made(const Made& made) {
    const std::string others = build_others_document(*client);
    const std::unique_ptr<test::WsClient> caller = core->connect();
    if (made.standing != Standing::nowhere) {
      ok(*caller, "doc.new", {{"name", "Mine"}, {"keepCurrent", true}});
      ok(*caller, "body.box", {{"width", 1}, {"depth", 1}, {"height", 1}});
    }
    if (made.standing == Standing::others_document) ok(*caller, "core.switch_document", {{"document", others}});
    const json before = ok(*caller, "query.documents")["result"]["current"];
    if (made.standing != Standing::own_document) EXPECT_EQ(before, others);

    // Only the other connection's work goes through while the caller's is held.
    const std::string other_id = ok(*client, "query.connections")["result"]["self"];
    const std::string caller_id = ok(*caller, "query.connections")["result"]["self"];
    fs::remove(release);
    std::ofstream(release.string() + "." + other_id) << "";
    caller->send(json{{"id", "made"}, {"cmd", made.command}, {"args", arguments_of(made.command)}});
    if (made.command != "doc.new") caller->send(suppress_last(made));
    if (made.command != "doc.new") {
      bool held = false;
      std::optional<json> early;
      ASSERT_TRUE(test::eventually([&] {
        const json pending = ask(*client, "query.test_pending");
        for (const json& hold : pending["result"].value("holds", json::array())) {
          held = held || (hold["client"] == caller_id && hold["command"] == made.command);
        }
        if (!held) early = caller->reply_to("made", std::chrono::milliseconds(0));
        return held || early;
      })) << "its work never started";
      ASSERT_FALSE(early) << "answered at once: " << *early;
    }
    // The other connection changes its own document meanwhile, and is answered.
    const json change = ask(*client, "body.box", {{"width", 2}, {"depth", 2}, {"height", 2}, {"origin", xyz(0, 50, 0)}});
    EXPECT_EQ(change["ok"], true) << change;
    std::ofstream(release) << "";
    const std::optional<json> reply = caller->reply_to("made");
    ASSERT_TRUE(reply.has_value()) << "no answer";
    ASSERT_EQ((*reply)["ok"], true) << *reply;
    const std::string made_id = (*reply)["result"]["documentId"];

    // Nothing of the other connection's moved: it is where it was, its change kept.
    EXPECT_NE(made_id, others);
    EXPECT_EQ(ok(*client, "query.documents")["result"]["current"], others);
    EXPECT_EQ(ok(*client, "query.features")["result"]["features"].size(), static_cast<std::size_t>(boxes + 1));
    EXPECT_EQ(ok(*caller, "query.documents")["result"]["current"], made_id);
    if (made.command == "doc.new") return;

    if (made.command == "doc.open") {
      // A second open of the same file starts from what the first kept.
      const json again = ok(*caller, "doc.open", {{"path", saved.string()}})["result"];
      EXPECT_EQ(again["ran"], 0) << again;
      EXPECT_EQ(again["reused"], again["operations"]) << again;
    }
    // The made document's first change rebuilds from the states its making kept: all but the
    // suppressed box's.
    const std::optional<json> first = caller->reply_to("first change");
    ASSERT_TRUE(first.has_value()) << "no answer";
    ASSERT_EQ((*first)["ok"], true) << *first;
    const json& suppressed = (*first)["result"];
    EXPECT_EQ(suppressed["ran"], 1) << suppressed;
    EXPECT_EQ(suppressed["reused"], suppressed["replayed"].get<int>() - 1) << suppressed;
  }

  test::TempDir scratch;
  fs::path release = scratch / "release";
  fs::path saved = scratch / "boxes.kelvo";
  fs::path recording;
};

// Clients that each start with a new document, all at once, each get one of their own: none is
// refused for another's work, none undoes another's step, and none moves another along.
TEST_F(MadeDocuments, ClientsStartingTogetherEachGetADocumentOfTheirOwn) {
  constexpr int clients = 32;
  std::vector<std::unique_ptr<test::WsClient>> crowd;
  for (int i = 0; i < clients; ++i) crowd.push_back(core->connect());
  // Every frame of every client sent before any reply is read.
  for (int i = 0; i < clients; ++i) {
    crowd[i]->send(json{{"id", "new"}, {"cmd", "doc.new"}, {"args", {{"name", "Crowd " + std::to_string(i)}}}});
    crowd[i]->send(json{{"id", "box"}, {"cmd", "body.box"}, {"args", {{"width", 1 + i}, {"depth", 1}, {"height", 1}}}});
    crowd[i]->send(json{{"id", "undo"}, {"cmd", "doc.undo"}, {"args", json::object()}});
    crowd[i]->send(json{{"id", "where"}, {"cmd", "query.documents"}, {"args", json::object()}});
  }
  std::set<std::string> documents;
  for (int i = 0; i < clients; ++i) {
    std::string made;
    for (const char* id : {"new", "box", "undo", "where"}) {
      const std::optional<json> reply = crowd[i]->reply_to(id);
      ASSERT_TRUE(reply.has_value()) << id;
      EXPECT_EQ((*reply)["ok"], true) << *reply;
      if (std::string(id) == "new") made = (*reply)["result"]["documentId"];
      if (std::string(id) == "where") EXPECT_EQ((*reply)["result"]["current"], made) << *reply;
    }
    documents.insert(made);
  }
  EXPECT_EQ(documents.size(), static_cast<std::size_t>(clients));
  std::size_t open = 0;
  const json listed = result_of("query.documents")["documents"];
  for (const json& entry : listed) open += documents.contains(entry["documentId"].get<std::string>()) ? 1 : 0;
  EXPECT_EQ(open, static_cast<std::size_t>(clients));
}

// A newcomer's new document leaves the client that was there on its own, even an empty one.
TEST_F(MadeDocuments, ANewcomersNewDocumentLeavesTheOtherWhereItWas) {
  const std::string first = result_of("doc.new", {{"name", "First"}})["documentId"];
  const std::unique_ptr<test::WsClient> newcomer = core->connect();
  EXPECT_EQ(ok(*newcomer, "query.documents")["result"]["current"], first);
  const json made = ok(*newcomer, "doc.new", {{"name", "Second"}})["result"];
  EXPECT_EQ(made["replaced"], nullptr) << made;
  EXPECT_EQ(made["kept"]["documentId"], first) << made;
  EXPECT_EQ(result_of("query.documents")["current"], first);
  EXPECT_EQ(ok(*newcomer, "query.documents")["result"]["current"], made["documentId"]);
  ok("body.box", {{"width", 1}, {"depth", 1}, {"height", 1}});
  EXPECT_EQ(ok(*newcomer, "query.features")["result"]["features"].size(), 0u);
}

// A copy replays from its original's states and leaves them there: copies made one after another of
// a document that grows by a step replay only that step, and the original's own next change
// rebuilds from all it kept. Once each copy's states went home as the copy's alone, each copy and
// each change of the original after one replayed the whole recipe.
TEST_F(MadeDocuments, CopiesOneAfterAnotherReplayOnlyWhatChangedAndTheOriginalKeepsItsStates) {
  build_others_document(*client);
  const std::string last = "ft:" + std::to_string(boxes);
  // A rebuild of the whole recipe: the original keeps a state for every record.
  ok("feature.suppress", {{"feature", last}, {"suppressed", true}});
  const auto copy_once = [&] {
    const json copy = ok("core.duplicate_document")["result"];
    ok("doc.close", {{"document", copy["documentId"]}});
    return copy;
  };
  copy_once();
  ok("body.box", {{"width", 1}, {"depth", 1}, {"height", 1}, {"origin", xyz(0, 50, 0)}});
  const json again = copy_once();
  EXPECT_EQ(again["ran"], 1) << again;
  EXPECT_EQ(again["reused"], again["replayed"].get<int>() - 1) << again;
  // The last box back, from the state its live run left, and the one added after it run again: all
  // before it from the original's states.
  const json restored = ok("feature.suppress", {{"feature", last}, {"suppressed", false}})["result"];
  EXPECT_EQ(restored["ran"], 1) << restored;
  EXPECT_EQ(restored["reused"], restored["replayed"].get<int>() - 1) << restored;
}

class MadeDocumentTable : public MadeDocuments, public ::testing::WithParamInterface<Made> {};

TEST_P(MadeDocumentTable, BuildsOnItsOwnRoadAndKeepsItsStates) { try_made(GetParam()); }

std::vector<Made> every_cell() {
  std::vector<Made> cells;
  for (const char* command : {"doc.open", "doc.recover", "doc.new", "core.duplicate_document"}) {
    for (const Standing standing : {Standing::nowhere, Standing::own_document, Standing::others_document}) {
      cells.push_back({command, standing});
    }
  }
  return cells;
}

INSTANTIATE_TEST_SUITE_P(, MadeDocumentTable, ::testing::ValuesIn(every_cell()), [](const auto& info) {
  std::string name = info.param.command + " " + standing_name(info.param.standing);
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
});

// Every way a document enters the session, beside each kind of other connection: what it makes
// reuses the states kept of the records it replays (its reply's `ran`), and afterwards the next edit
// of every open document rebuilds from states still kept, the tab the states came from included.
// Read from the replies' counts, never from time.
enum class Entry {
  reopen,
  first_copy,
  copy_after_a_change,
  copy_while_its_original_changes,
  open_beside_its_file_tab,
  recovery,
  open_whose_client_leaves,
};
enum class Beside { alone, idle_connection, on_the_document };

struct Entering {
  Entry entry;
  Beside beside;
};

std::string entering_name(const Entering& cell) {
  static const char* const entries[] = {"reopen", "first copy", "copy after a change", "copy while its original changes",
                                        "open beside its file's tab", "recovery", "open whose client leaves"};
  static const char* const besides[] = {"alone", "beside an idle connection", "beside a connection on the document"};
  return std::string(entries[static_cast<int>(cell.entry)]) + " " + besides[static_cast<int>(cell.beside)];
}

class KeptStatesTable : public MadeDocuments, public ::testing::WithParamInterface<Entering> {
protected:
  // The caller's document: boxes, each a feature, saved, and kept ahead by its road while it stood
  // idle, so that a state of every record is kept.
  std::string build_plate(test::WsClient& caller) {
    const std::string id = ok(caller, "doc.new", {{"name", "Plate"}})["result"]["documentId"];
    for (int i = 0; i < boxes; ++i) {
      ok(caller, "body.box", {{"width", 5 + i}, {"depth", 4}, {"height", 3}, {"origin", xyz(20.0 * i, 0, 0)}});
    }
    ok(caller, "doc.save", {{"path", saved.string()}});
    const json all = {{"records", boxes + 1}, {"kept", boxes + 1}};
    EXPECT_TRUE(test::eventually([&] { return ask(caller, "query.test_pending")["result"]["keptAhead"].value(id, json()) == all; }))
        << "never kept ahead";
    return id;
  }

  json box_beside() { return {{"width", 2}, {"depth", 2}, {"height", 2}, {"origin", xyz(0, 50, 0)}}; }

  // Holds what `caller` sends next at the release file while `others` go through.
  void hold(const std::vector<test::WsClient*>& others) {
    fs::remove(release);
    for (test::WsClient* other : others) {
      const std::string id = ok(*other, "query.connections")["result"]["self"];
      std::ofstream(release.string() + "." + id) << "";
    }
  }

  void wait_for_hold(test::WsClient& asker, const std::string& client, const std::string& command) {
    ASSERT_TRUE(test::eventually([&] {
      for (const json& held : ask(asker, "query.test_pending")["result"].value("holds", json::array())) {
        if (held["client"] == client && held["command"] == command) return true;
      }
      return false;
    })) << command << " never started";
  }

  // The next edit of every open document: its last feature suppressed or brought back, a rebuild of
  // the whole recipe that runs that record alone where the document's states are kept.
  void edit_every_tab(test::WsClient& caller) {
    const json listed = ok(caller, "query.documents")["result"]["documents"];
    EXPECT_FALSE(listed.empty());
    for (const json& entry : listed) {
      const std::string id = entry["documentId"];
      ok(caller, "core.switch_document", {{"document", id}});
      const json features = ok(caller, "query.features")["result"]["features"];
      if (features.empty()) continue;
      const json& last = features.back();
      const json edited = ok(caller, "feature.suppress",
                             {{"feature", last["featureId"]}, {"suppressed", !last["suppressed"].get<bool>()}})["result"];
      EXPECT_LE(edited["ran"].get<int>(), 1) << id << " " << entry.value("name", "") << ": " << edited;
      EXPECT_GT(edited["reused"].get<int>(), 0) << id << ": " << edited;
    }
  }
};

TEST_P(KeptStatesTable, WhatItMakesReusesWhatIsKeptAndEveryTabKeepsItsOwn) {
  const Entering cell = GetParam();
  test::WsClient& caller = *client;
  std::unique_ptr<test::WsClient> other;
  if (cell.beside == Beside::idle_connection) {
    // It made a document and closed it: it stands on the slot the caller's document goes into, but
    // chose no document there.
    other = core->connect();
    const std::string idle = ok(*other, "doc.new", {{"name", "Idle"}})["result"]["documentId"];
    ok(*other, "body.box", box_beside());
    ok(*other, "doc.close", {{"document", idle}});
  }
  const std::string plate = build_plate(caller);
  if (cell.beside == Beside::on_the_document) {
    other = core->connect();
    ok(*other, "core.switch_document", {{"document", plate}});
  }
  const std::string caller_id = ok(caller, "query.connections")["result"]["self"];

  json made;
  switch (cell.entry) {
    case Entry::reopen:
      ok(caller, "doc.open", {{"path", saved.string()}});
      made = ok(caller, "doc.open", {{"path", saved.string()}})["result"];
      EXPECT_EQ(made["ran"], 0) << made;
      break;
    case Entry::first_copy: made = ok(caller, "core.duplicate_document")["result"]; break;
    case Entry::copy_after_a_change:
      ok(caller, "body.box", box_beside());
      made = ok(caller, "core.duplicate_document")["result"];
      break;
    case Entry::copy_while_its_original_changes: {
      if (!other) {
        // Nobody else to change it: the caller's own change goes first, its copy right after.
        caller.send(json{{"id", "change"}, {"cmd", "body.box"}, {"args", box_beside()}});
        caller.send(json{{"id", "copy"}, {"cmd", "core.duplicate_document"}, {"args", json::object()}});
        ASSERT_TRUE(caller.reply_to("change", std::chrono::minutes(2)).has_value());
      } else {
        hold({other.get()});
        caller.send(json{{"id", "copy"}, {"cmd", "core.duplicate_document"}, {"args", json::object()}});
        wait_for_hold(*other, caller_id, "core.duplicate_document");
        // The original's own change goes through meanwhile, rebuilding from all its states: the copy
        // took none of them.
        const json changed =
            ok(*other, "feature.suppress", {{"feature", "ft:" + std::to_string(boxes)}, {"suppressed", true}})["result"];
        EXPECT_LE(changed["ran"].get<int>(), 1) << changed;
        std::ofstream(release) << "";
      }
      const std::optional<json> copied = caller.reply_to("copy", std::chrono::minutes(2));
      ASSERT_TRUE(copied.has_value());
      ASSERT_EQ((*copied)["ok"], true) << *copied;
      made = (*copied)["result"];
      break;
    }
    case Entry::open_beside_its_file_tab: {
      ok(caller, "doc.open", {{"path", saved.string()}});
      // The tab of the file now holds unsaved work: the next open of the file goes beside it.
      ok(caller, "body.box", box_beside());
      made = ok(caller, "doc.open", {{"path", saved.string()}})["result"];
      EXPECT_TRUE(made.contains("kept")) << made;
      break;
    }
    case Entry::recovery: {
      ASSERT_EQ(core->journals().size(), 1u);
      recording = core->journal / "crashed.jsonl";
      fs::copy_file(core->journals().front(), recording);
      made = ok(caller, "doc.recover", {{"path", recording.string()}})["result"];
      break;
    }
    case Entry::open_whose_client_leaves: {
      const std::string file_tab = ok(caller, "doc.open", {{"path", saved.string()}})["result"]["documentId"];
      std::unique_ptr<test::WsClient> leaving = core->connect();
      const std::string leaving_id = ok(*leaving, "query.connections")["result"]["self"];
      ok(*leaving, "core.switch_document", {{"document", file_tab}});
      std::vector<test::WsClient*> through{&caller};
      if (other) through.push_back(other.get());
      hold(through);
      leaving->send(json{{"id", "open"}, {"cmd", "doc.open"}, {"args", {{"path", saved.string()}}}});
      wait_for_hold(caller, leaving_id, "doc.open");
      leaving.reset();
      ASSERT_TRUE(test::eventually([&] { return ask(caller, "query.test_pending")["result"]["holds"].empty(); }));
      std::ofstream(release) << "";
      made = {{"ran", 0}};
      break;
    }
  }
  EXPECT_LE(made["ran"].get<int>(), 1) << made;
  edit_every_tab(caller);
}

std::vector<Entering> every_entering() {
  std::vector<Entering> cells;
  for (int entry = 0; entry <= static_cast<int>(Entry::open_whose_client_leaves); ++entry) {
    for (const Beside beside : {Beside::alone, Beside::idle_connection, Beside::on_the_document}) {
      cells.push_back({static_cast<Entry>(entry), beside});
    }
  }
  return cells;
}

INSTANTIATE_TEST_SUITE_P(, KeptStatesTable, ::testing::ValuesIn(every_entering()), [](const auto& info) {
  std::string name = entering_name(info.param);
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
});

// A newcomer lands on the document another connection is changing: its open of a file and its
// recovery of a recording are answered beside that work, each in a tab of its own, and the change
// lands as sent.
class BusyNewcomers : public MadeDocuments, public ::testing::WithParamInterface<std::string> {};

TEST_P(BusyNewcomers, OpenAndRecoverBesideTheChangeOfTheDocumentTheyLandOn) {
  const std::string command = GetParam();
  const fs::path lone = scratch / "lone.kelvo";
  {
    // A file of its own, made and put away first.
    const std::unique_ptr<test::WsClient> maker = core->connect();
    const std::string id = ok(*maker, "doc.new", {{"name", "Lone"}})["result"]["documentId"];
    ok(*maker, "body.box", {{"width", 1}, {"depth", 1}, {"height", 1}});
    ok(*maker, "doc.save", {{"path", lone.string()}});
    ok(*maker, "doc.close", {{"document", id}});
  }
  const std::string others = build_others_document(*client);
  const std::unique_ptr<test::WsClient> newcomer = core->connect();
  ASSERT_EQ(ok(*newcomer, "query.documents")["result"]["current"], others);
  const std::string newcomer_id = ok(*newcomer, "query.connections")["result"]["self"];
  const std::string other_id = ok(*client, "query.connections")["result"]["self"];
  fs::remove(release);
  std::ofstream(release.string() + "." + newcomer_id) << "";
  client->send(json{{"id", "change"}, {"cmd", "feature.suppress"}, {"args", {{"feature", "ft:1"}, {"suppressed", true}}}});
  ASSERT_TRUE(test::eventually([&] {
    for (const json& held : ask(*newcomer, "query.test_pending")["result"].value("holds", json::array())) {
      if (held["client"] == other_id && held["command"] == "feature.suppress") return true;
    }
    return false;
  })) << "the change never started";

  const json args = command == "doc.open" ? json{{"path", lone.string()}} : json{{"path", recording.string()}};
  const json made = ask(*newcomer, command, args);
  ASSERT_EQ(made["ok"], true) << made;
  EXPECT_EQ(made["result"]["kept"]["documentId"], others) << made;
  EXPECT_EQ(ok(*newcomer, "query.documents")["result"]["current"], made["result"]["documentId"]);
  std::ofstream(release) << "";
  const std::optional<json> change = client->reply_to("change", std::chrono::minutes(2));
  ASSERT_TRUE(change.has_value());
  EXPECT_EQ((*change)["ok"], true) << *change;
  EXPECT_EQ(ok(*client, "query.documents")["result"]["current"], others);
}

INSTANTIATE_TEST_SUITE_P(, BusyNewcomers, ::testing::Values("doc.open", "doc.recover"), [](const auto& info) {
  return info.param == "doc.open" ? std::string("Open") : std::string("Recover");
});

}  // namespace
}  // namespace kelvo::e2e
