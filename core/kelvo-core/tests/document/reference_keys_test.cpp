/*
 * Pins how an element's reference key is built from its name and how a key leads back to an
 * element. A key is the name's feature and kind letter, a colon, and a hash of a canonical text in
 * which origin numbers give way to the keys of the records they point at. Tables are filled with
 * hand-written names or by naming steps, and expected keys are mostly canonical texts put through
 * the same fnv1a_hex. The last cases search by key after records are retired, and split names into
 * their parts.
 */
#include <gtest/gtest.h>

#include "document/document.hpp"
#include "document/naming.hpp"
#include "document/reference_keys.hpp"
#include "element_tables.hpp"

namespace kelvo::doc {
namespace {

using testing::add_named_body;
using testing::change_body;
using testing::retire;
using testing::set_names;

// Lets a test spell out the canonical text instead of a hash: "ft:1/e" with "ft:1/e#2" gives
// "ft:1/e:" followed by the hash of "ft:1/e#2".
std::string key_of_text(std::string_view head_and_letter, std::string_view canonical) {
  return std::string(head_and_letter) + ':' + fnv1a_hex(canonical);
}

std::string key(const Document& document, std::string_view id) {
  return document.reference_key_of(id).value_or("<none>");
}

TEST(ReferenceKeys, AFaceMadeFromScratch) {
  Document document("Part", "mm");
  add_named_body(document, 1, {});
  change_body(document, 1, [](Body& body) {
    body.face_names.assign(2, "Face");
    body.apply_face_step(naming::new_body_step(5, 2, naming::ElementKind::face));
  });
  ASSERT_EQ(document.bodies()[0].face_table.entries[0].name, "ft:5/f[face:000000]#0");
  EXPECT_EQ(key(document, "fc:1.0"), "ft:5/f:a30331a0f8db7e69");
  // The canonical text is not the name itself: every list item is closed by a comma, so
  // "[face:000000]" becomes "[face:000000,]". The literal hashes here pin fnv1a_hex too; tests
  // that call it for their expected value would not notice a change in it.
  EXPECT_EQ(fnv1a_hex("ft:5/f[face:000000,]#0"), "a30331a0f8db7e69");
  EXPECT_EQ(fnv1a_hex(""), "cbf29ce484222325");
}

TEST(ReferenceKeys, OnlyElementRecordsHaveKeys) {
  Document document("Part", "mm");
  add_named_body(document, 1, {"ft:1/f#0"});
  // The body has one face record, number 0. The ids fail for different reasons: no such record, no
  // such body, an empty edge table, kinds without element records, a number with a leading zero,
  // and text that is no id.
  for (const char* id : {"fc:1.1", "fc:2.0", "eg:1.0", "bd:1", "sk:1", "cu:1.0", "cf:1.0", "fc:01.0", "nonsense", ""}) {
    EXPECT_EQ(document.reference_key_of(id), std::nullopt) << id;
  }
  EXPECT_NE(document.reference_key_of("fc:1.0"), std::nullopt);
}

// The point of keys: models built by the same commands agree on them whatever numbers they gave.
TEST(ReferenceKeys, DependOnTheNamesPointedAtNotOnTheirNumbers) {
  Document first("A", "mm");
  add_named_body(first, 1, {"ft:1/f[face:000000]#0", "ft:1/f[face:000001]#0", "ft:2/f@1#0"});
  Document second("B", "mm");
  add_named_body(second, 4, {"ft:9/f#0", "ft:1/f[face:000000]#0", "ft:1/f[face:000001]#0", "ft:2/f@1#0", "ft:2/f@2#0"});
  // Both names point at the face:000001 record, which is number 1 in the first table and 2 in the
  // second. Record 3 of the second table has the same text as record 2 of the first, "ft:2/f@1#0",
  // yet its number 1 is face:000000, so the keys differ.
  EXPECT_EQ(key(first, "fc:1.2"), key(second, "fc:4.4"));
  EXPECT_NE(key(first, "fc:1.2"), key(second, "fc:4.3"));
  EXPECT_EQ(key(first, "fc:1.1"), key_of_text("ft:1/f", "ft:1/f[face:000001,]#0"));
  EXPECT_EQ(key(first, "fc:1.2"), key_of_text("ft:2/f", "ft:2/f@{" + key(first, "fc:1.1") + "},#0"));
}

// A step that cannot say where faces went names them by a digest of every live number; their keys
// are those of names that list the numbers, so references recorded either way find them.
TEST(ReferenceKeys, ADigestOfOriginsKeysAsTheOriginsSpelledOut) {
  Document digested("A", "mm");
  add_named_body(digested, 1, {});
  change_body(digested, 1, [](Body& body) {
    body.face_names.assign(3, "Face");
    // Makes faces 0, 1 and 2 of feature 5. The empty step after it replaces them with 3, 4 and 5,
    // whose names carry the digest.
    body.apply_face_step(naming::new_body_step(5, 3, naming::ElementKind::face));
    body.apply_face_step(naming::Step{});
  });
  ASSERT_NE(digested.bodies()[0].face_table.entries[4].name, "ft:0/f@0,1,2#1");
  Document spelled("B", "mm");
  add_named_body(spelled, 1, {"ft:5/f[face:000000]#0", "ft:5/f[face:000001]#0", "ft:5/f[face:000002]#0",
                              "ft:0/f@0,1,2#0", "ft:0/f@0,1,2#1", "ft:0/f@0,1,2#2"});
  for (const char* id : {"fc:1.3", "fc:1.4", "fc:1.5", "fc:1.0"}) {
    EXPECT_EQ(key(digested, id), key(spelled, id)) << id;
    // The search runs the other way round: a key taken from the spelled-out table must find the
    // same number in the digested one.
    const std::optional<std::string> found = digested.element_of_reference_key(EntityKind::face, 1, key(spelled, id));
    EXPECT_EQ(found, std::optional<std::string>(id)) << id;
  }
}

TEST(ReferenceKeys, ASeedOnAnotherBodyCarriesItsKeyWhileThatBodyExists) {
  Document document("Part", "mm");
  add_named_body(document, 7, {"ft:1/f[face:000000]#0", "ft:1/f[face:000001]#0"});
  add_named_body(document, 3, {"ft:4/f@5[fc:7.1,face:000009]#2"});
  const std::string tool_face = key(document, "fc:7.1");
  const std::string with_body = key(document, "fc:3.0");
  // Record 5 does not exist in body 3, so that origin is written as empty braces. The seed fc:7.1
  // becomes its key in braces, while face:000009 is no element id and stays as it is.
  EXPECT_EQ(with_body, key_of_text("ft:4/f", "ft:4/f@{},[{" + tool_face + "},face:000009,]#2"));
  document.bodies().erase(7);
  // With body 7 erased the seed has no key to stand for it, so its raw id is hashed and the key of
  // fc:3.0 changes.
  EXPECT_EQ(key(document, "fc:3.0"), key_of_text("ft:4/f", "ft:4/f@{},[fc:7.1,face:000009,]#2"));
}

TEST(ReferenceKeys, NamesThatPointAtEachOtherStillFinish) {
  Document document("Part", "mm");
  add_named_body(document, 1, {"ft:1/f[fc:2.0]#0"});
  add_named_body(document, 2, {"ft:2/f[fc:1.0]#0"});
  // The walk goes from fc:1.0 to fc:2.0 and back to fc:1.0, which is still being worked out, so
  // the marker is written there. This is the key of fc:2.0 as reached from fc:1.0.
  const std::string inner = key_of_text("ft:2/f", "ft:2/f[{<cycle>},]#0");
  EXPECT_EQ(key(document, "fc:1.0"), key_of_text("ft:1/f", "ft:1/f[{" + inner + "},]#0"));

  // The same loop inside one table, through origin numbers instead of seeds: record 0 comes from 1
  // and record 1 from 0.
  change_body(document, 1, [](Body& body) { set_names(body.face_table, {"ft:3/f@1#0", "ft:3/f@0#0"}); });
  const std::string back = key_of_text("ft:3/f", "ft:3/f@{<cycle>},#0");
  EXPECT_EQ(key(document, "fc:1.0"), key_of_text("ft:3/f", "ft:3/f@{" + back + "},#0"));
}

TEST(ReferenceKeys, MalformedNamesStillHaveKeys) {
  Document document("Part", "mm");
  add_named_body(document, 1, {"plain", "ft:1/", "ft:1/f@x,,[a,,b]", "ft:1/e#1#2", "ft:1/f@5#0"});
  // Without a slash the head is empty, and a missing kind letter is written as a question mark.
  EXPECT_EQ(key(document, "fc:1.0"), key_of_text("/?", "/?#"));
  EXPECT_EQ(key(document, "fc:1.1"), key_of_text("ft:1/?", "ft:1/?#"));
  // Neither "x" nor the empty item is a record number, so each gives empty braces. Empty seeds are
  // kept, and without a # nothing follows the closing one.
  EXPECT_EQ(key(document, "fc:1.2"), key_of_text("ft:1/f", "ft:1/f@{},{},[a,,b,]#"));
  // What counts is the text after the last #. The letter comes from the name, so a record in the
  // face table can have an edge letter in its key.
  EXPECT_EQ(key(document, "fc:1.3"), key_of_text("ft:1/e", "ft:1/e#2"));
  EXPECT_EQ(key(document, "fc:1.4"), key_of_text("ft:1/f", "ft:1/f@{},#0"));  // no record 5
}

TEST(ReferenceKeys, ALongLineageDoesNotExhaustTheStack) {
  Document document("Part", "mm");
  std::vector<std::string> names{"ft:1/e#0"};
  // Each edge comes from the one before, so the key of the last needs a chain of 99999 origins.
  // One nested call per origin could overflow the stack.
  for (int i = 1; i < 100000; ++i) names.push_back("ft:2/e@" + std::to_string(i - 1) + "#0");
  add_named_body(document, 1, {});
  change_body(document, 1, [&names](Body& body) { set_names(body.edge_table, names); });
  EXPECT_EQ(document.reference_key_of("eg:1.99999")->substr(0, 7), "ft:2/e:");
}

TEST(ReferenceKeys, FindingAnElementByItsKey) {
  Document document("Part", "mm");
  // Records 0 and 4 share a name, so 1 and 3 share a key though they name other origins.
  add_named_body(document, 2, {"ft:1/f#0", "ft:3/f@0#0", "ft:3/f@0#1", "ft:3/f@4#0", "ft:1/f#0"});
  // Retiring keeps the record and its name, so a retired number still has a key and can still
  // serve as an origin, as 4 does for record 3.
  const auto retire_face = [&document](std::uint64_t number, std::vector<std::uint64_t> successors) {
    change_body(document, 2, [&](Body& body) { retire(body.face_table, number, successors); });
  };
  retire_face(4, {});
  const std::string shared_key = key(document, "fc:2.1");
  ASSERT_EQ(shared_key, key(document, "fc:2.3"));
  ASSERT_NE(shared_key, key(document, "fc:2.2"));

  // The lowest live match wins; without a live match, the highest retired one.
  EXPECT_EQ(document.element_of_reference_key(EntityKind::face, 2, shared_key), "fc:2.1");
  // Record 3 is now the one live match. Once it is retired as well, 1 and 3 both match and the
  // higher number is returned.
  retire_face(1, {3});
  EXPECT_EQ(document.element_of_reference_key(EntityKind::face, 2, shared_key), "fc:2.3");
  retire_face(3, {});
  EXPECT_EQ(document.element_of_reference_key(EntityKind::face, 2, shared_key), "fc:2.3");
  // Record 4 is retired, but record 0 has the same name and is live, so the key of 4 leads to 0.
  EXPECT_EQ(document.element_of_reference_key(EntityKind::face, 2, key(document, "fc:2.4")), "fc:2.0");

  // No match is an empty result and not an error, be it for an unknown hash, another kind's table,
  // a missing body or a kind that has no element table.
  EXPECT_EQ(document.element_of_reference_key(EntityKind::face, 2, "ft:3/f:0000000000000000"), std::nullopt);
  EXPECT_EQ(document.element_of_reference_key(EntityKind::edge, 2, shared_key), std::nullopt);
  EXPECT_EQ(document.element_of_reference_key(EntityKind::face, 5, shared_key), std::nullopt);
  EXPECT_EQ(document.element_of_reference_key(EntityKind::sketch, 2, shared_key), std::nullopt);
}

TEST(ReferenceKeys, ParsingWhatANameWasMadeFrom) {
  // The result holds the feature and the seeds; origin numbers are dropped, so "@4" leaves no
  // trace.
  EXPECT_EQ(parse_face_key("ft:2/e@4#1"), (FaceKeyParts{"ft:2", {}}));
  EXPECT_EQ(parse_face_key("ft:12/f@4[fc:7.2,eg:7.9]#0"), (FaceKeyParts{"ft:12", {"fc:7.2", "eg:7.9"}}));
  // Empty seeds are skipped here, unlike in the canonical text of a key. An unclosed bracket gives
  // no seeds but keeps the feature, and a name without a feature before its slash gives an empty
  // result.
  EXPECT_EQ(parse_face_key("ft:1/f[,a,,b]#0"), (FaceKeyParts{"ft:1", {"a", "b"}}));
  EXPECT_EQ(parse_face_key("ft:1/f[a#0"), (FaceKeyParts{"ft:1", {}}));
  EXPECT_EQ(parse_face_key("/f#0"), FaceKeyParts{});
  EXPECT_EQ(parse_face_key("no slash"), FaceKeyParts{});
  EXPECT_EQ(parse_face_key(""), FaceKeyParts{});
}

}  // namespace
}  // namespace kelvo::doc
