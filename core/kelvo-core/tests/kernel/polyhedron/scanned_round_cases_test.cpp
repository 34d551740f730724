// Exact solids meshed as body.to_mesh meshes them and read back by the scan fitter: balls ground
// flat on several sides, round faces running into or out of balls, and holes drilled across shafts
// come back as the records the kernel builds them from, their corners exactly where their faces
// meet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "mesh/mesh_planes.hpp"
#include "scanned_shapes.hpp"

namespace kelvo::kernel::scanned_round_cases_test {

using mesh::MeshPlanes;
using mesh::MeshPlanesStatus;
using test::ball_cut_by;

using test::fitted_scan;

double off_plane(const mesh::FlatFace& face, const Point3& p) { return std::abs(dot3(face.normal, p) - face.offset); }
double off_sphere(const mesh::Sphere& sphere, const Point3& p) {
  const Vec3 w{p.x - sphere.centre.x, p.y - sphere.centre.y, p.z - sphere.centre.z};
  return std::abs(std::sqrt(dot3(w, w)) - sphere.radius);
}
double distance(const Point3& a, const Point3& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

// The flat face whose normal is `normal`.
const mesh::FlatFace* facing(const MeshPlanes& fit, const Vec3& normal) {
  for (const mesh::FlatFace& face : fit.flat_faces) {
    if (dot3(face.normal, normal) > 0.999) return &face;
  }
  return nullptr;
}

// The corners of a face's loops that are not whole circles.
std::vector<Point3> corners_of(const std::vector<std::vector<Point3>>& loops) {
  std::vector<Point3> out;
  for (const auto& loop : loops) {
    if (loop.size() > 1) out.insert(out.end(), loop.begin(), loop.end());
  }
  return out;
}

// The axial positions of a round face's two end caps, low first.
std::pair<double, double> cap_positions(const mesh::RoundFace& face, const Vec3& along) {
  const double a = dot3(face.cap_planes[0].point, along);
  const double b = dot3(face.cap_planes[1].point, along);
  return {std::min(a, b), std::max(a, b)};
}

TEST(ScannedGroundSpheres, EachCutIsAWholeCircleOrArcsBetweenCornersOnBothPlanesAndTheSphere) {
  // Three cuts apart from one another: three loops of a whole circle each.
  const MeshPlanes three = fitted_scan(ball_cut_by({{gp::DX(), 8}, {gp::DY(), 8}, {gp::DZ(), 8}}));
  ASSERT_EQ(three.status, MeshPlanesStatus::fitted) << three.reason.key;
  ASSERT_EQ(three.spheres.size(), 1u);
  EXPECT_EQ(three.flat_faces.size(), 3u);
  EXPECT_TRUE(three.round_faces.empty());
  EXPECT_LE(three.max_deviation, 0.01);
  const mesh::Sphere& ball = three.spheres[0];
  ASSERT_EQ(ball.loops.size(), 3u);
  for (std::size_t l = 0; l < 3; ++l) {
    ASSERT_EQ(ball.loops[l].size(), 1u);
    ASSERT_EQ(ball.loop_edges[l].size(), 1u);
    EXPECT_TRUE(ball.loop_edges[l][0].is_curve);
    EXPECT_NEAR(ball.loop_edges[l][0].radius, 6.0, 1e-6);
    EXPECT_LE(off_sphere(ball, ball.loops[l][0]), 1e-9);
  }
  EXPECT_TRUE(ball.notches.empty());
  EXPECT_TRUE(ball.rounds_met.empty());
  EXPECT_FALSE(ball.hole);
  for (const mesh::FlatFace& flat : three.flat_faces) {
    ASSERT_EQ(flat.loops.size(), 1u);
    EXPECT_EQ(flat.loops[0].size(), 1u);
    EXPECT_NEAR(flat.loop_edges[0][0].radius, 6.0, 1e-6);
  }

  // Two cuts that cross: one loop of two arcs, its corners where the planes' common line meets the
  // sphere, each on the root nearer its own scanned corner.
  const MeshPlanes two = fitted_scan(ball_cut_by({{gp::DX(), 6}, {gp::DY(), 6}}));
  ASSERT_EQ(two.status, MeshPlanesStatus::fitted) << two.reason.key;
  ASSERT_EQ(two.spheres.size(), 1u);
  const mesh::Sphere& crossed = two.spheres[0];
  ASSERT_EQ(crossed.loops.size(), 1u);
  ASSERT_EQ(crossed.loops[0].size(), 2u);
  EXPECT_EQ(two.corner_count, 2u);
  const double z = std::sqrt(28.0);
  std::set<int> sides;
  for (const Point3& p : crossed.loops[0]) {
    for (const mesh::FlatFace& flat : two.flat_faces) EXPECT_LE(off_plane(flat, p), 1e-9);
    EXPECT_LE(off_sphere(crossed, p), 1e-9);
    EXPECT_LT(distance(p, {6, 6, p.z > 0 ? z : -z}), 0.01);
    sides.insert(p.z > 0 ? 1 : -1);
  }
  EXPECT_EQ(sides.size(), 2u);
  for (const mesh::FlatFace& flat : two.flat_faces) {
    const std::vector<Point3> corners = corners_of(flat.loops);
    ASSERT_EQ(corners.size(), 2u);
    for (const Point3& p : corners) {
      EXPECT_TRUE(std::find(crossed.loops[0].begin(), crossed.loops[0].end(), p) != crossed.loops[0].end());
    }
  }
}

TEST(ScannedGroundSpheres, AVGrooveIsOneNotchOfItsTwoPlanes) {
  const MeshPlanes grooved = fitted_scan(test::grooved_ball_shape());
  ASSERT_EQ(grooved.status, MeshPlanesStatus::fitted) << grooved.reason.key;
  ASSERT_EQ(grooved.spheres.size(), 1u);
  const mesh::Sphere& ball = grooved.spheres[0];
  ASSERT_EQ(ball.notches.size(), 1u);
  const std::vector<mesh::PlaneItem>& notch = ball.notches[0];
  ASSERT_EQ(notch.size(), 2u);
  // Cut away where every plane of the notch agrees: inside the groove, and nowhere on the ball.
  const auto in_notch = [&](const Point3& p) {
    return std::all_of(notch.begin(), notch.end(), [&](const mesh::PlaneItem& plane) {
      return dot3(plane.normal, {p.x - plane.point.x, p.y - plane.point.y, p.z - plane.point.z}) > 0.0;
    });
  };
  EXPECT_TRUE(in_notch({0, 0, 9}));
  for (const Point3& kept : {Point3{0, 0, -10}, Point3{-9, 0, 4}, Point3{9, 0, 4}, Point3{0, 0, 3}}) {
    EXPECT_FALSE(in_notch(kept)) << kept.x << " " << kept.z;
  }
  ASSERT_EQ(ball.loops.size(), 1u);
  EXPECT_EQ(ball.loops[0].size(), 2u);
  for (const Point3& p : ball.loops[0]) EXPECT_NEAR(std::abs(p.y), std::sqrt(84.0), 0.01);
}

TEST(ScannedRoundFacesMeetingSpheres, ABoreOffTheCentreRunsWholeAcrossTheBallAndOneUnitBeyond) {
  const MeshPlanes cylinder = fitted_scan(test::bored_ball_shape());
  const MeshPlanes cone = fitted_scan(test::cone_bored_ball_shape());
  for (const MeshPlanes* fit : {&cylinder, &cone}) {
    const MeshPlanes& bored = *fit;
    ASSERT_EQ(bored.status, MeshPlanesStatus::fitted) << bored.reason.key;
    ASSERT_EQ(bored.round_faces.size(), 1u);
    ASSERT_EQ(bored.spheres.size(), 1u);
    const mesh::RoundFace& bore = bored.round_faces[0];
    EXPECT_TRUE(bore.hole);
    EXPECT_GE(bore.slope, 0.0);
    EXPECT_NEAR(bore.span, 2 * M_PI, 1e-12);
    EXPECT_NEAR(bore.axial_max, 22.0, 1e-6);
    EXPECT_NEAR(std::abs(bore.axis.z), 1.0, 1e-9);
    EXPECT_EQ(bored.spheres[0].rounds_met, std::vector<std::uint64_t>{0});
    EXPECT_TRUE(bored.spheres[0].loops.empty());
    EXPECT_FALSE(bored.spheres[0].hole);
  }
  EXPECT_NEAR(cylinder.round_faces[0].radius, 2.0, 1e-6);
  EXPECT_EQ(cylinder.round_faces[0].slope, 0.0);
  EXPECT_GT(cone.round_faces[0].slope, 0.0);
}

// A face whose flat end runs into the ball: the end circle's two corners lie on the sphere, and the
// face reaches past the ball when it is a hole, to the ball's centre when it is a peg.
TEST(ScannedRoundFacesMeetingSpheres, AFlatEndRunningIntoTheBallHasItsTwoCornersOnTheSphere) {
  struct Case {
    const char* name;
    TopoDS_Shape shape;
    Point3 axis_point;  // of the round face, on z = 0
    double end;         // the height of its flat end
    bool hole;
    std::pair<double, double> reach;
  };
  const std::vector<Case> cases = {
      {"a hole breaking out through the ball", test::ball_hole_breaking_out_shape(), {8.5, 0, 0}, 5, true, {5, 11}},
      {"a peg whose top runs into the ball", test::pegged_ball_shape(), {4, 0, 0}, 9.5, false, {0, 9.5}},
  };
  for (const Case& c : cases) {
    const MeshPlanes fit = fitted_scan(c.shape);
    ASSERT_EQ(fit.status, MeshPlanesStatus::fitted) << c.name << " " << fit.reason.key;
    ASSERT_EQ(fit.round_faces.size(), 1u) << c.name;
    ASSERT_EQ(fit.spheres.size(), 1u) << c.name;
    const mesh::RoundFace& round = fit.round_faces[0];
    EXPECT_EQ(round.hole, c.hole) << c.name;
    const auto [low, high] = cap_positions(round, {0, 0, 1});
    EXPECT_NEAR(low, c.reach.first, 1e-6) << c.name;
    EXPECT_NEAR(high, c.reach.second, 1e-6) << c.name;
    const mesh::FlatFace* end = facing(fit, {0, 0, 1});
    ASSERT_NE(end, nullptr) << c.name;
    const std::vector<Point3> corners = corners_of(end->loops);
    ASSERT_EQ(corners.size(), 2u) << c.name;
    for (const Point3& p : corners) {
      EXPECT_LE(off_plane(*end, p), 1e-9) << c.name;
      EXPECT_LE(off_sphere(fit.spheres[0], p), 1e-9) << c.name;
      EXPECT_NEAR(std::hypot(p.x - c.axis_point.x, p.y - c.axis_point.y), 2.0, 1e-6) << c.name;
    }
    EXPECT_EQ(fit.spheres[0].rounds_met, std::vector<std::uint64_t>{0}) << c.name;
  }
}

TEST(ScannedCrossHoles, AHoleReachesPastTheShaftUnlessItsFlatBottomClosesIt) {
  const MeshPlanes through = fitted_scan(test::cross_holed_shaft_shape());
  ASSERT_EQ(through.status, MeshPlanesStatus::fitted) << through.reason.key;
  ASSERT_EQ(through.round_faces.size(), 2u);
  EXPECT_EQ(through.corner_count, 0u);
  const std::size_t hole = through.round_faces[0].hole ? 0 : 1;
  const std::size_t shaft = 1 - hole;
  const mesh::RoundFace& bore = through.round_faces[hole];
  EXPECT_TRUE(bore.hole);
  EXPECT_FALSE(through.round_faces[shaft].hole);
  EXPECT_NEAR(bore.radius, 3.0, 1e-6);
  EXPECT_EQ(bore.crossings, std::vector<std::uint64_t>{shaft});
  EXPECT_EQ(through.round_faces[shaft].crossings, std::vector<std::uint64_t>{hole});
  // The shaft's radius plus one past the hole's farthest facets on either side.
  const auto [low, high] = cap_positions(bore, {0, 1, 0});
  EXPECT_NEAR(low, -21.0, 0.01);
  EXPECT_NEAR(high, 21.0, 0.01);

  const MeshPlanes blind = fitted_scan(test::blind_holed_shaft_shape());
  ASSERT_EQ(blind.status, MeshPlanesStatus::fitted) << blind.reason.key;
  ASSERT_EQ(blind.round_faces.size(), 2u);
  const std::size_t drilled = blind.round_faces[0].hole ? 0 : 1;
  const auto [bottom, mouth] = cap_positions(blind.round_faces[drilled], {1, 0, 0});
  EXPECT_NEAR(bottom, 2.0, 1e-6);
  EXPECT_NEAR(mouth, 21.0, 0.01);
  // The flat bottom is the whole circle of the hole.
  const mesh::FlatFace* end = facing(blind, {1, 0, 0});
  ASSERT_NE(end, nullptr);
  ASSERT_EQ(end->loops.size(), 1u);
  ASSERT_EQ(end->loops[0].size(), 1u);
  EXPECT_TRUE(end->loop_edges[0][0].is_curve);
  EXPECT_NEAR(end->loop_edges[0][0].radius, 3.0, 1e-6);
  EXPECT_NEAR(end->loops[0][0].x, 2.0, 1e-9);
}

}  // namespace kelvo::kernel::scanned_round_cases_test
