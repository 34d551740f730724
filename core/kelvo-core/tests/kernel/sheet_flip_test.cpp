/*
 * Reverses the normals of sheets and checks the new face labels and the history that leads back to
 * the source. The main case is a channel of three box walls, where turning round also changes the
 * face order, so indices before and after differ. Flipping twice must restore the original. The
 * last test covers bodies that are not sheets, which yield an empty result, an error key and an
 * empty history.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Shell.hxx>

#include "kernel/sheet_flip.hpp"
#include "shape/shape_impl.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using ::testing::ElementsAre;
using test::box_shape;
using test::sheet_shape;
using test::wrapped;

// Three walls of a box (left, right, bottom) as one open shell: a channel whose side walls swap
// places in the face order when it is flipped.
Solid channel() {
  const Solid box = wrapped(box_shape(10, 10, 10));
  BRep_Builder builder;
  TopoDS_Shell shell;
  builder.MakeShell(shell);
  // Takes the left, right and bottom walls from the box, as the labels asserted in the first test
  // confirm.
  for (std::size_t face : {0, 1, 4}) builder.Add(shell, box.shape.impl()->faces[face]);
  return wrapped(shell);
}

TEST(FlipNormals, TurnsASheetRoundAndTracesEveryElement) {
  const Solid sheet = channel();
  // Asserted, because the face origins expected further down rest on this starting order.
  ASSERT_THAT(sheet.face_labels, ElementsAre("Left", "Right", "Bottom"));
  CombineHistory history;
  history.faces.resize(9);
  KernelError error;
  const Solid flipped = flip_normals(sheet, error, history);
  ASSERT_FALSE(flipped.empty()) << error.message;
  EXPECT_FALSE(error.reports_failure());
  EXPECT_TRUE(flipped.shape.is_sheet());
  // Each wall takes the opposite label, and the list is ordered anew: the old Right is now Left
  // and moves from index 1 to 0, while Bottom becomes Top and stays at 2.
  EXPECT_THAT(flipped.face_labels, ElementsAre("Left", "Right", "Top"));
  // The old right wall now faces left and comes first.
  EXPECT_THAT(history.faces, ElementsAre(CombineOrigins{{1}, {}}, CombineOrigins{{0}, {}}, CombineOrigins{{2}, {}}));
  ASSERT_EQ(history.edges.size(), sheet.shape.edge_count());
  // Unlike faces, edges and vertices keep their indices through the flip, so entry i names source
  // element i.
  for (std::uint64_t i = 0; i < history.edges.size(); ++i) EXPECT_EQ(history.edges[i], (CombineOrigins{{i}, {}}));
  ASSERT_EQ(history.vertices.size(), sheet.shape.vertex_count());
  for (std::uint64_t i = 0; i < history.vertices.size(); ++i) EXPECT_EQ(history.vertices[i], (CombineOrigins{{i}, {}}));
  EXPECT_EQ(history.edges_from_faces, std::vector<CombineOrigins>(sheet.shape.edge_count()));
  EXPECT_EQ(history.vertices_from_edges, std::vector<CombineOrigins>(sheet.shape.vertex_count()));

  KernelError again_error;
  CombineHistory again_history;
  const Solid again = flip_normals(flipped, again_error, again_history);
  // IsEqual compares orientation as well, which IsSame would not, so this shows that the second
  // flip really turns the sheet back.
  EXPECT_TRUE(occt_shape(again.shape).IsEqual(occt_shape(sheet.shape)));
  EXPECT_EQ(again.face_labels, sheet.face_labels);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(again.shape.impl()->faces[i].IsEqual(sheet.shape.impl()->faces[i])) << i;
  }
}

TEST(FlipNormals, APlanarTopSheetComesBackAsABottom) {
  CombineHistory history;
  KernelError error;
  const Solid flipped = flip_normals(wrapped(sheet_shape(10)), error, history);
  EXPECT_THAT(flipped.face_labels, ElementsAre("Bottom"));
  EXPECT_THAT(history.faces, ElementsAre(CombineOrigins{{0}, {}}));
}

// A solid has a key of its own, while a lone edge and an empty body share one.
TEST(FlipNormals, RefusesBodiesWithoutASheetAndEmptiesTheHistory) {
  const struct {
    Solid body;
    std::string_view key;
  } cases[] = {
      {wrapped(box_shape(10, 10, 10)), "kernel.flip_reverses_sheet_body_normals_solid"},
      {wrapped(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0)).Edge()), "kernel.flip_needs_sheet_body_operand_no"},
      {Solid{}, "kernel.flip_needs_sheet_body_operand_no"},
  };
  for (const auto& c : cases) {
    CombineHistory history;
    // Only the edge list is filled beforehand; comparing with a default history then checks that
    // every list is empty after a refusal.
    history.edges.resize(4);
    KernelError error;
    EXPECT_TRUE(flip_normals(c.body, error, history).empty());
    EXPECT_EQ(error.key, c.key);
    EXPECT_EQ(error.kind, KernelError::Kind::failed);
    EXPECT_EQ(history, CombineHistory{});
  }
}

}  // namespace
}  // namespace kelvo::kernel
