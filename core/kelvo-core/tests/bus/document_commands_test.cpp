/*
 * Runs the handlers of doc.new, doc.set_units and query.tree directly on one session with two fake
 * connections, and checks the cursors that page through the tree. A cursor carries the document
 * id, revision, depth, page size and offset, so the codec is tested first for form and range. The
 * last test then checks cursors against the open document, where a well-formed one can still be
 * refused. Session state builds up within a test, so the order of its calls matters.
 */
#include <gtest/gtest.h>

#include "base64.hpp"
#include "fake_connection.hpp"
#include "bus/connection.hpp"
#include "bus/context.hpp"
#include "bus/document_commands.hpp"
#include "bus/registry.hpp"
#include "bus/session.hpp"

namespace kelvo::bus {
namespace {

using test::FakeConnection;

// The family's handlers run in process on one session, as the bus would run them after it has
// checked the arguments and filled their defaults.
struct DocumentFamily : ::testing::Test {
  DocumentFamily() { register_document_commands(registry); }

  // Calls the handler with nothing in between: no schema check and no defaults, so a test must
  // pass each argument its handler relies on. The command has to be registered, as the lookup is
  // dereferenced at once.
  Outcome run(const std::string& command, json args, FakeConnection& connection) {
    Context context;
    context.args = std::move(args);
    context.session = &session;
    context.connection = &connection;
    return registry.find(command)->handler(context);
  }
  Outcome run(const std::string& command, json args = json::object()) { return run(command, std::move(args), first); }

  Registry registry;
  Session session;
  FakeConnection first{"cl:1"};
  // A second client on the same session, needed to show that each client has its own current slot.
  FakeConnection second{"cl:2"};
};

// Encodes any text as a cursor would be, so that a refusal is due to the content and not to the
// encoding.
std::string forged(const std::string& text) { return base64url_encode(text); }

TEST(TreeCursors, RoundTripAndEveryAlphabet) {
  // The quotes in the id must survive JSON escaping, and 200 and 1,000,000,000 are the largest
  // page size and offset accepted; one more of either is refused in the next test.
  const TreeCursor cursor{"doc:\"7\"", 12, 3, 200, 1'000'000'000};
  const std::string text = encode_tree_cursor(cursor);
  EXPECT_EQ(text.find_first_of("+/="), std::string::npos);
  EXPECT_EQ(decode_tree_cursor(text), cursor);
  // Pins the wire form: after the id the values 0, 2, 1, 0 are revision, depth, page size and
  // offset, under r, p, l and i.
  EXPECT_EQ(*base64_decode(encode_tree_cursor({"doc:1", 0, 2, 1, 0})), R"({"v":1,"d":"doc:1","r":0,"p":2,"l":1,"i":0})");
  // The standard alphabet with padding reads the same.
  const std::string standard = base64_encode(R"({"v":1,"d":"doc:1?>","r":4,"p":1,"l":5,"i":9})");
  // Makes sure the sample really holds a character that only the standard alphabet or padding has;
  // without one, the decode below would prove nothing about it.
  ASSERT_NE(standard.find_first_of("+/="), std::string::npos);
  EXPECT_EQ(decode_tree_cursor(standard), (TreeCursor{"doc:1?>", 4, 1, 5, 9}));
}

TEST(TreeCursors, AnythingThisCoreCouldNotHaveIssuedIsRefused) {
  // Each forged object with members differs in just one of them from the valid cursor decoded
  // after the loop, so the refusal can be put down to that member.
  const std::string refused[] = {
      "",
      "not base64!",
      forged("not json"),
      forged("[1,2]"),
      forged(R"({"v":2,"d":"doc:1","r":0,"p":2,"l":1,"i":0})"),
      forged(R"({"d":"doc:1","r":0,"p":2,"l":1,"i":0})"),
      forged(R"({"v":1,"d":"","r":0,"p":2,"l":1,"i":0})"),
      forged(R"({"v":1,"d":5,"r":0,"p":2,"l":1,"i":0})"),
      forged(R"({"v":1,"d":"doc:1","r":-1,"p":2,"l":1,"i":0})"),
      forged(R"({"v":1,"d":"doc:1","r":0.5,"p":2,"l":1,"i":0})"),
      forged(R"({"v":1,"d":"doc:1","r":"0","p":2,"l":1,"i":0})"),
      forged(R"({"v":1,"d":"doc:1","r":0,"p":2,"l":1})"),
      forged(R"({"v":1,"d":"doc:1","r":0,"p":1001,"l":1,"i":0})"),
      forged(R"({"v":1,"d":"doc:1","r":0,"p":2,"l":1,"i":1000000001})"),
      // Decodable, but no page sequence has these: a depth outside 1 to 3, a page size outside 1 to 200.
      forged(R"({"v":1,"d":"doc:1","r":0,"p":0,"l":1,"i":0})"),
      forged(R"({"v":1,"d":"doc:1","r":0,"p":4,"l":1,"i":0})"),
      forged(R"({"v":1,"d":"doc:1","r":0,"p":2,"l":0,"i":0})"),
      forged(R"({"v":1,"d":"doc:1","r":0,"p":2,"l":201,"i":0})"),
      forged(R"({"v":1,"d":"doc:1","r":0,"p":2,"l":1000000,"i":0})"),
  };
  for (const std::string& text : refused) EXPECT_FALSE(decode_tree_cursor(text)) << text;
  // Shows that the common base of the cases above is valid, and that an unknown member is ignored.
  EXPECT_TRUE(decode_tree_cursor(forged(R"({"v":1,"d":"doc:1","r":0,"p":2,"l":1,"i":0,"extra":[]})")));
}

TEST_F(DocumentFamily, RegistersThreeCommandsWithTheirFlagsAndSchemas) {
  EXPECT_EQ(registry.size(), 3u);
  EXPECT_FALSE(registry.find("doc.new")->readOnly);
  EXPECT_FALSE(registry.find("doc.set_units")->readOnly);
  EXPECT_TRUE(registry.find("query.tree")->readOnly);
  for (const char* command : {"doc.new", "doc.set_units", "query.tree"}) {
    EXPECT_EQ(registry.find(command)->schema["additionalProperties"], false) << command;
  }
  const json& limit = registry.find("query.tree")->schema["properties"]["limit"];
  EXPECT_EQ(limit["maximum"], 200);
  EXPECT_EQ(limit["default"], 200);
  EXPECT_TRUE(registry.find("doc.new")->schema["properties"].contains("expressions"));
  EXPECT_EQ(registry.find("doc.set_units")->schema["required"], json::array({"units"}));
}

TEST_F(DocumentFamily, NewDocumentReplacesOrKeepsTheCallersDocument) {
  // Nothing open yet: keepCurrent has nothing to keep, and the first slot is used.
  Outcome created = run("doc.new", {{"name", "First"}, {"units", "cm"}, {"keepCurrent", true}});
  ASSERT_TRUE(created.ok);
  EXPECT_EQ(created.result["replaced"], nullptr);
  EXPECT_EQ(session.documents.size(), 1u);
  // keepCurrent is left out of the recorded arguments; only the name and units are kept.
  EXPECT_EQ(created.recordedArgs, json({{"name", "First"}, {"units", "cm"}}));
  const std::string first_id = created.result["documentId"];
  // Four timeline entries and non-zero cache counts are planted here so that the later replacement
  // has something to report and hand over.
  session.documents[0].timeline.resize(4);
  session.documents[0].document->mesh_cache().hits = 5;
  session.documents[0].document->mesh_cache().misses = 2;

  // Both clients are on the first slot; keeping moves only the caller.
  Outcome kept = run("doc.new", {{"name", "Second"}, {"units", "mm"}, {"keepCurrent", true}});
  EXPECT_EQ(kept.result["replaced"], nullptr);
  ASSERT_EQ(session.documents.size(), 2u);
  EXPECT_EQ(session.slot_index_for("cl:1"), 1u);
  EXPECT_EQ(session.slot_index_for("cl:2"), 0u);
  EXPECT_EQ(*session.documents[0].document_id(), first_id);

  // The second client never moved, so its current slot is still 0 and "First" is what gets
  // replaced, with the four planted entries reported as its operations.
  Outcome replaced = run("doc.new", {{"name", "Third"}, {"units", "mm"}, {"keepCurrent", false}}, second);
  EXPECT_EQ(replaced.result["replaced"], json({{"documentId", first_id}, {"name", "First"}, {"operations", 4}}));
  EXPECT_NE(replaced.result["documentId"], first_id);
  EXPECT_EQ(session.documents.size(), 2u);
  EXPECT_TRUE(session.documents[0].timeline.empty());
  // The replaced document's cache counts are carried into the session's totals, 5 hits and 2
  // misses, rather than vanishing with it.
  EXPECT_EQ(session.mesh_cache_hits, 5u);
  EXPECT_EQ(session.mesh_cache_misses, 2u);
  EXPECT_EQ(replaced.events.size(), 2u);
  EXPECT_EQ(replaced.events[0], (Event{"document.changed", {{"documentId", replaced.result["documentId"]}}}));
  EXPECT_EQ(replaced.events[1], (Event{"document.list_changed", json::object()}));

  // A slot being replayed into is replaced whatever keepCurrent says.
  session.documents[0].replaying = true;
  // Had keepCurrent been honoured, there would now be three slots; instead slot 0 holds the new
  // document.
  run("doc.new", {{"name", "Replayed"}, {"units", "mm"}, {"keepCurrent", true}}, second);
  EXPECT_EQ(session.documents.size(), 2u);
  EXPECT_EQ(session.documents[0].document->name(), "Replayed");
}

TEST_F(DocumentFamily, UnitsAndTreeNeedADocument) {
  for (const char* command : {"doc.set_units", "query.tree"}) {
    // query.tree gets a units argument it has no use for, which passes because run skips the
    // schema; the refusal comes from the missing document.
    Outcome refused = run(command, {{"units", "in"}});
    EXPECT_EQ(refused.error.code, "NO_DOCUMENT") << command;
  }
  run("doc.new", {{"name", "Part"}, {"units", "mm"}});
  Outcome same = run("doc.set_units", {{"units", "mm"}});
  EXPECT_EQ(same.result, json({{"documentId", session.documents[0].document->id()}, {"units", "mm"}, {"changed", false}}));
  EXPECT_EQ(same.events.size(), 1u);
  EXPECT_EQ(session.documents[0].document->revision(), 0u);
}

TEST_F(DocumentFamily, TreeCursorsAreBoundToTheDocumentAndItsRevision) {
  run("doc.new", {{"name", "Part"}, {"units", "mm"}});
  doc::Document& document = *session.documents[0].document;
  const auto tree = [&](json args) { return run("query.tree", std::move(args)); };
  // Reads the id of the refusal's message, which stays the same whatever values the text is filled
  // with. Only for refused outcomes, as the mark is dereferenced.
  const auto message_of = [](const Outcome& outcome) { return outcome.error.messageMark->id; };

  // Offsets count from 0, so 10 is just past the last of ten nodes. That is an empty page with a
  // null tree, not a refusal.
  Outcome past = tree({{"cursor", encode_tree_cursor({document.id(), 0, 2, 5, 10})}});
  ASSERT_TRUE(past.ok);
  EXPECT_EQ(past.result["tree"], nullptr);
  EXPECT_EQ(past.result["nodeCount"], 0);
  EXPECT_EQ(past.result["totalNodes"], 10);
  EXPECT_EQ(past.result["truncated"], false);

  // The id and revision are the open document's own, so the depth of 9 alone makes this cursor
  // invalid.
  Outcome forged_depth = tree({{"cursor", forged(R"({"v":1,"d":")" + document.id() + R"(","r":0,"p":9,"l":5,"i":0})")}});
  EXPECT_EQ(forged_depth.error.code, "INVALID_CURSOR");
  EXPECT_EQ(message_of(forged_depth), "page_cursor.not_issued");
  EXPECT_EQ(forged_depth.error.hintMark->id, "page_cursor.tree.hint");

  // Well-formed, but for another document; the message names both ids.
  Outcome other = tree({{"cursor", encode_tree_cursor({"doc:999", 0, 2, 5, 1})}});
  EXPECT_EQ(message_of(other), "page_cursor.other_document");
  EXPECT_EQ(other.error.message, "That cursor was issued for document doc:999, but " + document.id() + " is open now.");

  Outcome first = tree({{"depth", 3}, {"limit", 4}});
  ASSERT_TRUE(first.result.contains("nextCursor"));
  // A first page of four nodes ends before offset 4, where the next begins. The cursor also keeps
  // the depth and page size, so the caller need not send them again.
  EXPECT_EQ(decode_tree_cursor(first.result["nextCursor"].get<std::string>()),
            (TreeCursor{document.id(), 0, 3, 4, 4}));
  document.add_section_state("", {}, {0, 0, 1});  // not in the tree, but a change of the model
  // The cursor was issued at revision 0 and the model has moved on, so it is refused even though
  // the tree's nodes are the same.
  EXPECT_EQ(message_of(tree({{"cursor", first.result["nextCursor"]}})), "page_cursor.model_changed");
}

}  // namespace
}  // namespace kelvo::bus
