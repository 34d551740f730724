/*
 * Sews sheets into one body and checks the resulting topology, the origins recorded for it, and
 * the refusals. The fixtures hand over sheets that share no edges even where they coincide, so a
 * shared edge in a result must come from the sewing. The first sheet of a list is passed as the
 * target and the others follow, and the history keeps the two apart as `first` and `second`. The
 * refusal tests put entries into the history beforehand, so comparing it with a default one shows
 * that a failed stitch clears it.
 */
#include <gtest/gtest.h>

#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>

#include <limits>
#include <set>
#include <string_view>
#include <vector>

#include "kernel/stitch.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "shape_probes.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using test::wrapped;

// The faces of a 10 mm cube as separate sheets sharing nothing, each turned inward when asked; the
// first `count` of them.
std::vector<Shape> loose_cube_faces(bool inward, std::size_t count = 6) {
  std::vector<Shape> faces;
  for (const TopoDS_Face& face : test::ten_mm_cube().shape.impl()->faces) {
    // Tested before the copy, so a count of 0 gives an empty list and a count above six simply
    // gives all the faces.
    if (faces.size() == count) break;
    const TopoDS_Shape copy = BRepBuilderAPI_Copy(face).Shape();
    // Reversing flips only the orientation of the copy; its geometry stays where it was.
    faces.push_back(wrapped(inward ? copy.Reversed() : copy).shape);
  }
  return faces;
}

// Lies in the plane z = 0 with y from 0 to 10. Each call builds its own edges, so rectangle(0, 10)
// and rectangle(10, 20) coincide along x = 10 without sharing an edge.
TopoDS_Shape rectangle(double x0, double x1) {
  return BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(), gp_Dir(0, 0, 1)), x0, x1, 0, 10).Shape();
}

// The list must hold at least one shape, since begin() + 1 is undefined on an empty vector. A list
// of one gives an empty result, which means a target stitched on its own.
std::vector<Shape> rest(const std::vector<Shape>& shapes) {
  return {shapes.begin() + 1, shapes.end()};
}

TEST(Stitch, ClosesTheFacesOfACubeIntoAnOutwardSolid) {
  for (const bool inward : {false, true}) {
    const std::vector<Shape> faces = loose_cube_faces(inward);
    KernelError error;
    CombineHistory history;
    const Solid solid = stitch_with_history(faces[0], rest(faces), 0.01, true, error, history);
    ASSERT_FALSE(solid.empty()) << error.message;
    EXPECT_TRUE(test::valid_solid(solid)) << "inward " << inward;
    EXPECT_NEAR(volume_of(occt_shape(solid.shape)), 1000.0, 1e-6) << "inward " << inward;

    // Each face came from one sheet: the target's in `first`, the others numbered on in `second`.
    ASSERT_EQ(history.faces.size(), 6u);
    // Multisets rather than sets, so that an origin reported twice would fail the comparison
    // instead of vanishing.
    std::multiset<std::uint64_t> firsts, seconds;
    for (const CombineOrigins& face : history.faces) {
      EXPECT_EQ(face.first.size() + face.second.size(), 1u);
      firsts.insert(face.first.begin(), face.first.end());
      seconds.insert(face.second.begin(), face.second.end());
    }
    EXPECT_EQ(firsts, (std::multiset<std::uint64_t>{0}));
    EXPECT_EQ(seconds, (std::multiset<std::uint64_t>{0, 1, 2, 3, 4}));
    // Each cube edge is two sheets' edges sewn into one, each cube corner three sheets' corners.
    const auto origins = [](const std::vector<CombineOrigins>& aspect) {
      std::size_t count = 0;
      for (const CombineOrigins& entry : aspect) count += entry.first.size() + entry.second.size();
      return count;
    };
    // Six sheets bring 6 x 4 = 24 edges, which pair up into 12; their 24 corners meet in threes at
    // 8 vertices. Both origin totals must therefore stay 24, with none lost or counted twice.
    EXPECT_EQ(history.edges.size(), 12u);
    EXPECT_EQ(origins(history.edges), 24u);
    EXPECT_EQ(history.vertices.size(), 8u);
    EXPECT_EQ(origins(history.vertices), 24u);
    EXPECT_TRUE(history.edges_from_faces[0].first.empty());
  }
}

// In each case the stitch succeeds and yields a sheet: failing to close into a solid is not an
// error, even when one was asked for.
TEST(Stitch, LeavesASheetWhereNoSolidIsAskedForOrNoneCloses) {
  struct Case {
    const char* name;
    std::vector<Shape> sheets;
    bool make_solid;
    // Counted after sewing. The open box brings 5 x 4 = 20 edges, of which 8 pairs merge, leaving
    // 12 with the four at the rim; the two rectangles bring 8, of which one pair merges, leaving
    // 7.
    std::size_t faces, edges;
  };
  const Case cases[] = {
      {"a closed cube without make-solid", loose_cube_faces(false), false, 6, 12},
      {"an open box with make-solid", loose_cube_faces(false, 5), true, 5, 12},
      {"a body alone, sewing its own faces",
       {wrapped(test::compound_of({rectangle(0, 10), rectangle(10, 20)})).shape},
       true,
       2,
       7},
  };
  for (const Case& c : cases) {
    KernelError error;
    // For the compound case the list of others is empty, so the only edges to sew are those
    // between the faces of the target itself.
    const Solid sewn = stitch(c.sheets[0], rest(c.sheets), 0.01, c.make_solid, error, nullptr);
    ASSERT_FALSE(sewn.empty()) << c.name << ": " << error.message;
    EXPECT_TRUE(sewn.shape.is_sheet()) << c.name;
    EXPECT_EQ(sewn.shape.face_count(), c.faces) << c.name;
    EXPECT_EQ(sewn.shape.edge_count(), c.edges) << c.name;
  }
}

TEST(Stitch, SewsOnlyWhatMeetsWithinTheTolerance) {
  const Shape left = wrapped(rectangle(0, 10)).shape;
  // Leaves a gap of 0.05 to the left sheet: wider than the 0.01 tried first, narrower than the 0.1
  // tried after it.
  const Shape right = wrapped(rectangle(10.05, 20)).shape;
  KernelError apart;
  CombineHistory history;
  history.faces.resize(2);
  EXPECT_TRUE(stitch_with_history(left, {right}, 0.01, false, apart, history).empty());
  EXPECT_EQ(apart.key, "kernel.stitch_leave_separate_shells_not_every");
  // The operands are acceptable here and the outcome is not, hence result_invalid rather than the
  // failed used for bad input.
  EXPECT_EQ(apart.kind, KernelError::Kind::result_invalid);
  EXPECT_EQ(apart.message,
            "the stitch would leave 2 separate shells — not every sheet meets the "
            "others within the tolerance");
  EXPECT_EQ(history, CombineHistory{});

  KernelError met;
  const Solid sewn = stitch(left, {right}, 0.1, false, met, nullptr);
  ASSERT_FALSE(sewn.empty()) << met.message;
  EXPECT_EQ(sewn.shape.face_count(), 2u);
  EXPECT_EQ(sewn.shape.edge_count(), 7u);
}

// Each call breaks one rule except the solid paired with NaN, which breaks two; its expected key
// is the one about the operand, and that fixes the order of the checks.
TEST(Stitch, RefusesOperandsBeforeTheTolerance) {
  const Shape sheet = wrapped(rectangle(0, 10)).shape;
  const Shape& cube = test::ten_mm_cube().shape;
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    Shape target;
    std::vector<Shape> others;
    double tolerance;
    std::string_view key;
  };
  const Case cases[] = {
      {"no target", {}, {sheet}, 0.01, "kernel.stitch_needs_sheet_bodies_sew_operand"},
      {"an empty other",
       sheet,
       {sheet, wrapped(TopoDS_Shape()).shape},
       0.01,
       "kernel.stitch_needs_sheet_bodies_sew_operand"},
      {"a solid, with a tolerance that is no number",
       sheet,
       {cube},
       kNaN,
       "kernel.stitch_sews_sheet_bodies_faces_no"},
      {"a tolerance that is no number", sheet, {}, kNaN, "kernel.must_be_finite_millimetres"},
      {"a tolerance of zero", sheet, {}, 0.0, "kernel.must_be_at_least_minimum_feature"},
  };
  for (const Case& c : cases) {
    KernelError error;
    CombineHistory history;
    history.edges.resize(1);
    EXPECT_TRUE(stitch_with_history(c.target, c.others, c.tolerance, true, error, history).empty())
        << c.name;
    EXPECT_EQ(error.key, c.key) << c.name;
    EXPECT_EQ(error.kind, KernelError::Kind::failed) << c.name;
    EXPECT_EQ(history, CombineHistory{}) << c.name;
  }
}

}  // namespace
}  // namespace kelvo::kernel
