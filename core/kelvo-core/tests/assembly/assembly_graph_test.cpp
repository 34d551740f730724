// The walks over placements, joints and rigid groups, and the labels of entities in undo steps.
#include <gtest/gtest.h>

#include <memory>

#include "assembly/assembly_graph.hpp"
#include "document/body_creation.hpp"
#include "document/document.hpp"
#include "kernel/primitives.hpp"

namespace kelvo::assembly {
namespace {

// Placements 1 to 6 of component 1 ("Bracket"): 2 nested in 1; joints place 3 on 1 and 4 on 3;
// 5 is welded to 4 in group 1, and 6 to 1 in group 2. Bodies: bd:1 in 1, bd:2 in 2, bd:3 in 3, bd:4 in 4, bd:5 in 5,
// bd:6 loose and named "Cover". Step 100 + n made placement n (no step made 5), step 200 + n joint n.
struct Assembly {
  doc::Document document{"Assembly", "mm"};

  Assembly() {
    doc::Component component;
    component.number = 1;
    component.name = "Bracket";
    document.components().put(component);
    for (std::uint64_t n = 1; n <= 6; ++n) {
      doc::Occurrence placement;
      placement.number = n;
      placement.component = doc::ComponentNumber{1};
      placement.parent = doc::PlacementNumber{n == 2 ? 1u : 0u};
      placement.feature = doc::FeatureNumber{n == 5 ? 0 : 100 + n};
      placement.rigid_group = doc::RigidGroupNumber{n == 4 || n == 5 ? 1u : n == 1 || n == 6 ? 2u : 0u};
      document.occurrences().put(placement);
    }
    for (std::uint64_t n = 1; n <= 2; ++n) {
      doc::RigidGroup group;
      group.number = n;
      document.rigid_groups().put(group);
    }
    joint(1, 1, 3);
    joint(2, 3, 4);
    for (std::uint64_t n = 1; n <= 6; ++n) body(n <= 5 ? n : 0, n == 6 ? "Cover" : "");
  }
  void joint(std::uint64_t number, std::uint64_t parent, std::uint64_t child) {
    doc::Joint made;
    made.number = number;
    made.parent = doc::PlacementNumber{parent};
    made.child = doc::PlacementNumber{child};
    made.feature = doc::FeatureNumber{200 + number};
    document.joints().put(made);
  }
  void body(std::uint64_t placement, std::string name) {
    kernel::KernelError error;
    kernel::Solid box = kernel::make_box({0, 0, 0}, 1, 1, 1, error);
    doc::BodyDraft draft;
    draft.shape_text = "box";
    draft.face_names = box.face_labels;
    draft.shape = std::make_shared<const kernel::Solid>(std::move(box));
    draft.occurrence = placement;
    draft.feature_number = document.next_entity_number();
    const doc::Body& made = document.create_body(std::move(draft));
    if (!name.empty()) document.bodies().edit(made.number, [&](doc::Body& named) { named.name = name; });
  }
};

TEST(AssemblyGraph, LoopsNestingAndWhatMovesTogether) {
  Assembly a;
  const doc::Document& d = a.document;
  // Jointing 1 below 4 would close the loop through the joint that places 3 on 1.
  ASSERT_NE(joint_loop_through(d, 4, 1), nullptr);
  EXPECT_EQ(doc::id_text(*joint_loop_through(d, 4, 1)), "jt:1");
  // A rigid-group co-member of the new child counts as the child.
  ASSERT_NE(joint_loop_through(d, 4, 6), nullptr);
  EXPECT_EQ(doc::id_text(*joint_loop_through(d, 4, 6)), "jt:1");
  EXPECT_EQ(joint_loop_through(d, 1, 2), nullptr);

  EXPECT_TRUE(occurrence_within(d, 1, 2));
  EXPECT_TRUE(occurrence_within(d, 2, 2));
  EXPECT_FALSE(occurrence_within(d, 2, 1));
  EXPECT_FALSE(occurrence_within(d, 3, 1));

  EXPECT_EQ(bodies_moved_with(d, 1), (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(bodies_moved_with(d, 3), (std::vector<std::uint64_t>{3, 4, 5}));
  EXPECT_EQ(bodies_moved_with(d, 2), (std::vector<std::uint64_t>{2}));
  EXPECT_EQ(connected_occurrences(d, 5), (std::vector<std::uint64_t>{5, 4, 3, 1, 6}));
  EXPECT_EQ(connected_occurrences(d, 2), (std::vector<std::uint64_t>{2}));
  EXPECT_EQ(connected_occurrences(d, 0), std::vector<std::uint64_t>{});
}

TEST(AssemblyGraph, TheBodiesAStepPutInPlace) {
  Assembly a;
  const struct {
    std::uint64_t feature;
    std::vector<std::uint64_t> bodies;
  } cases[] = {
      {101, {1, 2}},     // a placement, with the one nested in it, and not what joints hang on it
      {103, {3}},        // a placement made and then jointed: only its own body
      {201, {3, 4, 5}},  // a joint carries its child, the child's joints and its rigid group
      {202, {4, 5}},
      {0, {}},           // not a step, though placement 5 names none
      {999, {}},         // a step that placed nothing
  };
  for (const auto& row : cases) {
    EXPECT_EQ(bodies_placed_by(a.document, row.feature), row.bodies) << row.feature;
  }
}

TEST(AssemblyGraph, LabelsReferencesAndBoxes) {
  Assembly a;
  const doc::Document& d = a.document;
  EXPECT_EQ(entity_label(d, "oc:3"), "Bracket 2");  // the second top-level placement of Bracket
  EXPECT_EQ(entity_label(d, "oc:2"), "Bracket 1");  // the first under oc:1
  EXPECT_EQ(entity_label(d, "bd:6"), "Cover");
  EXPECT_EQ(entity_label(d, "fc:6.2"), "Cover");
  EXPECT_EQ(entity_label(d, "fc:1.2"), d.find(doc::BodyNumber{1})->name);
  EXPECT_EQ(entity_label(d, "oc:9"), "oc:9");
  EXPECT_EQ(entity_label(d, "hello"), "hello");

  const Box unit{{0, 0, 0}, {1, 1, 1}};
  EXPECT_TRUE(boxes_overlap(unit, {{1, 0, 0}, {2, 1, 1}}));
  EXPECT_TRUE(boxes_overlap(unit, {{1 + 5e-8, 0, 0}, {2, 1, 1}}));
  EXPECT_FALSE(boxes_overlap(unit, {{1 + 1e-6, 0, 0}, {2, 1, 1}}));
  EXPECT_FALSE(boxes_overlap({{0, 0, 1 + 1e-6}, {1, 1, 2}}, unit));

  EXPECT_EQ(mirror_name("Bracket"), "Bracket Mirror");
  EXPECT_EQ(mirror_name(""), "");
  doc::PartMetadata metadata{"P-1", "Arm", "PLA", "B", true, {{"supplier", "Acme"}}};
  EXPECT_EQ(mirrored_metadata(metadata), (doc::PartMetadata{"", "Arm", "PLA", "", false, {{"supplier", "Acme"}}}));
  EXPECT_TRUE(metadata_empty({}));
  EXPECT_FALSE(metadata_empty(metadata));
}

}  // namespace
}  // namespace kelvo::assembly
