// The sampler, the facing grids and the small solvers the symmetry analyses stand on.
#include "analysis/surface_samples.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "symmetry_meshes.hpp"

namespace kelvo::analysis {
namespace {

// A right triangle in the z = 0 plane with legs 4 and 3, so its figures are exact by hand: area 4
// * 3 / 2 = 6, diagonal of its bounding box 5, normal +z from the winding 0, 1, 2. It has three
// vertices, so index 3 is the first one out of range.
const std::vector<double> one_triangle = {0, 0, 0, 4, 0, 0, 0, 3, 0};

TEST(SurfaceSamples, NothingUsableLeavesNoAreaAndNoSamples) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Each row breaks one thing and must end in the same empty result. The vertex cut short has
  // eight numbers, which is only two whole vertices, so its index 2 points past them just as index
  // 3 does in the row above.
  const struct {
    const char* what;
    std::vector<double> vertices;
    std::vector<std::uint32_t> indices;
  } cases[] = {
      {"no triangles", one_triangle, {}},
      {"a repeated corner", one_triangle, {0, 1, 1}},
      {"corners in a line", {0, 0, 0, 1, 0, 0, 2, 0, 0}, {0, 1, 2}},
      {"an index past the vertices", one_triangle, {0, 1, 3}},
      {"a vertex cut short", {0, 0, 0, 4, 0, 0, 0, 3}, {0, 1, 2}},
      {"an incomplete triple only", one_triangle, {0, 1}},
      {"a coordinate that is not a number", {0, 0, 0, 4, nan, 0, 0, 3, 0}, {0, 1, 2}},
      {"an infinite coordinate", {0, 0, 0, 4, 0, 0, 0, inf, 0}, {0, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A tolerance of 0 asks for the default, which comes from the mesh's size. With no usable
    // triangle there is no size to derive it from, so it stays 0, and the area per sample is 0 too
    // and not a division by zero.
    const SurfaceSamples samples = sample_surface(c.vertices, c.indices, 0.0);
    EXPECT_EQ(samples.total_area, 0.0);
    EXPECT_TRUE(samples.samples.empty());
    EXPECT_EQ(samples.tolerance, 0.0);
    EXPECT_EQ(samples.diagonal, 0.0);
    EXPECT_EQ(samples.area_per_sample, 0.0);
  }
}

TEST(SurfaceSamples, OneTriangleIsSampledEvenlyOnItself) {
  // The bad triple and the trailing pair are dropped without a trace.
  const SurfaceSamples samples = sample_surface(one_triangle, {0, 1, 7, 0, 1, 2, 0, 1}, 0.0);
  ASSERT_EQ(samples.triangles.size(), 1u);
  EXPECT_EQ(samples.total_area, 6.0);
  EXPECT_EQ(samples.diagonal, 5.0);
  // The default is half a percent of the diagonal: 5 * 0.005 = 0.025.
  EXPECT_EQ(samples.tolerance, 0.025);
  // This has to stop the test on a mismatch, because the mean below weighs each point by 1/4096
  // and is the centroid only for exactly that many samples.
  ASSERT_EQ(samples.samples.size(), kSurfaceSampleCount);
  EXPECT_EQ(samples.area_per_sample, 6.0 / 4096);
  Vec3 mean;
  for (const SurfaceSample& s : samples.samples) {
    EXPECT_EQ(s.point.z, 0.0);
    EXPECT_GE(s.point.x, 0.0);
    EXPECT_GE(s.point.y, 0.0);
    // The sloping side is the line x/4 + y/3 = 1. The slack covers the rounding of points that
    // land on it.
    EXPECT_LE(s.point.x / 4 + s.point.y / 3, 1.0 + 1e-12);
    EXPECT_EQ(s.normal, (Vec3{0, 0, 1}));
    mean = add3(mean, scale3(s.point, 1.0 / 4096));
  }
  // Even: the samples' mean is the triangle's centroid.
  EXPECT_NEAR(mean.x, 4.0 / 3, 0.01);
  EXPECT_NEAR(mean.y, 1.0, 0.01);
}

// Zero and negative both mean the default, and a positive value is taken as it is. For the speck,
// half a percent of its 1.4e-6 diagonal would be about 7e-9, so the floor of 1e-6 takes over.
TEST(SurfaceSamples, TheToleranceDefaultsOnlyWhenNotPositive) {
  EXPECT_EQ(sample_surface(one_triangle, {0, 1, 2}, -1.0).tolerance, 0.025);
  EXPECT_EQ(sample_surface(one_triangle, {0, 1, 2}, 0.3).tolerance, 0.3);
  // A speck still gets a tolerance above nothing.
  EXPECT_EQ(sample_surface({0, 0, 0, 1e-6, 0, 0, 0, 1e-6, 0}, {0, 1, 2}, 0.0).tolerance, 1e-6);
}

TEST(SurfaceSamples, TheSameMeshAlwaysGivesTheSameSamples) {
  const mesh::Triangles box = test::box_mesh({0, 0, 0}, {10, 20, 30}, 3);
  const SurfaceSamples first = sample_surface(box.positions, box.triangles, 0.0);
  const SurfaceSamples second = sample_surface(box.positions, box.triangles, 0.0);
  ASSERT_EQ(first.samples.size(), second.samples.size());
  // Compared exactly, not within a tolerance: one differing bit in a point or a normal fails. The
  // size check above keeps the second index in range.
  for (std::size_t i = 0; i < first.samples.size(); ++i) {
    ASSERT_EQ(first.samples[i].point, second.samples[i].point) << i;
    ASSERT_EQ(first.samples[i].normal, second.samples[i].normal) << i;
  }
  EXPECT_NEAR(first.total_area, 2 * (200.0 + 300.0 + 600.0), 1e-9);
}

TEST(SurfaceSamples, TheGridsListEachTriangleInEveryCellItsBoxTouches) {
  const mesh::Triangles box = test::box_mesh({0, 0, 0}, {10, 20, 30}, 4);
  const SurfaceSamples samples = sample_surface(box.positions, box.triangles, 0.0);
  SurfaceIndex index = build_surface_index(samples);
  // The box's diagonal is sqrt(100 + 400 + 900) = 37.4, so a coarse cell is about 0.58 wide.
  EXPECT_EQ(index.coarse.cell_size(), std::sqrt(1400.0) / 64);
  EXPECT_LE(index.fine.cell_size(), index.coarse.cell_size());
  for (FacingGrid* grid : {&index.coarse, &index.fine}) {
    const auto cells = grid->cells();
    // Cell k's triangles are the entries from cell_start[k] up to but not including cell_start[k +
    // 1]. That takes one more start than there are cells, and the last start equals the entry
    // count.
    EXPECT_EQ(grid->cell_start().size(), static_cast<std::size_t>(cells[0] * cells[1] * cells[2] + 1));
    EXPECT_EQ(grid->cell_start().back(), grid->cell_entries().size());
    for (std::size_t k = 0; k + 1 < grid->cell_start().size(); ++k) {
      // Starting at the second entry compares each with the one before it. Strictly rising numbers
      // also prove that no triangle is listed twice in a cell, and cells with no entry or one skip
      // the loop.
      for (std::uint32_t e = grid->cell_start()[k] + 1; e < grid->cell_start()[k + 1]; ++e) {
        ASSERT_LT(grid->cell_entries()[e - 1], grid->cell_entries()[e]);
      }
    }
  }
}

TEST(SurfaceSamples, TheNearestFacingPointIsFoundWithinReachAndFacingOnly) {
  const mesh::Triangles box = test::box_mesh({0, 0, 0}, {10, 20, 30}, 4);
  const SurfaceSamples samples = sample_surface(box.positions, box.triangles, 0.0);
  SurfaceIndex index = build_surface_index(samples);
  // The same box with its winding turned round, so its normals point the other way. Every case
  // must give the same hit on both meshes: facing is judged by the line of the normal, not its
  // sign.
  const mesh::Triangles backwards = test::flipped(box);
  const SurfaceSamples flipped_samples = sample_surface(backwards.positions, backwards.triangles, 0.0);
  SurfaceIndex flipped_index = build_surface_index(flipped_samples);
  const struct {
    const char* what;
    Vec3 point;
    Vec3 direction;
    double reach;
    bool found;
    Vec3 nearest;
  } cases[] = {
      {"just outside the x = 10 side", {10.2, 5, 7}, {1, 0, 0}, 0.5, true, {10, 5, 7}},
      {"the same side facing the other way", {10.2, 5, 7}, {-1, 0, 0}, 0.5, true, {10, 5, 7}},
      {"inside, near the floor", {3, 4, 0.1}, {0, 0, 1}, 1.0, true, {3, 4, 0}},
      {"out of reach", {12, 5, 7}, {1, 0, 0}, 1.5, false, {}},
      // The side at x = 10 is the nearest, but it faces x: only the floor, farther, faces z.
      {"facing another way", {9.9, 5, 0.5}, {0, 0, 1}, 1.0, true, {9.9, 5, 0}},
      {"far off the grid", {500, 500, 500}, {1, 0, 0}, 1.0, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (SurfaceIndex* searched : {&index, &flipped_index}) {
      for (FacingGrid* grid : {&searched->coarse, &searched->fine}) {
        // The last argument is the cosine of 45 degrees, the least a normal may agree with the
        // direction.
        const SurfaceHit hit = grid->nearest_facing(c.point, c.direction, c.reach, 0.7071067811865476);
        ASSERT_EQ(hit.found, c.found);
        if (!c.found) continue;
        const Vec3 gap = sub3(hit.point, c.nearest);
        EXPECT_LT(std::sqrt(dot3(gap, gap)), 1e-12);
        EXPECT_NEAR(hit.distance, std::sqrt(dot3(sub3(c.point, c.nearest), sub3(c.point, c.nearest))), 1e-12);
        // The absolute value is needed because the normal's sign differs between the two meshes
        // and between the first two cases.
        EXPECT_NEAR(std::abs(dot3(hit.normal, c.direction)), 1.0, 1e-12);
      }
    }
  }
}

// Slivers across the whole box would each be listed in millions of fine cells; the grids grow their
// cells instead, and still find the tiny triangles exactly.
TEST(SurfaceSamples, SliversAcrossTheBoxKeepTheGridsWithinTheirBudget) {
  mesh::Triangles scan;
  for (int i = 0; i < 300; ++i) {
    const double t = i / 300.0;
    const std::uint32_t a = test::add_vertex(scan, {0, 100 * t, 0});
    const std::uint32_t b = test::add_vertex(scan, {100, 100, 100});
    const std::uint32_t c = test::add_vertex(scan, {0.01, 100 * t, 0.02});
    scan.triangles.insert(scan.triangles.end(), {a, b, c});
  }
  // 40,000 triangles with legs of 0.05, covering x and y from 20 to 30 at z = 50. Each fills only
  // the lower left half of its square.
  for (int i = 0; i < 200; ++i) {
    for (int j = 0; j < 200; ++j) {
      const double x = 20 + 0.05 * i, y = 20 + 0.05 * j;
      const std::uint32_t a = test::add_vertex(scan, {x, y, 50});
      const std::uint32_t b = test::add_vertex(scan, {x + 0.05, y, 50});
      const std::uint32_t c = test::add_vertex(scan, {x, y + 0.05, 50});
      scan.triangles.insert(scan.triangles.end(), {a, b, c});
    }
  }
  const SurfaceSamples samples = sample_surface(scan.positions, scan.triangles, 0.0);
  SurfaceIndex index = build_surface_index(samples);
  for (FacingGrid* grid : {&index.coarse, &index.fine}) {
    EXPECT_LE(grid->cell_entries().size(), 16777216u);
    // The query is 0.01 and 0.01 into the square that starts at 25, 25. As 0.01 + 0.01 is below
    // 0.05 it lies over the triangle's half, 0.3 above it, and the nearest point is straight
    // below.
    const SurfaceHit hit = grid->nearest_facing({25.01, 25.01, 50.3}, {0, 0, 1}, 1.0, 0.7071067811865476);
    ASSERT_TRUE(hit.found);
    EXPECT_EQ(hit.point, (Vec3{25.01, 25.01, 50}));
  }
}

TEST(SurfaceSamples, JacobiRecoversTheAxesOfATurnedDiagonalMatrix) {
  // R diag(1, 4, 9) R^T with R a turn of 30 degrees about z.
  const double c = std::cos(test::kPi / 6), s = std::sin(test::kPi / 6);
  const std::array<double, 9> r{c, -s, 0, s, c, 0, 0, 0, 1};
  const std::array<double, 3> values{1, 4, 9};
  std::array<double, 9> m{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 3; ++k) m[i * 3 + j] += r[i * 3 + k] * values[k] * r[j * 3 + k];
    }
  }
  // Copied first because jacobi_eigen3 works in place: it clears the off-diagonal entries of m and
  // leaves the eigenvalues on its diagonal.
  const std::array<double, 9> original = m;
  const std::array<double, 9> v = jacobi_eigen3(m);
  EXPECT_LT(m[1] * m[1] + m[2] * m[2] + m[5] * m[5], 1e-30);
  for (int col = 0; col < 3; ++col) {
    // The eigenvectors are the columns of v, and column col belongs to the eigenvalue at m[col * 3
    // + col]. Pairing them this way assumes no order among the eigenvalues.
    const Vec3 e{v[col], v[3 + col], v[6 + col]};
    EXPECT_NEAR(dot3(e, e), 1.0, 1e-12);
    // A e = lambda e, lambda on the diagonal left behind.
    const double lambda = m[col * 3 + col];
    for (int i = 0; i < 3; ++i) {
      const double ae = original[i * 3] * e.x + original[i * 3 + 1] * e.y + original[i * 3 + 2] * e.z;
      EXPECT_NEAR(ae, lambda * e[i], 1e-12);
    }
  }
  // A diagonal matrix is left alone.
  std::array<double, 9> diagonal{2, 0, 0, 0, 3, 0, 0, 0, 5};
  EXPECT_EQ(jacobi_eigen3(diagonal), (std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

// The directions take in bare axes, a negative one and tilted ones, since the pair is built from
// whichever component is smallest. For z, x and y tie at zero, and the expected u of +y is z cross
// x.
TEST(SurfaceSamples, ThePerpendicularPairIsSquareToTheDirectionAndEachOther) {
  for (const Vec3& n : {Vec3{0, 0, 1}, Vec3{1, 0, 0}, Vec3{0, -1, 0}, unit_vector_or_zero({1, 2, 3}),
                        unit_vector_or_zero({-3, 0.5, 0.1})}) {
    const PerpendicularPair pair = perpendicular_basis(n);
    EXPECT_NEAR(dot3(pair.u, pair.u), 1.0, 1e-15);
    EXPECT_NEAR(dot3(pair.w, pair.w), 1.0, 1e-15);
    EXPECT_NEAR(dot3(pair.u, n), 0.0, 1e-15);
    EXPECT_NEAR(dot3(pair.w, n), 0.0, 1e-15);
    EXPECT_NEAR(dot3(pair.u, pair.w), 0.0, 1e-15);
  }
  // Built off the smallest component: z's pair lies in the x-y plane.
  EXPECT_EQ(perpendicular_basis({0, 0, 1}).u, (Vec3{0, 1, 0}));
}

}  // namespace
}  // namespace kelvo::analysis
