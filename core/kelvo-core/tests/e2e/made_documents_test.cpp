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
  // The last box back, and the one added after it: all before them from the original's states.
  const json restored = ok("feature.suppress", {{"feature", last}, {"suppressed", false}})["result"];
  EXPECT_EQ(restored["ran"], 2) << restored;
  EXPECT_EQ(restored["reused"], restored["replayed"].get<int>() - 2) << restored;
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

}  // namespace
}  // namespace kelvo::e2e
