/*
 * Splits shapes into their separate solids and checks the order of the lumps, the map from lump
 * elements back to source elements, and the quiet result for shapes that hold no solid. The last
 * test asks a different question of boolean results: whether a cut removed material and whether a
 * union joined its operands. Expected answers follow from the positions of a few axis-aligned
 * boxes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeEdge.hxx>

#include "kernel/combine.hpp"
#include "kernel/separation.hpp"
#include "shape/shape_impl.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using test::box_shape;
using test::compound_of;
using test::sheet_shape;
using test::wrapped;
using ::testing::Each;
using ::testing::Lt;

// The minimum corners of the lumps, in lump order.
std::vector<Vec3> corners_of(const std::vector<Solid>& lumps) {
  std::vector<Vec3> corners;
  for (const Solid& lump : lumps)
    corners.push_back(lump.bounds().min);
  return corners;
}

// Larger volume comes first. Among equal volumes the lower corner does, and the input lists the
// wrong order on purpose: the cube at x = 3 precedes the one at 0 but must come out second.
TEST(SeparateSolids, OrdersLumpsByVolumeThenByLowestCorner) {
  struct Case {
    const char* name;
    TopoDS_Shape shape;
    std::vector<Vec3> corners;
  };
  const Case cases[] = {
      {"the larger first",
       compound_of({box_shape(1, 1, 1, gp_Pnt(5, 0, 0)), box_shape(2, 2, 2, gp_Pnt(0, 0, 9))}),
       {{0, 0, 9}, {5, 0, 0}}},
      {"equal cubes side by side",
       compound_of({box_shape(1, 1, 1, gp_Pnt(3, 0, 0)), box_shape(1, 1, 1, gp_Pnt(0, 0, 0))}),
       {{0, 0, 0}, {3, 0, 0}}},
      {"equal cubes stacked",
       compound_of({box_shape(1, 1, 1, gp_Pnt(0, 0, 3)), box_shape(1, 1, 1, gp_Pnt(0, 0, 0))}),
       {{0, 0, 0}, {0, 0, 3}}},
      {"a lump of (1e-6 mm)^3 is dropped",
       compound_of({box_shape(1e-6, 1e-6, 1e-6, gp_Pnt(9, 9, 9)), box_shape(1, 1, 1)}),
       {{0, 0, 0}}},
  };
  for (const Case& c : cases) {
    KernelError error;
    const std::vector<Solid> lumps = separate_solids_without_origins(wrapped(c.shape).shape, error);
    EXPECT_FALSE(error.reports_failure()) << c.name << ": " << error.message;
    // Holds for the last case too: the tiny cube counts as a solid here, although separating drops
    // it and returns a single lump.
    EXPECT_TRUE(holds_several_solids(wrapped(c.shape).shape)) << c.name;
    EXPECT_EQ(corners_of(lumps), c.corners) << c.name;
  }
}

TEST(SeparateSolids, TellsWhereEachLumpsElementsWereInTheSource) {
  // The larger box is listed second but becomes the first lump, so lump order and source order
  // differ and an origin list left in source order would show.
  const Solid source = wrapped(
      compound_of({box_shape(1, 1, 1, gp_Pnt(5, 0, 0)), box_shape(2, 2, 2, gp_Pnt(0, 0, 0))}));
  KernelError error;
  // Three stale entries, one naming face 7. The call must replace them, leaving one entry per
  // lump.
  std::vector<LumpOrigins> origins{{{7}, {}, {}}, {}, {}};
  const std::vector<Solid> lumps = separate_solids(source.shape, error, origins);
  ASSERT_EQ(lumps.size(), 2u);
  ASSERT_EQ(origins.size(), 2u);
  for (std::size_t i = 0; i < lumps.size(); ++i) {
    const Shape& lump = lumps[i].shape;
    // The origin lists run parallel to the lump's own elements: entry f holds the source index of
    // lump face f. The sizes are asserted first because the loop below indexes by them.
    ASSERT_EQ(origins[i].faces.size(), lump.face_count());
    ASSERT_EQ(origins[i].edges.size(), lump.edge_count());
    ASSERT_EQ(origins[i].vertices.size(), lump.vertex_count());
    EXPECT_THAT(origins[i].faces, Each(Lt(source.shape.face_count())));
    EXPECT_THAT(origins[i].edges, Each(Lt(source.shape.edge_count())));
    EXPECT_THAT(origins[i].vertices, Each(Lt(source.shape.vertex_count())));
    for (std::size_t f = 0; f < lump.face_count(); ++f) {
      // IsSame ignores orientation, so this compares the underlying face and its location only.
      EXPECT_TRUE(lump.impl()->faces[f].IsSame(source.shape.impl()->faces[origins[i].faces[f]]));
    }
  }
}

TEST(SeparateSolids, ShapesWithoutSolidsGiveNoLumpsAndNoMessage) {
  const TopoDS_Shape wire = BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0)).Edge();
  // An empty shape, an open sheet and a lone edge: finding no solid in them is an ordinary answer,
  // not a failure.
  for (const Shape& shape : {Shape{}, wrapped(sheet_shape(3)).shape, wrapped(wire).shape}) {
    KernelError error;
    // Filled beforehand, to show that the list is emptied even when there are no lumps to
    // describe.
    std::vector<LumpOrigins> origins(2);
    EXPECT_TRUE(separate_solids(shape, error, origins).empty());
    EXPECT_FALSE(holds_several_solids(shape));
    EXPECT_TRUE(origins.empty());
    EXPECT_FALSE(error.reports_failure()) << error.message;
  }
}

// The cut and the union each answer for themselves whether the two met: a cut took material when a
// body shares volume with the tool, whether the tool pokes out, lies wholly inside or swallows it,
// and when the face it leaves runs on in the plane of one of the body's and is merged with it.
TEST(CutsAndUnionsTellWhetherTheyMet, OverlapApartFromTouching) {
  const Solid cube = wrapped(box_shape(1, 1, 1));
  KernelError built;
  // An L: the cube with a second one on its left half, whose right face stands at x = 1 over z 1 to 2.
  const Solid step = combine(wrapped(box_shape(2, 1, 1)), wrapped(box_shape(1, 1, 1, gp_Pnt(0, 0, 1))),
                             combine_fuse, built, nullptr);
  ASSERT_FALSE(built.reports_failure()) << built.message;
  struct Case {
    const char* name;
    Solid other;
    // What the cut must report: true only where the two share volume, so contact through a face or
    // an edge is not enough.
    bool took;
    // What the union must report: contact over part of a face is enough, contact along an edge is
    // not. The cubes meeting at x = 1 therefore have false for the cut and true here.
    bool join;
    Solid body;
  };
  const Case cases[] = {
      {"overlapping", wrapped(box_shape(1, 1, 1, gp_Pnt(0.5, 0, 0))), true, true, cube},
      {"a pocket flush with a face", wrapped(box_shape(0.5, 0.5, 0.5, gp_Pnt(0.25, 0.25, 0.5))), true, true, cube},
      {"a cavity inside", wrapped(box_shape(0.5, 0.5, 0.5, gp_Pnt(0.25, 0.25, 0.25))), true, true, cube},
      {"swallowing the body", wrapped(box_shape(3, 3, 3, gp_Pnt(-1, -1, -1))), true, true, cube},
      {"leaving a face in the plane of the step's", wrapped(box_shape(1, 1, 1, gp_Pnt(1, 0, 0))), true, true, step},
      {"sharing a face", wrapped(box_shape(1, 1, 1, gp_Pnt(1, 0, 0))), false, true, cube},
      {"touching part of a face", wrapped(box_shape(0.5, 0.5, 0.5, gp_Pnt(0.25, 0.25, 1))), false, true, cube},
      {"sharing an edge", wrapped(box_shape(1, 1, 1, gp_Pnt(1, 1, 0))), false, false, cube},
      {"apart", wrapped(box_shape(1, 1, 1, gp_Pnt(3, 0, 0))), false, false, cube},
  };
  for (const Case& c : cases) {
    KernelError error;
    CombineHistory history;
    // The history is filled by this cut and read by the check below, so both must use the same
    // one. The union's check works from the three shapes and needs none.
    const Solid cut = combine(c.body, c.other, combine_cut, error, &history);
    EXPECT_EQ(cut_took_material(c.body.shape, cut.shape, history), c.took) << c.name;
    const Solid fused = combine(c.body, c.other, combine_fuse, error, nullptr);
    EXPECT_EQ(fuse_joined(c.body.shape, c.other.shape, fused.shape), c.join) << c.name;
    // One error serves both operations, so this covers the cut and the union together.
    EXPECT_FALSE(error.reports_failure()) << c.name << ": " << error.message;
  }
  // An operand and a result without geometry count as not joined.
  EXPECT_FALSE(fuse_joined(cube.shape, Shape{}, Shape{}));
  EXPECT_FALSE(holds_several_solids(cube.shape));
}

}  // namespace
}  // namespace kelvo::kernel
