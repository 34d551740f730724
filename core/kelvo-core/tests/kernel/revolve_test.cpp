/*
 * Turns flat profiles about an axis and checks the results by volume, area, face labels and
 * recorded history, and by error key and kind where a turn is refused. The solid cases go through
 * one wrapper that defaults to the world y axis, while the sheet cases call the two surface
 * functions directly. Expected sizes come from Pappus's theorem or the sphere formula, not from
 * stored results. Each table row gets its own error object, so one refusal cannot satisfy the
 * check of the next row.
 */
#include <numbers>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <TopoDS_Iterator.hxx>

#include <cmath>
#include <string>

#include "kernel/revolve.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "test_regions.hpp"

namespace kelvo::kernel {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::Eq;
using test::arc_curve;
using test::circle_curve;
using test::kNaN;
using test::kWorld;
using test::line_curve;
using test::rectangle_loop;
using test::region_on;
using test::valid_solid;

// One full turn in radians. Doubles near 6.28 are spaced about 9e-16 apart, so the 1e-12 and 2e-12
// added to it further down are not lost to rounding.
constexpr double kTurn = 6.283185307179586;
const Vec3 kOrigin{0, 0, 0};
const Vec3 kYAxis{0, 1, 0};

// Turning about the world's y axis, in the XY plane.
Solid turned(const Region& region, double start, double end, KernelError& error,
             NamingHistory* history = nullptr, Vec3 point = kOrigin, Vec3 direction = kYAxis) {
  return revolve(region, point, direction, start, end, error, history);
}

// Spans x0 to x1 in x and 0 to 3 in y, so bar_region(2, 4) has area 6 and its centroid at radius 3
// from the y axis. A negative x0 with a positive x1 puts the bar across that axis.
Region bar_region(double x0, double x1) { return region_on(kWorld, rectangle_loop(x0, 0, x1 - x0, 3)); }

Vec3 face_centre(const Solid& solid, std::uint64_t index) {
  KernelError error;
  return face_at(solid.shape, index, error).centroid;
}

// A label's position in face_labels is also the index face_at takes, so the result can go straight
// to face_centre. The first match wins, which suits "Start" and "End" but not the repeated "Side".
// ADD_FAILURE does not stop the test, so a value must still be returned after it.
std::uint64_t labelled(const Solid& solid, const std::string& label) {
  for (std::uint64_t i = 0; i < solid.face_labels.size(); ++i) {
    if (solid.face_labels[i] == label) return i;
  }
  ADD_FAILURE() << "no face labelled " << label;
  return 0;
}

TEST(Revolve, HalfDiscOnItsAxisTurnsIntoABallWithoutCaps) {
  // The straight edge lies on the axis: touching it is allowed.
  const Region half_disc = region_on(
      kWorld, {arc_curve(0, 0, 5, -std::numbers::pi / 2, std::numbers::pi / 2), line_curve(0, 5, 0, -5)});
  KernelError error;
  NamingHistory history;
  const Solid ball = turned(half_disc, 0, kTurn, error, &history);
  ASSERT_TRUE(valid_solid(ball)) << error.message;
  EXPECT_THAT(ball.face_labels, Each(Eq("Side")));
  EXPECT_NEAR(volume_of(occt_shape(ball.shape)), 4.0 / 3.0 * std::numbers::pi * 125.0, 1e-6);
  // The sphere meets both ends of the edge on the axis, which sweeps nothing of its own.
  ASSERT_EQ(history.faces.size(), 1u);
  // Origins 0 and 1 are the arc and the straight edge by their places in the loop. Both flags are
  // false because a full turn leaves neither a start cap nor an end cap.
  EXPECT_EQ(history.faces[0], (ElementOrigins{{0, 1}, false, false}));
}

TEST(Revolve, ReversedAnglesLabelTheCapAtTheLowerAngleEnd) {
  KernelError error;
  NamingHistory history;
  // The turn runs from 0.5 down to -0.5. Rotation about +y takes a point at x = 3 to z = -3
  // sin(angle), so the cap at 0.5 lies near z = -1.44 and the one at -0.5 near z = +1.44. Start
  // and End therefore follow the order of the arguments, not the size of the angles.
  const Solid ring = turned(bar_region(2, 4), 0.5, -0.5, error, &history);
  ASSERT_TRUE(valid_solid(ring)) << error.message;
  // Pappus: area 6 at radius 3 through one radian.
  EXPECT_NEAR(volume_of(occt_shape(ring.shape)), 18.0, 1e-9);
  EXPECT_THAT(ring.face_labels, ElementsAre("Start", "End", "Side", "Side", "Side", "Side"));
  // Turning about +y by a positive angle carries +x towards -z.
  EXPECT_LT(face_centre(ring, labelled(ring, "Start"))[2], 0.0);
  EXPECT_GT(face_centre(ring, labelled(ring, "End"))[2], 0.0);
  // The caps come first and have no profile curve as origin, only the flag for their end. The four
  // side faces follow, one for each edge of the rectangle.
  ASSERT_EQ(history.faces.size(), 6u);
  EXPECT_EQ(history.faces[0], (ElementOrigins{{}, true, false}));
  EXPECT_EQ(history.faces[1], (ElementOrigins{{}, false, true}));
}

TEST(Revolve, RefusesAnglesAxesAndProfilesItCannotTurn) {
  struct Case {
    const char* name;
    Region region;
    double start, end;
    Vec3 point, direction;
    std::string key;  // empty: accepted
    // Compared only for refused rows. Accepted rows leave it as {} and the loop moves on before
    // reading it.
    KernelError::Kind kind;
  };
  const Region bar = bar_region(2, 4);
  // An axis shifted 1e-7 off the plane passes and 2e-7 fails, whereas a tilt of 1e-8 in the
  // direction already fails, so distance and direction are held to different tolerances. The
  // direction of length 1e-300 matters because its square underflows to zero in a double: a test
  // on squared length would take it for the zero vector.
  const Case cases[] = {
      {"full turn within slack", bar, 0, kTurn + 1e-12, kOrigin, kYAxis, "", {}},
      {"past a full turn", bar, 0, kTurn + 2e-12, kOrigin, kYAxis,
       "kernel.revolve_turn_most_full_revolution_longer", KernelError::Kind::invalid_argument},
      {"NaN start", bar, kNaN, 1, kOrigin, kYAxis, "kernel.revolve_start_end_must_both_finite",
       KernelError::Kind::invalid_argument},
      {"same angle", bar, 1, 1, kOrigin, kYAxis, "kernel.revolve_must_sweep_furthest_point_least",
       KernelError::Kind::failed},
      {"zero direction", bar, 0, 1, kOrigin, {0, 0, 0},
       "kernel.revolve_axis_needs_direction_no_length", KernelError::Kind::invalid_argument},
      {"tiny direction", bar, 0, 1, kOrigin, {0, 1e-300, 0}, "", {}},
      {"infinite point", bar, 0, 1, {0, INFINITY, 0}, kYAxis,
       "kernel.revolve_axis_must_pass_through_finite", KernelError::Kind::invalid_argument},
      {"axis tilted out of the plane", bar, 0, 1, kOrigin, {0, 1, 1e-8},
       "kernel.revolve_axis_must_lie_profile_plane", KernelError::Kind::failed},
      {"axis 1e-7 off the plane", bar, 0, 1, {0, 0, 1e-7}, kYAxis, "", {}},
      {"axis 2e-7 off the plane", bar, 0, 1, {0, 0, 2e-7}, kYAxis,
       "kernel.revolve_axis_must_lie_profile_plane_2", KernelError::Kind::failed},
      // Only touching it: Open CASCADE once failed to turn an edge that close to the axis.
      {"profile 1e-7 past the axis", bar_region(-1e-7, 4), 0, 1, kOrigin, kYAxis, "", {}},
      {"profile 9e-8 past the axis", bar_region(-9e-8, 4), 0, 1, kOrigin, kYAxis, "", {}},
      {"profile 1e-7 short of the axis", bar_region(1e-7, 4), 0, 1, kOrigin, kYAxis, "", {}},
      {"profile 1e-7 past the axis, a full turn", bar_region(-1e-7, 4), 0, kTurn, kOrigin, kYAxis, "", {}},
      {"profile on the other side, 9e-8 past", bar_region(-4, 9e-8), 0, 1, kOrigin, kYAxis, "", {}},
      {"profile 2e-7 past the axis", bar_region(-2e-7, 4), 0, 1, kOrigin, kYAxis,
       "kernel.profile_crosses_axis_revolution_solid_occupy", KernelError::Kind::crosses_axis},
      {"empty region", region_on(kWorld, {}), 0, 1, kOrigin, kYAxis,
       "kernel.region_no_boundary_revolve", KernelError::Kind::failed},
      {"frame not finite", region_on({{kNaN, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                      rectangle_loop(2, 0, 2, 3)),
       0, 1, kOrigin, kYAxis, "kernel.region_plane_needs_finite_frame",
       KernelError::Kind::invalid_argument},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KernelError error;
    NamingHistory history;
    const Solid solid = turned(c.region, c.start, c.end, error, &history, c.point, c.direction);
    if (c.key.empty()) {
      EXPECT_TRUE(valid_solid(solid)) << error.key << ": " << error.message;
      continue;
    }
    // A refused turn returns an empty solid and leaves the history without faces, so no names
    // remain for a shape that was not made.
    EXPECT_TRUE(solid.empty());
    EXPECT_EQ(error.key, c.key);
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_TRUE(history.faces.empty());
  }
  // The bar's furthest point is at radius 4, and 4 times an angle of zero is a sweep of 0 mm,
  // under the minimum the message quotes.
  KernelError error;
  (void)turned(bar, 1, 1, error);
  EXPECT_EQ(error.message, "a revolve must sweep its furthest point at least 1e-06 mm; that angle "
                           "and that profile do not enclose a solid");
}

TEST(RevolveSurface, TurnsEveryLoopIntoASheetInLoopOrder) {
  const Region plate = region_on(kWorld, rectangle_loop(2, 0, 8, 10),
                                 {{circle_curve(5, 3, 1)}, {circle_curve(5, 7, 1)}});
  KernelError error;
  const Solid sheets = revolve_boundary_surface(plate, kOrigin, kYAxis, 0, std::numbers::pi, error);
  ASSERT_FALSE(sheets.empty()) << error.message;
  const TopoDS_Shape& shape = occt_shape(sheets.shape);
  ASSERT_EQ(shape.ShapeType(), TopAbs_COMPOUND);
  std::vector<double> areas;
  // The iterator visits the compound's direct children in stored order, so areas[0] is the outer
  // loop's sheet and the next two belong to the holes.
  for (TopoDS_Iterator it(shape); it.More(); it.Next()) areas.push_back(area_of(it.Value()));
  ASSERT_EQ(areas.size(), 3u);
  // Pappus: each hole's circumference times the half turn its centre (radius 5) travels.
  const double hole_sheet = 2 * std::numbers::pi * 1 * 5 * std::numbers::pi;
  // Both holes have radius 1, giving 10 pi squared, about 98.7, for each. The outer loop's sheet
  // is near 679, so the last check would fail if a hole came first.
  EXPECT_NEAR(areas[1], hole_sheet, 1e-3);
  EXPECT_NEAR(areas[2], hole_sheet, 1e-3);
  EXPECT_GT(areas[0], areas[1]);
}

TEST(RevolveSurface, RefusesWhatTheSheetCannotSweep) {
  const std::vector<Curve2d> run{line_curve(2, 0, 4, 3)};
  const std::vector<Curve2d> crossing{line_curve(-1, 0, 4, 3)};
  struct Case {
    const char* name;
    // Points at a vector owned by the test body, which must outlive the table.
    const std::vector<Curve2d>* run;
    double start, end;
    const char* key;
    KernelError::Kind kind;
  };
  const std::vector<Curve2d> none;
  // Equal angles are an invalid argument here, while the solid revolve reports kind failed for
  // them. The crossing run goes from x = -1 to x = 4, so it has points on both sides of the y
  // axis.
  const Case cases[] = {
      {"same angle", &run, 1, 1, "kernel.revolve_two_ends_same_angle_sweep",
       KernelError::Kind::invalid_argument},
      {"crossing", &crossing, 0, 1, "kernel.boundary_crosses_axis_revolution_surface_sweep",
       KernelError::Kind::crosses_axis},
      {"no curves", &none, 0, 1, "kernel.run_no_curves_revolve", KernelError::Kind::failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KernelError error;
    EXPECT_TRUE(revolve_run_surface(kWorld, *c.run, kOrigin, kYAxis, c.start, c.end, error).empty());
    EXPECT_EQ(error.key, c.key);
    EXPECT_EQ(error.kind, c.kind);
  }
  KernelError error;
  // An open run from radius 2 to radius 4 sweeps the side of a truncated cone. The full turn is
  // accepted although the run encloses no area.
  const Solid cone = revolve_run_surface(kWorld, run, kOrigin, kYAxis, 0, kTurn, error);
  EXPECT_FALSE(cone.empty()) << error.message;
}

}  // namespace
}  // namespace kelvo::kernel
