// The drain-site probe and search on a 20 mm cube hollowed to a 2 mm wall, as an exact solid and as
// a mesh of its twelve outer and twelve inner triangles: the same verdicts, sites and holes on both,
// the rod a mesh is drilled with, and the shared kernel prober answering as the bare kernel does.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "feature/drain_sites.hpp"
#include "kernel/combine.hpp"
#include "kernel/mesh_measures.hpp"
#include "kernel/primitives.hpp"
#include "kernel/probe.hpp"
#include "mesh/signed_distance.hpp"

namespace kelvo::feature {
namespace {

kernel::Solid hollow_cube() {
  kernel::KernelError error;
  const kernel::Solid outer = kernel::make_box({0, 0, 0}, 20, 20, 20, error);
  const kernel::Solid cavity = kernel::make_box({2, 2, 2}, 16, 16, 16, error);
  kernel::Solid hollow = kernel::combine_without_history(outer, cavity, kernel::combine_cut, error);
  EXPECT_FALSE(error.reports_failure()) << error.message;
  return hollow;
}

// A box's twelve triangles facing out of it, or into it when `inward`.
void add_block(mesh::Triangles& mesh, const Vec3& low, double side, bool inward) {
  const auto first = static_cast<std::uint32_t>(mesh.positions.size() / 3);
  for (int i = 0; i < 8; ++i) {
    mesh.positions.insert(mesh.positions.end(),
                          {low.x + side * (i & 1), low.y + side * ((i >> 1) & 1), low.z + side * ((i >> 2) & 1)});
  }
  const std::uint32_t outward[] = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                                   2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
  for (std::size_t t = 0; t < 36; t += 3) {
    mesh.triangles.insert(mesh.triangles.end(), {first + outward[t], first + outward[t + (inward ? 2 : 1)],
                                                 first + outward[t + (inward ? 1 : 2)]});
  }
}

mesh::Triangles hollow_cube_mesh() {
  mesh::Triangles mesh;
  add_block(mesh, {0, 0, 0}, 20, false);
  add_block(mesh, {2, 2, 2}, 16, true);
  return mesh;
}

struct BothRoads : ::testing::Test {
  kernel::Solid solid = hollow_cube();
  mesh::ShelledMesh shelled{hollow_cube_mesh()};
  std::vector<std::pair<const char*, std::unique_ptr<DrainGeometry>>> roads() {
    std::vector<std::pair<const char*, std::unique_ptr<DrainGeometry>>> made;
    made.emplace_back("exact", exact_drain_geometry(solid));
    made.emplace_back("unshared exact", unshared_exact_drain_geometry(solid));
    made.emplace_back("mesh", mesh_drain_geometry(shelled));
    return made;
  }
};

void expect_point(const Vec3& p, const Vec3& q, double tolerance = 1e-9) {
  EXPECT_NEAR(p.x, q.x, tolerance);
  EXPECT_NEAR(p.y, q.y, tolerance);
  EXPECT_NEAR(p.z, q.z, tolerance);
}

TEST_F(BothRoads, TheProbeJudgesEachPointAlikeOnBothRoads) {
  ASSERT_EQ(shelled.inward_shell_count(), 1u);
  ASSERT_EQ(shelled.outward_shell_count(), 1u);
  const double reach = drain_reach(Box{{0, 0, 0}, {20, 20, 20}}, 1.5);
  EXPECT_NEAR(reach, std::sqrt(1200.0) + 1 + 3 + 1, 1e-12);
  struct Case {
    Vec3 point;
    DrainVerdict verdict;
  };
  const Case cases[] = {{{10, 10, 0}, DrainVerdict::placed},
                        {{10, 10, -1.5}, DrainVerdict::placed},  // exactly a radius away is on the skin
                        {{10, 10, -1.5001}, DrainVerdict::off_skin},
                        {{10, 10, 2}, DrainVerdict::inside_void},
                        {{1, 10, 0}, DrainVerdict::no_void_behind},
                        {{3, 10, 0}, DrainVerdict::void_edge},
                        {{3.6, 10, 0}, DrainVerdict::placed},  // the rim just inside the void's edge
                        {{10, 10, 20}, DrainVerdict::placed}};
  for (auto& [road, geometry] : roads()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(road) + " at " + std::to_string(c.point.x) + ", " + std::to_string(c.point.z));
      kernel::KernelError error;
      const DrainSiteProbe probe = probe_drain_site(*geometry, c.point, 1.5, reach, error);
      ASSERT_FALSE(error.reports_failure()) << error.message;
      EXPECT_EQ(probe.verdict, c.verdict);
      if (c.verdict != DrainVerdict::placed) continue;
      const bool top = c.point.z > 10;
      expect_point(probe.hole.at, {c.point.x, c.point.y, top ? 20.0 : 0.0});
      expect_point(probe.hole.axis, {0, 0, top ? -1.0 : 1.0});
      EXPECT_NEAR(probe.hole.wall, 2, 1e-9);
      // Half a millimetre outside, two through the wall, half into the void.
      EXPECT_NEAR(probe.hole.length, 3, 1e-9);
    }
  }
}

TEST_F(BothRoads, TheSearchFindsTheSameTwoSitesOnTheFloorOnBothRoads) {
  const Box bounds{{0, 0, 0}, {20, 20, 20}};
  const DrainSearchFrame frame = drain_search_frame(bounds, {0, 0, -1}, 3, 2);
  expect_point(frame.u_axis, {0, -1, 0});
  expect_point(frame.v_axis, {-1, 0, 0});
  EXPECT_EQ(frame.extent, 20);
  for (auto& [road, geometry] : roads()) {
    SCOPED_TRACE(road);
    kernel::KernelError error;
    // Every ray through the void gives a candidate on one floor: 12 by 12 of the 16 by 16 rays.
    const std::vector<DrainCandidate> candidates = drain_candidates(*geometry, frame, error);
    ASSERT_EQ(candidates.size(), 144u);
    for (const DrainCandidate& candidate : candidates) EXPECT_EQ(candidate.floor, candidates[0].floor);
    EXPECT_NEAR(candidates[0].floor, -2, 1e-12);
    EXPECT_EQ(candidates[0].ray, 34);
    expect_point(candidates[0].point, {16.875, 16.875, 0});

    const std::vector<DrainSiteProbe> sites = search_drain_sites(*geometry, frame, error);
    ASSERT_FALSE(error.reports_failure()) << error.message;
    ASSERT_EQ(sites.size(), 2u);
    // The first placed in grid order (its rim clear of the void's edge), then the farthest probed.
    expect_point(sites[0].hole.at, {15.625, 15.625, 0});
    expect_point(sites[1].hole.at, {4.375, 4.375, 0});
    for (const DrainSiteProbe& site : sites) expect_point(site.hole.axis, {0, 0, 1});

    // Holes wider than three of them fit only one; one wider than the void none.
    EXPECT_EQ(search_drain_sites(*geometry, drain_search_frame(bounds, {0, 0, -1}, 6, 4), error).size(), 1u);
    EXPECT_TRUE(search_drain_sites(*geometry, drain_search_frame(bounds, {0, 0, -1}, 17, 2), error).empty());
    // Sideways the frame is built across y, since down lies along x.
    const DrainSearchFrame side = drain_search_frame(bounds, {-1, 0, 0}, 3, 1);
    expect_point(side.u_axis, {0, 0, -1});
    const std::vector<DrainSiteProbe> wall = search_drain_sites(*geometry, side, error);
    ASSERT_EQ(wall.size(), 1u);
    EXPECT_NEAR(wall[0].hole.at.x, 0, 1e-9);
    expect_point(wall[0].hole.axis, {1, 0, 0});
  }
}

TEST(DrainRod, IsAClosedInscribedPrismFacingOutWithTheFramesFirstCornerAlongY) {
  const DrainHole hole{{10, 10, 0}, {0, 0, 1}, 3, 2};
  const mesh::Triangles rod = drain_tool_mesh(hole, 1.5);
  ASSERT_EQ(rod.positions.size(), 98u * 3);
  ASSERT_EQ(rod.triangles.size(), 192u * 3);
  expect_point({rod.positions[0], rod.positions[1], rod.positions[2]}, {10, 10, -0.5}, 1e-15);
  expect_point({rod.positions[3], rod.positions[4], rod.positions[5]}, {10, 10, 2.5}, 1e-15);
  expect_point({rod.positions[6], rod.positions[7], rod.positions[8]}, {10, 11.5, -0.5}, 1e-15);
  // The second corner 7.5 degrees on, towards -x.
  const double step = std::numbers::pi / 24;
  expect_point({rod.positions[12], rod.positions[13], rod.positions[14]},
               {10 - 1.5 * std::sin(step), 10 + 1.5 * std::cos(step), -0.5}, 1e-12);
  const kernel::MeshMeasure measure = kernel::mesh_measure(rod.positions, rod.triangles);
  EXPECT_TRUE(measure.closed);
  ASSERT_TRUE(measure.volume);
  EXPECT_NEAR(*measure.volume, 24 * 1.5 * 1.5 * std::sin(step) * 3, 1e-9);
  const DrainFrame across = drain_frame({1, 0, 0});
  expect_point(across.x, {0, 0, 1});
}

// The prober a command keeps answers every question as a fresh kernel call does, in any order.
TEST(SharedProber, AnswersAsTheBareKernelDoes) {
  kernel::KernelError error;
  kernel::Solid body = hollow_cube();
  const kernel::Solid post = kernel::make_cylinder({10, 10, 20}, 3, 5, error);
  body = kernel::combine_without_history(body, post, kernel::combine_fuse, error);
  ASSERT_FALSE(error.reports_failure());
  kernel::Prober prober(body.shape);
  const std::vector<Vec3> points = {{10, 10, -1}, {10, 10, 2}, {13, 10, 24}, {-3, 25, 7}, {10, 10, 10}, {2, 2, 2}};
  for (int round = 0; round < 2; ++round) {
    for (const Vec3& p : points) {
      kernel::KernelError shared_error;
      kernel::KernelError bare_error;
      const kernel::NearestFacePoint shared = prober.nearest_face_point(p, shared_error);
      const kernel::NearestFacePoint bare = kernel::nearest_face_point(body.shape, p, bare_error);
      EXPECT_EQ(shared.face, bare.face);
      EXPECT_EQ(shared.point, bare.point);
      EXPECT_EQ(shared.normal, bare.normal);
      EXPECT_EQ(shared.distance, bare.distance);
      EXPECT_EQ(shared.on_outer_shell, bare.on_outer_shell);
      const std::vector<kernel::ProbeRay> rays = {{p, {0, 0, 1}, 40}, {p, {1, 1, 0}, 30}};
      EXPECT_EQ(prober.probe(rays, shared_error), kernel::probe(body.shape, rays, bare_error));
    }
  }
  const std::vector<kernel::ProbeRay> bad = {{{0, 0, 0}, {0, 0, 0}, 1}};
  EXPECT_TRUE(prober.probe(bad, error).empty());
  EXPECT_EQ(error.kind, kernel::KernelError::Kind::invalid_argument);
}

}  // namespace
}  // namespace kelvo::feature
