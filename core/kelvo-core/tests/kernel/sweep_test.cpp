/*
 * Sweeps small plane regions along sketch curves and checks the results by volume, face labels,
 * cap position and naming history. The expected volumes are worked out by hand as the area of the
 * section times the length its centre travels. The sketch paths lie in the XZ plane while the
 * profiles lie in the XY plane, so a path has to reach the profile's plane before it can carry the
 * profile. Refusals run through a table that pairs each input with the kind, key and arguments of
 * its error. The last test checks the number of stations for a twist without building a solid.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <GC_MakeArcOfCircle.hxx>

#include <cmath>
#include <limits>
#include <set>

#include "kernel/sweep.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "shape_probes.hpp"
#include "test_regions.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using test::argument_text;

using ::testing::ElementsAre;
using ::testing::Each;

constexpr double kSweepPi = 3.141592653589793;

// The XZ plane as a sketch: 2-D (u, v) is the point (u, 0, v).
const PlaneFrame kSideSketch{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}};

// A 2 x 2 square about the origin of the XY plane.
Region small_square() { return test::region_on(test::kWorld, test::rectangle_loop(-1, -1, 2, 2)); }

// The direction matters as well as the segment: up_z(10, 0) covers the same points as up_z(0, 10)
// but is drawn towards the profile's plane.
std::vector<Curve2d> up_z(double from, double to) { return {test::line_curve(0, from, 0, to)}; }

// A circle in the XZ plane through the origin, crossing the XY plane there.
std::vector<Curve2d> loop_through_origin() { return {test::circle_curve(10, 0, 10)}; }

const CurveChain kNoRail{};

// Runs parallel to the straight path at x = 3, outside the square, which reaches only to x = 1.
// The argument sets how high the rail goes, so it can be made to stop short of the path.
CurveChain rail_up_z(double to) { return {kSideSketch, {test::line_curve(3, 0, 3, to)}}; }

TEST(Sweep, FacesOfAStraightOpenSweepAreLabelledStartEndThenSides) {
  // The second path is drawn from z = 10 down to the profile. Both must give the same labels and
  // caps, so the start is decided by where the profile lies and not by the drawing order.
  for (const auto& path : {up_z(0, 10), up_z(10, 0)}) {
    KernelError error;
    NamingHistory history;
    const Solid solid = sweep_along_curves(small_square(), kSideSketch, path, kNoRail, {}, error,
                                           &history);
    ASSERT_FALSE(solid.empty()) << error.message;
    EXPECT_THAT(solid.face_labels, ElementsAre("Start", "End", "Side", "Side", "Side", "Side"));
    EXPECT_NEAR(volume_of(occt_shape(solid.shape)), 40.0, 1e-6);
    // The start cap lies on the profile's plane, the end cap ten above it.
    EXPECT_NEAR(face_at(solid.shape, 0, error).centroid[2], 0.0, 1e-9);
    EXPECT_NEAR(face_at(solid.shape, 1, error).centroid[2], 10.0, 1e-9);
    ASSERT_EQ(history.faces.size(), 6u);
    EXPECT_TRUE(history.faces[0].at_start);
    EXPECT_TRUE(history.faces[1].at_end);
    // Faces 0 and 1 are the caps, so the walls begin at index 2, and each comes from one side of
    // the square.
    for (std::size_t i = 2; i < 6; ++i) EXPECT_EQ(history.faces[i].origins.size(), 1u);
  }
}

TEST(Sweep, AClosedPathHasNoCapsAndHolesAreCutAsBores) {
  KernelError error;
  const Solid ring =
      sweep_along_curves(small_square(), kSideSketch, loop_through_origin(), kNoRail, {}, error,
                         nullptr);
  ASSERT_FALSE(ring.empty()) << error.message;
  EXPECT_THAT(ring.face_labels, Each(std::string("Side")));
  // Pappus's rule: the area of 4 times the 2 * pi * 10 that the section's centre travels, about
  // 251.33. The centre rides on the circle itself, so the path's radius can be used as it is.
  EXPECT_NEAR(volume_of(occt_shape(ring.shape)), 4.0 * 2.0 * kSweepPi * 10.0, 1e-2);

  const Region holed = test::region_on(test::kWorld, test::rectangle_loop(-3, -1, 6, 2),
                                       {test::rectangle_loop(-2, -0.5, 1, 1),
                                        test::rectangle_loop(1, -0.5, 1, 1)});
  NamingHistory history;
  const Solid bored = sweep_along_curves(holed, kSideSketch, up_z(0, 10), kNoRail, {}, error,
                                         &history);
  ASSERT_FALSE(bored.empty()) << error.message;
  EXPECT_NEAR(volume_of(occt_shape(bored.shape)), (12.0 - 2.0) * 10.0, 1e-6);
  // Two caps, four walls from the outer rectangle and four from each of the two holes make 14
  // faces.
  EXPECT_EQ(bored.face_labels.size(), 2u + 4u + 8u);
  // Every bore wall still names the hole curve it came from (outer loop 0-3, holes 4-11).
  std::set<std::uint64_t> named;
  for (const ElementOrigins& face : history.faces) named.insert(face.origins.begin(), face.origins.end());
  // The set merges repeated origins, so it counts distinct curves: a bore wall that took over
  // another curve's origin would bring it below 12.
  EXPECT_EQ(named.size(), 12u);

  const Solid sheets = sweep_surface_along_curves(holed, kSideSketch, up_z(0, 10), kNoRail, {},
                                                  error);
  ASSERT_FALSE(sheets.empty()) << error.message;
  EXPECT_TRUE(sheets.shape.is_sheet());
  // The surface sweep leaves the two caps out, so the 4 + 8 walls remain.
  EXPECT_EQ(sheets.shape.face_count(), 12u);
}

TEST(Sweep, RefusalsCarryTheKindTheCommandReads) {
  const Shape arch = test::wrapped(BRepBuilderAPI_MakeEdge(
      GC_MakeArcOfCircle(gp_Pnt(-0.5, 0, 0), gp_Pnt(0, 0, 0.5), gp_Pnt(0.5, 0, 0)).Value()).Edge()).shape;
  using Kind = KernelError::Kind;
  struct Case {
    const char* name;
    std::vector<Curve2d> path;
    CurveChain rail;
    SweepOptions options;
    Kind kind;
    std::string_view key;
    // Just the arguments listed here are compared, as text: a rail that ends at 9.5 beside a path
    // that ends at 10 is "short" by 0.5.
    std::vector<std::pair<std::string, std::string>> arguments;
  };
  // Some rows break two rules at once and so pin which one is reported: a twist comes before a
  // fixed orientation, and a missed profile plane comes before a twist on a closed path. A twist
  // of 2e-12 beside a rail still counts as a twist, while the railed sweep in the next test passes
  // 1e-12 and is accepted.
  const Case cases[] = {
      {"a rail beside a twist", up_z(0, 10), rail_up_z(10), {0, 2e-12}, Kind::rail_conflict,
       "kernel.guide_rail_twist_were_both_given", {}},
      {"a rail beside a fixed orientation", up_z(0, 10), rail_up_z(10), {1, 0.0},
       Kind::rail_conflict, "kernel.guide_rail_turns_section_travels_fixed", {}},
      {"a rail beside both names the twist", up_z(0, 10), rail_up_z(10), {1, 5.0},
       Kind::rail_conflict, "kernel.guide_rail_twist_were_both_given", {}},
      {"a rail that falls short", up_z(0, 10), rail_up_z(9.5), {}, Kind::rail_misses_path,
       "kernel.guide_rail_not_reach_end_path", {{"end", "end"}, {"short", "0.5"}}},
      {"a closed path with a twist", loop_through_origin(), kNoRail, {0, 30.0},
       Kind::closed_path_twist, "kernel.path_closed_twist_nowhere_end_start", {}},
      {"a closed path off the plane, twisted", {test::circle_curve(10, 5, 2)}, kNoRail, {0, 30.0},
       Kind::path_misses_profile, "kernel.path_closed_never_reaches_profile_plane", {}},
      {"neither end on the plane", up_z(1, 10), kNoRail, {}, Kind::path_misses_profile,
       "kernel.neither_end_path_reaches_profile_plane", {{"distance", "1"}}},
      {"a path turning tighter than the profile is wide",
       {test::arc_curve(0.5, 0, 0.5, 1.5, kSweepPi)}, kNoRail, {}, Kind::result_invalid,
       "kernel.profile_swept_along_path_invalid_solid", {}},
      {"a twist that is not finite", up_z(0, 10), kNoRail,
       {0, std::numeric_limits<double>::infinity()}, Kind::invalid_argument,
       "kernel.sweep_twist_must_finite_number_degrees", {}},
  };
  for (const Case& c : cases) {
    KernelError error;
    NamingHistory history;
    // The one entry planted here shows whether a refused sweep clears the history or adds to it;
    // an empty list could not show the clearing.
    history.faces.resize(1);
    const Solid solid =
        sweep_along_curves(small_square(), kSideSketch, c.path, c.rail, c.options, error, &history);
    EXPECT_TRUE(solid.empty()) << c.name;
    EXPECT_EQ(error.kind, c.kind) << c.name;
    EXPECT_EQ(error.key, c.key) << c.name << ": " << error.message;
    for (const auto& [name, text] : c.arguments) EXPECT_EQ(argument_text(error, name), text) << c.name;
    EXPECT_EQ(history.faces.size(), 1u) << c.name << ": a refusal leaves the history alone";
  }

  // The arch comes down at x = -0.5 and x = 0.5, both inside the square, so neither end stands out
  // as the start. The hoop further down also has both ends on the plane, but only one on its
  // profile, and is accepted.
  KernelError both_inside;
  EXPECT_TRUE(sweep_along_edges(small_square(), arch, {0}, {}, {}, both_inside, nullptr).empty());
  EXPECT_EQ(both_inside.kind, Kind::path_misses_profile);
  EXPECT_EQ(both_inside.key, "kernel.path_both_ends_on_profile_plane");
  EXPECT_EQ(argument_text(both_inside, "source"), "edges");
}

TEST(Sweep, ARailOrATwistRollsTheSectionAlongAnOpenPath) {
  KernelError error;
  const Solid railed = sweep_along_curves(small_square(), kSideSketch, up_z(0, 10), rail_up_z(10),
                                          {0, 1e-12}, error, nullptr);
  ASSERT_FALSE(railed.empty()) << error.message;
  EXPECT_NEAR(volume_of(occt_shape(railed.shape)), 40.0, 1e-4);

  // A 4 x 2 rectangle turned a quarter turn lies 2 wide along x and 4 along y at the end.
  const Region oblong = test::region_on(test::kWorld, test::rectangle_loop(-2, -1, 4, 2));
  for (const auto& path : {up_z(0, 10), up_z(10, 0)}) {
    const Solid twisted = sweep_along_curves(oblong, kSideSketch, path, kNoRail, {0, -90.0},
                                             error, nullptr);
    ASSERT_FALSE(twisted.empty()) << error.message;
    // Guards the index used below, where face 1 is measured as the end cap.
    ASSERT_EQ(twisted.face_labels[1], "End");
    // Twisting turns each section within its own plane and leaves its area alone, so the volume
    // stays 8 * 10 = 80.
    EXPECT_NEAR(volume_of(occt_shape(twisted.shape)), 80.0, 1.0);
    test::expect_near_box(bounding_box(twisted.shape.impl()->faces.at(1)),
                          Box{{-1, -2, 10}, {1, 2, 10}}, 1e-6);
  }
}

TEST(Sweep, BothEndsOnThePlaneStartAtTheOneOnTheProfile) {
  // A hoop from the origin over to x = 4, where the small profile is drawn: the path is travelled
  // backwards, from the profile.
  const std::vector<Curve2d> hoop = {test::arc_curve(2, 0, 2, 0, kSweepPi, false)};
  const Region profile = test::region_on(test::kWorld, test::polygon_loop(24, 0.3, 4, 0));
  KernelError error;
  const Solid solid = sweep_along_curves(profile, kSideSketch, hoop, kNoRail, {}, error, nullptr);
  ASSERT_FALSE(solid.empty()) << error.message;
  // The area of a regular polygon with 24 corners on a circle of radius 0.3, about 0.2795. The
  // half circle of radius 2 is 2 * pi long, which puts the volume near 1.756.
  const double area = 0.5 * 24 * 0.09 * std::sin(2 * kSweepPi / 24);
  EXPECT_NEAR(volume_of(occt_shape(solid.shape)), area * 2 * kSweepPi, 1e-3);
}

TEST(Sweep, StationCountFollowsTheTwistWithinItsBounds) {
  // The counts fit one station for every 7.5 degrees of twist in either direction, held between 6
  // and 360: 52.5 / 7.5 = 7 and 90 / 7.5 = 12, while 10 degrees is raised to 6 and 3000 / 7.5 =
  // 400 is cut to 360. For 1e300 the quotient fits no 64-bit integer, so the upper bound has to
  // act before any conversion.
  const std::pair<double, std::uint64_t> cases[] = {
      {10.0, 6}, {45.0, 6}, {52.5, 7}, {3000.0, 360}, {-90.0, 12}, {1e300, 360}};
  for (const auto& [twist, count] : cases) EXPECT_EQ(twist_station_count(twist), count) << twist;
}

}  // namespace
}  // namespace kelvo::kernel
