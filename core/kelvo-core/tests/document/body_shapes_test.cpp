// New bodies made from real Open CASCADE shapes: every face, edge and vertex gets a name.
#include <gtest/gtest.h>

#include <memory>

#include "document/document.hpp"
#include "test_shapes.hpp"

namespace kelvo::doc {
namespace {

using kernel::test::box_shape;
using kernel::test::wrapped;

// An empty table passes too, so the test checks the entry counts separately.
bool all_live(const BodyElementTable& table) {
  for (const ElementRecord& record : table.entries) {
    if (!record.live) return false;
  }
  return true;
}

TEST(BodiesFromShapes, ABoxGetsSixFacesTwelveEdgesAndEightVertices) {
  Document d("Part", "mm");
  const kernel::Solid box = wrapped(box_shape(10, 20, 30));
  BodyDraft draft;
  draft.shape_text = "box";
  draft.face_names = box.face_labels;
  draft.shape = std::make_shared<const kernel::Solid>(box);
  // The first face name is later expected to begin with "ft:1/f", which carries this feature
  // number.
  draft.feature_number = 1;
  const Body& body = d.create_body(std::move(draft));

  EXPECT_EQ(body.face_table.entries.size(), 6u);
  EXPECT_EQ(body.edge_table.entries.size(), 12u);
  EXPECT_EQ(body.vertex_table.entries.size(), 8u);
  EXPECT_TRUE(all_live(body.face_table) && all_live(body.edge_table) && all_live(body.vertex_table));
  EXPECT_EQ(body.face_numbers.size(), 6u);
  EXPECT_EQ(body.edge_numbers.size(), 12u);
  EXPECT_EQ(body.vertex_numbers.size(), 8u);
  // Searching backwards from position 0 can only match at the very start, so a result of 0 means
  // the name has this prefix.
  EXPECT_EQ(body.face_table.entries[0].name.rfind("ft:1/f", 0), 0u);
  ASSERT_NE(body.find_brep_solid(), nullptr);
  EXPECT_EQ(body.brep_solid().shape.face_count(), 6u);
}

TEST(BodiesFromShapes, FaceNamesOutliveACageAndTheShapeDoesNot) {
  Document d("Part", "mm");
  const kernel::Solid box = wrapped(box_shape(1, 1, 1));
  BodyDraft draft;
  draft.face_names = box.face_labels;
  draft.shape = std::make_shared<const kernel::Solid>(box);
  d.create_body(std::move(draft));

  BodyReplacement to_cage;
  to_cage.body_number = 1;
  // Nine coordinates make three points, and the single face joins points 0, 1 and 2. The
  // replacement brings no face names of its own, so the names found afterwards are the ones the
  // body already had.
  to_cage.cage = Cage{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {{0, 1, 2}}, {}, {}, std::nullopt};
  ASSERT_TRUE(d.replace_bodies({to_cage}, EditStep{}));
  const Body& cage = d.bodies()[0];
  EXPECT_EQ(cage.face_names, box.face_labels);
  EXPECT_EQ(cage.find_brep_solid(), nullptr);
  // A body without a shape still answers brep_solid(), with an empty solid, while
  // find_brep_solid() gives null.
  EXPECT_TRUE(cage.brep_solid().empty());

  ASSERT_TRUE(d.undo_step());
  EXPECT_EQ(d.bodies()[0].brep_solid().shape.edge_count(), 12u);
}

}  // namespace
}  // namespace kelvo::doc
