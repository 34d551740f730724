/*
 * Checks the page cursors that query.tree hands out and takes back. A cursor is a small JSON
 * object in URL-safe base64 that holds a format version, the document's id and revision, the
 * depth, the page size and the index of the next node. The first two tests encode and decode
 * cursors without a document and fix which ones decode at all. The last runs the command on a new
 * part, where a cursor that decodes must also match the open document and its current revision.
 */
#include "base/base64.hpp"
#include "query_tree.hpp"
#include "document_family.hpp"
#include "document/organisation_records.hpp"

namespace kelvo::bus {
namespace {

using test::DocumentFamily;

// Encodes any text as a cursor, past encode_tree_cursor, so the tests can send members and values
// of the wrong kind.
std::string forged(const std::string& text) { return base64url_encode(text); }

TEST(TreeCursors, RoundTripAndEveryAlphabet) {
  // The quotes in the id must survive JSON escaping. Depth 3, page size 200 and index
  // 1'000'000'000 are the largest values that decode; one more of any of them is refused in the
  // next test.
  const TreeCursor cursor{"doc:\"7\"", 12, 3, 200, 1'000'000'000};
  const std::string text = encode_tree_cursor(cursor);
  EXPECT_EQ(text.find_first_of("+/="), std::string::npos);
  EXPECT_EQ(decode_tree_cursor(text), cursor);
  EXPECT_EQ(*base64_decode(encode_tree_cursor({"doc:1", 0, 2, 1, 0})), R"({"v":1,"d":"doc:1","r":0,"p":2,"l":1,"i":0})");
  // The standard alphabet with padding reads the same.
  const std::string standard = base64_encode(R"({"v":1,"d":"doc:1?>","r":4,"p":1,"l":5,"i":9})");
  // Makes sure the text really holds a sign that the URL-safe form lacks, as otherwise the next
  // check would prove nothing about the other alphabet.
  ASSERT_NE(standard.find_first_of("+/="), std::string::npos);
  EXPECT_EQ(decode_tree_cursor(standard), (TreeCursor{"doc:1?>", 4, 1, 5, 9}));
}

TEST(TreeCursors, AnythingThisCoreCouldNotHaveIssuedIsRefused) {
  // From the row with version 2 on, each text differs in a single member from one that decodes, so
  // the refusal can be laid to that member. A missing member is refused like a wrong one: nothing
  // is filled in by default.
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
  // Members the decoder does not know are ignored, whatever their type.
  EXPECT_TRUE(decode_tree_cursor(forged(R"({"v":1,"d":"doc:1","r":0,"p":2,"l":1,"i":0,"extra":[]})")));
}

TEST_F(DocumentFamily, TreeCursorsAreBoundToTheDocumentAndItsRevision) {
  run("doc.new", {{"name", "Part"}, {"units", "mm"}});
  doc::Document& document = *session.documents[0].document;
  const auto tree = [&](json args) { return run("query.tree", std::move(args)); };
  const auto message_of = [](const Outcome& outcome) { return outcome.error.messageMark->id; };

  // Indexes start at 0 and the tree has ten nodes, so 10 is the first index past the end. That is
  // an empty last page and not an error.
  Outcome past = tree({{"cursor", encode_tree_cursor({document.id(), 0, 2, 5, 10})}});
  ASSERT_TRUE(past.ok);
  EXPECT_EQ(past.result["tree"], nullptr);
  EXPECT_EQ(past.result["nodeCount"], 0);
  EXPECT_EQ(past.result["totalNodes"], 10);
  EXPECT_EQ(past.result["truncated"], false);

  // The document id and revision are the right ones, so the depth of 9 alone makes the cursor one
  // that was never issued.
  Outcome forged_depth = tree({{"cursor", forged(R"({"v":1,"d":")" + document.id() + R"(","r":0,"p":9,"l":5,"i":0})")}});
  EXPECT_EQ(wire_code(forged_depth.error.code), "INVALID_CURSOR");
  EXPECT_EQ(message_of(forged_depth), "page_cursor.not_issued");
  EXPECT_EQ(forged_depth.error.hintMark->id, "page_cursor.tree.hint");

  Outcome other = tree({{"cursor", encode_tree_cursor({"doc:999", 0, 2, 5, 1})}});
  EXPECT_EQ(message_of(other), "page_cursor.other_document");
  EXPECT_EQ(other.error.message, "That cursor was issued for document doc:999, but " + document.id() + " is open now.");

  Outcome first = tree({{"depth", 3}, {"limit", 4}});
  ASSERT_TRUE(first.result.contains("nextCursor"));
  // The first page held nodes 0 to 3, so the next starts at 4. Depth and limit are stored too,
  // which lets the follow-up call send nothing but the cursor.
  EXPECT_EQ(decode_tree_cursor(first.result["nextCursor"].get<std::string>()),
            (TreeCursor{document.id(), 0, 3, 4, 4}));
  document.add_section_state("", {}, {0, 0, 1});  // not in the tree, but a change of the model
  // The cursor still decodes and names the right document, but it carries revision 0 and the
  // document has moved on.
  EXPECT_EQ(message_of(tree({{"cursor", first.result["nextCursor"]}})), "page_cursor.model_changed");
}

}  // namespace
}  // namespace kelvo::bus
