/*
 * Checks the plan that splits a box into equal pieces along each axis when it exceeds a build
 * volume, and the measuring of that box from a body. A table compares fit, piece counts and cut
 * positions, and separate cases cover plans refused for too many pieces and meshes with stray or
 * missing vertices.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/build_fit.hpp"
#include "document/body.hpp"

namespace kelvo::analysis {
namespace {

// An empty cuts list beside more than one piece means that the positions are not spelled out and
// only their number is checked.
struct PlanCase {
  const char* what;
  Vec3 min;
  Vec3 max;
  Vec3 volume;
  bool fits;
  bool fits_turned;
  Vec3 pieces;
  // The axis as 0, 1 or 2 for x, y or z, then the cut's coordinate on it in the box's own
  // coordinates.
  std::vector<std::pair<int, double>> cuts;
};

TEST(BuildFit, PlansEqualCutsAlongEachAxis) {
  // Cuts start from the box's minimum, not from zero: a y range of -50 to 150 in a volume of 100
  // needs two pieces, cut at -50 + 100 = 50. In the turned row 250 by 100 fits 200 by 300 after a
  // quarter turn, yet the pieces are still planned for the part as it stands. The slack row is
  // over by only 0.0000005.
  const std::vector<PlanCase> cases = {
      {"fits", {0, 0, 0}, {200, 100, 50}, {200, 200, 200}, true, true, {1, 1, 1}, {}},
      {"fits within the slack", {0, 0, 0}, {200.0000005, 100, 50}, {200, 200, 200}, true, true, {1, 1, 1}, {}},
      {"fits turned", {0, 0, 0}, {250, 100, 50}, {200, 300, 200}, false, true, {2, 1, 1}, {{0, 125}}},
      {"a y cut", {0, -50, 0}, {10, 150, 10}, {100, 100, 100}, false, false, {1, 2, 1}, {{1, 50}}},
      {"cut through the origin", {-100, -5, -5}, {100, 5, 5}, {150, 100, 100}, false, false, {2, 1, 1}, {{0, 0}}},
      {"every axis, x first", {0, 0, 0}, {300, 250, 210}, {100, 100, 200}, false, false, {3, 3, 2},
       {{0, 100}, {0, 200}, {1, 250.0 / 3}, {1, 500.0 / 3}, {2, 105}}},
      {"a turn does not tip the part", {0, 0, 0}, {10, 10, 300}, {400, 400, 200}, false, false, {1, 1, 2}, {{2, 150}}},
      {"an empty box", {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, true, true, {1, 1, 1}, {}},
      {"exactly a thousand pieces", {0, 0, 0}, {1000, 1000, 1000}, {100, 100, 100}, false, false, {10, 10, 10}, {}},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.what);
    const BuildFitPlan plan = plan_build_fit(c.min, c.max, c.volume);
    EXPECT_EQ(plan.fits, c.fits);
    EXPECT_EQ(plan.fits_turned, c.fits_turned);
    EXPECT_EQ(plan.pieces_x, c.pieces.x);
    EXPECT_EQ(plan.pieces_y, c.pieces.y);
    EXPECT_EQ(plan.pieces_z, c.pieces.z);
    EXPECT_FALSE(plan.too_many_pieces());
    if (c.cuts.empty() && plan.total_pieces() > 1) {
      // Ten pieces along an axis take nine cuts, and three axes make 27.
      EXPECT_EQ(plan.cuts.size(), 27u);
      continue;
    }
    ASSERT_EQ(plan.cuts.size(), c.cuts.size());
    for (std::size_t i = 0; i < c.cuts.size(); ++i) {
      EXPECT_EQ(plan.cuts[i].axis, c.cuts[i].first);
      EXPECT_DOUBLE_EQ(plan.cuts[i].at, c.cuts[i].second);
    }
  }
}

TEST(BuildFit, MoreThanAThousandPiecesIsNoPlan) {
  const BuildFitPlan plan = plan_build_fit({0, 0, 0}, {2000, 2000, 2000}, {100, 100, 100});
  // 2000 / 100 is 20 pieces per axis, and 20 cubed is 8000. The count is still reported although
  // no cuts are made.
  EXPECT_EQ(plan.total_pieces(), 8000);
  EXPECT_TRUE(plan.too_many_pieces());
  EXPECT_TRUE(plan.cuts.empty());
  // A volume a billion times too small still counts, and is still refused.
  EXPECT_TRUE(plan_build_fit({0, 0, 0}, {1e6, 1e6, 1e6}, {1e-300, 1e-300, 1e-300}).too_many_pieces());
  // 1001 along one axis is one too many.
  EXPECT_TRUE(plan_build_fit({0, 0, 0}, {1001, 1, 1}, {1, 1, 1}).too_many_pieces());
}

TEST(BuildFit, AMeshIsMeasuredByTheVerticesItsTrianglesName) {
  doc::Body mesh;
  // No triangle names the vertex at 100, so it must not stretch the box. The second triangle names
  // index 7 in a mesh of four vertices, and the expected box spans just vertices 0, 1 and 2.
  mesh.set_mesh({{0, 0, 0, 1, 2, 3, -4, 5, 6, 100, 100, 100}, {0, 1, 2, 2, 1, 7}});
  EXPECT_EQ(build_fit_box(mesh), (Box{{-4, 0, 0}, {1, 5, 6}}));
  doc::Body empty;
  // A vertex without triangles counts for nothing, so the box is the default one, which the plan
  // below finds to fit without cuts.
  empty.set_mesh({{1, 2, 3}, {}});
  EXPECT_EQ(build_fit_box(empty), Box{});
  const BuildFitPlan plan = plan_build_fit(Box{}.min, Box{}.max, {10, 10, 10});
  EXPECT_TRUE(plan.fits);
  EXPECT_TRUE(plan.cuts.empty());
  EXPECT_EQ(build_fit_box(doc::Body{}), Box{});
}

}  // namespace
}  // namespace kelvo::analysis
