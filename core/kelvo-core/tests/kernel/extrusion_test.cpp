/*
 * Sweeps planar regions and curve runs into solids and wall sheets, and checks the geometry, the
 * face order and the refusals that come back. Each test hands a fresh KernelError to the sweep; an
 * empty result means refusal, and the error's key, kind or message tells why. The prism tests rely
 * on one order of faces, bottom, top and then sides, and index the naming history in that same
 * order. Start and end are positions along the sweep in mm, so expected boxes can be worked out by
 * hand from the region's size.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepCheck_Analyzer.hxx>
#include <TopoDS.hxx>

#include <cmath>
#include <string>

#include "kernel/extrusion.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "shape_probes.hpp"
#include "test_regions.hpp"

namespace kelvo::kernel {
namespace {

using test::valid_solid;

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using test::circle_curve;
using test::ellipse_curve;
using test::expect_near_box;
using test::face_near;
using test::kNaN;
using test::kWorld;
using test::line_curve;
using test::rectangle_loop;
using test::rectangle_region;
using test::region_on;

// Position i holds the label of face i, so an ElementsAre check on the result pins the face order
// as well as the labels.
std::vector<std::string> labels_of(const Solid& solid) { return solid.face_labels.to_vector(); }

// The lookup's error is local and dropped, so callers see only a point. They first assert that the
// solid was built.
Vec3 centroid_of_face(const Solid& solid, std::uint64_t index) {
  KernelError error;
  return face_at(solid.shape, index, error).centroid;
}

TEST(Extrusion, RectanglePrismIsLabelledAndNamedAfterItsCurves) {
  KernelError error;
  NamingHistory history;
  const Solid prism = make_prism_with_history(rectangle_region(10, 20), 0, 5, error, history);
  ASSERT_FALSE(prism.empty()) << error.message;
  EXPECT_THAT(labels_of(prism), ElementsAre("Bottom", "Top", "Side", "Side", "Side", "Side"));
  // Sides by their centres' z, then y, then x: front, left, right, back.
  const Vec3 sides[] = {{5, 0, 2.5}, {0, 10, 2.5}, {10, 10, 2.5}, {5, 20, 2.5}};
  // Faces 0 and 1 are the caps, hence the offset of 2 to reach the sides.
  for (std::uint64_t i = 0; i < 4; ++i) test::expect_near_point(centroid_of_face(prism, i + 2), sides[i], 1e-9);
  ASSERT_EQ(history.faces.size(), 6u);
  // The caps come from no curve, so their origins are empty and only the start or end flag
  // identifies them.
  EXPECT_EQ(history.faces[0], (ElementOrigins{{}, true, false}));
  EXPECT_EQ(history.faces[1], (ElementOrigins{{}, false, true}));
  // Origins are indices into the region's curves, which run front, right, back, left as 0 to 3.
  // Faces are sorted by centre instead, so the left side comes second among them and names curve
  // 3, giving 0, 3, 1, 2.
  EXPECT_THAT(history.faces[2].origins, ElementsAre(0));
  EXPECT_THAT(history.faces[3].origins, ElementsAre(3));
  EXPECT_THAT(history.faces[4].origins, ElementsAre(1));
  EXPECT_THAT(history.faces[5].origins, ElementsAre(2));
  EXPECT_EQ(history.edges.size(), prism.shape.edge_count());
  EXPECT_EQ(history.vertices.size(), prism.shape.vertex_count());
  // A corner of the prism lies where two boundary curves meet, so it must name both. The corner at
  // (0, 0), for example, joins curves 0 and 3.
  for (const ElementOrigins& vertex : history.vertices) EXPECT_EQ(vertex.origins.size(), 2u);
  expect_near_box(prism.bounds(), {{0, 0, 0}, {10, 20, 5}});
}

// Sweeping from 10 to -5 and from -5 to 10 fills the same box, yet "Bottom" belongs to the start
// value and not to the lowest z. Face 0 is therefore at z = 10 in the first solid and at z = -5 in
// the second.
TEST(Extrusion, DistancesRunEitherWayAndTheBottomIsAtTheStart) {
  KernelError down_error, up_error;
  const Solid down = make_prism(rectangle_region(10, 20), 10, -5, down_error);
  const Solid up = make_prism(rectangle_region(10, 20), -5, 10, up_error);
  ASSERT_FALSE(down.empty()) << down_error.message;
  ASSERT_FALSE(up.empty()) << up_error.message;
  expect_near_box(down.bounds(), up.bounds());
  EXPECT_NEAR(centroid_of_face(down, 0).z, 10, 1e-9);
  EXPECT_NEAR(centroid_of_face(up, 0).z, -5, 1e-9);

  KernelError circle_error;
  // A full circle is a single curve, so it yields a single side face and three faces in total.
  const Solid disc = make_prism(region_on(kWorld, {circle_curve(0, 0, 3)}), 0, 1, circle_error);
  EXPECT_THAT(labels_of(disc), ElementsAre("Bottom", "Top", "Side"));

  // This travel sits right at the 1e-06 mm minimum. 5.000001 has no exact double, so the computed
  // distance carries a rounding error that must not tip it into refusal.
  KernelError just_enough;
  EXPECT_FALSE(make_prism(rectangle_region(1, 1), 5, 5.000001, just_enough).empty()) << just_enough.message;
}

// The order shows in the first two rows: their region is empty and would be refused by itself, yet
// the key that must come back is the one about the distances.
TEST(Extrusion, RefusesUnusableDistancesAndRegionsInOrder) {
  struct Case {
    const char* name;
    Region region;
    double start;
    double end;
    std::string_view key;
    std::string starts;
  };
  // In the last row the first line ends at x = 1 and the second starts at x = 2, which leaves the
  // gap that is refused.
  const Case cases[] = {
      {"not finite before anything else", Region{}, 0, kNaN,
       "kernel.extrusion_start_end_must_both_finite", "an extrusion's start and end"},
      {"too short a travel", Region{}, 0, 5e-7, "kernel.extrusion_must_travel_least_mm_start",
       "an extrusion must travel at least 1e-06 mm"},
      {"beyond the largest extent", rectangle_region(1, 1), 0, 10000001,
       "kernel.must_be_at_most_maximum_extent", "the extrusion distance must be at most 1e+07 mm"},
      {"no boundary", Region{}, 0, 1, "kernel.region_no_boundary_extrude", "that region has"},
      {"boundary gap", region_on(kWorld, {line_curve(0, 0, 1, 0), line_curve(2, 0, 2, 1)}), 0, 1,
       "kernel.boundary_not_join_up_curve_not", "that boundary does not join up"},
  };
  for (const Case& c : cases) {
    KernelError error;
    EXPECT_TRUE(make_prism(c.region, c.start, c.end, error).empty()) << c.name;
    EXPECT_EQ(error.key, c.key) << c.name;
    EXPECT_THAT(error.message, StartsWith(c.starts)) << c.name;
  }
  // The maximum extent is inclusive: 10000000 mm still builds, while the table's 10000001 mm does
  // not.
  KernelError largest;
  EXPECT_FALSE(make_prism(rectangle_region(1, 1), 0, 10000000, largest).empty()) << largest.message;
}

TEST(DraftedExtrusion, WithoutTaperItIsTheStraightPrism) {
  KernelError straight_error, drafted_error;
  NamingHistory straight_history, drafted_history;
  const Solid straight = make_prism_with_history(rectangle_region(10, 20), 0, 5, straight_error, straight_history);
  const Solid drafted = make_drafted_prism(rectangle_region(10, 20), 0, 5, 0, 0, drafted_error, &drafted_history);
  // These compare with equality instead of the near checks used elsewhere, so two zero tapers must
  // reproduce the straight prism's labels, bounds and history.
  EXPECT_EQ(drafted.face_labels, straight.face_labels);
  EXPECT_EQ(drafted.bounds(), straight.bounds());
  EXPECT_EQ(drafted_history, straight_history);

  // Refusals must agree too, word for word. The history pointer is optional here and null is
  // accepted.
  KernelError straight_refusal, drafted_refusal;
  make_prism(rectangle_region(1, 1), 0, 5e-7, straight_refusal);
  make_drafted_prism(rectangle_region(1, 1), 0, 5e-7, 0, 0, drafted_refusal, nullptr);
  EXPECT_EQ(drafted_refusal.message, straight_refusal.message);
}

TEST(DraftedExtrusion, PositiveTaperGrowsTheSectionAwayFromThePlane) {
  KernelError error;
  NamingHistory history;
  const Solid drafted = make_drafted_prism(rectangle_region(10, 10), 0, 10, 0, 5, error, &history);
  ASSERT_TRUE(valid_solid(drafted)) << error.message;
  EXPECT_THAT(labels_of(drafted), ElementsAre("Bottom", "Top", "Side", "Side", "Side", "Side"));
  // Tapers are in degrees. Over 10 mm a 5 degree lean moves each wall out by 10 * tan(5°), about
  // 0.875, so the top spans -0.875 to 10.875 in x and y.
  const double growth = 10 * std::tan(5 * 3.141592653589793 / 180);
  expect_near_box(drafted.bounds(), {{-growth, -growth, 0}, {10 + growth, 10 + growth, 10}}, 1e-6);
  EXPECT_EQ(history.faces[0], (ElementOrigins{{}, true, false}));
  EXPECT_EQ(history.faces[1], (ElementOrigins{{}, false, true}));
  // Leaning a wall must not lose its name: each side still traces back to exactly one curve.
  for (std::size_t i = 2; i < 6; ++i) EXPECT_EQ(history.faces[i].origins.size(), 1u) << i;
}

TEST(DraftedExtrusion, SweepAcrossThePlaneJoinsTwoLeanedSides) {
  KernelError error;
  NamingHistory history;
  const Solid drafted = make_drafted_prism(rectangle_region(10, 10), -10, 10, 3, 5, error, &history);
  ASSERT_TRUE(valid_solid(drafted)) << error.message;
  const double below = 10 * std::tan(3 * 3.141592653589793 / 180);
  const double above = 10 * std::tan(5 * 3.141592653589793 / 180);
  // The box shows only the larger lean, about 0.875 from the 5 degrees above against 0.524 from
  // the 3 degrees below. The lower taper needs the separate area check at the end.
  expect_near_box(drafted.bounds(), {{-above, -above, -10}, {10 + above, 10 + above, 10}}, 1e-6);
  // Two caps plus four sides below the plane and four above it, because each wall changes its lean
  // at z = 0 and so is two faces.
  EXPECT_EQ(drafted.face_labels.size(), 10u);
  EXPECT_NEAR(centroid_of_face(drafted, 0).z, -10, 1e-9);
  EXPECT_NEAR(centroid_of_face(drafted, 1).z, 10, 1e-9);
  EXPECT_TRUE(history.faces[0].at_start);
  EXPECT_TRUE(history.faces[1].at_end);
  // The wider bottom of the lower side shows the lower taper.
  EXPECT_NEAR(face_at(drafted.shape, 0, error).area, (10 + 2 * below) * (10 + 2 * below), 1e-6);
}

// The error kind is part of the contract: unusable taper values are failed, a curve that cannot
// lean is invalid_argument, and a profile that vanishes on the way is result_invalid.
TEST(DraftedExtrusion, RefusesTapersItCannotCarry) {
  struct Case {
    const char* name;
    Region region;
    double start, end, below, above;
    std::string_view key;
    KernelError::Kind kind;
  };
  const Region square = rectangle_region(10, 10);
  // At the 10 degrees used below, the hole narrows by about 0.176 mm per mm of travel, so its
  // radius of 1 is used up after some 5.7 mm of the 20 mm sweep.
  const Region holed = region_on(kWorld, rectangle_loop(-10, -10, 20, 20), {{circle_curve(0, 0, 1)}});
  // A taper applies to one side of the region's plane only. A sweep from 0 to 10 has nothing below
  // to lean and one from -10 to 0 has nothing above, so a nonzero taper there is refused instead
  // of ignored.
  const Case cases[] = {
      {"taper not finite", square, 0, 10, 0, kNaN, "kernel.extrusion_start_end_tapers_must_all",
       KernelError::Kind::failed},
      {"taper of 90", square, 0, 10, 0, 90, "kernel.taper_must_strictly_between_90_90",
       KernelError::Kind::failed},
      {"taper below without material below", square, 0, 10, 3, 0,
       "kernel.taper_below_leans_material_below_region", KernelError::Kind::failed},
      {"taper above without material above", square, -10, 0, 0, 3,
       "kernel.taper_above_leans_material_above_region", KernelError::Kind::failed},
      {"ellipse", region_on(kWorld, {ellipse_curve(0, 0, 4, 2, 0)}), 0, 10, 0, 2,
       "kernel.taper_leans_every_wall_onto_boundary", KernelError::Kind::invalid_argument},
      {"hole closing inside the sweep", holed, 0, 20, 0, 10,
       "kernel.taper_consumes_profile_before_sweep_ends", KernelError::Kind::result_invalid},
  };
  for (const Case& c : cases) {
    KernelError error;
    EXPECT_TRUE(make_drafted_prism(c.region, c.start, c.end, c.below, c.above, error, nullptr).empty())
        << c.name;
    EXPECT_EQ(error.key, c.key) << c.name;
    EXPECT_EQ(error.kind, c.kind) << c.name;
  }
  // Only the range refusal is ruled out here; whether a solid results is left open. At 89.9
  // degrees even 0.01 mm of travel moves a wall by about 5.7 mm.
  KernelError steep_but_allowed;
  make_drafted_prism(square, 0, 0.01, 0, 89.9, steep_but_allowed, nullptr);
  EXPECT_NE(steep_but_allowed.key, "kernel.taper_must_strictly_between_90_90");
  // The same ellipse builds once both tapers are zero, so the refusal above depends on the lean
  // and not on the curve alone.
  KernelError ellipse_straight;
  EXPECT_FALSE(make_drafted_prism(region_on(kWorld, {ellipse_curve(0, 0, 4, 2, 0)}), 0, 10, 0, 0,
                                  ellipse_straight, nullptr)
                   .empty());
}

TEST(ExtrudedSheets, EachLoopSweepsIntoItsOwnWallSheet) {
  KernelError error;
  const Region holed = region_on(kWorld, rectangle_loop(0, 0, 10, 10), {rectangle_loop(4, 4, 2, 2)});
  const Solid walls = extrude_tool_region(holed, 0, 5, error);
  ASSERT_FALSE(walls.empty()) << error.message;
  EXPECT_EQ(occt_shape(walls.shape).ShapeType(), TopAbs_COMPOUND);
  // Four walls from the outer loop and four from the hole. There are no caps, which is why the
  // result counts as a sheet.
  EXPECT_EQ(walls.shape.face_count(), 8u);
  EXPECT_EQ(walls.shape.solidity(), Solidity::sheet);

  KernelError single_error;
  // With one loop the shell is returned directly, without a compound around it.
  const Solid single = extrude_tool_region(rectangle_region(10, 10), 0, 5, single_error);
  EXPECT_EQ(occt_shape(single.shape).ShapeType(), TopAbs_SHELL);

  KernelError run_error;
  // A run may stay open: these two lines meet at (2, 0) but never return to the start, and each
  // gives one wall.
  const Solid run = extrude_run(kWorld, {line_curve(0, 0, 2, 0), line_curve(2, 0, 2, 3)}, -1, 1, run_error);
  ASSERT_FALSE(run.empty()) << run_error.message;
  EXPECT_EQ(run.shape.face_count(), 2u);
  expect_near_box(run.bounds(), {{0, 0, -1}, {2, 3, 1}});
}

// The order is the reverse of the prism's: the missing curves are reported even though the end is
// NaN, whereas make_prism looks at the distances first.
TEST(ExtrudedSheets, RefuseEmptyLoopsBeforeDistances) {
  KernelError empty_run, empty_region, short_travel;
  EXPECT_TRUE(extrude_run(kWorld, {}, 0, kNaN, empty_run).empty());
  EXPECT_EQ(empty_run.key, "kernel.run_no_curves_extrude");
  EXPECT_TRUE(extrude_tool_region(Region{}, 0, kNaN, empty_region).empty());
  EXPECT_EQ(empty_region.key, "kernel.region_no_boundary_extrude");
  EXPECT_TRUE(extrude_run(kWorld, {line_curve(0, 0, 1, 0)}, 0, 5e-7, short_travel).empty());
  // The sheets have their own key for a short travel, ending in _2, so it cannot be swapped with
  // the prism's.
  EXPECT_EQ(short_travel.key, "kernel.extrusion_must_travel_least_mm_start_2");
}

}  // namespace
}  // namespace kelvo::kernel
