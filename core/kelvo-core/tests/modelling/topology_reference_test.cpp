// Stable element numbers resolved to current positions through hand-written numbering tables and
// histories: found, merged, divided, tied, consumed, never issued, and a history that loops.
#include <gtest/gtest.h>

#include "document/body.hpp"
#include "modelling/topology_reference.hpp"

namespace kelvo::bus {
namespace {

using naming::ElementKind;

// Body 1: four faces at positions 0..3 numbered 4, 0, 7, 2. Face 1 merged into 7, face 3 divided
// into 4 and 7, face 5 consumed, face 6 merged into 1 (so 6 reaches 7 through 1). Face 2 is tied.
// Edges 0 and 1 merged into each other; edge 2 consumed; no edge is numbered, so edge numbers are
// positions. Vertices are numbered 0 and 5 at positions 0 and 1; vertex 5 is tied.
doc::Body reference_body() {
  // Only what the resolver needs is filled in. The body has no shape, so these tests depend on the
  // tables and not on the geometry kernel.
  doc::Body body;
  body.number = 1;
  body.id = "bd:1";
  // The number of names is what gives the body its face count.
  body.face_names.assign(4, "Face");
  // The index is the position and the value the stable number, so face 7 is found at position 2.
  body.face_numbers = {4, 0, 7, 2};
  // Record i gets number i, so a record can be edited by its number below. The next number equals
  // the count: with eight face records, 7 is the last number issued and 8 never was.
  auto fill = [](doc::BodyElementTable& table, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      doc::ElementRecord& record = table.entries.emplace_back();
      record.number = i;
      record.name = "ft:1/x#" + std::to_string(i);
      record.live = true;
    }
    table.next_number = count;
  };
  // The successor list tells what became of a retired element: none means consumed, one means
  // merged, several mean divided. The record has to exist already, so fill comes first.
  auto retire = [](doc::BodyElementTable& table, std::uint64_t number, std::vector<std::uint64_t> successors) {
    doc::ElementRecord& record = table.entries.edit(number);
    record.live = false;
    record.successors = std::move(successors);
  };
  fill(body.face_table, 8);
  retire(body.face_table, 1, {7});
  retire(body.face_table, 3, {4, 7});
  retire(body.face_table, 5, {});
  retire(body.face_table, 6, {1});
  body.face_table.entries.edit(2).tie = true;
  fill(body.edge_table, 3);
  // Edges 0 and 1 name each other, a loop that a plain walk through successors would never leave.
  retire(body.edge_table, 0, {1});
  retire(body.edge_table, 1, {0});
  retire(body.edge_table, 2, {});
  fill(body.vertex_table, 6);
  body.vertex_numbers = {0, 5};
  body.vertex_table.entries.edit(5).tie = true;
  return body;
}

TEST(ResolveTopologyReference, EveryOutcomeOfTheHistory) {
  const doc::Body body = reference_body();
  struct Case {
    ElementKind kind;
    const char* reference;
    std::uint64_t number;
    ReferenceResolution expected;
    std::uint64_t index;  // when resolved
  };
  // Face 6 leads to 1 and then to 7, which is at position 2. Face 2 is tied but stands in the
  // position list, so the tie never matters. Edge 16 resolves to itself although three edges were
  // issued, because without edge numbers the number is taken as the position.
  const std::vector<Case> cases = {
      {ElementKind::face, "fc:1.7", 7, ReferenceResolution::resolved, 2},
      {ElementKind::face, "fc:1.2", 2, ReferenceResolution::resolved, 3},  // numbered: its tie is not asked
      {ElementKind::face, "fc:1.1", 1, ReferenceResolution::resolved, 2},  // merged into 7
      {ElementKind::face, "fc:1.6", 6, ReferenceResolution::resolved, 2},  // merged twice
      {ElementKind::face, "fc:1.8", 8, ReferenceResolution::not_found, 0},  // never issued
      {ElementKind::edge, "eg:1.16", 16, ReferenceResolution::resolved, 16},  // unnumbered: not bounded
      {ElementKind::vertex, "vx:1.5", 5, ReferenceResolution::resolved, 1},
      {ElementKind::vertex, "vx:1.3", 3, ReferenceResolution::not_found, 0},  // live, yet at no position
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    // A value that no case expects, so an index that was left alone can be told from one set to 0.
    std::uint64_t index = 999;
    // Starts as a success so that a refusal written by mistake would show.
    Outcome refusal = Outcome::success(json::object());
    EXPECT_EQ(resolve_topology_reference(body, c.kind, c.reference, "bd:1", c.number, index, refusal), c.expected);
    EXPECT_EQ(index, c.expected == ReferenceResolution::resolved ? c.index : 999u);
    EXPECT_TRUE(refusal.ok) << "only a refusal is written to the outcome";
  }
}

TEST(ResolveTopologyReference, UnnumberedFacesAreTheirPositionsOnlyWithinTheFaceCount) {
  // Without face numbers a face's number is its position, bounded by the four names: 3 is the last
  // valid one and 4 is not found. Unnumbered edges have no such bound.
  doc::Body body;
  body.number = 1;
  body.face_names.assign(4, "Face");
  std::uint64_t index = 0;
  Outcome refusal;
  EXPECT_EQ(resolve_topology_reference(body, ElementKind::face, "fc:1.3", "bd:1", 3, index, refusal),
            ReferenceResolution::resolved);
  EXPECT_EQ(index, 3u);
  EXPECT_EQ(resolve_topology_reference(body, ElementKind::face, "fc:1.4", "bd:1", 4, index, refusal),
            ReferenceResolution::not_found);
}

TEST(ResolveTopologyReference, AMergeLoopNamesNothingInsteadOfHanging) {
  doc::Body body = reference_body();
  body.edge_numbers = {5};  // numbered now, so edge 0 has to be looked up in its history
  std::uint64_t index = 0;
  Outcome refusal;
  // The walk goes from 0 to 1 and back to 0 without reaching a numbered edge. The answer is not
  // found rather than a refusal, as the edge was neither divided nor consumed.
  EXPECT_EQ(resolve_topology_reference(body, ElementKind::edge, "eg:1.0", "bd:1", 0, index, refusal),
            ReferenceResolution::not_found);
}

TEST(ResolveTopologyReference, DividedTiedAndConsumedElementsAreRefusedInFull) {
  doc::Body body = reference_body();
  body.edge_numbers = {5};                      // numbered, so edge 2 is looked up in its history
  body.vertex_numbers = {0, 4};                 // vertex 5, live and tied, is at no position
  // Vertex 3 has no successors, so clearing the live flag is enough to make it consumed. While it
  // was live the same reference was merely not found.
  body.vertex_table.entries.edit(3).live = false;  // consumed
  struct Case {
    ElementKind kind;
    const char* reference;
    std::uint64_t number;
    const char* code;
    const char* message;
    const char* hint;
    json args;
    json details;
  };
  // Face 3 was divided into 4 and 7, and both are offered as candidates. Vertex 5 is live but tied
  // and at no position, so it is its own single candidate. The others are retired without
  // successors: they get the other code, a hint naming the query that fits their kind, and no
  // details. Vertices are called corners in the texts and arguments.
  const std::vector<Case> cases = {
      {ElementKind::face, "fc:1.3", 3, "TOPOLOGY_REFERENCE_AMBIGUOUS",
       "A later feature divided face fc:1.3 into fc:1.4, fc:1.7, and Kelvo never guesses which piece a stale "
       "reference means.",
       "Pick one of details.candidates and re-send it as the reference.",
       {{"reference", "fc:1.3"}, {"candidates", "fc:1.4, fc:1.7"}, {"kind", "face"}},
       {{"candidates", {"fc:1.4", "fc:1.7"}}}},
      {ElementKind::vertex, "vx:1.5", 5, "TOPOLOGY_REFERENCE_AMBIGUOUS",
       "The reference vx:1.5 now lands on vx:1.5, a corner that cannot be told apart from a neighbour it was "
       "created with, so Kelvo will not follow it there.",
       "Pick one of details.candidates and re-send it as the reference.",
       {{"reference", "vx:1.5"}, {"candidates", "vx:1.5"}, {"kind", "corner"}},
       {{"candidates", {"vx:1.5"}}}},
      {ElementKind::face, "fc:1.5", 5, "TOPOLOGY_REFERENCE_GONE",
       "A later feature consumed face fc:1.5 and nothing replaced it.",
       "query.tree at depth 3 lists this body's live face IDs \u2014 point the command at one that still exists.",
       {{"reference", "fc:1.5"}, {"kind", "face"}}, nullptr},
      {ElementKind::edge, "eg:1.2", 2, "TOPOLOGY_REFERENCE_GONE",
       "A later feature consumed edge eg:1.2 and nothing replaced it.",
       "query.edges lists this body's live edge IDs \u2014 point the command at one that still exists.",
       {{"reference", "eg:1.2"}, {"kind", "edge"}}, nullptr},
      {ElementKind::vertex, "vx:1.3", 3, "TOPOLOGY_REFERENCE_GONE",
       "A later feature consumed corner vx:1.3 and nothing replaced it.",
       "query.vertices lists this body's live corner IDs \u2014 point the command at one that still exists.",
       {{"reference", "vx:1.3"}, {"kind", "corner"}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    std::uint64_t index = 999;
    Outcome refusal;
    ASSERT_EQ(resolve_topology_reference(body, c.kind, c.reference, "bd:1", c.number, index, refusal),
              ReferenceResolution::refused);
    // A refusal leaves the caller's index as it was.
    EXPECT_EQ(index, 999u);
    const Error& error = refusal.error;
    EXPECT_FALSE(refusal.ok);
    EXPECT_EQ(wire_code(error.code), c.code);
    EXPECT_EQ(error.message, c.message);
    EXPECT_EQ(error.hint, c.hint);
    ASSERT_TRUE(error.hintMark);
    // One side is made a std::string so that the text is compared; two char pointers would compare
    // addresses.
    EXPECT_EQ(error.hintMark->id, c.code == std::string("TOPOLOGY_REFERENCE_GONE") ? "topology_reference.consumed.hint"
                                                                                 : "topology_reference.ambiguous.hint");
    EXPECT_EQ(error.messageArgs, c.args);
    EXPECT_EQ(error.details, c.details);
    // The stale reference comes first, then the body it belongs to.
    EXPECT_EQ(error.entities, (std::vector<std::string>{c.reference, "bd:1"}));
  }
}

}  // namespace
}  // namespace kelvo::bus
