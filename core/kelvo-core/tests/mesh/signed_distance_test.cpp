// The distance index of a triangle mesh: the weld and the triangles it keeps, the shells and their
// volumes, the tree's boxes and halves, the nearest point and its sign against a brute-force scan,
// and a ray cut into material, void and outside.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>

#include "mesh/signed_distance.hpp"
#include "solid_shapes.hpp"
#include "test_surfaces.hpp"

namespace kelvo {
namespace {

using mesh::ProbeClass;
using mesh::ShelledMesh;
using mesh::SignedDistanceMesh;
using mesh::TriangleFeature;

Vec3 minus(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double length(const Vec3& v) { return std::sqrt(dot3(v, v)); }

mesh::Triangles moved(mesh::Triangles mesh, const Vec3& by) {
  for (std::size_t i = 0; i < mesh.positions.size(); ++i) mesh.positions[i] += by[i % 3];
  return mesh;
}

TEST(SignedDistanceMesh, WeldsBitForBitAndKeepsOnlyTrianglesWithArea) {
  const double one_ulp_up = std::nextafter(1.0, 2.0);
  struct Case {
    const char* what;
    mesh::Triangles input;
    std::size_t positions;
    std::size_t triangles;
  };
  const std::vector<Case> cases = {
      {"-0 and +0 weld", {{0, 0, 0, 1, 0, 0, 0, 1, 0, -0.0, 0, -0.0}, {3, 1, 2}}, 3, 1},
      {"one ulp apart stays apart", {{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, one_ulp_up, 0, 0}, {0, 1, 2, 0, 4, 2}}, 4, 2},
      {"two corners on one welded vertex", {{0, 0, 0, 1, 0, 0, 1, 0, 0}, {0, 1, 2}}, 2, 0},
      {"three in a line", {{0, 0, 0, 1, 1, 1, 2, 2, 2}, {0, 1, 2}}, 3, 0},
      {"fewer than three indices", {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1}}, 3, 0},
      {"an incomplete last triple", {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, 0, 1}}, 3, 1},
      {"an index past the end", {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 3, 0, 1, 2}}, 3, 1},
      {"a corner that is no number", {{0, 0, 0, 1, 0, 0, 0, NAN, 0, 0, 0, 1}, {0, 1, 2, 0, 1, 3}}, 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ShelledMesh built(c.input);
    EXPECT_EQ(built.positions.size(), c.positions);
    ASSERT_EQ(built.triangles.size(), c.triangles);
    EXPECT_EQ(built.face_normals.size(), c.triangles);
    EXPECT_EQ(built.shell_of_triangle.size(), c.triangles);
    EXPECT_EQ(built.nodes.empty(), c.triangles == 0);
    EXPECT_EQ(built.shell_volumes.size(), c.triangles == 0 ? 0u : 1u);
    if (c.triangles == 0) {
      EXPECT_EQ(built.outward_shell_count(), 0u);
      EXPECT_FALSE(built.bvh().nearest_within({0, 0, 0}, INFINITY));
    }
  }
  // The welded positions keep the order of their first vertex, and -0 is stored as +0.
  const SignedDistanceMesh welded(mesh::Triangles{{-0.0, 5, 0, 1, 0, 0, 0.0, 5, 0, 0, 1, 0}, {2, 1, 3}});
  ASSERT_EQ(welded.positions.size(), 3u);
  EXPECT_FALSE(std::signbit(welded.positions[0].x));
  EXPECT_EQ(welded.triangles[0], (std::array<std::uint32_t, 3>{0, 1, 2}));
}

TEST(SignedDistanceMesh, ShellsCountAndTheirVolumesFollowTheWinding) {
  struct Case {
    const char* what;
    mesh::Triangles input;
    std::vector<double> volumes;
    std::uint64_t outward;
    std::uint64_t inward;
  };
  const std::vector<Case> cases = {
      {"a cube", test::cube_surface(10), {1000}, 1, 0},
      {"the cube turned inside out", test::turned_over(test::cube_surface(10)), {-1000}, 0, 1},
      {"a cube with a sealed cavity", test::hollow_cube(20, 2), {8000, -4096}, 1, 1},
      // The second cube's lowest corner is the first's highest: one welded vertex joins them.
      {"two cubes sharing a corner", [] {
         mesh::Triangles two = test::cube_surface(10);
         mesh::append_triangles(two, moved(test::cube_surface(10), {10, 10, 10}));
         return two;
       }(), {2000}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ShelledMesh shelled(c.input);
    ASSERT_EQ(shelled.shell_volumes.size(), c.volumes.size());
    for (std::size_t s = 0; s < c.volumes.size(); ++s) EXPECT_NEAR(shelled.shell_volumes[s], c.volumes[s], 1e-9);
    EXPECT_EQ(shelled.outward_shell_count(), c.outward);
    EXPECT_EQ(shelled.inward_shell_count(), c.inward);
  }
  const ShelledMesh hollow(test::hollow_cube(20, 2));
  for (std::size_t t = 0; t < hollow.triangles.size(); ++t) EXPECT_EQ(hollow.shell_of_triangle[t], t < 12 ? 0u : 1u);
}

TEST(SignedDistanceMesh, PseudoNormalsAtEdgesAndCorners) {
  const SignedDistanceMesh cube(test::cube_surface(10));
  // Triangle 0 (corners 0, 2, 3) and 1 (0, 3, 1) make the flat face z = 0: their shared edge sums
  // both normals, which point the same way.
  const Vec3* diagonal = cube.edge_normals.find(0, 3);
  ASSERT_NE(diagonal, nullptr);
  EXPECT_EQ(*diagonal, (Vec3{0, 0, -2}));
  EXPECT_EQ(cube.edge_normals.find(3, 0), diagonal);
  EXPECT_EQ(cube.edge_normals.find(0, 7), nullptr);
  // 12 face diagonals and 12 cube edges.
  EXPECT_EQ(cube.edge_normals.size(), 18u);
  // At every corner, however its three faces are split, each face adds its normal times pi / 2.
  for (std::uint32_t v = 0; v < 8; ++v) {
    const Vec3 n = cube.vertex_normals[v];
    const Vec3 expected{(v & 1) ? 1.0 : -1.0, (v & 2) ? 1.0 : -1.0, (v & 4) ? 1.0 : -1.0};
    for (std::size_t axis = 0; axis < 3; ++axis) EXPECT_NEAR(n[axis], expected[axis] * std::numbers::pi / 2, 1e-12) << v;
  }
  // Nearest to a point beyond corner 7, the corner's pseudo-normal along the diagonal.
  const std::optional<mesh::NearestHit> hit = cube.bvh().nearest_within({12, 13, 11}, INFINITY);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->point, (Vec3{10, 10, 10}));
  for (std::size_t axis = 0; axis < 3; ++axis) EXPECT_NEAR(hit->normal[axis], 1 / std::sqrt(3.0), 1e-15);
  EXPECT_NEAR(hit->distance, std::sqrt(14.0), 1e-15);
}

// Every node's box is exactly its triangles' box, the leaves' slices are one permutation, and each
// inner node's first child holds the lower half by centroid.
void expect_sound_tree(const SignedDistanceMesh& mesh) {
  std::vector<int> seen(mesh.triangles.size(), 0);
  std::size_t deepest = 0;
  const std::function<void(std::uint32_t, std::size_t, std::vector<std::uint32_t>&)> walk =
      [&](std::uint32_t n, std::size_t depth, std::vector<std::uint32_t>& below) {
        deepest = std::max(deepest, depth);
        const mesh::BvhNode& node = mesh.nodes[n];
        std::vector<std::uint32_t> mine;
        if (node.count > 0) {
          ASSERT_LE(node.count, 4u);
          for (std::uint32_t i = node.first; i < node.first + node.count; ++i) {
            mine.push_back(mesh.triangle_order[i]);
            ++seen[mesh.triangle_order[i]];
          }
        } else {
          std::vector<std::uint32_t> left, right;
          walk(node.first, depth + 1, left);
          walk(node.first + 1, depth + 1, right);
          EXPECT_LE(right.size() - left.size(), 1u);
          Vec3 box_extent = minus(node.max, node.min);
          std::size_t axis = 0;
          if (box_extent.y > box_extent.x) axis = 1;
          if (box_extent.z > box_extent[axis]) axis = 2;
          const auto centroid = [&](std::uint32_t t) {
            const auto& c = mesh.triangles[t];
            return (mesh.positions[c[0]][axis] + mesh.positions[c[1]][axis] + mesh.positions[c[2]][axis]) / 3.0;
          };
          double highest_left = -INFINITY;
          for (std::uint32_t t : left) highest_left = std::max(highest_left, centroid(t));
          for (std::uint32_t t : right) EXPECT_LE(highest_left, centroid(t));
          mine = left;
          mine.insert(mine.end(), right.begin(), right.end());
        }
        Vec3 low{INFINITY, INFINITY, INFINITY}, high{-INFINITY, -INFINITY, -INFINITY};
        for (std::uint32_t t : mine) {
          for (std::uint32_t v : mesh.triangles[t]) {
            for (std::size_t axis = 0; axis < 3; ++axis) {
              low[axis] = std::min(low[axis], mesh.positions[v][axis]);
              high[axis] = std::max(high[axis], mesh.positions[v][axis]);
            }
          }
        }
        EXPECT_EQ(node.min, low);
        EXPECT_EQ(node.max, high);
        below = std::move(mine);
      };
  std::vector<std::uint32_t> all;
  walk(0, 0, all);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(seen.size()));
  EXPECT_LE(deepest, static_cast<std::size_t>(std::ceil(std::log2(mesh.triangles.size() / 4.0))) + 1);
}

TEST(SignedDistanceMesh, TreeSplitsAtTheMedianIntoExactBoxes) {
  const mesh::Triangles cube = test::cube_surface(10);
  mesh::Triangles four = cube;
  four.triangles.resize(12);
  const SignedDistanceMesh leaf(four);
  ASSERT_EQ(leaf.nodes.size(), 1u);
  EXPECT_EQ(leaf.nodes[0].count, 4u);

  mesh::Triangles five = cube;
  five.triangles.resize(15);
  const SignedDistanceMesh split(five);
  ASSERT_EQ(split.nodes.size(), 3u);
  EXPECT_EQ(split.nodes[0].count, 0u);
  EXPECT_EQ(split.nodes[0].first, 1u);
  EXPECT_EQ(split.nodes[1].count, 2u);
  EXPECT_EQ(split.nodes[2].count, 3u);
  expect_sound_tree(split);

  // 2 * 100 * 50 = 9,800 triangles.
  const SignedDistanceMesh sphere(test::sphere_surface(10, 100, 50));
  ASSERT_EQ(sphere.triangles.size(), 9800u);
  expect_sound_tree(sphere);
}

TEST(SignedDistanceMesh, NearestPointMatchesEveryTriangleAndItsSignTellsInsideFromOut) {
  const mesh::Triangles surface = test::sphere_surface(10, 40, 26);  // 2,000 triangles
  const SignedDistanceMesh sphere(surface);
  ASSERT_EQ(sphere.triangles.size(), 2000u);
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> coordinate(-13, 13);
  int inside = 0;
  for (int trial = 0; trial < 10000; ++trial) {
    const Vec3 p{coordinate(random), coordinate(random), coordinate(random)};
    double best = INFINITY;
    bool within_every_face = true;  // the faceted sphere is convex
    for (std::size_t t = 0; t < sphere.triangles.size(); ++t) {
      const auto& c = sphere.triangles[t];
      const Vec3 q =
          mesh::closest_point_on_triangle(p, sphere.positions[c[0]], sphere.positions[c[1]], sphere.positions[c[2]]).point;
      best = std::min(best, length(minus(p, q)));
      within_every_face = within_every_face && dot3(minus(p, sphere.positions[c[0]]), sphere.face_normals[t]) < 0;
    }
    const std::optional<mesh::NearestHit> hit = sphere.bvh().nearest_within(p, INFINITY);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, best, 1e-12);
    EXPECT_NEAR(length(minus(p, hit->point)), hit->distance, 1e-12);
    const bool in = dot3(minus(p, hit->point), hit->normal) < 0;
    EXPECT_EQ(in, within_every_face) << p.x << " " << p.y << " " << p.z;
    inside += in;
    // Bounded: found exactly when the nearest point is strictly nearer than the bound.
    EXPECT_EQ(sphere.bvh().nearest_within(p, best * (1 + 1e-9)).has_value(), true);
    EXPECT_FALSE(sphere.bvh().nearest_within(p, best * (1 - 1e-9)));
  }
  EXPECT_GT(inside, 1000);
}

// A tree a hundred levels deep, each level's nearer child the rest of the chain: the walk holds
// every farther leaf while it goes down, and still reaches the nearest triangle at the bottom.
TEST(SignedDistanceMesh, ADeepTreeIsWalkedToItsBottom) {
  mesh::Triangles row;
  constexpr std::uint32_t kCount = 100;
  for (std::uint32_t i = 0; i < kCount; ++i) {
    const double x = 2.0 * (kCount - i);
    row.positions.insert(row.positions.end(), {x, 0, 0, x + 1, 0, 0, x, 1, 0});
    row.triangles.insert(row.triangles.end(), {3 * i, 3 * i + 1, 3 * i + 2});
  }
  SignedDistanceMesh chain(row);
  ASSERT_EQ(chain.triangles.size(), kCount);
  // Node 2k holds triangles k and on; its children are the leaf of triangle k and node 2k + 2.
  chain.nodes.assign(2 * kCount - 1, {});
  for (std::uint32_t i = 0; i < kCount; ++i) chain.triangle_order[i] = i;
  for (std::uint32_t k = 0; k < kCount; ++k) {
    const double x = 2.0 * (kCount - k);
    const std::uint32_t leaf = k + 1 < kCount ? 2 * k + 1 : 2 * k;
    chain.nodes[leaf] = {{x, 0, 0}, {x + 1, 1, 0}, k, 1};
    if (k + 1 < kCount) chain.nodes[2 * k] = {{2.0, 0, 0}, {x + 1, 1, 0}, 2 * k + 1, 0};
  }
  const std::optional<mesh::NearestHit> hit = chain.bvh().nearest_within({0, 0.5, 0}, INFINITY);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->triangle, kCount - 1);
  EXPECT_EQ(hit->point, (Vec3{2, 0.5, 0}));
}

TEST(SignedDistanceMesh, ClosestPointsNameTheirFeature) {
  const Vec3 a{0, 0, 0}, b{4, 0, 0}, c{0, 4, 0};
  struct Case {
    Vec3 p;
    Vec3 point;
    TriangleFeature feature;
  };
  for (const Case& k : {Case{{1, 1, 3}, {1, 1, 0}, TriangleFeature::face}, Case{{-1, -1, 0}, a, TriangleFeature::corner_a},
                        Case{{6, -1, 1}, b, TriangleFeature::corner_b}, Case{{-1, 6, 0}, c, TriangleFeature::corner_c},
                        Case{{2, -3, 0}, {2, 0, 0}, TriangleFeature::edge_ab}, Case{{3, 3, 0}, {2, 2, 0}, TriangleFeature::edge_bc},
                        Case{{-2, 1, 5}, {0, 1, 0}, TriangleFeature::edge_ca}}) {
    const mesh::TrianglePoint q = mesh::closest_point_on_triangle(k.p, a, b, c);
    EXPECT_EQ(q.point, k.point);
    EXPECT_EQ(q.feature, k.feature);
  }
}

TEST(ShelledMesh, RaysRunThroughMaterialVoidAndOutside) {
  const ShelledMesh hollow(test::hollow_cube(20, 2));
  struct Expected {
    double start, end;
    ProbeClass kind;
  };
  const std::vector<Expected> expected = {{0, 5, ProbeClass::outside},
                                          {5, 7, ProbeClass::material},
                                          {7, 23, ProbeClass::void_space},
                                          {23, 25, ProbeClass::material},
                                          {25, 30, ProbeClass::outside}};
  // Through the middle of the faces, and through the centre, on the diagonal edge (y = z) each face
  // is split along, where each crossing meets two triangles at one point.
  for (const Vec3& origin : {Vec3{-5, 12, 6}, Vec3{-5, 10, 10}, Vec3{-5, 7, 7}}) {
    const std::vector<mesh::ProbeRun> runs = hollow.classify_ray(origin, {2, 0, 0}, 30);
    ASSERT_EQ(runs.size(), expected.size());
    for (std::size_t r = 0; r < runs.size(); ++r) {
      EXPECT_NEAR(runs[r].start, expected[r].start, 1e-12);
      EXPECT_NEAR(runs[r].end, expected[r].end, 1e-12);
      EXPECT_EQ(runs[r].run_class, expected[r].kind);
    }
  }
  // A segment from one face to the opposite one meets both: t = 0 and t = length are hits.
  const std::vector<mesh::RayHit> hits = hollow.bvh().ray_hits({0, 12, 6}, {1, 0, 0}, 20);
  ASSERT_EQ(hits.size(), 4u);
  EXPECT_EQ(hits.front().t, 0);
  EXPECT_EQ(hits.back().t, 20);
  const std::vector<mesh::RayHit> diagonal = hollow.bvh().ray_hits({-5, 7, 7}, {1, 0, 0}, 30);
  ASSERT_EQ(diagonal.size(), 8u);
  EXPECT_NEAR(diagonal[0].t, diagonal[1].t, 1e-12);
  EXPECT_LT(diagonal[0].triangle, diagonal[1].triangle);

  EXPECT_TRUE(hollow.classify_ray({0, 0, 0}, {0, 0, 0}, 10).empty());
  EXPECT_TRUE(hollow.classify_ray({0, 0, 0}, {1, 0, 0}, 0).empty());
  const std::vector<std::vector<mesh::ProbeRun>> probed =
      hollow.probe({{{-5, 10, 10}, {1, 0, 0}, 30}, {{-5, 30, 10}, {1, 0, 0}, 30}});
  ASSERT_EQ(probed.size(), 2u);
  EXPECT_EQ(probed[0].size(), 5u);
  ASSERT_EQ(probed[1].size(), 1u);
  EXPECT_EQ(probed[1][0].run_class, ProbeClass::outside);
}

}  // namespace
}  // namespace kelvo
