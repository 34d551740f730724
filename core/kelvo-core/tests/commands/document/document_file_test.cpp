// The .kelvo reader refuses each kind of damage with its own sentence and keeps what it cannot use
// out of the records; the writer's text is stable; the digest names the geometry.
#include <gtest/gtest.h>

#include "document_frame/document_file.hpp"
#include "document/document.hpp"
#include "kernel/primitives.hpp"
#include "test_support.hpp"

namespace kelvo::bus {
namespace {

// The other fields keep their defaults, which is how the writer test gets a record without a
// client, feature or bodies.
journal::Record record_of(std::string command, json args) {
  journal::Record record;
  record.command = std::move(command);
  record.args = std::move(args);
  return record;
}

TEST(DocumentFileReader, RefusesEachKindOfDamageWithItsOwnSentence) {
  struct Case {
    std::string text;
    std::string id;
    json args;
  };
  // 100,000 nested arrays are valid JSON by grammar, but the reader must refuse them as unreadable
  // rather than run out of stack.
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  // The version must be a JSON integer: 1.0 and "1" count as no version, while 2 and -1 are
  // versions outside the range read and say on which side they fall. Operation numbers in the
  // arguments start at 1, so the stray 7 after doc.new is operation 2.
  const std::vector<Case> cases = {
      {"{\"kelvo\": 1, \"operations\": [", "docfile.not_json", json::object()},
      {"[1, 2]", "docfile.not_json", json::object()},
      {"{\"kelvo\": 1, /* note */ \"operations\": []}", "docfile.not_json", json::object()},
      {"{\"kelvo\": 1, \"operations\": " + deep + "}", "docfile.not_json", json::object()},
      {"\x01\xff\xfe garbage", "docfile.not_json", json::object()},
      {"{\"operations\": []}", "docfile.no_version", json::object()},
      {"{\"kelvo\": 1.0, \"operations\": []}", "docfile.no_version", json::object()},
      {"{\"kelvo\": \"1\", \"operations\": []}", "docfile.no_version", json::object()},
      {"{\"kelvo\": 2, \"operations\": []}", "docfile.version_unread",
       {{"version", "2"}, {"oldest", "0"}, {"newest", "1"}, {"newer", "yes"}}},
      {"{\"kelvo\": -1, \"operations\": []}", "docfile.version_unread",
       {{"version", "-1"}, {"oldest", "0"}, {"newest", "1"}, {"newer", "no"}}},
      {"{\"kelvo\": 1}", "docfile.no_operations", json::object()},
      {"{\"kelvo\": 1, \"operations\": {}}", "docfile.no_operations", json::object()},
      {"{\"kelvo\": 1, \"operations\": [{\"command\": \"doc.new\"}, 7]}", "docfile.operation_not_object",
       {{"seq", "2"}}},
      {"{\"kelvo\": 1, \"operations\": [{\"command\": \"\"}]}", "docfile.operation_no_command", {{"seq", "1"}}},
  };
  for (const Case& one : cases) {
    // The trace is cut to 60 characters because the nested case is over 200,000 long.
    SCOPED_TRACE(one.text.substr(0, 60));
    const DocumentFileContents contents = parse_document_file(one.text);
    EXPECT_TRUE(contents.failed());
    EXPECT_EQ(contents.error_id, one.id);
    EXPECT_EQ(contents.error_args, one.args);
    // This holds even where a valid operation came before the bad one, as with doc.new before the
    // 7: a refusal never hands back part of a recipe.
    EXPECT_TRUE(contents.operations.empty());
  }
  const DocumentFileContents newer = parse_document_file("{\"kelvo\": 2, \"operations\": []}");
  EXPECT_EQ(newer.error_text,
            "That document is format version 2 and this build of Kelvo reads versions 0 to 1. Update Kelvo if the file "
            "came from a newer one.");
}

TEST(DocumentFileReader, RefusesMoreOperationsThanAReplayCanTake) {
  std::string text = "{\"kelvo\": 1, \"operations\": [";
  // The loop runs to the limit inclusive, giving one operation too many. Each entry is a bare 1,
  // which would be refused as not an object, so the expected error also shows that the count is
  // checked before the entries.
  for (std::size_t i = 0; i <= kMaxDocumentOperations; ++i) text += i == 0 ? "1" : ",1";
  text += "]}";
  const DocumentFileContents contents = parse_document_file(text);
  EXPECT_EQ(contents.error_id, "docfile.too_many_operations");
  EXPECT_EQ(contents.error_args["count"], std::to_string(kMaxDocumentOperations + 1));
}

TEST(DocumentFileReader, KeepsWhatItCanUseOfEachOperation) {
  // The text opens with a UTF-8 byte order mark, which the reader skips. Fields of the wrong type
  // are dropped one by one instead of failing the file: the numeric generator becomes empty and
  // the array given as currentBranch becomes null.
  const DocumentFileContents contents = parse_document_file(
      "\xEF\xBB\xBF{\"kelvo\": 0, \"generator\": 5, \"geometryDigest\": \"brep5-fnv1a64-0\", \"currentBranch\": [],"
      " \"otherBranches\": [{\"name\": \"b\"}], \"operations\": ["
      "{\"command\": \"doc.new\", \"clientId\": \"cl:1\", \"feature\": 3.0},"
      "{\"command\": \"body.box\", \"args\": 4, \"feature\": -2, \"bodies\": [1, \"x\", 2], \"refs\": {\"a\": \"b\", "
      "\"c\": 1}},"
      "{\"command\": \"body.box\", \"feature\": 5},"
      "{\"command\": \"body.box\", \"feature\": 9007199254740992, \"bodies\": [18446744073709551615, 3]}]}");
  ASSERT_FALSE(contents.failed()) << contents.error_text;
  EXPECT_EQ(contents.format_version, 0);
  EXPECT_EQ(contents.generator, "");
  EXPECT_EQ(contents.digest, "brep5-fnv1a64-0");
  EXPECT_TRUE(contents.currentBranch.is_null());
  EXPECT_EQ(contents.otherBranches, json::parse(R"([{"name":"b"}])"));
  ASSERT_EQ(contents.operations.size(), 4u);
  const journal::Record& first = contents.operations[0];
  // The file holds no sequence numbers; they are given by position, starting at 1.
  EXPECT_EQ(first.seq, 1u);
  EXPECT_TRUE(first.fromFile);
  EXPECT_EQ(first.clientId, "cl:1");
  // 3.0 is a floating number and not an integer, so it is no feature number and falls back to 0.
  EXPECT_EQ(first.feature, 0u);
  const journal::Record& second = contents.operations[1];
  EXPECT_EQ(second.args, json::object());
  EXPECT_EQ(second.feature, 0u);
  // Only the unusable entry "x" is dropped, and the numbers around it keep their order.
  EXPECT_EQ(second.bodies, (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(second.refs, (std::map<std::string, std::string>{{"a", "b"}}));
  EXPECT_EQ(contents.operations[2].feature, 5u);
  // Numbers past what an id can carry are no numbers.
  EXPECT_EQ(contents.operations[3].feature, 0u);
  EXPECT_EQ(contents.operations[3].bodies, std::vector<std::uint64_t>{3});
}

// Damaged copies of a real file, cut, flipped and spliced from a fixed seed: each is read or
// refused, never a crash, and a refusal leaves no records behind.
TEST(DocumentFileReader, MutatedFilesAreReadOrRefusedCleanly) {
  // The record fills bodies, refs, a stamp and nested arguments, so that the edits can land in
  // each of these parts of the format.
  journal::Record box = record_of("body.box", {{"width", 10}, {"nested", {{"a", json::array({1, 2, {{"b", 3}}})}}}});
  box.bodies = {1, 2};
  box.refs = {{"fc:1.1", "ft:1/f#0"}};
  box.stamp = {{"at", "2026-05-03T09:30:05.000Z"}, {"authorKind", "human"}, {"authorName", "Ann"}};
  const std::string original =
      serialise_document_file({record_of("doc.new", json::object()), box}, "t", "g", "brep5-fnv1a64-0", nullptr);
  kelvo::test::SeededChoices choices;
  const auto next = [&choices](std::uint64_t bound) { return choices.below(bound); };
  // JSON punctuation, digits and letters from null and false make it likelier that an edited text
  // still parses and reaches the deeper checks.
  const std::string alphabet = "{}[]\":,0123456789-.eE \n\\tnulfase";
  int read = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text = original;
    // One to four edits are made in each round. A cut can leave the text empty, and the loop then
    // stops, since there is no position left to choose.
    for (std::uint64_t edits = 1 + next(4); edits > 0 && !text.empty(); --edits) {
      const std::size_t at = next(text.size());
      switch (next(4)) {
        case 0: text[at] = alphabet[next(alphabet.size())]; break;
        // Erasing may ask for more characters than remain; std::string then stops at the end of
        // the text.
        case 1: text.erase(at, 1 + next(8)); break;
        // Copies up to 15 characters from one place to another, which can duplicate keys, brackets
        // or parts of numbers.
        case 2: text.insert(at, text.substr(next(text.size()), next(16))); break;
        default: text.resize(at); break;
      }
    }
    const DocumentFileContents contents = parse_document_file(text);
    if (contents.failed()) {
      EXPECT_TRUE(contents.operations.empty());
      EXPECT_FALSE(contents.error_id.empty());
    } else {
      ++read;
      for (const journal::Record& record : contents.operations) EXPECT_FALSE(record.command.empty());
    }
  }
  // If each text were refused, the check on commands would never run and the test would prove
  // little, so at least one must be read.
  EXPECT_GT(read, 0);
}

TEST(DocumentFileWriter, WritesTheRecipeInKeyOrderAndReadsItBack) {
  journal::Record box = record_of("body.box", {{"width", 10}, {"height", 2.5}});
  // box sets its client, feature and bodies while doc.new sets none. In the text below, an empty
  // clientId is still written, but a feature of 0 and an empty body list are left out.
  box.clientId = "cl:1";
  box.feature = 2;
  box.bodies = {1};
  const std::vector<journal::Record> records = {record_of("doc.new", {{"name", "Bräcket"}}), box};
  const std::string text =
      serialise_document_file(records, "2026-05-03T09:30:05.000Z", "kelvo-core 1.0", "brep5-fnv1a64-0", nullptr);
  // The whole text is compared, so indentation, key order and the final newline are part of the
  // format. Keys are sorted: height comes before width although it was set after it.
  EXPECT_EQ(text, R"({
  "generator": "kelvo-core 1.0",
  "geometryDigest": "brep5-fnv1a64-0",
  "kelvo": 1,
  "operations": [
    {
      "args": {
        "name": "Bräcket"
      },
      "clientId": "",
      "command": "doc.new"
    },
    {
      "args": {
        "height": 2.5,
        "width": 10
      },
      "bodies": [
        1
      ],
      "clientId": "cl:1",
      "command": "body.box",
      "feature": 2
    }
  ],
  "savedAt": "2026-05-03T09:30:05.000Z"
}
)");
  const DocumentFileContents read = parse_document_file(text);
  ASSERT_FALSE(read.failed());
  ASSERT_EQ(read.operations.size(), 2u);
  EXPECT_EQ(read.operations[1].args, box.args);
  EXPECT_EQ(read.operations[1].feature, 2u);
  EXPECT_EQ(read.operations[1].bodies, box.bodies);

  // Only the two branch members are taken from this object, and "ignored" does not reach the file.
  // The empty digest passed below leaves geometryDigest out altogether.
  const json branches = {{"currentBranch", {{"name", "main"}}}, {"otherBranches", json::array()}, {"ignored", 1}};
  const json with_branches = json::parse(serialise_document_file({}, "t", "g", "", branches));
  EXPECT_EQ(with_branches, json::parse(R"({"currentBranch":{"name":"main"},"generator":"g","kelvo":1,
                                           "operations":[],"otherBranches":[],"savedAt":"t"})"));
}

TEST(GeometryDigest, NamesTheRepresentationsADocumentHolds) {
  doc::Document document("Part", "mm");
  // A document without bodies adds nothing to the hash, so the digest is the starting value of
  // 64-bit FNV-1a.
  EXPECT_EQ(geometry_digest(document), "brep5-fnv1a64-cbf29ce484222325");

  kernel::KernelError error;
  doc::Body box;
  box.id = "bd:1";
  box.number = 1;
  box.set_brep(std::make_shared<const kernel::Solid>(kernel::make_box({0, 0, 0}, 10, 20, 30, error)));
  document.bodies().put(box);
  const std::string exact = geometry_digest(document);
  EXPECT_TRUE(exact.starts_with("brep5-fnv1a64-")) << exact;
  EXPECT_NE(exact, "brep5-fnv1a64-cbf29ce484222325");
  // Asking again without a change must give the same text, because digests are compared as
  // strings.
  EXPECT_EQ(geometry_digest(document), exact);

  doc::Body mesh;
  mesh.id = "bd:2";
  mesh.number = 2;
  // One triangle: nine numbers for three corners, then the three corner indices. A mesh beside the
  // exact body changes the scheme part of the digest, so it can no longer be compared with a
  // digest of exact bodies alone.
  mesh.set_mesh({{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}});
  document.bodies().put(mesh);
  const std::string mixed = geometry_digest(document);
  EXPECT_TRUE(mixed.starts_with("brep5+mesh1-fnv1a64-")) << mixed;
  // The hash is written as 16 hexadecimal digits, the full width of 64 bits.
  EXPECT_EQ(mixed.size(), std::string("brep5+mesh1-fnv1a64-").size() + 16);

  // A body without its shape cannot be fingerprinted: no digest rather than a wrong one.
  doc::Body hollow;
  hollow.id = "bd:3";
  hollow.number = 3;
  document.bodies().put(hollow);
  // One body without a shape empties the digest for the whole document, although the box and the
  // mesh could still be hashed.
  EXPECT_EQ(geometry_digest(document), "");
}

}  // namespace
}  // namespace kelvo::bus
