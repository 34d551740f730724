/*
 * Carries element ids in recorded arguments, such as fc:1.2, over to a rebuilt document whose
 * numbering may differ. Keys are taken from the recorded document with reference_keys_of_args,
 * then reresolve_reference_keys looks them up in the rebuilt one and rewrites the ids. The
 * documents are hand-filled name tables with no geometry, so a test shifts a number simply by
 * adding or leaving out a name. The last argument of reresolve_reference_keys chooses between
 * refusing a lost element and listing it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bus/command/document_slot.hpp"
#include "document/document.hpp"
#include "replay/reference_rewrite.hpp"

namespace kelvo::bus {
namespace {

using ::testing::ElementsAre;

// Expects an empty table: next_number is set from the final size, and ids are read as positions in
// the list of names.
void set_names(doc::BodyElementTable& table, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    doc::ElementRecord& record = table.entries.emplace_back();
    // The record is already in the table, so size() - 1 is its own index and the first name gets
    // number 0.
    record.number = table.entries.size() - 1;
    record.name = name;
    record.live = true;
  }
  table.next_number = table.entries.size();
}

// A document with body 1 whose faces, edges and vertices carry these names, numbered in order.
std::unique_ptr<doc::Document> model(const std::vector<std::string>& faces, const std::vector<std::string>& edges = {},
                                     const std::vector<std::string>& vertices = {}) {
  auto document = std::make_unique<doc::Document>("Part", "mm");
  doc::Body body;
  body.number = 1;
  body.id = "bd:1";
  body.face_names.assign(faces.size(), "Face");
  set_names(body.face_table, faces);
  set_names(body.edge_table, edges);
  set_names(body.vertex_table, vertices);
  // Shape i carries table number i, so fc:1.2 is the third face name. The same holds for edges and
  // vertices below.
  for (std::uint64_t i = 0; i < faces.size(); ++i) body.face_numbers.push_back(i);
  for (std::uint64_t i = 0; i < edges.size(); ++i) body.edge_numbers.push_back(i);
  for (std::uint64_t i = 0; i < vertices.size(); ++i) body.vertex_numbers.push_back(i);
  document->bodies().put(std::move(body));
  return document;
}

// As recorded: face 2 is what feature 2 made from face 1.
const std::vector<std::string> kRecordedFaces = {"ft:1/f[face:000000]#0", "ft:1/f[face:000001]#0", "ft:2/f@1#0"};
// eg:1.1 is the second name, made by feature 3, and is the edge the strict test takes away.
const std::vector<std::string> kEdges = {"ft:1/e[edge:000000]#0", "ft:3/e@0#0"};
const std::vector<std::string> kVertices = {"ft:1/v[vertex:000000]#0"};

// Mixes what must change with what must not: fc:1.2 as a member name and as a value, an id of a
// body that does not exist, a number, a null and plain text.
const json kArgs = {{"body", "bd:1"},
                    {"byFace", {{"fc:1.2", "fc:1.2"}}},
                    {"face", "fc:1.2"},
                    {"faces", {"fc:1.2", "fc:1.0", "fc:9.9", 7, nullptr, "hello"}}};

// keys is computed from recorded, and members are initialised in the order they are declared, so
// recorded has to stay first.
struct ReferenceRewrite : ::testing::Test {
  std::unique_ptr<doc::Document> recorded = model(kRecordedFaces, kEdges, kVertices);
  ReferenceKeyMap keys = reference_keys_of_args(kArgs, *recorded);
};

TEST_F(ReferenceRewrite, KeysAreTakenForElementIdsThatHaveThem) {
  // fc:1.2 occurs several times but takes one entry. bd:1 names a whole body and fc:9.9 finds
  // nothing, so neither gets a key.
  EXPECT_EQ(keys, (ReferenceKeyMap{{"fc:1.0", *recorded->reference_key_of("fc:1.0")},
                                   {"fc:1.2", *recorded->reference_key_of("fc:1.2")}}));
  // Here fc:1.0 is a member name and sk:1 is no element of a body, so there is nothing to keep.
  EXPECT_TRUE(reference_keys_of_args(json{{"fc:1.0", 1}, {"s", "sk:1"}}, *recorded).empty());
}

TEST_F(ReferenceRewrite, TheSameNumberingLeavesTheArgumentsAlone) {
  const ReresolveResult result = reresolve_reference_keys(kArgs, keys, *recorded, 12, "feature.fillet", false);
  EXPECT_TRUE(result.ok);
  EXPECT_FALSE(result.changed);
  EXPECT_EQ(dump_json(result.rewritten_args), dump_json(kArgs));
  EXPECT_EQ(result.reference_keys, keys);
  EXPECT_TRUE(result.unresolved.empty());
}

TEST_F(ReferenceRewrite, AShiftedNumberingRewritesEveryOccurrence) {
  // An earlier feature now makes one more face, so the face of feature 2 is number 3.
  const auto rebuilt = model({"ft:1/f[face:000000]#0", "ft:1/f[face:000001]#0", "ft:1/f[face:000002]#0", "ft:2/f@1#0"});
  const ReresolveResult result = reresolve_reference_keys(kArgs, keys, *rebuilt, 12, "feature.fillet", false);
  ASSERT_TRUE(result.ok);
  EXPECT_TRUE(result.changed);
  const json expected = {{"body", "bd:1"},
                         {"byFace", {{"fc:1.2", "fc:1.3"}}},  // member names are never ids
                         {"face", "fc:1.3"},
                         {"faces", {"fc:1.3", "fc:1.0", "fc:9.9", 7, nullptr, "hello"}}};
  EXPECT_EQ(result.rewritten_args, expected);
  // The key itself is unchanged and moves to the new id, so arguments and keys still belong
  // together for the next rebuild.
  EXPECT_EQ(result.reference_keys, (ReferenceKeyMap{{"fc:1.0", keys.at("fc:1.0")}, {"fc:1.3", keys.at("fc:1.2")}}));
}

TEST_F(ReferenceRewrite, ARetiredRecordStillMatches) {
  auto rebuilt = model({"ft:1/f[face:000000]#0", "ft:1/f[face:000001]#0", "ft:1/f[face:000002]#0", "ft:2/f@1#0"});
  rebuilt->bodies().edit(1, [](doc::Body& body) {
    doc::BodyElementTable& faces = body.face_table;
    // Entry 3 is the face of feature 2. It keeps its name when no longer live, and the lookup goes
    // by that name.
    faces.entries.edit(3).live = false;
  });
  const ReresolveResult result = reresolve_reference_keys(kArgs, keys, *rebuilt, 12, "feature.fillet", false);
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.rewritten_args["face"], "fc:1.3");
}

TEST_F(ReferenceRewrite, AStrictReplayRefusesAnElementTheRecipeNoLongerMakes) {
  const json args = {{"edges", {"eg:1.1"}}};
  const ReferenceKeyMap edge_keys = reference_keys_of_args(args, *recorded);
  ASSERT_EQ(edge_keys.size(), 1u);
  // Feature 3, which made the edge, is suppressed now.
  const auto rebuilt = model(kRecordedFaces, {"ft:1/e[edge:000000]#0"});
  const ReresolveResult result = reresolve_reference_keys(args, edge_keys, *rebuilt, 12, "feature.fillet", false);
  EXPECT_FALSE(result.ok);
  // A refusal hands the arguments back as they came and leaves the keys empty, so neither may be
  // stored as a resolved result.
  EXPECT_EQ(result.rewritten_args, args);
  EXPECT_TRUE(result.reference_keys.empty());
  const Error& refusal = result.refusal;
  EXPECT_EQ(wire_code(refusal.code), "TOPOLOGY_REFERENCE_GONE");
  EXPECT_EQ(refusal.message,
            "ft:12 (feature.fillet) stands on edge eg:1.1, and the recipe as it now stands never makes it.");
  EXPECT_EQ(refusal.hint,
            "Unsuppress or restore the feature that made it, or edit ft:12 to point at geometry the recipe still makes.");
  EXPECT_EQ(refusal.messageMark->id, "reference_key.never_made");
  EXPECT_EQ(refusal.hintMark->id, "reference_key.never_made.hint");
  EXPECT_EQ(refusal.messageArgs,
            json({{"feature", "ft:12"}, {"kind", "edge"}, {"reference", "eg:1.1"}, {"who", "ft:12 (feature.fillet)"}}));
  // The element comes first, then the body read from its id.
  EXPECT_THAT(refusal.entities, ElementsAre("eg:1.1", "bd:1"));
}

TEST_F(ReferenceRewrite, WithoutAFeatureTheRefusalNamesTheCommand) {
  const json args = {{"corner", "vx:1.0"}};
  // vx:1.0 still exists by number, but under a name made by feature 4. An equal number is not
  // enough: the key decides, and the reference counts as gone.
  const auto rebuilt = model(kRecordedFaces, kEdges, {"ft:4/v#0"});
  // Feature 0 means the command makes none, so the message falls back to the command's name.
  const ReresolveResult result =
      reresolve_reference_keys(args, reference_keys_of_args(args, *recorded), *rebuilt, 0, "feature.chamfer", false);
  ASSERT_FALSE(result.ok);
  EXPECT_EQ(result.refusal.message,
            "feature.chamfer stands on corner vx:1.0, and the recipe as it now stands never makes it.");
  EXPECT_EQ(result.refusal.hintMark->id, "reference_key.never_made.hint_command");
  EXPECT_EQ(result.refusal.hint,
            "Unsuppress or restore the feature that made it, or edit this command to point at geometry the recipe "
            "still makes.");
  EXPECT_EQ(result.refusal.messageArgs["feature"], "");
  EXPECT_EQ(result.refusal.messageArgs["kind"], "corner");
}

TEST_F(ReferenceRewrite, ADrawingCommandListsWhatItCannotFind) {
  const auto rebuilt = model({"ft:1/f[face:000000]#0", "ft:1/f[face:000001]#0"});
  const ReresolveResult result = reresolve_reference_keys(kArgs, keys, *rebuilt, 5, "drawing.add_view", true);
  EXPECT_TRUE(result.ok);
  EXPECT_FALSE(result.changed);
  // Listed once, although three values hold it. fc:1.0 is found under its old number, so nothing
  // changes.
  EXPECT_THAT(result.unresolved, ElementsAre("fc:1.2"));
  EXPECT_EQ(result.rewritten_args, kArgs);
  // The key of the lost face is kept too, so a later rebuild that makes the face again can still
  // match it.
  EXPECT_EQ(result.reference_keys, keys);
}

TEST_F(ReferenceRewrite, AnIdOfADeletedBodyPassesForTheCommandToJudge) {
  // Body 1 is missing altogether. Even the strict call lets that pass, unlike a body that is there
  // but lacks the element.
  doc::Document empty("Part", "mm");
  const ReresolveResult strict = reresolve_reference_keys(kArgs, keys, empty, 12, "feature.fillet", false);
  EXPECT_TRUE(strict.ok);
  EXPECT_FALSE(strict.changed);
  EXPECT_TRUE(strict.unresolved.empty());
  const ReresolveResult lenient = reresolve_reference_keys(kArgs, keys, empty, 12, "drawing.add_view", true);
  EXPECT_THAT(lenient.unresolved, ElementsAre("fc:1.2", "fc:1.0"));  // in the order met: byFace first
}

TEST_F(ReferenceRewrite, ASlotWithoutADocumentHasNoKeys) {
  DocumentSlot slot;
  EXPECT_TRUE(reference_keys_of_args(kArgs, slot).empty());
  const ReresolveResult result = reresolve_reference_keys(kArgs, keys, slot, 1, "feature.fillet", false);
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.rewritten_args, kArgs);
  EXPECT_EQ(result.reference_keys, keys);
  // Moves the document out of recorded, which must not be read after this line; keys was computed
  // earlier and remains valid.
  slot.document.emplace(std::move(*recorded));
  EXPECT_EQ(reference_keys_of_args(kArgs, slot), keys);
}

TEST(ReferenceRewriteDepth, DeeplyNestedArgumentsAreWalkedWithoutRecursion) {
  const auto document = model({"ft:1/f#0"});
  json args = "fc:1.0";
  for (int i = 0; i < 100000; ++i) {
    json outer = json::array();
    // Moving keeps a pass cheap. A copy would walk the whole nest built so far, 100000 times over.
    outer.push_back(std::move(args));
    args = std::move(outer);
  }
  // The one id sits in the innermost array, so a count of 1 proves the walk got to the bottom.
  EXPECT_EQ(reference_keys_of_args(args, *document).size(), 1u);
}

}  // namespace
}  // namespace kelvo::bus
