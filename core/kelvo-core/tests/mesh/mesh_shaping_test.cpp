// Decimation and remeshing of triangle meshes, and the grid that finds the closest surface point.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <tuple>

#include "mesh/decimate.hpp"
#include "mesh/remesh.hpp"
#include "mesh/signed_distance.hpp"
#include "mesh/solid.hpp"
#include "solid_shapes.hpp"
#include "surface_checks.hpp"
#include "test_surfaces.hpp"

namespace kelvo {
namespace {

using mesh::Triangles;

std::uint64_t triangle_count(const Triangles& m) { return m.triangles.size() / 3; }

bool closed(const Triangles& m) { return test::count_surface(m.positions, m.triangles).closed_oriented; }

// Every result position that is not one of the input's, bit for bit.
std::set<std::tuple<double, double, double>> positions_of(const Triangles& m) {
  std::set<std::tuple<double, double, double>> out;
  for (std::size_t i = 0; i + 2 < m.positions.size(); i += 3) out.insert({m.positions[i], m.positions[i + 1], m.positions[i + 2]});
  return out;
}

TEST(Decimate, RefusesBrokenIndexListsAndKeepsWhatItMayNotCollapse) {
  mesh::DecimateStats stats;
  const Triangles cube = test::cube_surface(10);
  Triangles partial = cube;
  partial.triangles.push_back(0);
  EXPECT_FALSE(mesh::decimate(partial.positions, partial.triangles, 1, stats));
  Triangles past_end = cube;
  past_end.triangles.back() = 8;
  EXPECT_FALSE(mesh::decimate(past_end.positions, past_end.triangles, 1, stats));

  // A closed tetrahedron: every collapse would flatten it.
  const Triangles tetrahedron{{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}};
  ASSERT_TRUE(mesh::decimate(tetrahedron.positions, tetrahedron.triangles, 1, stats));
  EXPECT_EQ(stats.collapses, 0u);
  EXPECT_EQ(triangle_count(stats.mesh), 4u);

  // Two triangles apart: every corner is on an open edge.
  const Triangles apart = test::taken_apart(cube);
  ASSERT_TRUE(mesh::decimate(apart.positions, {0, 1, 2, 6, 7, 8}, 1, stats));
  EXPECT_EQ(stats.fixed_corners, 6u);
  EXPECT_EQ(stats.collapses, 0u);

  // A target at or above the count: the welded input, unused vertices gone, -0 read as +0.
  Triangles signed_zero = cube;
  signed_zero.positions.insert(signed_zero.positions.end(), {-0.0, -0.0, -0.0, 5, 5, 5});
  signed_zero.triangles[0] = 8;  // the corner at the origin again, as -0
  ASSERT_TRUE(mesh::decimate(signed_zero.positions, signed_zero.triangles, 12, stats));
  EXPECT_EQ(stats.collapses, 0u);
  EXPECT_EQ(stats.mesh.positions.size(), 24u);
  EXPECT_TRUE(closed(stats.mesh));
  EXPECT_FALSE(std::signbit(stats.mesh.positions[0]));
}

TEST(Decimate, AFlatSheetMeltsWithoutMovingACornerOrLosingItsRim) {
  const Triangles sheet = test::flat_sheet(10, 1.0);
  mesh::DecimateStats stats;
  ASSERT_TRUE(mesh::decimate(sheet.positions, sheet.triangles, 20, stats));
  EXPECT_GT(stats.collapses, 0u);
  EXPECT_EQ(stats.fixed_corners, 40u);
  const auto before = positions_of(sheet);
  for (const auto& p : positions_of(stats.mesh)) EXPECT_TRUE(before.contains(p));
  // The 40 rim corners are all still there.
  std::size_t rim = 0;
  for (const auto& [x, y, z] : positions_of(stats.mesh)) rim += (x == 0 || y == 0 || x == 10 || y == 10) ? 1 : 0;
  EXPECT_EQ(rim, 40u);
}

TEST(Decimate, AClosedSphereHalvesStaysClosedAndRepeatsBitForBit) {
  const Triangles sphere = test::sphere_surface(10, 32, 16);
  const std::uint64_t n = triangle_count(sphere);
  for (const std::uint64_t target : {n / 2, std::uint64_t{51}}) {
    mesh::DecimateStats first, second;
    ASSERT_TRUE(mesh::decimate(sphere.positions, sphere.triangles, target, first));
    ASSERT_TRUE(mesh::decimate(sphere.positions, sphere.triangles, target, second));
    EXPECT_EQ(first.mesh, second.mesh);
    EXPECT_EQ(first.triangles_before, n);
    EXPECT_LE(triangle_count(first.mesh), target);
    EXPECT_GE(triangle_count(first.mesh) + 1, target);
    EXPECT_EQ(first.collapses, (n - triangle_count(first.mesh)) / 2);
    EXPECT_TRUE(closed(first.mesh));
  }
  // Corners that were kept where they were keep their exact input coordinates: every result
  // position is either an input position or lies inside the sphere's hull near its surface.
  mesh::DecimateStats stats;
  ASSERT_TRUE(mesh::decimate(sphere.positions, sphere.triangles, n / 2, stats));
  const auto input = positions_of(sphere);
  std::size_t kept = 0;
  for (const auto& [x, y, z] : positions_of(stats.mesh)) {
    kept += input.contains({x, y, z}) ? 1 : 0;
    EXPECT_NEAR(std::sqrt(x * x + y * y + z * z), 10, 0.5);
  }
  EXPECT_GT(kept, 0u);
}

TEST(Decimate, KeepingTheShapeLeavesABoxWholeAndStillHalvesASphere) {
  const Triangles cube = test::cube_surface(10);
  mesh::DecimateStats stats;
  ASSERT_TRUE(mesh::decimate(cube.positions, cube.triangles, 6, stats));
  EXPECT_GT(stats.collapses, 0u);  // unbounded, a corner slides onto another
  ASSERT_TRUE(mesh::decimate(cube.positions, cube.triangles, 6, stats, true));
  EXPECT_EQ(stats.collapses, 0u);
  EXPECT_EQ(positions_of(stats.mesh), positions_of(cube));
  EXPECT_DOUBLE_EQ(stats.tolerance, mesh::shape_tolerance_fraction * std::sqrt(300.0));

  // Fine enough that its halved edges still lie within the tolerance of the ball.
  const Triangles sphere = test::sphere_surface(10, 64, 32);
  const std::uint64_t n = triangle_count(sphere);
  ASSERT_TRUE(mesh::decimate(sphere.positions, sphere.triangles, n / 2, stats, true));
  EXPECT_LE(triangle_count(stats.mesh), n / 2);
  EXPECT_TRUE(closed(stats.mesh));
}

TEST(Remesh, TableOfSmallSurfaces) {
  mesh::RemeshStats stats;
  Triangles partial = test::cube_surface(10);
  partial.triangles.push_back(0);
  EXPECT_FALSE(mesh::remesh(partial, {}, stats));

  // One open triangle: all three corners fixed, no target of its own, nothing changes.
  const Triangles single{{0, 0, 0, 10, 0, 0, 0, 10, 0}, {0, 1, 2}};
  ASSERT_TRUE(mesh::remesh(single, {}, stats));
  EXPECT_EQ(stats.fixed_corners, 3u);
  EXPECT_EQ(stats.edge_length, 0);
  EXPECT_FALSE(mesh::remesh_changed(stats));
  EXPECT_EQ(stats.mesh, single);

  // Given a short edge, only its rim is split: every new corner lies on an original edge.
  ASSERT_TRUE(mesh::remesh(single, {.edge_length = 4}, stats));
  EXPECT_GT(stats.splits, 0u);
  EXPECT_EQ(stats.moves, 0u);
  for (std::size_t i = 0; i < stats.mesh.positions.size(); i += 3) {
    const double x = stats.mesh.positions[i], y = stats.mesh.positions[i + 1];
    EXPECT_TRUE(x == 0 || y == 0 || std::abs(x + y - 10) < 1e-12) << x << ", " << y;
  }

  // A cube: its 12 edges are creases at 45 degrees and none at 180; its corners never move.
  const Triangles cube = test::cube_surface(10);
  ASSERT_TRUE(mesh::remesh(cube, {.edge_length = 2}, stats));
  EXPECT_EQ(stats.crease_edges, 12u);
  EXPECT_TRUE(closed(stats.mesh));
  const auto after = positions_of(stats.mesh);
  for (const auto& corner : positions_of(cube)) EXPECT_TRUE(after.contains(corner));
  EXPECT_GT(triangle_count(stats.mesh), 12u);
  ASSERT_TRUE(mesh::remesh(cube, {.crease_angle = 180}, stats));
  EXPECT_EQ(stats.crease_edges, 0u);

  // Too fine: the estimate is over the limit and nothing is remeshed.
  ASSERT_TRUE(mesh::remesh(cube, {.edge_length = 0.01}, stats));
  EXPECT_TRUE(stats.too_many);
  EXPECT_EQ(stats.estimated_triangles, 13856407u);
  EXPECT_EQ(stats.splits + stats.collapses + stats.flips + stats.moves, 0u);
  EXPECT_EQ(triangle_count(stats.mesh), 12u);
  EXPECT_EQ(positions_of(stats.mesh), positions_of(cube));
  EXPECT_EQ(stats.lengths_after.mean, stats.lengths_before.mean);

  // A limit of one more than the count stops the splitting but not the other passes. The target
  // is the one whose estimate is the count itself, so the size check lets it through.
  const Triangles sphere = test::sphere_surface(10, 24, 12);
  const std::uint64_t count = triangle_count(sphere);
  ASSERT_TRUE(mesh::remesh(sphere, {.edge_length = 1, .triangle_limit = 1}, stats));
  const double fitting = std::sqrt(static_cast<double>(stats.estimated_triangles) / static_cast<double>(count));
  ASSERT_TRUE(mesh::remesh(sphere, {.edge_length = fitting, .iterations = 1, .triangle_limit = count + 1}, stats));
  EXPECT_GT(stats.lengths_before.max, fitting * 4 / 3);
  EXPECT_FALSE(stats.too_many);
  EXPECT_EQ(stats.splits, 0u);
  EXPECT_GT(stats.collapses + stats.flips + stats.moves, 0u);
}

TEST(Remesh, ASphereEvensOutOntoItsOwnSurfaceAndStaysClosed) {
  const Triangles sphere = test::sphere_surface(10, 48, 24);
  mesh::RemeshStats stats;
  ASSERT_TRUE(mesh::remesh(sphere, {.edge_length = 1.0}, stats));
  EXPECT_TRUE(mesh::remesh_changed(stats));
  EXPECT_TRUE(closed(stats.mesh));
  EXPECT_EQ(stats.crease_edges, 0u);
  EXPECT_LT(stats.lengths_after.max - stats.lengths_after.min, stats.lengths_before.max - stats.lengths_before.min);
  EXPECT_NEAR(stats.lengths_after.mean, 1.0, 0.25);
  // Every corner is on the input surface, so within its chordal error of the sphere.
  for (std::size_t i = 0; i < stats.mesh.positions.size(); i += 3) {
    const double* p = &stats.mesh.positions[i];
    EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 10, 0.06);
  }
  mesh::RemeshStats again;
  ASSERT_TRUE(mesh::remesh(sphere, {.edge_length = 1.0}, again));
  EXPECT_EQ(again.mesh, stats.mesh);

  // With no length given, the mean edge is the target.
  ASSERT_TRUE(mesh::remesh(sphere, {}, stats));
  EXPECT_DOUBLE_EQ(stats.edge_length, stats.lengths_before.mean);
}

TEST(Remesh, TheSkinCheckBlamesARemeshOnlyForACrossingItMade) {
  const Triangles whole = test::block({0, 0, 0}, {10, 10, 10});
  Triangles crossing = whole;
  append_triangles(crossing, test::block({5, 5, 5}, {15, 15, 15}));
  const struct {
    const char* name;
    Triangles input;
    mesh::SelfIntersection known;
    Triangles result;
    mesh::SelfIntersection found;
    bool broken;
  } cases[] = {
      {"a whole skin kept whole", whole, mesh::SelfIntersection::unknown, whole, mesh::SelfIntersection::clean, false},
      {"a whole skin left crossing", whole, mesh::SelfIntersection::unknown, crossing,
       mesh::SelfIntersection::passes_through, true},
      {"the same, the input known whole", whole, mesh::SelfIntersection::clean, crossing,
       mesh::SelfIntersection::passes_through, true},
      {"a skin that crossed already", crossing, mesh::SelfIntersection::unknown, crossing,
       mesh::SelfIntersection::passes_through, false},
  };
  for (const auto& c : cases) {
    const mesh::RemeshedSkin skin = mesh::check_remeshed_skin(c.input, c.known, c.result);
    EXPECT_EQ(skin.result, c.found) << c.name;
    EXPECT_EQ(skin.broken, c.broken) << c.name;
  }
}

TEST(SurfaceGrid, ClosestPointMatchesASearchOfEveryTriangle) {
  const Triangles sphere = test::sphere_surface(5, 16, 8);
  std::vector<Vec3> points;
  for (std::size_t i = 0; i < sphere.positions.size(); i += 3) {
    points.push_back({sphere.positions[i], sphere.positions[i + 1], sphere.positions[i + 2]});
  }
  std::vector<mesh::SurfaceGrid::Corners> triangles;
  for (std::size_t i = 0; i < sphere.triangles.size(); i += 3) {
    triangles.push_back({sphere.triangles[i], sphere.triangles[i + 1], sphere.triangles[i + 2]});
  }
  for (const double cell : {0.3, 2.0, 50.0}) {
    mesh::SurfaceGrid grid;
    grid.build(points, triangles, cell);
    ASSERT_FALSE(grid.empty());
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> coordinate(-9, 9);
    for (int trial = 0; trial < 300; ++trial) {
      const Vec3 p{coordinate(random), coordinate(random), coordinate(random)};
      double best = INFINITY;
      for (const auto& t : triangles) {
        const Vec3 q = mesh::closest_point_on_triangle(p, points[t[0]], points[t[1]], points[t[2]]).point;
        best = std::min(best, dot3({p.x - q.x, p.y - q.y, p.z - q.z}, {p.x - q.x, p.y - q.y, p.z - q.z}));
      }
      const Vec3 q = grid.closest_point(p);
      EXPECT_DOUBLE_EQ(dot3({p.x - q.x, p.y - q.y, p.z - q.z}, {p.x - q.x, p.y - q.y, p.z - q.z}), best);
    }
  }
  mesh::SurfaceGrid none;
  none.build(points, {}, 1.0);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.closest_point({1, 2, 3}), (Vec3{1, 2, 3}));
}

TEST(FormatLengthMm, FourSignificantDigits) {
  const std::pair<double, const char*> table[] = {{2, "2 mm"},
                                                  {0.5, "0.5 mm"},
                                                  {1.23456, "1.235 mm"},
                                                  {12345.6, "1.235e+04 mm"},
                                                  {1e6, "1e+06 mm"},
                                                  {0.0166472, "0.01665 mm"}};
  for (const auto& [value, text] : table) EXPECT_EQ(mesh::format_length_mm(value), text) << value;
}

// A length said to lie past a limit gets the digits that tell it from the limit, and no more.
TEST(FormatLengthMm, PastALimitByAHairShowsTheHair) {
  const std::tuple<double, double, const char*> table[] = {{1.0001, 1, "1.0001 mm"},
                                                           {1.5, 1, "1.5 mm"},
                                                           {1.23456, 1, "1.235 mm"},
                                                           {1.00049, 1.0004, "1.0005 mm"},
                                                           {1, 1, "1 mm"},
                                                           {1 + 1e-15, 1, "1.000000000000001 mm"}};
  for (const auto& [value, limit, text] : table) EXPECT_EQ(mesh::format_length_mm(value, limit), text) << value;
}

}  // namespace
}  // namespace kelvo
