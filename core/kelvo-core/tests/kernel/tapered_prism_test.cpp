/*
 * Builds extruded prisms with and without leaning walls, covering blocks and cylindrical windows,
 * and checks them by bounding box, face tilt, labels and volume. For the tapered prism it also
 * checks the history, which ties the faces of the result to the region's curves and flags the
 * caps. Inputs that cannot be built are told apart by their error key, except for a covering block
 * with nothing to cover, which comes back empty without an error.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepAdaptor_Surface.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <cmath>

#include "boolean/cutting_tools.hpp"
#include "extrusion/tapered_prism.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "test_regions.hpp"

namespace kelvo::kernel {
namespace {

using ::testing::ElementsAre;
using test::expect_near_box;
using test::kWorld;
using test::rectangle_region;

constexpr double kDegree = 3.141592653589793 / 180;

// The angle of each planar face's normal from the Z axis, in degrees, rounded to a thousandth.
std::vector<double> plane_tilts(const TopoDS_Shape& shape) {
  std::vector<double> tilts;
  for (TopExp_Explorer explorer(shape, TopAbs_FACE); explorer.More(); explorer.Next()) {
    const BRepAdaptor_Surface surface(TopoDS::Face(explorer.Current()));
    if (surface.GetType() != GeomAbs_Plane) continue;
    const double angle = surface.Plane().Axis().Direction().Angle(gp_Dir(0, 0, 1)) / kDegree;
    // A plane's axis may point to either side of its face, so 175 and 5 degrees count as the same
    // tilt. The rounding, together with the sort below, lets a test compare the whole list
    // exactly: caps at 0 first, then the walls.
    tilts.push_back(std::round(std::min(angle, 180 - angle) * 1000) / 1000);
  }
  std::sort(tilts.begin(), tilts.end());
  return tilts;
}

std::size_t flagged(const std::vector<TrackedShape>& list, bool TrackedShape::*flag) {
  // The flag arrives as a pointer to member, so one helper counts either flag on faces and on
  // edges alike.
  return std::count_if(list.begin(), list.end(), [&](const TrackedShape& entry) { return entry.*flag; });
}

TEST(TaperedPrismSide, TaperLeansTheWallsAndLeavesTheCaps) {
  for (const double taper : {0.0, 5.0}) {
    KernelError error;
    OriginHistory history;
    const TopoDS_Shape side = tapered_prism_side(rectangle_region(10, 10), 0, 10, taper,
                                                 gp_Dir(0, 0, 1), error, 0, 10, &history);
    ASSERT_FALSE(side.IsNull()) << error.message;
    const double wall = 90 - taper;
    EXPECT_THAT(plane_tilts(side), ElementsAre(0, 0, wall, wall, wall, wall)) << taper;
    // At 5 degrees a wall moves out by 10 * tan(5 degrees) = 0.875 over the height of 10, so the
    // box spans -0.875 to 10.875 in x and y. At 0 degrees the growth is 0 and the plain prism is
    // expected.
    const double growth = 10 * std::tan(taper * kDegree);
    expect_near_box(bounding_box(side), {{-growth, -growth, 0}, {10 + growth, 10 + growth, 10}});
    EXPECT_EQ(flagged(history.faces, &TrackedShape::at_start), 1u) << taper;
    EXPECT_EQ(flagged(history.faces, &TrackedShape::at_end), 1u) << taper;
    // The history names the shapes of the result, drafted or not.
    std::size_t named_walls = 0;
    for (const TrackedShape& face : history.faces) {
      bool present = false;
      for (TopExp_Explorer explorer(side, TopAbs_FACE); explorer.More(); explorer.Next()) {
        // IsSame ignores orientation but needs the same underlying face, so an entry still
        // pointing at a face from before the lean would not be found.
        present = present || explorer.Current().IsSame(face.shape);
      }
      EXPECT_TRUE(present) << taper;
      // A wall comes from one side of the square and so has a single origin.
      if (face.origins.size() == 1) ++named_walls;
    }
    EXPECT_EQ(named_walls, 4u) << taper;
  }
}

TEST(TaperedPrismSide, CapsAreFlaggedOnlyAtTheFeaturesOwnEnds) {
  KernelError error;
  OriginHistory history;
  // The part below the plane of an extrusion from -5 to 20.
  const TopoDS_Shape side = tapered_prism_side(rectangle_region(10, 10), -5, 0, 0, gp_Dir(0, 0, -1),
                                               error, -5, 20, &history);
  ASSERT_FALSE(side.IsNull()) << error.message;
  // This part covers -5 to 0 of a feature that covers -5 to 20. Its lower end is the feature's
  // start, but at 0 it merely meets the plane, so nothing there is flagged as an end.
  EXPECT_EQ(flagged(history.faces, &TrackedShape::at_start), 1u);
  EXPECT_EQ(flagged(history.faces, &TrackedShape::at_end), 0u);
  EXPECT_EQ(flagged(history.edges, &TrackedShape::at_end), 0u);
}

TEST(TaperedPrismSide, NumbersThatAreNotFiniteNeverReachTheSweep) {
  // Each comparison with NaN except "not equal" is false, so a plain range check could let one
  // through. The two errors are separate so that each key belongs to one call.
  KernelError distance, taper;
  EXPECT_TRUE(tapered_prism_side(rectangle_region(10, 10), 0, test::kNaN, 0, gp_Dir(0, 0, 1), distance,
                                 0, 10, nullptr)
                  .IsNull());
  EXPECT_EQ(distance.key, "kernel.extrusion_start_end_must_both_finite");
  EXPECT_TRUE(tapered_prism_side(rectangle_region(10, 10), 0, 10, test::kNaN, gp_Dir(0, 0, 1), taper,
                                 0, 10, nullptr)
                  .IsNull());
  EXPECT_EQ(taper.key, "kernel.not_lean_region_walls_taper");
}

TEST(CoveringBlock, CoversTheExtentWithAWideMargin) {
  KernelError error;
  const std::optional<Solid> block = covering_block({-3, 7, 0, 10, 0, 20}, kWorld, error);
  ASSERT_TRUE(block.has_value()) << error.message;
  // The first two numbers of the extent are heights and the rest are the ranges 0 to 10 and 0 to
  // 20 in the plane. The block goes 31 beyond those ranges on each side and 1 above the height of
  // 7. It starts on the plane at 0, although the extent reaches down to -3.
  expect_near_box(block->bounds(), {{-31, -31, 0}, {41, 51, 8}});

  // An extent that does not rise above the plane leaves nothing to cover. That is an ordinary
  // answer and not a failure, so a caller has to test the optional as well as the error.
  for (const double highest : {0.0, -2.0}) {
    KernelError nothing;
    EXPECT_FALSE(covering_block({-3, highest, 0, 10, 0, 20}, kWorld, nothing).has_value());
    EXPECT_FALSE(nothing.reports_failure());
  }
}

TEST(WindowPrism, IsACylinderAlongTheFramesNormal) {
  PlaneFrame frame = kWorld;
  frame.origin = {0, 0, 5};
  KernelError error;
  // The centre (3, 4) and the radius 5 are measured in the frame, and 0 to 20 along its normal.
  // With the origin at z = 5 the cylinder therefore stands from z = 5 to z = 25.
  const Solid window = window_prism(frame, 3, 4, 5, 0, 20, error);
  ASSERT_FALSE(window.empty()) << error.message;
  EXPECT_THAT(window.face_labels, ElementsAre("Bottom", "Top", "Side"));
  expect_near_box(window.bounds(), {{-2, -1, 5}, {8, 9, 25}});
  EXPECT_NEAR(volume_of(occt_shape(window.shape)), 3.141592653589793 * 25 * 20, 1e-6);

  KernelError no_radius;
  // A radius of 0 is refused as a degenerate boundary curve, and the solid comes back empty.
  EXPECT_TRUE(window_prism(frame, 3, 4, 0, 0, 20, no_radius).empty());
  EXPECT_EQ(no_radius.key, "kernel.curve_region_boundary_degenerate_zero_length");
}

}  // namespace
}  // namespace kelvo::kernel
