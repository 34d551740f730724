/*
 * Checks that bodies are gathered into one shape without being fused, and that the history traces
 * the result back to its operands. Two bodies go through assemble_bodies, which fills a history
 * with separate lists for the first and second operand; assemble_all takes a whole list and is
 * checked on the shape alone. Elements are found by a point on them, so the tests do not depend on
 * how the result numbers its faces. Both functions refuse with the same error key.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepBuilderAPI_Transform.hxx>
#include <gp_Trsf.hxx>

#include <vector>

#include "kernel/assembly.hpp"
#include "shape_probes.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using test::ten_mm_cube;

// The copy spans x 30 to 40, clear of the cube at 0 to 10, so nothing is shared and the counts
// double: 12 faces, 24 edges, 16 vertices. Each face and edge entry must name exactly one source.
TEST(AssembleBodies, EveryFaceAndEdgeIsOneOperandsElement) {
  gp_Trsf shift;
  shift.SetTranslation(gp_Vec(30, 0, 0));
  const Solid moved = test::wrapped(BRepBuilderAPI_Transform(occt_shape(ten_mm_cube().shape), shift, Standard_True).Shape());
  KernelError error;
  CombineHistory history;
  const Solid both = assemble_bodies(ten_mm_cube(), moved, error, history);
  ASSERT_FALSE(both.empty()) << error.message;
  EXPECT_EQ(both.shape.face_count(), 12u);
  ASSERT_EQ(history.faces.size(), 12u);
  ASSERT_EQ(history.edges.size(), 24u);
  EXPECT_EQ(history.edges_from_faces.size(), 24u);
  EXPECT_EQ(history.vertices.size(), 16u);
  EXPECT_EQ(history.vertices_from_edges.size(), 16u);
  for (const auto* aspect : {&history.faces, &history.edges}) {
    for (const CombineOrigins& entry : *aspect) EXPECT_EQ(entry.first.size() + entry.second.size(), 1u);
  }
  // This point is on the copy's top face. Its index in the result must lead to the same face's
  // index in the operand, listed under second only.
  const std::uint64_t far_top = test::face_near(both, {35, 5, 10});
  EXPECT_THAT(history.faces[far_top].second, ElementsAre(test::face_near(moved, {35, 5, 10})));
  EXPECT_THAT(history.faces[far_top].first, IsEmpty());
  // Vertices get an entry each, but the entries stay empty.
  for (const CombineOrigins& entry : history.vertices) EXPECT_EQ(entry, CombineOrigins{});
}

TEST(AssembleBodies, ASharedFaceListsBothOperands) {
  // The cube's top face itself, as a sheet body of its own.
  const std::uint64_t top = test::face_near(ten_mm_cube(), {5, 5, 10});
  // The sheet wraps the very face the cube holds, not an equal copy, so the result has one face
  // with two sources. It is index 0 in the sheet, its only face.
  const Solid sheet = test::wrapped(ten_mm_cube().shape.impl()->faces[top]);
  KernelError error;
  CombineHistory history;
  const Solid both = assemble_bodies(ten_mm_cube(), sheet, error, history);
  ASSERT_FALSE(both.empty()) << error.message;
  const std::uint64_t shared = test::face_near(both, {5, 5, 10});
  EXPECT_THAT(history.faces[shared].first, ElementsAre(top));
  EXPECT_THAT(history.faces[shared].second, ElementsAre(0));
}

TEST(AssembleBodies, RefusesAnEmptyOperandWithoutTouchingTheHistory) {
  CombineHistory history;
  // Starting with two entries lets the final comparison tell an untouched history from one that
  // was cleared.
  history.faces.resize(2);
  const CombineHistory before = history;
  for (const auto& [first, second] : {std::pair{Solid{}, ten_mm_cube()}, std::pair{ten_mm_cube(), Solid{}}}) {
    KernelError error;
    EXPECT_TRUE(assemble_bodies(first, second, error, history).empty());
    EXPECT_EQ(error.key, "kernel.assembly_needs_two_bodies_them_no");
    EXPECT_EQ(error.kind, KernelError::Kind::failed);
  }
  EXPECT_EQ(history, before);
}

// Five cubes 20 apart leave gaps of 10, and the last runs from 80 to 90. One body is too few, and
// a single empty body among good ones refuses the whole list.
TEST(AssembleAll, EveryBodyInOneCompoundOrTheRefusalOfAssembleBodies) {
  std::vector<Solid> cubes;
  for (int i = 0; i < 5; ++i) {
    gp_Trsf shift;
    shift.SetTranslation(gp_Vec(20.0 * i, 0, 0));
    cubes.push_back(test::wrapped(BRepBuilderAPI_Transform(occt_shape(ten_mm_cube().shape), shift, Standard_True).Shape()));
  }
  KernelError error;
  const Solid all = assemble_all(cubes, error);
  ASSERT_FALSE(all.empty()) << error.message;
  EXPECT_EQ(all.shape.face_count(), 30u);
  EXPECT_EQ(all.face_labels.size(), 30u);
  EXPECT_EQ(all.bounds().max.x, 90);
  for (const std::vector<Solid>& refused : {std::vector<Solid>{}, std::vector<Solid>{ten_mm_cube()},
                                            std::vector<Solid>{ten_mm_cube(), Solid{}, ten_mm_cube()}}) {
    KernelError refusal;
    EXPECT_TRUE(assemble_all(refused, refusal).empty());
    EXPECT_EQ(refusal.key, "kernel.assembly_needs_two_bodies_them_no");
  }
}

}  // namespace
}  // namespace kelvo::kernel
