/*
 * Checks the frames placed at given arc lengths along a path, whether the path is made of sketch
 * curves or of the edges of a solid. The start point decides which end counts as station 0, and a
 * frame's normal points along the direction of travel. The later cases cover what is refused and
 * how an empty request differs from a failed one.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kernel/helix.hpp"
#include "kernel/path_frames.hpp"
#include "shape_probes.hpp"
#include "test_regions.hpp"

namespace kelvo::kernel {
namespace {

using test::expect_near_point;
using test::kWorld;

// Runs 25 mm along X from the origin, so a station equals its x coordinate when measured from the
// near end.
const std::vector<Curve2d> kLine25 = {test::line_curve(0, 0, 25, 0)};

// The stations needn't ascend: the last one goes back to the start, and as -0.0 it must pass as
// zero and not as a negative length. The axes are right-handed, with X (0, 1, 0) cross Y (0, 0, 1)
// giving the normal (1, 0, 0).
TEST(PathFrames, StationsAlongAPlanarPathKeepTheSketchNormalAsY) {
  KernelError error;
  const std::vector<PlaneFrame> frames =
      path_stations_from_curves(kWorld, kLine25, {0, 0, 0}, {0, 10, 20, -0.0}, error);
  ASSERT_EQ(frames.size(), 4u) << error.message;
  const double expected_x[] = {0, 10, 20, 0};
  for (std::size_t i = 0; i < frames.size(); ++i) {
    expect_near_point(frames[i].origin, {expected_x[i], 0, 0}, 1e-9);
    expect_near_point(frames[i].normal, {1, 0, 0}, 1e-12);
    expect_near_point(frames[i].x_axis, {0, 1, 0}, 1e-12);
    expect_near_point(frames[i].y_axis, {0, 0, 1}, 1e-12);
  }
  // From the far end, station 0 is the last vertex and Z points back along the line.
  const std::vector<PlaneFrame> back =
      path_stations_from_curves(kWorld, kLine25, {30, 0, 0}, {0, 25 + 5e-7}, error);
  // The start point (30, 0, 0) isn't on the line; the end nearest to it, at x = 25, becomes
  // station 0.
  ASSERT_EQ(back.size(), 2u) << error.message;
  expect_near_point(back[0].origin, {25, 0, 0}, 1e-9);
  expect_near_point(back[0].normal, {-1, 0, 0}, 1e-12);
  // The station overruns the path by 5e-7, which would put the origin at x = -5e-7, outside this
  // tolerance. It passes because so small an overrun is pulled back to the end.
  expect_near_point(back[1].origin, {0, 0, 0}, 1e-9);
}

TEST(PathFrames, AFrameFollowsAPathThatIsNotPlanar) {
  KernelError error;
  const Solid helix = make_helix(kWorld, {2.0, 4.0, 5.0, 5.0, 1}, error);
  ASSERT_FALSE(helix.empty()) << error.message;
  const std::vector<PlaneFrame> frames =
      path_stations_from_edges(helix.shape, {0}, {5, 0, 0}, {0, 10, 20}, error);
  ASSERT_EQ(frames.size(), 3u) << error.message;
  for (const PlaneFrame& frame : frames) {
    // The helix's edge carries an approximation of the exact curve, good to 1e-5.
    EXPECT_NEAR(std::hypot(frame.origin[0], frame.origin[1]), 5.0, 1e-5);
    // A zero product means the axes are perpendicular to the normal, and a product of 1 with
    // itself means the normal has unit length.
    const auto dot = [](const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    EXPECT_NEAR(dot(frame.x_axis, frame.normal), 0.0, 1e-9);
    EXPECT_NEAR(dot(frame.y_axis, frame.normal), 0.0, 1e-9);
    EXPECT_NEAR(dot(frame.normal, frame.normal), 1.0, 1e-9);
  }
}

TEST(PathFrames, AStraightModelEdgeGivesFramesAlongIt) {
  // No plane holds a single line, so the frames come from the corrected Frenet law.
  KernelError error;
  const std::vector<PlaneFrame> frames =
      path_stations_from_edges(test::ten_mm_cube().shape, {0}, {0, 0, 0}, {0, 5}, error);
  ASSERT_EQ(frames.size(), 2u) << error.message;
  for (std::size_t k = 0; k < 3; ++k) {
    // Moving 5 mm along the edge must equal 5 times the normal, component by component, which
    // holds whichever way edge 0 of the cube runs.
    EXPECT_NEAR(frames[1].origin[k] - frames[0].origin[k], 5.0 * frames[0].normal[k], 1e-9);
  }
}

TEST(PathFrames, RefusalsReturnNoFrames) {
  const std::vector<Curve2d> corner = {test::line_curve(0, 0, 10, 0), test::line_curve(10, 0, 10, 5)};
  // The counts agree for a quadratic spline: 3 poles, 3 weights, and multiplicities of 3 + 3 = 3
  // poles + degree 2 + 1. What is invalid is the knots, which fall from 1 to 0 where they must
  // rise.
  Curve2d tangled;
  tangled.kind = Curve2dKind::spline;
  tangled.degree = 2;
  tangled.poles = {0, 0, 5, 5, 10, 0};
  tangled.weights = {1, 1, 1};
  tangled.knots = {1, 0};
  tangled.multiplicities = {3, 3};
  using Kind = KernelError::Kind;
  struct Case {
    const char* name;
    std::vector<Curve2d> path;
    Vec3 start;
    std::vector<double> stations;
    Kind kind;
    std::string_view key;
  };
  // The corner path is refused even for station 0, which lies before the turn. An overrun of 2e-6
  // is too much, while 5e-7 is accepted above. The last case shows that the start point is checked
  // before an empty station list ends the call.
  const Case cases[] = {
      {"a hard corner", corner, {0, 0, 0}, {0}, Kind::path_hard_corner,
       "kernel.frame_cannot_carried_along_path_turns"},
      {"a station past the end", kLine25, {0, 0, 0}, {0, 25 + 2e-6}, Kind::station_beyond_path,
       "kernel.station_mm_along_path_only_mm"},
      {"a negative station", kLine25, {0, 0, 0}, {-1}, Kind::failed,
       "kernel.station_along_path_arc_length_millimetres"},
      {"a station that is not a number", kLine25, {0, 0, 0}, {test::kNaN}, Kind::failed,
       "kernel.station_along_path_arc_length_millimetres"},
      {"a start that is not a number, even with no stations", kLine25, {0, test::kNaN, 0}, {},
       Kind::failed, "kernel.start_path_point_millimetres_given_coordinate"},
  };
  for (const Case& c : cases) {
    KernelError error;
    EXPECT_TRUE(path_stations_from_curves(kWorld, c.path, c.start, c.stations, error).empty())
        << c.name;
    EXPECT_EQ(error.kind, c.kind) << c.name;
    EXPECT_EQ(error.key, c.key) << c.name << ": " << error.message;
  }
  KernelError corner_error;
  path_stations_from_curves(kWorld, corner, {0, 0, 0}, {0}, corner_error);
  ASSERT_TRUE(corner_error.station.has_value());
  // The turn comes after the first line, at 10, on a path of 10 + 5 = 15. The message argument
  // carries the same station as text.
  EXPECT_EQ(corner_error.station->station, 10.0);
  EXPECT_NEAR(corner_error.station->length, 15.0, 1e-9);
  EXPECT_EQ(std::get<std::string>(corner_error.arguments.begin()->value), "10");

  // Asking for no stations also returns no frames, so callers must look at reports_failure to tell
  // that from a refusal.
  KernelError quiet;
  EXPECT_TRUE(path_stations_from_curves(kWorld, kLine25, {0, 0, 0}, {}, quiet).empty());
  EXPECT_FALSE(quiet.reports_failure());

  KernelError spline_error;
  EXPECT_TRUE(path_stations_from_curves(kWorld, {tangled}, {0, 0, 0}, {0}, spline_error).empty());
  // The bad spline has to come back as a reported error, not as an exception escaping the call.
  EXPECT_TRUE(spline_error.reports_failure());
}

}  // namespace
}  // namespace kelvo::kernel
