/*
 * Checks what a stored reference means after later edits have merged, divided or removed the
 * element it names. The first test asks one table directly through resolve_element and pins the
 * status, the numbers and the message. The others share a fixture body with a known history and
 * ask the document, which follows chains of successors and reports either nothing, an ambiguity
 * with candidates, or a lost element.
 */
#include <gtest/gtest.h>

#include "document/document.hpp"
#include "element_tables.hpp"

namespace kelvo::doc {
namespace {

using testing::add_named_body;
using testing::change_body;
using testing::retire;
using testing::set_names;

// A default issue is not ambiguous and has no candidates, which is how a lost element is reported.
// No issue at all means the reference can be used.
const std::optional<ReferenceIssue> kGone = ReferenceIssue{};
const std::optional<ReferenceIssue> kInOrder;

std::optional<ReferenceIssue> ambiguous(std::vector<std::string> candidates) {
  return ReferenceIssue{.ambiguous = true, .candidates = std::move(candidates)};
}

TEST(ResolveElement, WhatBecameOfANumber) {
  BodyElementTable table(naming::ElementKind::edge);
  set_names(table, {"a", "b", "c", "d", "e", "f", "g", "h", "i"});
  table.entries.edit(1).tie = true;
  // The number of successors decides the outcome: two make 4 divided, one makes 5 merged, and none
  // makes 6 removed. Number 9 is the first one the nine names do not cover.
  retire(table, 4, {7, 8});
  retire(table, 5, {2});
  retire(table, 6, {});

  struct Case {
    std::uint64_t number;
    // Status, number, candidates, message. The number is 0 when there is no single answer, but
    // element 0 is a real element, so the status has to be read first.
    ElementLookup expected;
  };
  const Case cases[] = {
      {0, {ElementStatus::found, 0, {}, ""}},
      {1,
       {ElementStatus::ambiguous, 1, {1},
        "Element 1 cannot be told apart from a neighbour it was created with, so a later edit may resolve it the "
        "other way. Add a distinguishing constraint, or re-select it after the model rebuilds."}},
      {4,
       {ElementStatus::ambiguous, 0, {7, 8},
        "Element 4 was divided into elements 7,8. Pick which one this feature should use -- Kelvo will not guess."}},
      {5,
       {ElementStatus::merged, 2, {2},
        "Element 5 was merged into element 2. The reference now points at the merged element."}},
      {6,
       {ElementStatus::removed, 0, {},
        "Element 6 was removed by a later feature. Edit or suppress the feature that removed it, or point this "
        "reference at something that still exists."}},
      {9,
       {ElementStatus::never_existed, 0, {},
        "No element 9 has ever existed on this body. Re-select the face, edge or vertex you meant and reapply the "
        "feature."}},
  };
  for (const Case& c : cases) EXPECT_EQ(table.resolve_element(c.number), c.expected) << c.number;
}

// The history holds one case of each kind, and the chains run into each other, so a change to one
// retire call can alter the result of several ids.
struct ReferenceIssues : ::testing::Test {
  Document document{"Part", "mm"};

  void SetUp() override {
    // Body 3: faces 0..9 ever named; the shape now holds 9, 2, 7 and 8 (in that order).
    add_named_body(document, 3, {"f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9"});
    change_body(document, 3, [](Body& body) {
      // The position in this list is the place in the shape and the value is the stable number:
      // the face at position 0 is number 9.
      body.face_numbers = {9, 2, 7, 8};
      retire(body.face_table, 1, {3});  // merged into 3, then 3 into 9
      retire(body.face_table, 3, {9});
      retire(body.face_table, 4, {7, 8});  // divided
      retire(body.face_table, 5, {6});  // merged into 6, which is gone
      retire(body.face_table, 6, {});
      retire(body.face_table, 0, {2});  // merged into 2, which is tied
      body.face_table.entries.edit(2).tie = true;
    });
  }
};

TEST_F(ReferenceIssues, FaceReferences) {
  // Presence is tested before ties: fc:3.2 is in order, while fc:3.0, which reaches 2 through a
  // merge, is ambiguous. The chain of fc:3.5 goes to 6 and ends there. The fixture adds no
  // sketches, so sk:2 and cu:2.1 show that such ids are not looked up.
  const std::pair<const char*, std::optional<ReferenceIssue>> cases[] = {
      {"fc:3.9", kInOrder},  // present under its stable number, at another position
      {"fc:3.2", kInOrder},  // tied but present
      {"fc:3.1", kInOrder},  // merged into 3, merged into 9, which exists
      {"fc:3.0", ambiguous({"fc:3.2"})},  // the chain ends on a tied number
      {"fc:3.4", ambiguous({"fc:3.7", "fc:3.8"})},
      {"fc:3.5", kGone},
      {"fc:3.6", kGone},
      {"fc:3.10", kGone},  // never existed
      {"fc:4.0", kGone},   // no such body
      {"bd:3", kInOrder},
      {"bd:9", kGone},
      {"sk:2", kInOrder},
      {"cu:2.1", kInOrder},
      {"", kInOrder},
      {"not an id", kInOrder},
  };
  for (const auto& [id, expected] : cases) EXPECT_EQ(document.entity_reference_issue(id), expected) << id;
}

TEST_F(ReferenceIssues, EdgesOfABodyWithoutNumbersAreThePositions) {
  // The body has no edge numbers yet, so edge 40 cannot be judged and raises no issue.
  EXPECT_EQ(document.entity_reference_issue("eg:3.40"), kInOrder);
  change_body(document, 3, [](Body& body) {
    set_names(body.edge_table, {"e0", "e1", "e2", "e3", "e4"});
    // Number 4 has to be missing from this list, since a number that is present is in order
    // whatever the table says.
    body.edge_numbers = {0, 1, 2, 3, 7, 8};
    retire(body.edge_table, 4, {7, 8});
  });
  EXPECT_EQ(document.entity_reference_issue("eg:3.4"), ambiguous({"eg:3.7", "eg:3.8"}));
}

TEST_F(ReferenceIssues, ADeletedBodyIsGone) {
  document.bodies().erase(3);
  EXPECT_EQ(document.entity_reference_issue("fc:3.9"), kGone);
  EXPECT_EQ(document.entity_reference_issue("bd:3"), kGone);
}

// Kind 1 makes the face field count. For kind 2 neither the stale face nor pl:9, a plane the
// fixture never adds, raises an issue.
TEST_F(ReferenceIssues, SupportsOnFacesAreChecked) {
  sketch::Support on_face;
  on_face.kind = 1;
  on_face.face = "fc:3.5";
  EXPECT_EQ(document.reference_issue(on_face), kGone);
  on_face.face = "fc:3.9";
  EXPECT_EQ(document.reference_issue(on_face), kInOrder);
  sketch::Support on_plane;
  on_plane.kind = 2;
  on_plane.construction_plane = "pl:9";
  on_plane.face = "fc:3.5";  // ignored for a plane
  EXPECT_EQ(document.reference_issue(on_plane), kInOrder);
  EXPECT_EQ(document.reference_issue(sketch::Support{}), kInOrder);
}

// The merges now run 1 to 3, 3 to 9 and 9 back to 1. Face 9 is also taken out of the shape, since
// the walk would otherwise stop there with a face that exists. Following successors without a
// limit would never return.
TEST_F(ReferenceIssues, AMergeCycleInABrokenTableEnds) {
  change_body(document, 3, [](Body& body) {
    retire(body.face_table, 7, {1});
    retire(body.face_table, 9, {1});
    body.face_numbers = {2};
  });
  EXPECT_EQ(document.entity_reference_issue("fc:3.1"), kGone);
}

}  // namespace
}  // namespace kelvo::doc
