// query.provenance on real primitives: an element's durable name and origin, what replaced it, the
// recorded operations that name it under any id, and the refusals for ids that are no element.
#include <gtest/gtest.h>

#include "document/document.hpp"
#include "geometry_family.hpp"
#include "modelling/entity_kind_phrases.hpp"
#include "replay/reference_rewrite.hpp"

namespace kelvo::bus {
namespace {

// Tests on this fixture start with two boxes, so bd:1 and ft:1 belong to the first and bd:2 and
// ft:2 to the second. Ids and labels in the tests, such as eg:2.3 or Create Box2, rest on this
// order.
struct Provenance : test::GeometryFamily {
  Provenance() {
    made("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
    made("body.box", {{"width", 5}, {"depth", 5}, {"height", 5}});
  }

  Outcome trace(const std::string& entity) { return run("query.provenance", {{"entity", entity}}); }

  // A recorded operation as the bus keeps it, its ids mapped to their reference keys.
  void record(std::string command, std::uint64_t feature, std::map<std::string, std::string> refs) {
    journal::Record entry;
    // The sequence number is one past the current length, so it must be read before the entry is
    // pushed. Making the boxes leaves this timeline empty, which is why the first recorded
    // operation shows up as seq 1 in the expected rows.
    entry.seq = slot().timeline.size() + 1;
    entry.command = std::move(command);
    entry.feature = feature;
    entry.refs = std::move(refs);
    slot().timeline.push_back(std::move(entry));
  }

  // Takes the value without a test, so the id has to resolve to an element of the current
  // document.
  std::string key_of(const std::string& id) { return document().reference_key_of(id).value(); }
};

TEST_F(Provenance, AFaceOfABoxWasMadeByItsFeatureFromItsCanonicalSeed) {
  const Outcome outcome = trace("fc:1.0");
  ASSERT_TRUE(outcome.ok) << outcome.error.message;
  EXPECT_TRUE(outcome.events.empty());
  const json& result = outcome.result;
  EXPECT_EQ(result["entity"], "fc:1.0");
  EXPECT_EQ(result["bodyId"], "bd:1");
  EXPECT_EQ(result["kind"], "face");
  // The number after the dot indexes the body's face table: fc:1.0 is entry 0 of body 1, and its
  // durable name is the one held by that entry.
  EXPECT_EQ(result["name"], document().find(doc::BodyNumber{1})->face_table.entries[0].name);
  EXPECT_EQ(result["derivationKey"], key_of("fc:1.0"));
  EXPECT_EQ(result["alive"], true);
  EXPECT_EQ(result["successors"], json::array());
  EXPECT_EQ(result["madeBy"], "ft:1");
  // A seed is the element's kind and its number, padded to six digits.
  EXPECT_EQ(result["seeds"], json({"face:000000"}));
  EXPECT_EQ(result["dependents"], json::array());

  // Seeds count within one feature's own output: edge 3 of the second box is edge:000003, with
  // nothing carried over from the edges of the first.
  EXPECT_EQ(trace("eg:2.3").result["seeds"], json({"edge:000003"}));
  EXPECT_EQ(trace("vx:2.7").result["kind"], "vertex");
}

TEST_F(Provenance, DependentsAreMatchedByDerivationOneRowPerOperation) {
  // Rows are matched on this key and not on the text of the id. A box has faces 0 to 5, so fc:1.9
  // and fc:1.12 below name no current face and can be found only through the key they share with
  // fc:1.4.
  const std::string face = key_of("fc:1.4");
  // Written before a renumbering: the same face under an older number, beside a later spelling.
  record("feature.press_pull", 2, {{"fc:1.9", face}, {"fc:1.4", face}});
  // An edge of the same body has a different key, so this operation, seq 2, must be missing from
  // the rows.
  record("feature.fillet", 0, {{"eg:1.0", key_of("eg:1.0")}});
  record("feature.chamfer", 7, {{"fc:1.12", face}});
  const json dependents = trace("fc:1.4").result["dependents"];
  // The press-pull names the face twice but yields one row, with fc:1.4 as its via. The chamfer
  // keeps the id it was recorded with. Feature 7 was not made in this document, so its label is
  // null while ft:2 has one.
  EXPECT_EQ(dependents, json::parse(R"([
      {"seq": 1, "command": "feature.press_pull", "featureId": "ft:2", "label": "Create Box2", "via": "fc:1.4"},
      {"seq": 3, "command": "feature.chamfer", "featureId": "ft:7", "label": null, "via": "fc:1.12"}])"));

  // The keys a recorded command keeps are the ones the bus computes from its arguments.
  record("feature.shell", 0, reference_keys_of_args(json{{"faces", {"fc:1.4"}}}, document()));
  EXPECT_EQ(trace("fc:1.4").result["dependents"].back()["via"], "fc:1.4");
  // A neighbouring face of the same body has a key of its own, so the records above give it no
  // rows.
  EXPECT_EQ(trace("fc:1.3").result["dependents"], json::array());
}

TEST_F(Provenance, AConsumedElementNamesWhatReplacedIt) {
  document().bodies().edit(1, [](doc::Body& body) {
    // Entry 5 stays in the table and is only marked as no longer live, so its id can still be
    // traced. Successors are stored as entry numbers: 2 and 3 come back as fc:1.2 and fc:1.3.
    doc::ElementRecord& consumed = body.face_table.entries.edit(5);
    consumed.live = false;
    consumed.successors = {2, 3};
    // A bare name holds no feature and no seed to read back, so madeBy is null and seeds is an
    // empty list.
    body.face_table.entries.edit(4).name = "imported";
  });
  const json consumed = trace("fc:1.5").result;
  EXPECT_EQ(consumed["alive"], false);
  EXPECT_EQ(consumed["successors"], json({"fc:1.2", "fc:1.3"}));
  const json unnamed = trace("fc:1.4").result;
  EXPECT_TRUE(unnamed["madeBy"].is_null());
  EXPECT_EQ(unnamed["seeds"], json::array());
}

TEST_F(Provenance, IdsThatAreNoElementAreRefused) {
  struct Case {
    const char* entity;
    const char* code;
    const char* message_id;
    const char* hint_id;
    // Compared whole, so an extra or missing message argument fails the case.
    json args;
    std::vector<std::string> entities;
  };
  // The kind travels as a nested message with an id of its own, in lower case because it stands
  // inside a sentence.
  const json a_body = {{"message", "a body"}, {"messageId", "entity_kind.body"}};
  const json a_document = {{"message", "a document"}, {"messageId", "entity_kind.document"}};
  // An id without both a body and an element number, such as fc:3, is refused with no entities
  // listed. bd:1 exists and is refused for its kind, while bd:99 does not and is refused as
  // unknown. For fc:9.1 the message names the missing body bd:9, but entities keeps the id that
  // was asked. A box has vertices 0 to 7, so vx:1.8 is the first number past the end.
  const std::vector<Case> cases = {
      {"fc:3", "INVALID_ARGUMENT", "provenance.entity_id", "provenance.entity_id.hint", {{"id", "fc:3"}}, {}},
      {"hello", "INVALID_ARGUMENT", "provenance.entity_id", "provenance.entity_id.hint", {{"id", "hello"}}, {}},
      {"bd:1", "INVALID_ARGUMENT", "provenance_query.kind_has_no_derivation",
       "provenance_query.kind_has_no_derivation.hint", {{"id", "bd:1"}, {"kind", a_body}}, {"bd:1"}},
      {"doc:99", "INVALID_ARGUMENT", "provenance_query.kind_has_no_derivation",
       "provenance_query.kind_has_no_derivation.hint", {{"id", "doc:99"}, {"kind", a_document}}, {"doc:99"}},
      {"bd:99", "UNKNOWN_ENTITY", "entity.none_called", "entity.none_called.hint_provenance", {{"id", "bd:99"}},
       {"bd:99"}},
      {"sk:1", "UNKNOWN_ENTITY", "entity.none_called", "entity.none_called.hint_provenance", {{"id", "sk:1"}},
       {"sk:1"}},
      {"fc:9.1", "UNKNOWN_ENTITY", "entity.unknown_body", "entity.unknown_body.hint", {{"id", "bd:9"}}, {"fc:9.1"}},
      {"fc:1.99", "UNKNOWN_ENTITY", "provenance_query.never_had_element", "provenance_query.never_had_element.hint",
       {{"kind", "face"}, {"body", "bd:1"}, {"id", "fc:1.99"}}, {"fc:1.99"}},
      {"vx:1.8", "UNKNOWN_ENTITY", "provenance_query.never_had_element", "provenance_query.never_had_element.hint",
       {{"kind", "vertex"}, {"body", "bd:1"}, {"id", "vx:1.8"}}, {"vx:1.8"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entity);
    const Outcome outcome = trace(c.entity);
    ASSERT_FALSE(outcome.ok);
    EXPECT_EQ(wire_code(outcome.error.code), c.code);
    // Both marks are checked first because the lines below dereference them; the assertion ends
    // the test at the first case that lacks one.
    ASSERT_TRUE(outcome.error.messageMark && outcome.error.hintMark);
    EXPECT_EQ(outcome.error.messageMark->id, c.message_id);
    EXPECT_EQ(outcome.error.hintMark->id, c.hint_id);
    EXPECT_EQ(outcome.error.messageArgs, c.args);
    EXPECT_EQ(outcome.error.entities, c.entities);
  }
  EXPECT_EQ(trace("bd:1").error.message, "bd:1 is a body, which has no derivation.");
  EXPECT_EQ(trace("eg:1.40").error.message, "Body bd:1 has no edge eg:1.40, and never had one.");
  // Dropping the document has to come last, since the traces above are asked against it.
  slot().document.reset();
  EXPECT_EQ(wire_code(trace("fc:1.0").error.code), "NO_DOCUMENT");
}

TEST(EntityKindPhrases, EveryKindIsANounWithItsArticle) {
  std::vector<std::string> phrases;
  // Walks the prefix table itself, so a new kind is tested here as soon as it has a row.
  for (const doc::EntityKindRow& row : doc::kPrefixes) {
    const EntityKindPhrase phrase = entity_kind_phrase(row.kind);
    EXPECT_EQ(phrase.message_id, "entity_kind." + std::string(row.name));
    phrases.push_back(phrase.phrase);
    const json payload = kind_noun_payload(row.kind);
    EXPECT_EQ(payload["messageId"], phrase.message_id);
    // The payload is the same phrase with its first letter lowered: "An edge" becomes "an edge".
    // This works because every phrase starts with A.
    EXPECT_EQ(payload["message"], std::string(1, 'a') + phrase.phrase.substr(1));
    EXPECT_FALSE(payload.contains("messageArgs"));
  }
  // The full list fixes both the wording and the table order, so adding, removing or moving a row
  // of the prefix table needs the same change here.
  EXPECT_EQ(phrases, (std::vector<std::string>{
                         "A document", "A component", "An occurrence", "A body", "A face", "An edge", "A vertex",
                         "A sketch", "A sketch_curve", "A sketch_constraint", "A profile", "A feature", "A joint",
                         "A construction_plane", "An origin_plane", "A construction_axis", "A construction_point",
                         "A reference_mesh", "A rigid_group", "An explode_state", "A section_state", "A folder",
                         "A canvas", "A coordinate_system", "A named_view", "A timeline_group", "A drawing", "A sheet",
                         "A drawing_view", "A dimension", "An annotation", "A bom_table", "A hole_table",
                         "A revision_table", "A title_block", "A gdt", "A bend_table", "A cage_face", "A cage_edge",
                         "A cage_point"}));
}

}  // namespace
}  // namespace kelvo::bus
